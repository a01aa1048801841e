/*
 * Simulates a clock on the far end of a binary link. It keeps a store of records keyed by code and
 * index, filled at construction from the profile, InitSystemParameters and InitUserParameters.
 * Handle is the entry for each received frame: a command code with an empty payload goes to
 * Command, an empty or index-only payload goes to Read and appends a reply to `out`, and anything
 * else goes to Write, which checks the size and then patches or replaces stored records. Read
 * computes the live records (time, position, sky, status) from the time passed in, and Second
 * appends the frames sent unasked each second. One random engine, `rng_`, serves the sky, the
 * position noise, the DAC drift and the status jitter, so the order of calls changes the values
 * produced.
 */
#include "clocksim/clock_model.h"
#include "clocksim/output2_records.h"

#include "clocksim/output_records.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include "clocksim/position_drift.h"
#include "geo/geodesy.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "link/receiver_info.h"
#include "link/scu_record.h"

namespace quartell::clocksim {

using namespace quartell::link;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGpsEpoch = 315964800.0;  // 1980-01-06 00:00:00 UTC
// GPS time runs ahead of UTC by this many seconds; it is added whenever clock time is turned into
// a GPS week and second of week.
constexpr double kGpsLeapSeconds = 18.0;
// Frame codes that only Second sends: channel state, channel index and satellite record.
constexpr uint16_t kChannelStateCode = 0x0209;
constexpr uint16_t kChannelIndexCode = 0x020A;
constexpr uint16_t kSatelliteRecordCode = 0x020B;
// Marks an unused satellite slot in the 372-byte receiver status.
constexpr uint16_t kEmpty = 0xFFFF;
// COM0's rate and framing after a reset and after Init User Parameter; 19200 is in kCom0Rates, so
// SetCom0 takes it.
constexpr uint32_t kResetBaud = 19200;
constexpr const char* kResetFraming = "8N1";

// The rates COM0 can be set to (the larger of the two baud tables); others are refused.
constexpr std::array<uint32_t, 8> kCom0Rates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

// Serial string types the clock offers: name and the string modes each allows.
struct StringType {
  const char* name;
  // Bit mask of the string modes this type allows; Write passes these masks to
  // ApplySerialPortWrite to check a port's settings.
  uint32_t modes;
};
// Looked up by string type number modulo 8, so higher numbers wrap: index 9 gives the entry at 1.
constexpr std::array<StringType, 8> kStringTypes = {{{"Standard", 0x1F},
                                                     {"SAT", 0x07},
                                                     {"Uni Erlangen", 0x06},
                                                     {"NMEA RMC", 0x02},
                                                     {"Computime", 0x07},
                                                     {"SPA", 0x03},
                                                     {"Sysplex 1", 0x01},
                                                     {"RACAL", 0x02}}};

// Handed out in turn by TextLine.
constexpr std::array<const char*, 6> kTextLines = {
    "  ZRT monitor: receiver running",  "** ZRT monitor: oscillator locked",
    "// ZRT monitor: almanac complete", "!! ZRT monitor: antenna current checked",
    "ZRT monitor: serial ports idle",   "  ZRT monitor: time sync confirmed"};

// Two-byte record holding `v` in PutU16's byte order.
std::vector<uint8_t> Word(uint16_t v) {
  std::vector<uint8_t> r(2);
  PutU16(r, 0, v);
  return r;
}

struct Civil {
  // Calendar fields as the code fills them: month 1 to 12, yday counted from 1, wday 0 for Sunday
  // as in std::tm.
  int year, month, mday, yday, wday, hour, minute, second;
};

Civil CivilTime(double seconds) {
  // Floors to whole seconds and breaks the result down in UTC. For example, 86399.7 gives
  // 1970-01-02 00:00:00 minus one second, that is Jan 1 23:59:59, yday 1, wday 4.
  std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1,
          tm.tm_wday,        tm.tm_hour,    tm.tm_min,  tm.tm_sec};
}

// The inverse of CivilTime, in UTC through timegm, which carries fields over when they are out of
// range: day 31 of April comes out as 1 May.
double FromCivil(int year, int month, int mday, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = mday;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<double>(timegm(&tm));
}

// The moment of a time-zone rule in a given year: the first day on or after the given day of the
// month that falls on the given weekday, at the given time.
double RuleMoment(std::span<const uint8_t> zdt, int year) {
  // Rule layout: month at byte 2, day at 3, weekday at 6, hour, minute and second at 7 to 9, each
  // read signed. The clamps let an all-zero rule still give a moment.
  int month = std::clamp<int>(static_cast<int8_t>(zdt[2]), 1, 12);
  int mday = std::clamp<int>(static_cast<int8_t>(zdt[3]), 1, 31);
  int wday = static_cast<int8_t>(zdt[6]);
  double t = FromCivil(year, month, mday, static_cast<int8_t>(zdt[7]), static_cast<int8_t>(zdt[8]),
                       static_cast<int8_t>(zdt[9]));
  // A weekday outside 0 to 6 makes the rule a fixed date. Otherwise the date moves forward 0 to 6
  // days. For month 3, day 25, weekday 0 in 2024: March 25 is a Monday (1), and (0 - 1 + 7) % 7 =
  // 6 moves it to Sunday March 31.
  if (wday >= 0 && wday <= 6) {
    int have = CivilTime(t).wday;
    t += 86400.0 * ((wday - have + 7) % 7);
  }
  return t;
}

}  // namespace

// Copies up to 16 characters, padded with zeros, then reverses the bytes within each group of
// four. "ABCDEFG" goes out as D C B A, 0 G F E, then zeros.
std::array<uint8_t, 16> EncodeIdentText(const std::string& text) {
  std::array<uint8_t, 16> plain{};
  for (size_t i = 0; i < text.size() && i < plain.size(); ++i)
    plain[i] = static_cast<uint8_t>(text[i]);
  std::array<uint8_t, 16> wire{};
  for (size_t g = 0; g < 16; g += 4)
    for (size_t i = 0; i < 4; ++i) wire[g + i] = plain[g + 3 - i];
  return wire;
}

// The profile picks the model word, name, features and status length; non-empty options then
// override them. The profiles that set no model word keep its default, and the code treats a model
// word of 0 as a clock without receiver information.
ClockModel::ClockModel(const Options& options, double now) : o_(options), rng_(options.seed) {
  switch (o_.profile) {
    case ProfileKind::kGps:
      model_word_ = 0x0005;
      model_name_ = "ZRT705";
      features_ = 0x02113AF7;
      break;
    case ProfileKind::kGnss:
      model_word_ = 0x0009;
      model_name_ = "ZRT709G";
      features_ = 0x02113AF7;
      break;
    case ProfileKind::kZrt714:
      model_name_ = "ZRT714";
      status_length_ = 350;
      break;
    case ProfileKind::kZrt718:
      model_name_ = "ZRT718";
      status_length_ = 350;
      break;
    case ProfileKind::kQlw:
      model_word_ = 0x0011;
      model_name_ = "QLW511";
      features_ = 0x0000004B;
      status_length_ = 0;
      break;
  }
  if (!o_.model_name.empty()) model_name_ = o_.model_name;
  if (o_.features) features_ = *o_.features;
  // A status length given for the long-wave profile is ignored, so that profile stays at 0 and
  // Read refuses its receiver status.
  if (o_.status_length != 0 && o_.profile != ProfileKind::kQlw) status_length_ = o_.status_length;
  // Synchronised, ReceiverMode and Sky all measure from this moment; the restart commands move it.
  boot_time_ = now;

  // The antenna's place as the receiver computes it, before noise.
  const geo::Geodesy geo = geo::InitGeodesy();
  const geo::Ellipsoid& e = geo.EllipsoidAt(0);
  const double lat = o_.latitude * geo.RadPerDeg();
  const double lon = o_.longitude * geo.RadPerDeg();
  // Geodetic to earth-centred coordinates, with `n` the ellipsoid's radius of curvature at the
  // latitude. At latitude 0 and longitude 0, n = a, which gives x = a + altitude and y = z = 0.
  const double n = e.a / std::sqrt(1 - e.e2 * std::sin(lat) * std::sin(lat));
  ecef_ = {(n + o_.altitude) * std::cos(lat) * std::cos(lon),
           (n + o_.altitude) * std::cos(lat) * std::sin(lon),
           (n * (1 - e.e2) + o_.altitude) * std::sin(lat)};

  // A sky of satellites that rise, cross and set within some minutes, so that the sky plot moves.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Each satellite gets a period of 600 to 1500 scaled seconds, a phase, a starting azimuth and an
  // azimuth rate of ±0.1 degree. The values of a braced list are drawn left to right, so the seed
  // fixes the sky.
  for (int prn = 1; prn <= 31; ++prn)
    gps_.push_back({prn, 600 + 900 * unit(rng_), 2 * kPi * unit(rng_), 360 * unit(rng_),
                    (unit(rng_) - 0.5) * 0.2});
  // The GLONASS slots are drawn after the GPS ones, so for a given seed the GPS sky is the same
  // whatever the profile.
  if (o_.profile == ProfileKind::kGnss)
    for (int slot = 1; slot <= 24; ++slot)
      glonass_.push_back({slot, 700 + 900 * unit(rng_), 2 * kPi * unit(rng_), 360 * unit(rng_),
                          (unit(rng_) - 0.5) * 0.2});

  // features_ must already be final here, because InitUserParameters reads bit 25 for instance 0
  // and for the multi-reference model.
  InitSystemParameters();
  InitUserParameters();

  // What never changes: identity, revision, receiver information, string types.
  const uint16_t revisions[] = {0x0214, 0x0301, 0x0305, 0x0412, 0x0108};
  std::vector<uint8_t> rev(19, 0);
  PutU16(rev, 0, revisions[static_cast<int>(o_.profile)]);
  PutText(rev, 2, 17, model_name_ + "-FW");
  Store(kCodeSoftwareRevision, 0, rev);
  auto ident = EncodeIdentText(model_name_);
  Store(kCodeIdentText, 0, {ident.begin(), ident.end()});
  // Built after the option overrides, because it carries model_name_ and features_.
  Store(kCodeReceiverInfo, 0, ReceiverInfoRecord());
  Store(kCodeRomChecksum, 0, Word(0xA5C3));
  // Until Second makes the first capture, a read of the capture event gives a channel-0 record of
  // the start time with status 0.
  capture_ = TimeRecord(0, now, 0);
}

// Parameters that "Init System Parameter" brings back.
void ClockModel::InitSystemParameters() {
  // Also run by the Init System Parameter command, which then runs InitUserParameters too; every
  // record set here replaces whatever was written before.
  Store(kCodeCableLength, 0, Word(20));
  Store(kCodeIgnoreLockState, 0, Word(0));
  Store(kCodeDacCalibration, 0, Word(2048 + 17));
  std::vector<uint8_t> osc(2);
  // The oscillator code from the options; the same value goes into the receiver information, and
  // TimeStatus tests it.
  osc[0] = static_cast<uint8_t>(o_.oscillator);
  osc[1] = 0x00;
  Store(kCodeOscillatorType, 0, osc);
  std::vector<uint8_t> fixed(4, 0);
  PutU16(fixed, 0, 10000);  // 10 MHz input, in kHz
  Store(kCodeFixedFrequency, 0, fixed);
  Store(kCodeTxDistance, 0, Word(220));

  // Almanac, health, UTC and ionospheric records: content the clock never interprets for us,
  // but every satellite's record must be its own so that a saved file can be checked.
  std::vector<uint8_t> health(162);
  // Another seed gives another almanac (seed 1 keeps the one it always had).
  const uint32_t vary = o_.seed - 1;
  for (size_t i = 0; i < health.size(); ++i)
    health[i] = static_cast<uint8_t>(i * 7 + 3 + 11 * vary);
  // Overwrites the first two filled bytes.
  PutU16(health, 0, 0x0B0B);
  Store(kCodeAlmanacConfig, 0, health);
  // Each satellite's record starts with its own number, and its fill uses sv * 13, which differs
  // modulo 256 for sv 1 to 32, so no two records are equal.
  for (uint16_t sv = 1; sv <= 32; ++sv) {
    std::vector<uint8_t> alm(90);
    PutU16(alm, 0, sv);
    for (size_t i = 2; i < alm.size(); ++i) alm[i] = static_cast<uint8_t>(sv * 13 + i + 29 * vary);
    // Overwrites bytes 10 to 17 of the fill.
    PutWireF64(alm, 10, 0.01 * sv);  // eccentricity-like value
    Store(kCodeAlmanacSatellite, sv, alm);
  }
  std::vector<uint8_t> utc(36, 0);
  PutWireF64(utc, 0, 1.0e-9 * (1 + vary));
  PutWireF64(utc, 8, 2.5e-15);
  // The same 18 leap seconds as kGpsLeapSeconds.
  PutU16(utc, 24, 18);  // leap seconds
  Store(kCodeUtcParameters, 0, utc);
  std::vector<uint8_t> iono(68, 0);
  // Eight doubles at offsets 0, 8, …, 56; bytes 64 to 67 stay zero. With seed 1, the one at offset
  // 8 is 1.1e-8 * 9.
  for (size_t i = 0; i + 8 <= 64; i += 8) PutWireF64(iono, i, 1.1e-8 * (1 + i + vary));
  Store(kCodeIonoCorrection, 0, iono);
}

// Parameters that "Init User Parameter" brings back.
void ClockModel::InitUserParameters() {
  // Run at construction and by both init commands; it rebuilds every user record, COM0's settings
  // and the multi-reference model.
  const double rad = kPi / 180.0;
  std::vector<uint8_t> pos(24);
  // Stored in radians, unlike the degrees in the options.
  PutWireF64(pos, 0, o_.latitude * rad);
  PutWireF64(pos, 8, o_.longitude * rad);
  PutWireF64(pos, 16, o_.altitude);
  Store(kCodeInitialPosition, 0, pos);

  // Central European time with summer time from the last Sunday of March to that of October.
  std::vector<uint8_t> tz(60, 0);
  // Offset 0 holds the standard offset and offset 4 the extra summer offset, both in seconds.
  // DaylightSaving answers false when the second one is 0.
  PutI32(tz, 0, 3600);
  PutI32(tz, 4, 3600);
  // The begin rule at 8 and the end rule at 28 use RuleMoment's layout. Day 25 with weekday 0
  // (Sunday) gives the last Sunday, because March and October have 31 days.
  for (size_t at : {size_t{8}, size_t{28}}) {
    PutI16(tz, at, static_cast<int16_t>(0x8000));
    tz[at + 2] = at == 8 ? 3 : 10;
    tz[at + 3] = 25;
    tz[at + 6] = 0;
    tz[at + 7] = at == 8 ? 2 : 3;
  }
  // The two zone names fill the record's last 12 bytes.
  PutText(tz, 48, 6, "MEZ");
  PutText(tz, 54, 6, "MESZ");
  Store(kCodeTimeZone, 0, tz);

  // Sets com0_baud_ and com0_framing_. The rate and framing written into the legacy record next
  // are covered by these values whenever the record is read.
  SetCom0(kResetBaud, kResetFraming);
  std::vector<uint8_t> legacy(22, 0);
  PutU32(legacy, 0, kResetBaud);
  PutText(legacy, 4, 4, kResetFraming);
  // The second legacy port: rate at 10 and framing at 14.
  PutU32(legacy, 10, 9600);
  PutText(legacy, 14, 4, o_.profile == ProfileKind::kZrt714 ? "8E1" : "7E2");
  legacy[20] = 1;
  legacy[21] = 0;
  Store(kCodeLegacyPort, 0, legacy);
  std::vector<uint8_t> legacy_string(8, 0);
  PutU16(legacy_string, 2, 1);
  Store(kCodeLegacyString, 0, legacy_string);

  Store(kCodeSynthesizer, 0, output2::SynthesizerRecord());

  // Four words of enable flags, which ApplyEnableFlagsWrite later changes.
  std::vector<uint8_t> enable(8, 0);
  PutU16(enable, 0, 3);
  PutU16(enable, 2, 0);
  PutU16(enable, 4, 7);
  PutU16(enable, 6, 1);
  Store(kCodeEnableFlags, 0, enable);

  // The three pulse timer programs of the older clocks: per second, per minute, a timer.
  for (uint16_t ch = 0; ch < 3; ++ch) Store(kCodeTimerProgram, ch, InitialTimerProgram(ch));

  // Ports and pulse outputs that each offer their own choices.
  for (int port = 0; port < o_.com_ports; ++port)
    Store(kCodeSerialPortInfo, static_cast<uint16_t>(port),
          InitialSerialPort(port, o_.string_types));
  // Each output's record is built with the number of serial ports as well.
  for (int out = 0; out < o_.prog_outputs; ++out)
    Store(kCodePulseOutputInfo, static_cast<uint16_t>(out), InitialPulseOutput(out, o_.com_ports));

  Store(kCodeIrigInfo, 0, output2::IrigInfoRecord());

  std::vector<uint8_t> prio(10, 0);
  prio[0] = 0;
  prio[1] = 4;
  prio[2] = 2;
  prio[3] = 255;
  PutU32(prio, 4, 0x003F);
  PutU16(prio, 8, 4);
  Store(kCodeReferencePriorityRead, 0, prio);

  std::vector<uint8_t> tc(8, 0);
  PutU16(tc, 0, 6);
  // Format mask at offset 4, with formats 0 to 19 offered; the current format at 0 (6) is among
  // them. Write accepts only formats whose bit is set here.
  PutU32(tc, 4, (1u << 20) - 1);
  Store(kCodeTimeCodeInputInfo, 0, tc);
  std::vector<uint8_t> tc_off(2);
  PutI16(tc_off, 0, 60);
  Store(kCodeTimeCodeInputOffset, 0, tc_off);

  std::vector<uint8_t> multi(16, 0);
  PutU16(multi, 0, 4);
  Store(kCodeMultiRefRecord, 0, multi);
  std::vector<uint8_t> multi_stored(40, 0);
  PutU16(multi_stored, 0, 4);
  PutU16(multi_stored, 2, 2);
  Store(kCodeMultiRefStored, 0, multi_stored);

  // Reference instances: GPS and IRIG in the two priority slots, then two plain sources.
  const uint8_t types[4] = {0, 4, 2, 1};
  const uint8_t numbers[4] = {0x00, 0x00, 0x01, 0x00};
  const int32_t delays[4] = {0, 150, 0, 25};
  // `n` instances are in use and `p` priority slots; every instance record carries both at bytes
  // 30 and 31.
  const uint8_t n = 4, p = 2;
  // The first `n` records get type, number and delay (a 32-bit value at 6). The rest get type 255,
  // which the computed status in Read treats as unused.
  for (uint16_t i = 0; i < 32; ++i) {
    std::vector<uint8_t> inst(34, 0);
    PutU16(inst, 0, i);
    if (i < n) {
      inst[2] = types[i];
      inst[3] = numbers[i];
      PutI32(inst, 6, delays[i]);
    } else {
      inst[2] = 255;
    }
    // Marked only when feature bit 25 is set; the same bit goes to the multi-reference model.
    if (i == 0 && (features_ & (1u << 25))) inst[27] = 0x80;
    inst[30] = n;
    inst[31] = p;
    Store(kCodeQrfInstance, i, inst);
  }

  // With slots configured, Read and Write of the instance, settings and status records go to
  // multiref_, and the stored instances are bypassed. emplace replaces an earlier model, so an
  // init command restarts it from the current boot_time_.
  if (o_.multiref_slots > 0)
    multiref_.emplace(o_.multiref_slots, o_.multiref_priorities, o_.multiref_period, boot_time_,
                      o_.sync_after, (features_ & (1u << 25)) != 0);

  std::vector<uint8_t> scale(8, 0);
  scale[0] = 0;
  // Current scale in byte 0, mask of the scales on offer at 4. With 0x07, Write accepts scales 0
  // to 2.
  PutU32(scale, 4, 0x07);
  Store(kCodeTimeScale, 0, scale);

  std::vector<uint8_t> nav(56, 0);
  nav[0] = 2;  // stationary
  // Settings of the navigation engine that the program does not know: recognisable bytes, so
  // that a write which does not give them back as read shows.
  for (size_t i = 1; i < 20; ++i) nav[i] = static_cast<uint8_t>(0xA0 + i);
  for (size_t i = 32; i < 56; ++i) nav[i] = static_cast<uint8_t>(0xC0 + i - 32);
  PutU32(nav, 20, 1);
  PutU32(nav, 24, 60);
  PutU32(nav, 28, 10000000);
  Store(kCodeNavEngineSettings, 0, nav);

  // GPIOs of every hardware type.
  Store(kCodeGpioSummary, 0, output2::GpioSummaryRecord());
  // The records are moved into the store, one per GPIO index.
  for (auto& [g, info] : output2::GpioInfoRecords()) Store(kCodeGpioInfo, g, std::move(info));

  std::vector<uint8_t> hqi(22, 0);
  PutU16(hqi, 0, 1);
  PutU32(hqi, 16, 0x3F);
  PutU16(hqi, 20, 0x0006);
  Store(kCodeHaveQuickInputInfo, 0, hqi);
  Store(kCodeHaveQuickInfo, 0, output2::HaveQuickInfoRecord());

  // Systems in use at 0, systems supported at byte 16. Write masks a request with byte 16. On a
  // GPS-only profile, a request of 0x03 becomes 0x01, and a request of 0x02 becomes 0 and is
  // dropped.
  std::vector<uint8_t> sns(20, 0);
  const bool glonass = o_.profile == ProfileKind::kGnss;
  PutU32(sns, 0, glonass ? 0x03 : 0x01);
  sns[16] = glonass ? 0x0F : 0x01;
  Store(kCodeSatSystemMode, 0, sns);

  Store(kCodeTimeCodeZone, 0, Word(0));
}

namespace {
// Zero-fills the field, then copies at most N - 1 characters, so the last byte stays NUL: with N =
// 5, "ABCDEFG" becomes "ABCD".
template <size_t N>
void SetText(std::array<char, N>& field, const std::string& text) {
  field.fill('\0');
  for (size_t i = 0; i < text.size() && i + 1 < N; ++i) field[i] = text[i];
}
}  // namespace

// Clocks with model word 0 get an all-zero record of the full size. Read hands it out only when
// zero_receiver_info is set.
std::vector<uint8_t> ClockModel::ReceiverInfoRecord() const {
  std::vector<uint8_t> rec(ReceiverInfo::kSize, 0);
  if (model_word_ == 0) return rec;  // the older clocks know no receiver information
  const uint16_t revisions[] = {0x0214, 0x0301, 0x0305, 0x0412, 0x0108};
  ReceiverInfo ri;
  ri.model = model_word_;
  ri.sw_revision = revisions[static_cast<int>(o_.profile)];
  SetText(ri.sw_name, model_name_ + "-FW");
  SetText(ri.model_name, model_name_);
  SetText(ri.serial_number, o_.serial_number);
  SetText(ri.epld_name, "EPLD14");
  // The long-wave profile reports 0 channels whatever the options say.
  ri.channels = static_cast<uint8_t>(o_.profile == ProfileKind::kQlw ? 0 : o_.channels);
  ri.ticks_per_sec = 10000000;
  ri.features = features_;
  ri.osc_type = static_cast<uint8_t>(o_.oscillator);
  ri.n_ucaps = 2;
  ri.n_comports = static_cast<uint8_t>(o_.com_ports);
  ri.n_str_types = static_cast<uint8_t>(o_.string_types);
  ri.n_prog_outs = static_cast<uint8_t>(o_.prog_outputs);
  ri.flags = 0x0001;  // oscillator settings may be changed
  ri.Encode(rec);
  return rec;
}

// The index word, then the encoded entry. The type wraps modulo 8 as in kStringTypes.
std::vector<uint8_t> ClockModel::StringTypeEntry(uint16_t index) const {
  std::vector<uint8_t> r(2 + link::StringTypeEntry::kSize, 0);
  PutU16(r, 0, index);
  link::StringTypeEntry e;
  e.modes = kStringTypes[index % kStringTypes.size()].modes;
  SetText(e.name, kStringTypes[index % kStringTypes.size()].name);
  e.Encode(std::span<uint8_t>(r).subspan(2));
  return r;
}

// Replaces any record already held under the same code and index.
void ClockModel::Store(uint16_t code, uint16_t index, std::vector<uint8_t> record) {
  store_[{code, index}] = std::move(record);
}

// Gives a pointer into the store so that callers can change a record in place; nullptr when the
// record is absent.
std::vector<uint8_t>* ClockModel::Stored(uint16_t code, uint16_t index) {
  auto it = store_.find({code, index});
  return it == store_.end() ? nullptr : &it->second;
}

// A code missing from the code table counts as not indexed.
bool ClockModel::IsIndexed(uint16_t code) const {
  const CodeInfo* info = FindCode(code);
  return info && (info->directions & kDirRequestIndex);
}

// Needs no antenna fault and sync_after seconds since boot_time_, so a restart command loses
// synchronisation again.
bool ClockModel::Synchronised(double now) const {
  return !o_.antenna_fault && now - boot_time_ >= o_.sync_after;
}

// With sync_after 60: 10 s after boot the mode is boot_mode_, at 40 s it is 1, and from 60 s it is
// 2. An antenna fault gives 1 from the start.
int ClockModel::ReceiverMode(double now) const {
  if (Synchronised(now)) return 2;  // NORMAL OPERATION
  if (o_.antenna_fault) return 1;   // TRACK, without satellites
  if (now - boot_time_ < o_.sync_after / 2.0) return boot_mode_;
  return 1;
}

// The rules are read in local standard time, and the year is taken from that time too. begin < end
// is a summer within one year; begin > end is a summer across the new year. With the default rules
// in 2024, the summer runs from March 31 02:00 to October 27 03:00 standard time.
bool ClockModel::DaylightSaving(double utc) const {
  auto it = store_.find({kCodeTimeZone, 0});
  if (it == store_.end()) return false;
  std::span<const uint8_t> tz = it->second;
  if (GetI32(tz, 4) == 0) return false;
  double standard = utc + GetI32(tz, 0);
  int year = CivilTime(standard).year;
  double begin = RuleMoment(tz.subspan(8, 20), year);
  double end = RuleMoment(tz.subspan(28, 20), year);
  if (begin == end) return false;
  if (begin < end) return standard >= begin && standard < end;
  return standard >= begin || standard < end;
}

// Sets bit 3 for summer time, bit 11 while a rubidium oscillator (code 7) is inside
// rb_calibration, bit 12 for an antenna fault, and both bits 13 and 15 while not synchronised.
uint16_t ClockModel::TimeStatus(double now) const {
  uint16_t status = 0;
  if (DaylightSaving(ClockTime(now))) status |= 1u << 3;
  // A rubidium oscillator is not yet calibrated for a while after start.
  if (o_.oscillator == 7 && now - boot_time_ < o_.rb_calibration) status |= 1u << 11;
  if (o_.antenna_fault) status |= 1u << 12;
  if (!Synchronised(now)) status |= 1u << 13;
  if (!Synchronised(now)) status |= 1u << 15;
  return status;
}

// Layout: channel at 0, GPS week at 2, second of week at 4, local calendar from 12 to 21, fraction
// in units of 1e-7 s at 22, total zone offset at 26, status at 30. At clock_time = kGpsEpoch, the
// GPS time is 18, which gives week 0 and second 18.
std::vector<uint8_t> ClockModel::TimeRecord(uint16_t channel, double clock_time,
                                            uint16_t status) const {
  std::vector<uint8_t> r(32, 0);
  PutU16(r, 0, channel);
  double gps = clock_time - kGpsEpoch + kGpsLeapSeconds;
  PutU16(r, 2, static_cast<uint16_t>(std::floor(gps / 604800.0)));
  PutU32(r, 4, static_cast<uint32_t>(std::fmod(std::floor(gps), 604800.0)));
  // Local time by the clock's time-zone rule.
  int32_t offset = 0;
  auto it = store_.find({kCodeTimeZone, 0});
  if (it != store_.end()) {
    offset = GetI32(it->second, 0);
    if (DaylightSaving(clock_time)) offset += GetI32(it->second, 4);
  }
  double local = clock_time + offset;
  Civil c = CivilTime(local);
  PutU16(r, 12, static_cast<uint16_t>(c.year));
  r[14] = static_cast<uint8_t>(c.month);
  r[15] = static_cast<uint8_t>(c.mday);
  PutU16(r, 16, static_cast<uint16_t>(c.yday));
  r[18] = static_cast<uint8_t>(c.wday);
  r[19] = static_cast<uint8_t>(c.hour);
  r[20] = static_cast<uint8_t>(c.minute);
  r[21] = static_cast<uint8_t>(c.second);
  // A local time of 100.25 stores 2500000.
  PutI32(r, 22, static_cast<int32_t>((local - std::floor(local)) * 1e7));
  PutI32(r, 26, offset);
  PutU16(r, 30, status);
  return r;
}

// Elevation is 90·sin of an angle driven by scaled time, and a satellite counts only at 1 degree
// or more. It is tracked once half of sync_after has passed and it stands above 5 degrees. The
// result is sorted highest first. With period 900, phase 0 and t = 225, the angle is π/2, which
// gives 90 degrees and a Doppler of 0.
std::vector<ClockModel::SkySat> ClockModel::Sky(double now,
                                                const std::vector<Satellite>& constellation) const {
  std::vector<SkySat> sky;
  if (o_.antenna_fault) return sky;
  bool tracking = now - boot_time_ >= o_.sync_after / 2.0;
  const double t = now * o_.sky_speed;
  for (const Satellite& s : constellation) {
    double angle = 2 * kPi * t / s.period + s.phase;
    double el = 90.0 * std::sin(angle);
    // Elevations go out in whole degrees: a satellite less than one degree up is not yet (or no
    // longer) in view, rather than in view at 0 degrees.
    if (el < 1.0) continue;
    // fmod(t, 1e6) keeps the product below 100000 degrees at a rate of ±0.1. Adding 360000 keeps
    // the sum positive, so fmod yields 0 to 360.
    double az = std::fmod(s.azimuth0 + s.azimuth_rate * std::fmod(t, 1e6) + 360.0 * 1000, 360.0);
    int doppler = static_cast<int>(-4200.0 * std::cos(angle));
    sky.push_back({s.prn, el, az, doppler, tracking && el > 5.0});
  }
  std::sort(sky.begin(), sky.end(),
            [](const SkySat& a, const SkySat& b) { return a.elevation > b.elevation; });
  return sky;
}

// Adds the slow wander and then a decaying random walk. Each step has a spread of noise_m, which
// gives a steady spread of about 2.3 × noise_m. Above 1 m the raw walk is used, otherwise the
// filtered one, so the two positions in one status record do not share a walk.
std::array<double, 3> ClockModel::Ecef(double noise_m, double now) {
  std::array<double, 3> xyz = ecef_;
  const std::array<double, 3> wander = WanderOffset(o_.latitude, o_.longitude, now);
  for (int i = 0; i < 3; ++i) xyz[i] += wander[i];
  std::normal_distribution<double> step(0.0, noise_m);
  std::array<double, 3>& walk = noise_m > 1.0 ? raw_noise_ : filtered_noise_;
  for (int i = 0; i < 3; ++i) {
    walk[i] = 0.9 * walk[i] + step(rng_);
    xyz[i] += walk[i];
  }
  return xyz;
}

// A length of 350 fills five 18-byte channel slots from offset 32, highest satellite first. A
// length of 942 carries only the receiver mode at 335. Any other length gets the 372-byte layout
// below.
std::vector<uint8_t> ClockModel::ReceiverStatus(double now) {
  std::vector<uint8_t> r(static_cast<size_t>(status_length_), 0);
  const double t = ClockTime(now);
  const double gps = t - kGpsEpoch + kGpsLeapSeconds;
  std::vector<SkySat> sky = Sky(now, gps_);
  if (status_length_ == 350) {
    for (size_t ch = 0; ch < 5 && ch < sky.size(); ++ch) {
      size_t at = 32 + 18 * ch;
      PutI16(r, at, static_cast<int16_t>(sky[ch].elevation));
      PutU16(r, at + 2, static_cast<uint16_t>(sky[ch].prn));
      PutI16(r, at + 4, static_cast<int16_t>(sky[ch].doppler));
      PutU16(r, at + 6, sky[ch].tracked ? 1 : 0);
    }
    return r;
  }
  if (status_length_ == 942) {
    r[335] = static_cast<uint8_t>(ReceiverMode(now));
    return r;
  }
  // 372 bytes: calibration reference, used satellites, position quality and both positions.
  const double boot_gps = boot_time_ + time_adjust_ - kGpsEpoch + kGpsLeapSeconds;
  PutU16(r, 0, 1);
  PutU16(r, 2, static_cast<uint16_t>(std::floor(gps / 604800.0)));
  PutWireF64(r, 4, std::fmod(std::floor(boot_gps), 604800.0));
  int used = 0;
  // Four satellite slots start as kEmpty and take the first four tracked satellites in elevation
  // order.
  for (size_t i = 0; i < 4; ++i) PutU16(r, 26 + 2 * i, kEmpty);
  for (const SkySat& s : sky) {
    if (used == 4 || !s.tracked) continue;
    PutU16(r, 26 + 2 * used, static_cast<uint16_t>(s.prn));
    ++used;
  }
  // While synchronised, the value is 1.2 to 1.6 by whole seconds modulo 5 (now = 13 gives 1.5);
  // otherwise 0.
  PutWireF64(r, 172, Synchronised(now) ? 1.2 + 0.1 * (static_cast<int>(now) % 5) : 0.0);
  // Each call advances rng_ and its own walk; raw comes first, then filtered.
  auto raw = Ecef(3.0, now);
  auto filtered = Ecef(0.15, now);
  for (int i = 0; i < 3; ++i) {
    PutWireF64(r, 308 + 8 * i, raw[i]);
    PutWireF64(r, 340 + 8 * i, filtered[i]);
  }
  return r;
}

// Live records are computed here. The rest fall through to the end and return a copy of the stored
// record, or nullopt when none is stored.
std::optional<std::vector<uint8_t>> ClockModel::Read(uint16_t code, uint16_t index, double now) {
  switch (code) {
    case kCodeTimeRecord:
      // Channel 0xFFFF marks the live time record; captures use 0 and 1.
      return TimeRecord(0xFFFF, ClockTime(now), TimeStatus(now));
    case kCodePositionXYZ: {
      std::vector<uint8_t> r(24);
      auto xyz = Ecef(0.15, now);
      for (int i = 0; i < 3; ++i) PutWireF64(r, 8 * i, xyz[i]);
      return r;
    }
    case kCodeCaptureEvent:
      return capture_;
    case kCodeSatelliteCounts:
    // The word at 2 holds the tracked count and the word at 4 the visible count. GLONASS is empty
    // outside the GNSS profile, so both counts are 0 there.
    case kCodeGlonassCounts: {
      std::vector<SkySat> sky = Sky(now, code == kCodeGlonassCounts ? glonass_ : gps_);
      std::vector<uint8_t> r(6, 0);
      PutU16(r, 2, static_cast<uint16_t>(std::count_if(sky.begin(), sky.end(), [](auto& s) {
               return s.tracked;
             })));
      PutU16(r, 4, static_cast<uint16_t>(sky.size()));
      return r;
    }
    case kCodeReceiverInfo:
      // The older clocks do not know the request; some firmware answers it with an empty record.
      if (model_word_ == 0 && !o_.zero_receiver_info) return std::nullopt;
      // Falls through to the stored record, which is all zeros for these clocks.
      break;
    case kCodeStringTypeInfo:
      // Indexes at or past string_types are refused, and no stored record is used.
      if (model_word_ == 0 || index >= o_.string_types) return std::nullopt;
      return StringTypeEntry(index);
    case kCodeQrfInstance:
      // Without the model, the stored instance is returned below.
      if (multiref_) return multiref_->Slot(index);
      break;
    case kCodeQrfStatus: {
      // A status written through Write takes precedence over both the model and the computed
      // status.
      if (auto* written = Stored(code, index)) return *written;
      if (multiref_) return multiref_->Status(index, now);
      auto* inst = Stored(kCodeQrfInstance, index);
      if (!inst) return std::nullopt;
      std::vector<uint8_t> r(18, 0);
      PutU16(r, 0, index);
      r[2] = (*inst)[2];
      r[3] = (*inst)[3];
      // 0x0004 for an unused or unsynchronised instance; once synchronised, 0x0028 for instance 0
      // and 0x0020 for the others.
      uint16_t flags = 0x0004;
      if (r[2] != 255 && Synchronised(now)) flags = index == 0 ? 0x0028 : 0x0020;
      PutU16(r, 4, flags);
      std::uniform_int_distribution<int32_t> ns(-80, 80);
      // A random offset of -80 to 80 plus 40 per index, so index 2 gives 0 to 160; an unused
      // instance gives 0.
      PutI32(r, 6, r[2] == 255 ? 0 : ns(rng_) + 40 * index);
      PutI32(r, 10, 0);
      return r;
    }
    case kCodeDacValue:
      // Second keeps dac_drift_ within ±40, so the value stays between 2138 and 2218.
      return Word(static_cast<uint16_t>(2048 + 130 + dac_drift_));
    case kCodeReceiverMode:
      return Word(static_cast<uint16_t>(ReceiverMode(now)));
    case kCodeAntennaState:
      return Word(o_.antenna_fault ? 1 : 0);
    case kCodeReceiverStatus:
      if (status_length_ == 0) return std::nullopt;
      return ReceiverStatus(now);
    case kCodeScu: {
      using Scu = link::ScuStatusRecord;
      Scu rec;
      // Watchdog, both supplies, automatic mode, outputs and clock 2 are always reported good.
      // Clock 1 follows Synchronised, and master and outputs follow the control word that Write
      // sets.
      rec.status = Scu::kWatchdogOk | Scu::kPowerSupply1Good | Scu::kPowerSupply2Good |
                   Scu::kAutomaticPossible | Scu::kOutputsEnabled | Scu::kClock2Synced;
      if (Synchronised(now)) rec.status |= Scu::kClock1Synced;
      if (scu_control_ & Scu::kControlClock2Master) rec.status |= Scu::kClock2IsMaster;
      if (scu_control_ & Scu::kControlOutputsDisabled)
        rec.status &= static_cast<uint16_t>(~Scu::kOutputsEnabled);
      rec.control = scu_control_;
      std::vector<uint8_t> r(Scu::kSize, 0);
      rec.Encode(r);
      return r;
    }
    case kCodeLongWaveStatus: {
      std::vector<uint8_t> r(4, 0);
      double up = now - boot_time_;
      // Byte 1 is 0 before half of sync_after, then 1 until synchronised, then 2.
      r[1] = up < o_.sync_after / 2.0 ? 0 : (Synchronised(now) ? 2 : 1);
      std::uniform_int_distribution<int> jitter(0, 6);
      // Level 90 to 96 when synchronised, else 20 or 30. A synchronised read draws from rng_
      // twice, any other read once.
      r[0] = static_cast<uint8_t>(r[1] == 2 ? 90 + jitter(rng_) : 20 + 10 * r[1]);
      r[2] = r[1] == 2 ? '*' : ' ';
      r[3] = static_cast<uint8_t>(70 + jitter(rng_));
      return r;
    }
    case kCodeLegacyPort:
    case kCodeSerialPortInfo: {
      // COM0's rate and framing live in one place; both records show them.
      auto* rec = Stored(code, index);
      if (!rec) return std::nullopt;
      // The copy is changed, not the store: COM0's values lie at 0 in the legacy record and at 2
      // in port 0's record.
      std::vector<uint8_t> r = *rec;
      if (code == kCodeLegacyPort || index == 0) {
        const size_t at = code == kCodeLegacyPort ? 0 : 2;
        PutU32(r, at, com0_baud_);
        PutText(r, at + 4, 4, com0_framing_);
      }
      return r;
    }
    default:
      break;
  }
  if (auto* rec = Stored(code, index)) return *rec;
  return std::nullopt;
}

void ClockModel::Handle(uint16_t cmd, std::span<const uint8_t> payload, double now,
                        std::vector<Frame>& out) {
  // Order matters: a command code with an empty payload goes to Command; the two codes below are
  // dropped; an empty payload reads index 0; an index-sized payload on an indexed code reads that
  // index; everything else is a write. A 2-byte payload on an indexed code is therefore always a
  // read.
  const uint16_t code = cmd & kCodeMask;
  const CodeInfo* info = FindCode(code);
  if (info && (info->directions & kDirCommand) && payload.empty()) {
    Command(code, now);
    return;
  }
  if (code == kCodeDacCalibrationFollowUp || code == kCodePollLead) return;
  // The fault of a clock that stops answering one request (a transfer's time-out shows it).
  auto stalled = [this, code] {
    // Counts only the reads of stall_code. With stall_after 3, the first three are answered and
    // the fourth and later ones are not.
    return o_.stall_code != 0 && code == o_.stall_code && ++stall_count_ > o_.stall_after;
  };
  if (payload.empty()) {
    if (stalled()) return;
    if (code == kCodeTimerProgram) return;  // needs its channel
    if (IsIndexed(code)) return;            // needs its index
    if (auto r = Read(code, 0, now)) out.push_back({code, std::move(*r)});
    return;
  }
  // The timer program request carries its channel in one byte; a 16-bit index is taken too.
  bool index_request = IsIndexed(code) &&
                       (payload.size() == 2 || (code == kCodeTimerProgram && payload.size() == 1));
  if (index_request) {
    if (stalled()) return;
    uint16_t index = payload.size() == 1 ? payload[0] : GetU16(payload, 0);
    // Index 0xFFFF asks for all string types, one frame each.
    if (code == kCodeStringTypeInfo && index == 0xFFFF) {
      if (model_word_ == 0) return;
      for (uint16_t i = 0; i < o_.string_types; ++i) out.push_back({code, StringTypeEntry(i)});
      return;
    }
    if (auto r = Read(code, index, now)) out.push_back({code, std::move(*r)});
    return;
  }
  Write(code, payload, now);
}

// Init System Parameter resets both groups, system ones first. Boot mode and restart both move
// boot_time_ and differ only in the boot_mode_ that ReceiverMode shows during the first half of
// sync_after.
void ClockModel::Command(uint16_t code, double now) {
  switch (code) {
    case kCodeInitUserParameters:
      InitUserParameters();
      break;
    case kCodeInitSystemParameters:
      InitSystemParameters();
      InitUserParameters();
      break;
    case kCodeForceBootMode:
      boot_time_ = now;
      boot_mode_ = 36;
      break;
    case kCodeReceiverRestart:
      boot_time_ = now;
      boot_mode_ = 35;
      break;
    default:
      break;  // link release and the like: nothing to do for the clock
  }
}

void ClockModel::Write(uint16_t code, std::span<const uint8_t> payload, double now) {
  const CodeInfo* info = FindCode(code);
  // The payload must match the code table's write size exactly; anything else is dropped without a
  // reply.
  if (!info || info->write_size < 0 || payload.size() != static_cast<size_t>(info->write_size))
    return;  // a clock ignores what it does not understand
  std::vector<uint8_t> rec(payload.begin(), payload.end());
  // Copies bytes into an existing record only when they fit; otherwise it does nothing.
  auto patch = [this](uint16_t read_code, uint16_t index, size_t at,
                      std::span<const uint8_t> bytes) {
    if (auto* r = Stored(read_code, index); r && at + bytes.size() <= r->size())
      std::copy(bytes.begin(), bytes.end(), r->begin() + static_cast<std::ptrdiff_t>(at));
  };
  switch (code) {
    case kCodeTimeRecord: {
      // Set Time from PC: local time of the PC and its zone as hours west of UTC.
      Civil c{GetU16(payload, 12), payload[14], payload[15], 0, 0,
              payload[19],         payload[20], payload[21]};
      if (c.month < 1 || c.month > 12 || c.mday < 1 || c.mday > 31) return;
      double local = FromCivil(c.year, c.month, c.mday, c.hour, c.minute, c.second);
      // With local 12:00 and -1 at offset 26, UTC is 11:00. time_adjust_ then holds the difference
      // to the host time passed in.
      double utc = local + 3600.0 * GetI32(payload, 26);
      time_adjust_ = utc - now;
      break;
    }
    case kCodeTimerProgram: {
      uint16_t ch = GetU16(payload, 0);
      // Only channels 0 to 2 with a stored program are changed.
      if (auto* r = Stored(code, ch); r && ch < 3) ApplyTimerProgramWrite(*r, payload);
      break;
    }
    case kCodeEnableFlags:
      if (auto* r = Stored(code, 0)) ApplyEnableFlagsWrite(*r, payload);
      break;
    case kCodeIrigSettings:
      if (auto* r = Stored(kCodeIrigInfo, 0)) output2::ApplyIrigWrite(*r, payload);
      break;
    case kCodeSynthesizer:
      // LimitSynthesizer decides whether the record, possibly adjusted in `rec`, is kept.
      if (output2::LimitSynthesizer(payload, rec)) Store(code, 0, rec);
      break;
    case kCodeSerialPortWrite: {
      const uint16_t port = GetU16(payload, 0);
      auto* r = Stored(kCodeSerialPortInfo, port);
      if (!r) break;
      // Loading the current COM0 values first makes the port write start from what the port
      // actually runs at.
      if (port == 0) {  // COM0 runs at what the link set last, whichever record set it
        PutU32(*r, 2, com0_baud_);
        PutText(*r, 6, 4, com0_framing_);
      }
      std::vector<uint32_t> type_modes;
      // One mode mask per string type on offer, wrapping as in kStringTypes.
      for (int t = 0; t < o_.string_types; ++t)
        type_modes.push_back(kStringTypes[static_cast<size_t>(t) % kStringTypes.size()].modes);
      ApplySerialPortWrite(*r, payload, type_modes);
      // A rate SetCom0 refuses leaves COM0 unchanged while the stored record holds the new rate;
      // Read hides this by overlaying com0_baud_.
      if (port == 0) SetCom0(GetU32(*r, 2), GetText(*r, 6, 4));
      break;
    }
    case kCodeLegacyPort:
      // Stored whole, but its COM0 fields are overlaid with the values in effect whenever it is
      // read.
      Store(code, 0, rec);
      SetCom0(GetU32(payload, 0), GetText(payload, 4, 4));
      break;
    case kCodePulseOutputWrite:
      if (auto* r = Stored(kCodePulseOutputInfo, GetU16(payload, 0)))
        ApplyPulseOutputWrite(*r, payload);
      break;
    case kCodeReferencePriorityWrite:
      patch(kCodeReferencePriorityRead, 0, 0, payload);
      break;
    case kCodeTimeCodeInputSettings:
      // Only a format the input offers is taken.
      if (auto* r = Stored(kCodeTimeCodeInputInfo, 0);
          r && GetU16(payload, 0) < 32 && (GetU32(*r, 4) >> GetU16(payload, 0) & 1u))
        patch(kCodeTimeCodeInputInfo, 0, 0, payload);
      break;
    case kCodeQrfSettings: {
      if (multiref_) {
        multiref_->Write(payload);
        break;
      }
      // Index 0xFFFF is ignored. Otherwise the bytes after the index are written from offset 2,
      // which keeps the instance's own index word.
      uint16_t index = GetU16(payload, 0);
      if (index != 0xFFFF) patch(kCodeQrfInstance, index, 2, payload.subspan(2));
      break;
    }
    case kCodeQrfStatus:
      // Kept under its index, and from then on Read returns it in place of a computed status.
      Store(code, GetU16(payload, 0), rec);
      break;
    case kCodeTimeScale:
      if (auto* r = Stored(kCodeTimeScale, 0);
          r && payload[0] < 32 && (GetU32(*r, 4) & (1u << payload[0])))
        (*r)[0] = payload[0];
      break;
    case kCodeGpioWrite:
      // The 32-bit GPIO index must fit 16 bits and name a stored GPIO.
      if (GetU32(payload, 0) <= 0xFFFF)
        if (auto* r = Stored(kCodeGpioInfo, static_cast<uint16_t>(GetU32(payload, 0))))
          output2::ApplyGpioWrite(*r, payload.subspan(4));
      break;
    case kCodeHaveQuickInputSettings:
      if (auto* r = Stored(kCodeHaveQuickInputInfo, 0);
          r && GetU16(payload, 0) < 32 && (GetU32(*r, 16) >> GetU16(payload, 0) & 1u))
        patch(kCodeHaveQuickInputInfo, 0, 0, payload);
      break;
    case kCodeHaveQuickSettings:
      if (auto* r = Stored(kCodeHaveQuickInfo, 0)) output2::ApplyHaveQuickWrite(*r, payload);
      break;
    case kCodeAlmanacSatellite: {
      uint16_t sv = GetU16(payload, 0);
      if (sv >= 1 && sv <= 32) Store(code, sv, rec);
      break;
    }
    case kCodeSatSystemMode:
      if (auto* r = Stored(code, 0)) {
        uint32_t used = GetU32(payload, 0) & (*r)[16];
        if (used != 0) PutU32(*r, 0, used);
      }
      break;
    case kCodeTimeCodeZone:
      if (GetU16(payload, 0) < 4) Store(code, 0, rec);
      break;
    case kCodeNavEngineSettings:
      if (payload[0] < 9) Store(code, 0, rec);  // platform models 0..8
      break;
    case kCodeOscillatorType:
      if (payload[0] < 10) Store(code, 0, rec);  // oscillator type codes 0..9
      break;
    case kCodeScu: {
      const link::ScuControlRecord cmd = link::ScuControlRecord::Decode(payload);
      // Bit 15 of the message-source commands only says "choose"; the control word keeps the
      // bits the unit reports (11 to 14).
      const uint16_t mask = cmd.mask & 0x7800;
      scu_control_ = static_cast<uint16_t>((scu_control_ & ~mask) | (cmd.value & mask));
      break;
    }
    case kCodeDacCalibrationFollowUp:
    case kCodePassword:
    case kCodeLanIpSettingsWrite:
      break;
    default:
      // Records read back as written: time zone, positions, ports, synthesizer, flags, word
      // values, navigation settings, almanac, oscillator, fixed frequency, distances.
      if (Stored(code, 0)) Store(code, 0, rec);
      break;
  }
}

// Frames go out in a fixed order: time, then receiver or long-wave status, channel states,
// satellite records, GLONASS counts, antenna state and, with a SCU, its status.
void ClockModel::Second(double now, std::vector<Frame>& out) {
  out.push_back({kCodeTimeRecord, TimeRecord(0xFFFF, ClockTime(now), TimeStatus(now))});

  // A capture event on one of the two user inputs every few seconds.
  if (now - last_capture_ >= 7.0) {
    last_capture_ = now;
    // The capture is stamped 0.2371 s before the current second, and the channel then alternates
    // between 0 and 1.
    capture_ = TimeRecord(static_cast<uint16_t>(capture_channel_), ClockTime(now) - 0.2371,
                          TimeStatus(now));
    capture_channel_ ^= 1;
  }
  std::uniform_int_distribution<int> dac_step(-1, 1);
  // Random walk of -1, 0 or +1 per second, clamped to ±40; Read adds it to the DAC value.
  dac_drift_ = std::clamp(dac_drift_ + dac_step(rng_), -40, 40);

  if (o_.profile == ProfileKind::kQlw) {
    // Read always gives a value for this code, as it does for the GLONASS counts and the SCU
    // below.
    out.push_back({kCodeLongWaveStatus, *Read(kCodeLongWaveStatus, 0, now)});
  } else {
    out.push_back({kCodeReceiverStatus, ReceiverStatus(now)});
    // Four channels and four satellites per second: the whole sky every few seconds.
    std::vector<SkySat> sky = Sky(now, gps_);
    // At most 12 channels, four per second. With 12 channels, rotate_ 0, 1, 2, 3 sends 0–3, 4–7,
    // 8–11, then 0–3 again. Channel `ch` shows the ch-th highest satellite, or PRN 0 when fewer
    // are visible.
    const int channels = std::min(o_.channels, 12);
    for (int k = 0; k < 4 && channels > 0; ++k) {
      int ch = (rotate_ * 4 + k) % channels;
      std::vector<uint8_t> state(8, 0);
      state[0] = static_cast<uint8_t>(ch);
      if (static_cast<size_t>(ch) < sky.size()) {
        const SkySat& s = sky[static_cast<size_t>(ch)];
        state[1] = static_cast<uint8_t>(s.prn);
        if (status_length_ == 372) {
          PutI16(state, 2, static_cast<int16_t>(s.doppler));
          PutI16(state, 4, static_cast<int16_t>(s.elevation));
          PutU16(state, 6, s.tracked ? 1 : 0);
        } else {
          // The receivers with the other status kinds report only whether the channel is in
          // sync; elevation and Doppler come with their status record.
          PutU16(state, 2, s.tracked ? 1 : 0);
        }
      }
      out.push_back({kChannelStateCode, state});
      // Receivers with the 350-byte status are also told the first channel sent this second.
      if (status_length_ == 350 && k == 0) {
        out.push_back({kChannelIndexCode, Word(static_cast<uint16_t>(ch))});
      }
    }
    if (!sky.empty()) {
      for (size_t k = 0; k < 4; ++k) {
        // Groups of four wrap around the sky: with 6 visible and rotate_ 1, indexes 4, 5, 0 and 1
        // go out.
        const SkySat& s = sky[(static_cast<size_t>(rotate_) * 4 + k) % sky.size()];
        std::vector<uint8_t> rec(18, 0);
        PutU16(rec, 0, static_cast<uint16_t>(s.prn));
        uint16_t flags = 0x0102;
        // Base flags 0x0102; the low four bits are set when the satellite is tracked.
        if (s.tracked) flags |= 0x000F;
        PutU16(rec, 2, flags);
        PutI16(rec, 4, static_cast<int16_t>(s.elevation));
        PutI16(rec, 6, static_cast<int16_t>(s.azimuth));
        PutI16(rec, 8, static_cast<int16_t>(s.doppler));
        out.push_back({kSatelliteRecordCode, rec});
        // With fewer than four visible, each satellite goes out once.
        if (sky.size() < 4 && k + 1 == sky.size()) break;
      }
    }
    // One counter drives both the channel rotation and the satellite rotation.
    ++rotate_;
    if (o_.profile == ProfileKind::kGnss)
      out.push_back({kCodeGlonassCounts, *Read(kCodeGlonassCounts, 0, now)});
  }
  out.push_back({kCodeAntennaState, Word(o_.antenna_fault ? 1 : 0)});
  if (o_.scu) out.push_back({kCodeScu, *Read(kCodeScu, 0, now)});
}

// Touches only com0_baud_ and com0_framing_; the stored records show the result through Read's
// overlay.
void ClockModel::ResetCom0() {
  SetCom0(kResetBaud, kResetFraming);
}

// Only the rate is checked; any framing text is taken as given.
void ClockModel::SetCom0(uint32_t baud, const std::string& framing) {
  // A rate the port cannot run at would cut the link for good (not even the enforced connection
  // could reach it), so the clock keeps the one it has.
  if (std::find(kCom0Rates.begin(), kCom0Rates.end(), baud) == kCom0Rates.end()) return;
  com0_baud_ = baud;
  com0_framing_ = framing;
}

// Cycles through the six lines, each ending in CR LF; the seventh call gives the first line again.
std::string ClockModel::TextLine() {
  std::string line = kTextLines[static_cast<size_t>(text_index_) % kTextLines.size()];
  ++text_index_;
  return line + "\r\n";
}

}  // namespace quartell::clocksim
