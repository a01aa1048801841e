/*
 * Checks how TMainForm's reply dispatcher turns frames from the clock into captions, lamp colours,
 * menu states and context fields, and which requests it sends back. StatusDisplayTest installs the
 * main window logic and a serial terminal over a memory transport whose frames go to
 * ReplyDispatcher; most tests call Reply instead, handing a built LinkFrame to the dispatcher
 * directly. Requests the form sends land in the transport's written bytes, which ParseFrames
 * splits back into frames. The payload builders lay records out byte by byte, so every offset the
 * dispatcher reads is checked from the sending side.
 */
#include "core/status_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/app_context.h"
#include "core/core_rig.h"
#include "core/main_form.h"
#include "core/main_window_logic.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "link/receiver_info.h"
#include "support/memory_transport.h"
#include "support/scripted_host.h"

namespace quartell::core {
namespace {

using Sent = test::SentFrame;
using test::ParseFrames;

class StatusDisplayTest : public ::testing::Test {
 protected:
  // The logic is installed before the link exists; the frame callback only forwards, so frames
  // arriving over the wire reach the same dispatcher that Reply calls.
  void SetUp() override {
    InstallMainWindowLogic(ctx, form);
    auto t = std::make_unique<test::MemoryTransport>();
    // Raw pointer taken before ownership moves into the terminal; it stays valid while ctx.link
    // holds that terminal.
    wire = t.get();
    ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Serial, std::move(t));
    ctx.Link().OnFrame = [this](const link::LinkFrame& f, uint16_t c) {
      form.ReplyDispatcher(f, c);
    };
  }

  // len follows the payload size, and the code passed beside the frame is cmd masked with
  // kCodeMask.
  void Reply(uint16_t cmd, const std::vector<uint8_t>& payload) {
    link::LinkFrame v;
    v.cmd = cmd;
    v.len = static_cast<uint16_t>(payload.size());
    v.payload = payload;
    form.ReplyDispatcher(v, cmd & link::kCodeMask);
  }
  // Sent low byte first: 0x1234 goes out as {0x34, 0x12}.
  void ReplyWord(uint16_t cmd, uint16_t value) {
    Reply(cmd, {uint8_t(value), uint8_t(value >> 8)});
  }

  // Parses every byte written so far on each call, so results include all requests since setup or
  // the last ClearWritten.
  std::vector<Sent> SentFrames() const { return ParseFrames(wire->written); }
  bool Requested(uint16_t code) const {
    for (const Sent& s : SentFrames())
      if (s.code == code) return true;
    return false;
  }

  // Find's result is dereferenced without a check, so the name must belong to a control on the
  // form.
  const ui::Control& C(const char* name) const { return *form.Find(name); }
  const std::string& Caption(const char* name) const { return C(name).Caption(); }
  ui::MenuItem& M(const char* name) { return form.MenuEntry(name); }

  // A time record laid out by hand: channel at 0, bytes 2 to 11 unused, the clock's time from 12
  // (year 12, month 14, day 15, hour 19, minute 20, second 21, fraction 22, status 30).
  static std::vector<uint8_t> TimePayload(uint16_t channel, uint16_t year, uint8_t month,
                                          uint8_t day, uint8_t h, uint8_t m, uint8_t s,
                                          int32_t fraction, uint16_t status) {
    // Zero-filled, so bytes 2 to 11 and the gaps at 16 to 18 and 26 to 29 stay 0.
    std::vector<uint8_t> b(32, 0);
    const auto u16 = [&b](size_t at, uint16_t v) {
      b[at] = static_cast<uint8_t>(v & 0xFF);
      b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    u16(0, channel);
    u16(12, year);
    b[14] = month;
    b[15] = day;
    b[19] = h;
    b[20] = m;
    b[21] = s;
    // Four bytes low first, through an unsigned cast so negative values keep their bits: 1234567
    // is 0x0012D687 and is stored as 87 D6 12 00.
    const auto f = static_cast<uint32_t>(fraction);
    for (size_t i = 0; i < 4; ++i) b[22 + i] = static_cast<uint8_t>(f >> (8 * i));
    u16(30, status);
    return b;
  }

  // Revision 0x0512 with name FW main is what SwRev shows as "5.12  FW main"; snprintf cuts each
  // text to its array and ends it with a zero.
  static link::ReceiverInfo Info(const char* ident, const char* serial) {
    link::ReceiverInfo info;
    info.model = 7;
    info.sw_revision = 0x0512;
    std::snprintf(info.sw_name.data(), info.sw_name.size(), "%s", "FW main");
    std::snprintf(info.model_name.data(), info.model_name.size(), "%s", ident);
    std::snprintf(info.serial_number.data(), info.serial_number.size(), "%s", serial);
    return info;
  }
  // Exactly kSize bytes; the 85-byte test drops the last one to get a record one byte short.
  static std::vector<uint8_t> Bytes(const link::ReceiverInfo& info) {
    std::vector<uint8_t> b(link::ReceiverInfo::kSize);
    info.Encode(b);
    return b;
  }

  // Built in this order: host, then the context holding it, then the form over the context;
  // reordering would hand an unbuilt member to a constructor.
  test::ScriptedHost host;
  AppContext ctx{host};
  TMainForm form{ctx};
  test::MemoryTransport* wire = nullptr;
};

// --- receiver mode ---------------------------------------------------------------------------

struct ModeCase {
  uint16_t mode;
  const char* text;
};

class ModeTexts : public StatusDisplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTexts, ReceiverModeReply) {
  ReplyWord(link::kCodeReceiverMode, GetParam().mode);
  EXPECT_EQ(Caption("GpsMode"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTexts,
                         ::testing::Values(ModeCase{1, "TRACK"}, ModeCase{2, "NORMAL OPERATION"},
                                           ModeCase{35, "WARM BOOT"}, ModeCase{36, "COLD BOOT"},
                                           ModeCase{3, "???"}, ModeCase{0, "???"},
                                           ModeCase{0xFFFF, "???"}));

// --- receiver status lengths -----------------------------------------------------------------

struct StatusLenCase {
  size_t len;
  int8_t mode_byte;  // at 335
  int type;
  const char* mode_text;  // GpsMode afterwards ("?" = untouched)
};

class ReceiverStatusLength : public StatusDisplayTest,
                             public ::testing::WithParamInterface<StatusLenCase> {};

TEST_P(ReceiverStatusLength, GivesTheReceiverType) {
  std::vector<uint8_t> payload(GetParam().len);
  // Shorter payloads have no byte 335 and stay all zero.
  if (payload.size() > 335) payload[335] = static_cast<uint8_t>(GetParam().mode_byte);
  Reply(link::kCodeReceiverStatus, payload);
  EXPECT_EQ(ctx.receiver_type, GetParam().type);
  EXPECT_EQ(Caption("GpsMode"), GetParam().mode_text);
  EXPECT_TRUE(Requested(link::kCodeSatelliteCounts));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ReceiverStatusLength,
    ::testing::Values(StatusLenCase{350, 36, 5, "?"}, StatusLenCase{372, 36, 6, "?"},
                      StatusLenCase{942, 36, 1, "COLD BOOT"}, StatusLenCase{942, -1, 1, "???"},
                      StatusLenCase{351, 36, 0, "?"}, StatusLenCase{2, 0, 0, "?"}));

// --- receiver information --------------------------------------------------------------------

TEST_F(StatusDisplayTest, ReceiverInfoOf85BytesChangesNothingButTheCountdown) {
  // One byte short of kSize: the record is dropped, only the countdown becomes 20, and nothing is
  // sent.
  std::vector<uint8_t> b = Bytes(Info("ZRT718", "325012345678"));
  b.pop_back();
  Reply(link::kCodeReceiverInfo, b);
  EXPECT_EQ(ctx.poll.rx_info_countdown, 20);
  EXPECT_EQ(ctx.receiver_info.model, 0);
  EXPECT_EQ(Caption("GpsIdent"), "N/A");
  EXPECT_FALSE(M("RecInfo").Visible());
  EXPECT_TRUE(wire->written.empty());
}

TEST_F(StatusDisplayTest, ReceiverInfoFillsIdentRevisionMenuAndCaptureLabels) {
  link::ReceiverInfo info = Info("ZRT718", "325012345678");
  // Feature bits 2, 4, 11 and 20 are set; the menu checks below follow from these bits and model
  // 7.
  info.features = (1u << 2) | (1u << 4) | (1u << 11) | (1u << 20);
  // One capture input: UcapL0 and Ucap0 show, the second pair stays hidden.
  info.n_ucaps = 1;
  info.n_prog_outs = 3;
  Reply(link::kCodeReceiverInfo, Bytes(info));

  EXPECT_EQ(ctx.receiver_info, info);
  EXPECT_EQ(Caption("GpsIdent"), "ZRT718");
  EXPECT_EQ(Caption("SwRev"), "5.12  FW main");
  EXPECT_TRUE(M("Synthesizer").Enabled());
  EXPECT_TRUE(M("IRIG").Visible());
  EXPECT_TRUE(M("RecInfo").Visible());
  EXPECT_TRUE(M("ReferenceSettings").Visible());
  EXPECT_FALSE(M("NavigationMode").Visible());
  EXPECT_TRUE(M("GPIOSettings").Visible());
  EXPECT_FALSE(M("HaveQuickSettings").Visible());
  EXPECT_TRUE(M("PulsesTimer1").Enabled());
  EXPECT_TRUE(M("CableLength").Enabled());
  EXPECT_TRUE(C("UcapL0").Visible());
  EXPECT_TRUE(C("Ucap0").Visible());
  EXPECT_FALSE(C("UcapL1").Visible());
  EXPECT_FALSE(C("Ucap1").Visible());

  // The string types are asked for once, while they are not known.
  std::vector<Sent> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeStringTypeInfo);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0xFF, 0xFF}));
  std::vector<uint8_t> entry(42);
  entry[0] = 40;  // index 40: not stored, but the table counts as known
  Reply(link::kCodeStringTypeInfo, entry);
  EXPECT_TRUE(ctx.port_settings_known);
  // Cleared so the check below sees only what the second record sends.
  wire->ClearWritten();
  Reply(link::kCodeReceiverInfo, Bytes(info));
  EXPECT_TRUE(wire->written.empty());
}

// With a fixed frequency, models 2 and 3 lose feature bit 2 in the stored info as well as the
// Synthesizer entry; model 4 keeps both.
TEST_F(StatusDisplayTest, FixedFrequencyTakesTheSynthesizerFromModels2And3) {
  for (uint16_t model : {2, 3, 4}) {
    link::ReceiverInfo info = Info("ZRT718", "325012345678");
    info.model = model;
    info.features = 1u << 2;
    info.fixed_freq_mantissa = 10;
    Reply(link::kCodeReceiverInfo, Bytes(info));
    EXPECT_EQ(M("Synthesizer").Enabled(), model == 4) << model;
    EXPECT_EQ(ctx.receiver_info.HasFeature(2), model == 4) << model;
  }
}

struct SerialCase {
  const char* serial;
  const char* shown;
  ui::Colour colour;
};

class SerialNumberColour : public StatusDisplayTest,
                           public ::testing::WithParamInterface<SerialCase> {};

// The first serial is shown as given in black; 052343218765 is shown as 325012345678 in 0x008000;
// 999912345678 and the 4-digit 3250 are shown as given in red.
TEST_P(SerialNumberColour, ShownByItsCheck) {
  Reply(link::kCodeReceiverInfo, Bytes(Info("ZRT718", GetParam().serial)));
  EXPECT_EQ(Caption("GpsSerNo"), GetParam().shown);
  EXPECT_EQ(C("GpsSerNo").FontColour(), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Serials, SerialNumberColour,
                         ::testing::Values(SerialCase{"325012345678", "325012345678", ui::kClBlack},
                                           SerialCase{"052343218765", "325012345678",
                                                      0x008000},  // dark green
                                           SerialCase{"999912345678", "999912345678", ui::kClRed},
                                           SerialCase{"3250", "3250", ui::kClRed}));

// --- time and capture events -----------------------------------------------------------------

struct TimeCase {
  uint16_t status;
  uint16_t ignore_lock;
  const char* time;
  ui::Colour sync;
  const char* sync_caption;
  const char* sync_label;
  ui::Colour antenna;
  ui::Colour nav;
};

class TimeRecordDisplay : public StatusDisplayTest,
                          public ::testing::WithParamInterface<TimeCase> {};

// Each case sets ignore_lock and sends a time record on channel 0xFFFF with its status word.
// Status 0x0008 appends S to the time; 0x2000 turns sync red, or yellow with "!" when ignore_lock
// is 1; ignore_lock alone only renames the label; 0x9000 turns antenna and navigation red. Each
// record is answered by exactly one capture-event request with an empty payload.
TEST_P(TimeRecordDisplay, TextsAndLamps) {
  const TimeCase& c = GetParam();
  ctx.ignore_lock = c.ignore_lock;
  Reply(link::kCodeTimeRecord, TimePayload(0xFFFF, 2024, 3, 5, 7, 8, 9, 0, c.status));
  EXPECT_EQ(Caption("LocalDate"), "05.03.2024 ");
  EXPECT_EQ(Caption("LocalTime"), c.time);
  EXPECT_EQ(C("LedTimeSync").GetColour(), c.sync);
  EXPECT_EQ(Caption("LedTimeSync"), c.sync_caption);
  EXPECT_EQ(Caption("TimeSyncLabel"), c.sync_label);
  EXPECT_EQ(C("LedAntconn").GetColour(), c.antenna);
  EXPECT_EQ(C("LedNavSolved").GetColour(), c.nav);
  std::vector<Sent> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeCaptureEvent);
  EXPECT_TRUE(sent[0].payload.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Status, TimeRecordDisplay,
    ::testing::Values(
        TimeCase{0x0000, 0, "07:08:09  ", ui::kClGreen, " ", "Time Sync", ui::kClGreen,
                 ui::kClGreen},
        TimeCase{0x0008, 0, "07:08:09 S", ui::kClGreen, " ", "Time Sync", ui::kClGreen,
                 ui::kClGreen},
        TimeCase{0x2000, 0, "07:08:09  ", ui::kClRed, " ", "Time Sync", ui::kClGreen, ui::kClGreen},
        TimeCase{0x2000, 1, "07:08:09  ", ui::kClYellow, "!", "Time Sync (ignored)", ui::kClGreen,
                 ui::kClGreen},
        TimeCase{0x0000, 1, "07:08:09  ", ui::kClGreen, " ", "Time Sync (ignored)", ui::kClGreen,
                 ui::kClGreen},
        TimeCase{0x9000, 0, "07:08:09  ", ui::kClGreen, " ", "Time Sync", ui::kClRed, ui::kClRed}));

// Channel 0 fills Ucap0, channel 1 fills Ucap1, and channel 7 also goes to Ucap1. The fraction is
// shown as seven digits, 42 as .0000042, with S or a blank from status bit 0x0008 before the dot.
TEST_F(StatusDisplayTest, CaptureEventsGoToTheirInputs) {
  Reply(link::kCodeCaptureEvent, TimePayload(0, 2023, 12, 31, 23, 59, 58, 1234567, 0));
  EXPECT_EQ(Caption("Ucap0"), "31.12.2023 23:59:58  .1234567");
  Reply(link::kCodeCaptureEvent, TimePayload(1, 2024, 1, 2, 3, 4, 5, 42, 0x0008));
  EXPECT_EQ(Caption("Ucap1"), "02.01.2024 03:04:05 S.0000042");
  Reply(link::kCodeCaptureEvent, TimePayload(7, 2024, 1, 2, 3, 4, 5, 0, 0));
  EXPECT_EQ(Caption("Ucap1"), "02.01.2024 03:04:05  .0000000");
  EXPECT_EQ(Caption("Ucap0"), "31.12.2023 23:59:58  .1234567");
  // Capture events ask for nothing and leave the clock's own time alone.
  EXPECT_TRUE(wire->written.empty());
  EXPECT_EQ(Caption("LocalTime"), "?");
}

// One byte short of the 32-byte record: nothing is shown and no capture request is sent.
TEST_F(StatusDisplayTest, ShortTimeRecordIsPassedOver) {
  std::vector<uint8_t> p = TimePayload(0xFFFF, 2024, 3, 5, 7, 8, 9, 0, 0);
  p.resize(31);
  Reply(link::kCodeTimeRecord, p);
  EXPECT_EQ(Caption("LocalTime"), "?");
  EXPECT_TRUE(wire->written.empty());
}

// --- position --------------------------------------------------------------------------------

TEST_F(StatusDisplayTest, PositionShownWithDegreeSign) {
  // 50 deg 05' 30.5" N, 8 deg 15' 45.25" W, 123.4 m above WGS 84, as ECEF.
  const double pi = std::acos(-1.0);
  // Converts latitude, longitude and height to ECEF on the WGS 84 ellipsoid, n being the radius of
  // curvature at this latitude, so the dispatcher's conversion back is checked end to end.
  const double lat = (50.0 + 5.0 / 60 + 30.5 / 3600) * pi / 180;
  const double lon = -(8.0 + 15.0 / 60 + 45.25 / 3600) * pi / 180;
  const double h = 123.4;
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = (2 - f) * f;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  std::vector<uint8_t> p(24);
  link::PutWireF64(p, 0, (n + h) * std::cos(lat) * std::cos(lon));
  link::PutWireF64(p, 8, (n + h) * std::cos(lat) * std::sin(lon));
  link::PutWireF64(p, 16, (n * (1 - e2) + h) * std::sin(lat));
  Reply(link::kCodePositionXYZ, p);
  // \xC2\xB0 is the UTF-8 degree sign; seconds show without fraction, 30.5 as 30, and altitude
  // with one decimal.
  EXPECT_EQ(Caption("UsrPosLat"), "50\xC2\xB0 05' 30 \" N");
  EXPECT_EQ(Caption("UsrPosLon"), "8\xC2\xB0 15' 45 \" W");
  EXPECT_EQ(Caption("UsrPosAlt"), "123.4m");
  // The latitude is kept in radians, to within 1e-12 of the value fed in.
  EXPECT_NEAR(ctx.position.latitude, lat, 1e-12);
}

// The position reply written out by hand: X at 0, Y at 8, Z at 16, each double with its four
// 16-bit words most significant first. 6378237.0 (100 m above the equator) is the PC double
// 41 58 54 BF 40 00 00 00 read from its top; the pole's 6356852.314245179 is 41 58 3F DD 14 1C 97
// D0.
TEST_F(StatusDisplayTest, PositionReplyLayout) {
  const double pi = std::acos(-1.0);
  // Each pair is one 16-bit word low byte first, words in the order above: 0x4158 becomes 58 41,
  // then 0x54BF becomes BF 54.
  const std::vector<uint8_t> equator = {0x58, 0x41, 0xBF, 0x54, 0x00, 0x40, 0x00, 0x00};
  const std::vector<uint8_t> pole = {0x58, 0x41, 0xDD, 0x3F, 0x1C, 0x14, 0xD0, 0x97};
  const std::vector<uint8_t> zero(8, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> x, y, z;
    double latitude, longitude;  // radians; NAN: not looked at
  };
  const Case cases[] = {
      {"on the equator at 0 E", equator, zero, zero, 0.0, 0.0},
      {"on the equator at 90 E", zero, equator, zero, 0.0, pi / 2},
      {"at the north pole", zero, zero, pole, pi / 2, NAN},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> p = c.x;
    p.insert(p.end(), c.y.begin(), c.y.end());
    p.insert(p.end(), c.z.begin(), c.z.end());
    Reply(link::kCodePositionXYZ, p);
    EXPECT_NEAR(ctx.position.latitude, c.latitude, 1e-9) << c.what;
    // At the pole longitude has no single value, so only latitude and altitude are checked there.
    if (!std::isnan(c.longitude)) {
      EXPECT_NEAR(ctx.position.longitude, c.longitude, 1e-9) << c.what;
    }
    // The equator value is 6378137 + 100 and the pole value is the polar radius plus 100, so all
    // three places come out 100 m high.
    EXPECT_NEAR(ctx.position.altitude, 100.0, 1e-3) << c.what;
  }
}

// --- satellites, antenna, ignore lock --------------------------------------------------------

TEST_F(StatusDisplayTest, SatelliteAndGlonassCounts) {
  // Little-endian words: good satellites at 2, in view at 4; the word at 0 is not shown. The
  // Glonass labels stay hidden until a Glonass count arrives.
  Reply(link::kCodeSatelliteCounts, {0, 0, 7, 0, 11, 0});
  EXPECT_EQ(Caption("SvsInView"), "11");
  EXPECT_EQ(Caption("GoodSvs"), "7");
  EXPECT_FALSE(C("gln_svs_in_view").Visible());
  Reply(link::kCodeGlonassCounts, {0, 0, 4, 0, 9, 0});
  for (const char* name : {"StaticText12", "StaticText14", "gln_svs_in_view", "gln_good_svs"})
    EXPECT_TRUE(C(name).Visible()) << name;
  EXPECT_EQ(Caption("gln_svs_in_view"), "9");
  EXPECT_EQ(Caption("gln_good_svs"), "4");
}

// Antenna word 1 turns the lamp red and 0 green. The IgnoreLock entry stays hidden until the first
// ignore-lock reply, which copies the word into ctx.ignore_lock and sets the check; a later 0
// keeps it visible but unchecked.
TEST_F(StatusDisplayTest, AntennaAndIgnoreLockReplies) {
  ReplyWord(link::kCodeAntennaState, 1);
  EXPECT_EQ(C("LedAntconn").GetColour(), ui::kClRed);
  ReplyWord(link::kCodeAntennaState, 0);
  EXPECT_EQ(C("LedAntconn").GetColour(), ui::kClGreen);

  EXPECT_FALSE(M("IgnoreLock").Visible());
  ReplyWord(link::kCodeIgnoreLockState, 1);
  EXPECT_EQ(ctx.ignore_lock, 1);
  EXPECT_TRUE(M("IgnoreLock").Visible());
  EXPECT_TRUE(M("IgnoreLock").Checked());
  ReplyWord(link::kCodeIgnoreLockState, 0);
  EXPECT_TRUE(M("IgnoreLock").Visible());
  EXPECT_FALSE(M("IgnoreLock").Checked());
}

// --- long-wave receivers ---------------------------------------------------------------------

TEST_F(StatusDisplayTest, LongWaveLayoutAndBack) {
  const char* hidden_entries[] = {"SendConfiguration1",
                                  "ReceiveConfiguration1",
                                  "CompareWithFile",
                                  "N0",
                                  "SendAlmanac",
                                  "ReceiveAlmanac",
                                  "N1",
                                  "InitUserParameter",
                                  "InitSystemParameter",
                                  "ForceBootMode",
                                  "InitialPosition1",
                                  "CableLength",
                                  "NavigationMode",
                                  "UsedSvs",
                                  "GPIOSettings",
                                  "Timescale"};
  const char* position_labels[] = {"StaticText8", "StaticText9", "StaticText10",
                                   "UsrPosLat",   "UsrPosLon",   "UsrPosAlt"};
  // QLW701 brings the long-wave layout: relabelled counts, RxDistance shown, the listed entries
  // and the position labels hidden.
  Reply(link::kCodeReceiverInfo, Bytes(Info("QLW701", "351012345678")));
  ReplyWord(link::kCodeAntennaState, 0);  // the layout follows on the next reply
  EXPECT_EQ(Caption("StaticText5"), "Signal:");
  EXPECT_EQ(Caption("StaticText6"), "Corr:");
  EXPECT_EQ(Caption("StaticText13"), "QLW Sync.");
  EXPECT_TRUE(M("RxDistance").Visible());
  for (const char* e : hidden_entries) EXPECT_FALSE(M(e).Visible()) << e;
  for (const char* l : position_labels) EXPECT_FALSE(C(l).Visible()) << l;

  // With QLW180 the Timescale entry is shown again.
  Reply(link::kCodeReceiverInfo, Bytes(Info("QLW180", "354012345678")));
  ReplyWord(link::kCodeAntennaState, 0);
  EXPECT_TRUE(M("Timescale").Visible());

  // A ZRT718 record restores the satellite texts, hides RxDistance and shows the position labels
  // and entries again.
  Reply(link::kCodeReceiverInfo, Bytes(Info("ZRT718", "329012345678")));
  ReplyWord(link::kCodeAntennaState, 0);
  EXPECT_EQ(Caption("StaticText5"), "Sv's In View:");
  EXPECT_EQ(Caption("StaticText6"), "Good Sv's:");
  EXPECT_EQ(Caption("StaticText13"), "Nav Solved");
  EXPECT_FALSE(M("RxDistance").Visible());
  for (const char* l : position_labels) EXPECT_TRUE(C(l).Visible()) << l;
  for (const char* e :
       {"SendConfiguration1", "InitialPosition1", "CableLength", "Timescale", "UsedSvs"})
    EXPECT_TRUE(M(e).Visible()) << e;
}

struct LongWaveCase {
  std::vector<uint8_t> payload;
  const char* mode;
  const char* signal;
  const char* corr;
};

class LongWaveStatus : public StatusDisplayTest,
                       public ::testing::WithParamInterface<LongWaveCase> {};

// Byte 0 is the correlation, 1 the state, 2 a character and 3 the signal; numbers below 10 get a
// leading blank (5 as " 5") and wider ones show in full (200). States 0 to 2 have texts, 3 reads
// unknown.
TEST_P(LongWaveStatus, Texts) {
  Reply(link::kCodeLongWaveStatus, GetParam().payload);
  EXPECT_EQ(Caption("GpsMode"), GetParam().mode);
  EXPECT_EQ(Caption("SvsInView"), GetParam().signal);
  EXPECT_EQ(Caption("GoodSvs"), GetParam().corr);
}

INSTANTIATE_TEST_SUITE_P(
    States, LongWaveStatus,
    ::testing::Values(LongWaveCase{{5, 0, 'A', 7}, "QLW search", " 7", " 5 A"},
                      LongWaveCase{{55, 1, '+', 99}, "QLW corr check", "99", "55 +"},
                      LongWaveCase{{100, 2, 'x', 200}, "QLW corr. fine", "200", "100 x"},
                      LongWaveCase{{0, 3, '-', 0}, "unknown", " 0", " 0 -"}));

// --- clocks without receiver information -----------------------------------------------------

// The identification as such a clock sends it: each 4-byte group backwards.
std::vector<uint8_t> WireIdent(const std::string& text) {
  // Up to 16 characters, the rest zero, then each 4-byte group reversed: "3250" goes out as
  // "0523".
  std::vector<uint8_t> b(16);
  for (size_t i = 0; i < text.size() && i < 16; ++i) b[i] = static_cast<uint8_t>(text[i]);
  for (size_t g = 0; g < 16; g += 4) std::reverse(b.begin() + g, b.begin() + g + 4);
  return b;
}

// "3250    12345678" is shown without its blanks, sets kVariantZRT714, enables PulsesTimer1 and
// hides the capture labels; "ZRT-718 GPS" sets kVariantZRT718 and reverses each of these.
TEST_F(StatusDisplayTest, IdentificationDecidesTheDeviceVariant) {
  Reply(link::kCodeIdentText, WireIdent("3250    12345678"));
  EXPECT_EQ(Caption("GpsIdent"), "325012345678");
  EXPECT_EQ(Caption("GpsSerNo"), "see GPS-Ident");
  EXPECT_EQ(ctx.device_variant, kVariantZRT714);
  EXPECT_TRUE(M("PulsesTimer1").Enabled());
  EXPECT_FALSE(M("Synthesizer").Enabled());
  for (const char* l : {"UcapL0", "Ucap0", "UcapL1", "Ucap1"}) EXPECT_FALSE(C(l).Visible()) << l;

  Reply(link::kCodeIdentText, WireIdent("ZRT-718 GPS"));
  EXPECT_EQ(Caption("GpsIdent"), "ZRT-718 GPS");
  EXPECT_EQ(ctx.device_variant, kVariantZRT718);
  EXPECT_FALSE(M("PulsesTimer1").Enabled());
  EXPECT_TRUE(M("Synthesizer").Enabled());
  for (const char* l : {"UcapL0", "Ucap0", "UcapL1", "Ucap1"}) EXPECT_TRUE(C(l).Visible()) << l;

  // Software revision: the cable length is offered by variant 2 from revision 4.11.
  std::vector<uint8_t> rev = {0x11, 0x04, 'G', 'P', 'S', 0};
  Reply(link::kCodeSoftwareRevision, rev);
  EXPECT_EQ(Caption("SwRev"), "4.11  GPS");
  EXPECT_TRUE(M("CableLength").Enabled());
  rev[0] = 0x10;
  Reply(link::kCodeSoftwareRevision, rev);
  EXPECT_EQ(Caption("SwRev"), "4.10  GPS");
  EXPECT_FALSE(M("CableLength").Enabled());
  // A revision without a name.
  Reply(link::kCodeSoftwareRevision, {0x11, 0x04});
  EXPECT_EQ(Caption("SwRev"), "4.11  ");
  // A major revision of 0 is not shown.
  Reply(link::kCodeSoftwareRevision, {0x20, 0x00, 'X', 0});
  // The earlier caption stays as it was.
  EXPECT_EQ(Caption("SwRev"), "4.11  ");
}

// Revision names of 17 characters or more are not shown, whether they come with the receiver
// information (where 17 fill the whole field, no zero behind them) or with the revision reply.
TEST_F(StatusDisplayTest, RevisionNameOf17OrMoreCharactersIsNotShown) {
  struct Case {
    size_t length;
    bool shown;
  };
  // Each round first sets a known 4.10 caption, then sends a name of the given length: 16
  // characters are shown, 17 or 30 leave the 4.10 caption.
  for (const Case& c : {Case{16, true}, Case{17, false}, Case{30, false}}) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> rev = {0x11, 0x04};
    for (size_t i = 0; i < c.length; ++i) rev.push_back(static_cast<uint8_t>('a' + i % 26));
    rev.push_back(0);
    Reply(link::kCodeSoftwareRevision, {0x10, 0x04, 'o', 'l', 'd', 0});
    Reply(link::kCodeSoftwareRevision, rev);
    // The name as sent, without the revision word and the closing zero.
    const std::string name(rev.begin() + 2, rev.end() - 1);
    EXPECT_EQ(Caption("SwRev"), c.shown ? "4.11  " + name : "4.10  old");
  }

  // In the receiver information the name field is 17 bytes at 4; a name that fills it is 17
  // characters long even though byte 21 behind it is not zero.
  std::vector<uint8_t> b = Bytes(Info("ZRT718", "325012345678"));
  // Bytes 4 to 20 fill the 17-byte name field with no zero behind it, so the revision keeps its
  // earlier caption while the identification is still taken.
  for (size_t i = 4; i < 21; ++i) b[i] = 'R';
  b[21] = 'X';
  Reply(link::kCodeReceiverInfo, b);
  EXPECT_EQ(Caption("GpsIdent"), "ZRT718");
  EXPECT_EQ(Caption("SwRev"), "4.10  old");
  // With the name ended after 16 characters it is shown with revision 5.12.
  for (size_t i = 20; i < 22; ++i) b[i] = 0;  // 16 characters
  Reply(link::kCodeReceiverInfo, b);
  EXPECT_EQ(Caption("SwRev"), "5.12  " + std::string(16, 'R'));
}

// After a record with a nonzero model word, identification and revision replies change nothing,
// and the variant stays kVariantOther.
TEST_F(StatusDisplayTest, IdentificationAndRevisionIgnoredOnceReceiverInfoIsKnown) {
  Reply(link::kCodeReceiverInfo, Bytes(Info("ZRT718", "325012345678")));
  Reply(link::kCodeIdentText, WireIdent("ZRT714"));
  Reply(link::kCodeSoftwareRevision, {0x11, 0x04, 'G', 0});
  EXPECT_EQ(Caption("GpsIdent"), "ZRT718");
  EXPECT_EQ(Caption("SwRev"), "5.12  FW main");
  EXPECT_EQ(ctx.device_variant, kVariantOther);
}

// An all-zero record counts as no receiver information: identification, serial text and
// synthesizer from the earlier identification remain, and no string-type request follows.
TEST_F(StatusDisplayTest, ReceiverInfoWithModelWordZeroLeavesTheIdentificationInCharge) {
  Reply(link::kCodeIdentText, WireIdent("ZRT-718 GPS"));
  ASSERT_TRUE(M("Synthesizer").Enabled());
  link::ReceiverInfo none;  // all zero: model word 0
  Reply(link::kCodeReceiverInfo, Bytes(none));
  EXPECT_EQ(ctx.receiver_info.model, 0);
  EXPECT_EQ(Caption("GpsIdent"), "ZRT-718 GPS");
  EXPECT_EQ(Caption("GpsSerNo"), "see GPS-Ident");
  EXPECT_TRUE(M("Synthesizer").Enabled());
  EXPECT_FALSE(Requested(link::kCodeStringTypeInfo));
  // The identification of an older clock is still taken after such a record.
  Reply(link::kCodeIdentText, WireIdent("ZRT714"));
  EXPECT_EQ(Caption("GpsIdent"), "ZRT714");
}

// --- signal changeover unit ------------------------------------------------------------------

struct ScuCase {
  uint8_t clock1_blocked;
  uint8_t clock2_blocked;
  uint16_t control;
  std::vector<uint8_t> sent;  // empty: nothing sent
};

class ScuMessageSource : public StatusDisplayTest, public ::testing::WithParamInterface<ScuCase> {};

// Bytes 10 and 11 say whether clocks 1 and 2 are blocked, the word at 14 is the control word. Each
// 16-byte record marks the unit present and clears exchange_pending. A frame goes back when clock
// 2 is blocked with 0x4000 set, or clock 1 with it clear; the other combinations send nothing.
TEST_P(ScuMessageSource, ChosenAutomatically) {
  std::vector<uint8_t> p(16);
  p[10] = GetParam().clock1_blocked;
  p[11] = GetParam().clock2_blocked;
  link::PutU16(p, 14, GetParam().control);
  Reply(link::kCodeScu, p);
  EXPECT_TRUE(ctx.poll.scu_present);
  EXPECT_FALSE(ctx.poll.exchange_pending);
  std::vector<Sent> sent = SentFrames();
  if (GetParam().sent.empty()) {
    EXPECT_TRUE(sent.empty());
  } else {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, link::kCodeScu);
    EXPECT_EQ(sent[0].payload, GetParam().sent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScuMessageSource,
    ::testing::Values(ScuCase{0, 1, 0x4000, {0x00, 0xC0, 0x00, 0x80, 0, 0, 0, 0}},
                      ScuCase{1, 0, 0x0000, {0x00, 0xC0, 0x00, 0xC0, 0, 0, 0, 0}},
                      ScuCase{1, 0, 0x4000, {}}, ScuCase{0, 1, 0x0000, {}},
                      ScuCase{0, 0, 0x4000, {}}));

// A 15-byte record with its fields one byte lower is not taken: the unit stays absent and nothing
// is sent.
TEST_F(StatusDisplayTest, ScuRecordOfAnotherLengthIsIgnored) {
  std::vector<uint8_t> p(15);
  p[11] = 1;
  link::PutU16(p, 13, 0x4000);
  Reply(link::kCodeScu, p);
  EXPECT_FALSE(ctx.poll.scu_present);
  EXPECT_TRUE(wire->written.empty());
}

}  // namespace
}  // namespace quartell::core
