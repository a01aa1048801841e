/*
 * Splits a configuration file into named records and compares two such sets field by field, then
 * byte by byte. It also turns the differences, outgoing frames and user group lists into the same
 * group names. A file in the current layout starts with a checksummed header, and its counts
 * decide how many port and output records follow. A legacy file is cut by its variant's fixed
 * table. Each record kind has a table of fields, built once, that can tell, copy and show each
 * field. CompareRecord uses these tables to report named fields, and then the bytes none of them
 * covers. CompareConfigs pairs records by kind and order and adds the header's differences.
 * MakeRecord, FrameGroup, KnownGroup and GroupSelected must all agree on the group names.
 */
#include "setup/config_compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "outputs/enable_outputs.h"
#include "outputs/irig_panel.h"
#include "outputs/prog_out_panel.h"
#include "outputs/serial_prm.h"
#include "outputs/timer_panel.h"
#include "outputs/tz_panel.h"
#include "reference/init_pos_panel.h"
#include "setup/legacy_port_record.h"

namespace quartell::setup {

namespace {

using outputs::EnableFlagsRecord;
using outputs::IrigInfoRecord;
using outputs::PulseOutputInfoRecord;
using outputs::SerialPortInfoRecord;
using outputs::TimerProgramRecord;
using outputs::TimeZoneRecord;
using outputs::ZoneDateTime;
using reference::InitialPositionRecord;
using Kind = ConfigDifference::Kind;

// The file keeps each record whole, in the size its window's layout has.
static_assert(InitialPositionRecord::kSize == kInitialPositionSize);
static_assert(TimeZoneRecord::kSize == kTimeZoneSize);
static_assert(EnableFlagsRecord::kSize == kEnableFlagsSize);
static_assert(SerialPortInfoRecord::kSize == kSerialPortInfoSize);
static_assert(PulseOutputInfoRecord::kSize == kPulseOutputInfoSize);
static_assert(IrigInfoRecord::kSize == kIrigInfoSize);
static_assert(TimerProgramRecord::kSize == kTimerProgramSize);

// snprintf cuts any output longer than 95 characters to fit the 96-byte buffer.
template <class... A>
std::string Format(const char* format, A... a) {
  char b[96];
  std::snprintf(b, sizeof b, format, a...);
  return b;
}

// A name as the window shows it; an empty one said as such (no name has seven characters).
std::string NameText(const std::string& s) {
  return s.empty() ? "(empty)" : s;
}

// The names a clock gives its serial string types, for the values that point into them.
struct Side {
  // Both members stay empty for contents without a header, such as a legacy file. Every index then
  // shows as "type N".
  const link::StringTypeTable* types = nullptr;
  size_t type_count = 0;

  // A name is used only when the index is below both the clock's count and the table's size.
  // Example: index 4 with a count of 3 gives "type 4".
  std::string TypeName(unsigned index) const {
    if (index == outputs::SerialPortSettings::kNoStringType) return "none";
    if (types && index < type_count && index < types->size()) return (*types)[index].Name();
    return Format("type %u", index);
  }
};

Side SideOf(const ConfigContents& c) {
  Side s;
  if (c.head) {
    s.types = &c.head->string_types;
    s.type_count = c.head->info.n_str_types;
  }
  return s;
}

// One named field of a record type: how to tell it, take it over and show it.
template <class R>
struct Field {
  std::string name;
  // `copy` must change exactly the bytes that `same` looks at. CompareRecord finds the bytes no
  // field covers by encoding copies, so a copy that misses bytes would report them as unnamed.
  std::function<bool(const R&, const R&)> same;
  std::function<void(R&, const R&)> copy;
  std::function<std::string(const R&, const Side&)> text;
  // When the text rounds (angles, metres): the exact values, for a difference the text hides.
  std::function<std::string(const R&)> exact;
  // A field whose meaning follows another (a pulse length or a port by the mode) is named after
  // the file's record.
  std::function<std::string(const R&)> name_of;
};

// A field reached through `get`, a generic lambda returning a reference into the record.
template <class R, class Get, class Show>
Field<R> Named(std::string name, Get get, Show show) {
  // `get` must work on both const and non-const records, which is why the callers pass generic
  // `auto&` lambdas.
  Field<R> f;
  f.name = std::move(name);
  f.same = [get](const R& a, const R& b) { return get(a) == get(b); };
  f.copy = [get](R& to, const R& from) { get(to) = get(from); };
  f.text = [get, show](const R& r, const Side& s) { return show(get(r), s); };
  return f;
}

// One bit of a flags word, shown as the window's two captions.
template <class R, class Get>
Field<R> Bit(std::string name, Get get, unsigned mask, const char* set, const char* clear) {
  Field<R> f;
  f.name = std::move(name);
  // Only the masked bits count. Example: words 0x05 and 0x04 with mask 0x01 differ, but with mask
  // 0x02 they are the same.
  f.same = [get, mask](const R& a, const R& b) { return ((get(a) ^ get(b)) & mask) == 0; };
  f.copy = [get, mask](R& to, const R& from) {
    auto& w = get(to);
    using W = std::remove_reference_t<decltype(w)>;
    // Takes the masked bits from `from` and keeps every other bit of `to`.
    w = static_cast<W>((w & ~mask) | (get(from) & mask));
  };
  f.text = [get, mask, set, clear](const R& r, const Side&) {
    return std::string((get(r) & mask) ? set : clear);
  };
  return f;
}

// A time of day kept in three byte fields (hour, minute, second) of a sub-record.
template <class R, class Get>
Field<R> TimeOfDay(std::string name, Get get) {
  Field<R> f;
  f.name = std::move(name);
  // Only the three time members are compared and copied. In the time zone rows, the other members
  // of the same sub-record have their own fields.
  f.same = [get](const R& a, const R& b) {
    const auto &x = get(a), &y = get(b);
    return x.hour == y.hour && x.minute == y.minute && x.second == y.second;
  };
  f.copy = [get](R& to, const R& from) {
    auto& t = get(to);
    const auto& s = get(from);
    t.hour = s.hour;
    t.minute = s.minute;
    t.second = s.second;
  };
  f.text = [get](const R& r, const Side&) {
    const auto& t = get(r);
    return core::TimeText02(t.hour, t.minute, t.second);
  };
  return f;
}

const auto kDecimal = [](auto v, const Side&) { return std::to_string(v); };

template <class Table>
std::string TableName(unsigned index, const Table& names) {
  // Example: index 7 in the seven weekdays gives "7 (not in the list)".
  if (index < names.size()) return std::string(names[index]);
  return Format("%u (not in the list)", index);
}

// The names of the bits set in a mask of supported choices.
std::string MaskText(uint32_t mask, const std::function<std::string(unsigned)>& name) {
  std::string s;
  // Names are listed from bit 0 upward. Example: 0b101 gives "name0, name2"; an empty mask gives
  // "none".
  for (unsigned bit = 0; bit < 32; ++bit) {
    if (!(mask >> bit & 1u)) continue;
    if (!s.empty()) s += ", ";
    s += name(bit);
  }
  return s.empty() ? "none" : s;
}

template <size_t N>
std::function<std::string(unsigned)> BitNames(const std::array<std::string_view, N>& names) {
  // Bits past the end of the table are shown as "bit N".
  return
      [&names](unsigned bit) { return bit < N ? std::string(names[bit]) : Format("bit %u", bit); };
}

// An angle as degrees, minutes and seconds to the thousandth, with its hemisphere.
std::string AngleText(double radians, char positive, char negative) {
  // Bytes that are no angle (a damaged file) are shown as they are, not folded into degrees.
  if (!std::isfinite(radians) || std::fabs(radians) > 7.0) return Format("%.17g rad", radians);
  // Example: 0.5 rad is 28.6478897... degrees, which is 103132403 thousandths of a second, shown
  // as 28° 38' 52.403" N. The sign only picks the letter.
  const double degrees = std::fabs(radians) * 180.0 / 3.14159265358979323846;
  const long long mas = std::llround(degrees * 3600.0 * 1000.0);
  return Format("%lld\xC2\xB0 %02lld' %02lld.%03lld\" %c", mas / 3600000, mas / 60000 % 60,
                mas / 1000 % 60, mas % 1000, radians < 0 ? negative : positive);
}

// A UTC offset as the window's sign, hours and minutes, with seconds the window drops.
std::string OffsetText(int64_t seconds) {
  // Example: -19800 gives "-5:30", and 3661 gives "+1:01:01" because its seconds are not zero.
  const int64_t a = seconds < 0 ? -seconds : seconds;
  std::string s = Format("%c%lld:%02lld", seconds < 0 ? '-' : '+', static_cast<long long>(a / 3600),
                         static_cast<long long>(a / 60 % 60));
  if (a % 60) s += Format(":%02lld", static_cast<long long>(a % 60));
  return s;
}

std::string EnableText(uint16_t v, uint16_t always) {
  // A value matching neither caption is shown as its number.
  if (v == always) return "always";
  if (v == EnableFlagsRecord::kIfSync) return "if Sync.";
  return Format("%u (not in the list)", unsigned{v});
}

const std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
const std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

// ---- the fields of each record, in the order its window shows them ----

const std::vector<Field<InitialPositionRecord>>& PositionFields() {
  using R = InitialPositionRecord;
  // Built on the first call and then shared; each later call returns the same vector.
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    f.push_back(Named<R>(
        "latitude", [](auto& r) -> auto& { return r.latitude; },
        [](double v, const Side&) { return AngleText(v, 'N', 'S'); }));
    // Used only when two different latitudes round to the same text; the radians are then shown to
    // full precision.
    f.back().exact = [](const R& r) { return Format("%.17g rad", r.latitude); };
    f.push_back(Named<R>(
        "longitude", [](auto& r) -> auto& { return r.longitude; },
        [](double v, const Side&) { return AngleText(v, 'E', 'W'); }));
    f.back().exact = [](const R& r) { return Format("%.17g rad", r.longitude); };
    f.push_back(Named<R>(
        "altitude", [](auto& r) -> auto& { return r.altitude; },
        [](double v, const Side&) { return Format("%.2f m", v); }));
    f.back().exact = [](const R& r) { return Format("%.17g m", r.altitude); };
    return f;
  }();
  return fields;
}

// The rows "Daylight Saving On" and "Daylight Saving Off" of the time zone window.
template <class Get>
void ZoneRow(std::vector<Field<TimeZoneRecord>>& f, const std::string& row, Get get) {
  using R = TimeZoneRecord;
  f.push_back(Named<R>(
      row + " weekday", [get](auto& r) -> auto& { return get(r).weekday; },
      [](int8_t v, const Side&) { return TableName(static_cast<uint8_t>(v), kWeekdays); }));
  f.push_back(Named<R>(
      row + " day", [get](auto& r) -> auto& { return get(r).day; }, kDecimal));
  f.push_back(Named<R>(
      row + " month", [get](auto& r) -> auto& { return get(r).month; },
      [](int8_t v, const Side&) {
        // Months are kept 1-based, so 1 is January; anything outside 1 to 12 shows its number.
        return v >= 1 && v <= 12 ? std::string(kMonths[static_cast<size_t>(v - 1)])
                                 : Format("%d (not in the list)", v);
      }));
  f.push_back(Named<R>(
      row + " year", [get](auto& r) -> auto& { return get(r).year; },
      [](int16_t v, const Side&) { return v < 0 ? std::string("***") : std::to_string(v); }));
  f.push_back(TimeOfDay<R>(
      row + " time", [get](auto& r) -> auto& { return get(r); }));
}

const std::vector<Field<TimeZoneRecord>>& TimeZoneFields() {
  using R = TimeZoneRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    const auto name_text = [](const std::string& v, const Side&) { return NameText(v); };
    f.push_back(Named<R>(
        "Daylight Saving On name", [](auto& r) -> auto& { return r.name_on; }, name_text));
    // The window shows daylight-saving time's whole offset from UTC: the record keeps what it
    // adds to standard time.
    Field<R> on;
    on.name = "Daylight Saving On offset from UTC";
    // The sum decides, not each part. Example: file offset 3600 with dl_offset 3600 and clock
    // offset 7200 with dl_offset 0 both give 7200, so this row matches; the Off row's offset still
    // differs.
    on.same = [](const R& a, const R& b) {
      return int64_t{a.offset} + a.dl_offset == int64_t{b.offset} + b.dl_offset;
    };
    // Only dl_offset is copied here. The base offset is copied by the "Off offset" field below, so
    // after both copies the mixed record holds the file's pair.
    on.copy = [](R& to, const R& from) { to.dl_offset = from.dl_offset; };
    on.text = [](const R& r, const Side&) { return OffsetText(int64_t{r.offset} + r.dl_offset); };
    f.push_back(on);
    ZoneRow(
        f, "Daylight Saving On", [](auto& r) -> auto& { return r.dl_on; });
    f.push_back(Named<R>(
        "Daylight Saving Off name", [](auto& r) -> auto& { return r.name_off; }, name_text));
    f.push_back(Named<R>(
        "Daylight Saving Off offset from UTC", [](auto& r) -> auto& { return r.offset; },
        [](int32_t v, const Side&) { return OffsetText(v); }));
    ZoneRow(
        f, "Daylight Saving Off", [](auto& r) -> auto& { return r.dl_off; });
    return f;
  }();
  return fields;
}

const std::vector<Field<EnableFlagsRecord>>& EnableFields() {
  using R = EnableFlagsRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    f.push_back(Named<R>(
        "Serial", [](auto& r) -> auto& { return r.serial; },
        [](uint16_t v, const Side&) { return EnableText(v, R::kAlways); }));
    f.push_back(Named<R>(
        "Pulses", [](auto& r) -> auto& { return r.pulses; },
        [](uint16_t v, const Side&) { return EnableText(v, R::kAlways); }));
    f.push_back(Named<R>(
        "Synth.", [](auto& r) -> auto& { return r.synth; },
        [](uint16_t v, const Side&) { return EnableText(v, R::kSynthAlways); }));
    return f;
  }();
  return fields;
}

const std::vector<Field<SerialPortInfoRecord>>& SerialPortFields() {
  using R = SerialPortInfoRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    f.push_back(Named<R>(
        "port", [](auto& r) -> auto& { return r.port; },
        [](uint16_t v, const Side&) { return Format("COM%u", unsigned{v}); }));
    f.push_back(Named<R>(
        "baud rate", [](auto& r) -> auto& { return r.settings.baud; }, kDecimal));
    f.push_back(Named<R>(
        "framing", [](auto& r) -> auto& { return r.settings.framing; },
        [](const std::string& v, const Side&) { return v.empty() ? "none" : v; }));
    f.push_back(Named<R>(
        "string", [](auto& r) -> auto& { return r.settings.string_type; },
        [](uint8_t v, const Side& s) { return s.TypeName(v); }));
    f.push_back(Named<R>(
        "mode", [](auto& r) -> auto& { return r.settings.mode; },
        [](uint8_t v, const Side&) { return TableName(v, outputs::kStringModeNames); }));
    f.push_back(Named<R>(
        "offered baud rates", [](auto& r) -> auto& { return r.baud_mask; },
        [](uint32_t v, const Side&) { return MaskText(v, BitNames(outputs::kBaudNames)); }));
    f.push_back(Named<R>(
        "offered framings", [](auto& r) -> auto& { return r.framing_mask; },
        [](uint32_t v, const Side&) { return MaskText(v, BitNames(outputs::kFramingNames)); }));
    f.push_back(Named<R>(
        "offered strings", [](auto& r) -> auto& { return r.string_mask; },
        [](uint32_t v, const Side& s) {
          return MaskText(v, [&s](unsigned bit) { return s.TypeName(bit); });
        }));
    return f;
  }();
  return fields;
}

const std::vector<Field<PulseOutputInfoRecord>>& PulseOutputFields() {
  using R = PulseOutputInfoRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    f.push_back(Named<R>(
        "output", [](auto& r) -> auto& { return r.output; },
        [](uint16_t v, const Side&) { return Format("PORT %u", v + 1u); }));
    f.push_back(Named<R>(
        "mode", [](auto& r) -> auto& { return r.settings.mode; },
        [](uint16_t v, const Side&) { return TableName(v, outputs::kPulseModeNames); }));
    // In the COM time string mode the pulse length's place holds the port copied.
    Field<R> pulse = Named<R>(
        "single shot time", [](auto& r) -> auto& { return r.settings.pulse_or_port; }, kDecimal);
    // Example: 25 shows as "250 ms"; in the COM string mode a 2 shows as "COM2".
    pulse.text = [](const R& r, const Side&) {
      return r.settings.mode == outputs::kPulseModeComString
                 ? Format("COM%u", unsigned{r.settings.pulse_or_port})
                 : Format("%u ms", r.settings.pulse_or_port * 10u);
    };
    // The name follows the file's record, so a mode change in the file also renames the reported
    // field.
    pulse.name_of = [](const R& r) {
      return std::string(r.settings.mode == outputs::kPulseModeComString ? "COM port"
                                                                         : "single shot time");
    };
    f.push_back(pulse);
    f.push_back(Named<R>(
        "DCF suspend after", [](auto& r) -> auto& { return r.settings.suspend; },
        [](uint16_t v, const Side&) { return Format("%u min", unsigned{v}); }));
    // One getter serves the three flag bits below, each compared and copied on its own.
    const auto flags = [](auto& r) -> auto& {
      return r.settings.flags;
    };
    f.push_back(Bit<R>("polarity", flags, outputs::kPulseFlagInverted, "Inverted", "Normal"));
    f.push_back(
        Bit<R>("synchronisation", flags, outputs::kPulseFlagSyncOnly, "Sync. only", "Holdover"));
    f.push_back(Bit<R>("Timezone", flags, outputs::kPulseFlagUtc, "UTC", "local"));
    static const std::array<const char*, outputs::PulseOutputSettings::kTimes> kTimeNames = {
        "On Time 1", "Off Time 1", "On Time 2", "Off Time 2", "On Time 3", "Off Time 3"};
    // One field per time slot, each getting its own index `i`.
    for (size_t i = 0; i < kTimeNames.size(); ++i)
      f.push_back(TimeOfDay<R>(
          kTimeNames[i], [i](auto& r) -> auto& { return r.settings.times[i]; }));
    f.push_back(Named<R>(
        "offered modes", [](auto& r) -> auto& { return r.mode_mask; },
        [](uint32_t v, const Side&) { return MaskText(v, BitNames(outputs::kPulseModeNames)); }));
    f.push_back(Named<R>(
        "offered COM ports", [](auto& r) -> auto& { return r.com_mask; },
        [](uint8_t v, const Side&) { return MaskText(v, BitNames(outputs::kComNames)); }));
    f.push_back(Named<R>(
        "capabilities", [](auto& r) -> auto& { return r.capabilities; },
        [](uint16_t v, const Side&) {
          return MaskText(v, [](unsigned bit) {
            if (bit == 0) return std::string("Sync. only/Holdover");
            if (bit == 1) return std::string("local/UTC");
            return Format("bit %u", bit);
          });
        }));
    return f;
  }();
  return fields;
}

const std::vector<Field<IrigInfoRecord>>& IrigFields() {
  using R = IrigInfoRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    // Names the code for both the chosen code and the mask's bits; anything from kIrigCodeCount
    // upward shows as "bit N".
    const auto code_name = [](unsigned bit) {
      return bit < outputs::kIrigCodeCount ? std::string(outputs::kIrigCodes[bit].name)
                                           : Format("bit %u", bit);
    };
    f.push_back(Named<R>(
        "Code", [](auto& r) -> auto& { return r.settings.code; },
        [code_name](uint16_t v, const Side&) {
          // The "no code" value is checked before the range, so it reads "none" and not "not in
          // the list".
          if (v == outputs::IrigSettings::kNoCode) return std::string("none");
          return v < outputs::kIrigCodeCount ? code_name(v) : Format("%u (not in the list)", v);
        }));
    const auto flags = [](auto& r) -> auto& {
      return r.settings.flags;
    };
    f.push_back(Bit<R>("disable TFOM", flags, outputs::IrigSettings::kFlagTfomDisabled, "checked",
                       "not checked"));
    f.push_back(Bit<R>("output local time", flags, outputs::IrigSettings::kFlagLocalTime, "checked",
                       "not checked"));
    f.push_back(Named<R>(
        "offered codes", [](auto& r) -> auto& { return r.supported; },
        [code_name](uint32_t v, const Side&) { return MaskText(v, code_name); }));
    return f;
  }();
  return fields;
}

const std::vector<Field<TimerProgramRecord>>& TimerFields() {
  using R = TimerProgramRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    f.push_back(Named<R>(
        "Channel", [](auto& r) -> auto& { return r.channel; },
        [](uint16_t v, const Side&) { return Format("OC %u", v + 1u); }));
    // The mode word without its inverted bit, which the check box shows.
    Field<R> mode;
    mode.name = "Mode";
    // Every bit except the inverted one. With the Inverted field below, the two fields cover the
    // whole mode word.
    static constexpr uint16_t rest = static_cast<uint16_t>(~outputs::kTimerInverted);
    mode.same = [](const R& a, const R& b) { return ((a.mode ^ b.mode) & rest) == 0; };
    mode.copy = [](R& to, const R& from) {
      to.mode = static_cast<uint16_t>((to.mode & ~rest) | (from.mode & rest));
    };
    mode.text = [](const R& r, const Side&) {
      const uint16_t word = r.mode & rest;
      // The first table entry with the masked word gives the text; an unknown word shows in hex.
      for (const outputs::TimerMode& m : outputs::kTimerModes)
        if (m.word == word) return std::string(m.text);
      return Format("0x%04X (not in the list)", unsigned{word});
    };
    f.push_back(mode);
    f.push_back(Bit<R>(
        "Inverted", [](auto& r) -> auto& { return r.mode; }, outputs::kTimerInverted, "checked",
        "not checked"));
    // Kept in tens of milliseconds: 25 shows as "250 ms".
    f.push_back(Named<R>(
        "Single Shot Time", [](auto& r) -> auto& { return r.pulse; },
        [](uint16_t v, const Side&) { return Format("%u ms", v * 10u); }));
    f.push_back(Named<R>(
        "DCF Suspend After", [](auto& r) -> auto& { return r.suspend; },
        [](uint16_t v, const Side&) { return Format("%u min", unsigned{v}); }));
    static const std::array<const char*, TimerProgramRecord::kTimes> kTimeNames = {
        "On Time 1", "Off Time 1", "On Time 2", "Off Time 2", "On Time 3", "Off Time 3"};
    for (size_t i = 0; i < kTimeNames.size(); ++i)
      f.push_back(TimeOfDay<R>(
          kTimeNames[i], [i](auto& r) -> auto& { return r.times[i]; }));
    return f;
  }();
  return fields;
}

const std::vector<Field<LegacyPortRecord>>& LegacyPortFields() {
  using R = LegacyPortRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    const auto framing = [](const std::string& v, const Side&) { return v.empty() ? "none" : v; };
    // The legacy record keeps both ports together; each port's mode is shown as a bare number.
    f.push_back(Named<R>(
        "COM0 baud rate", [](auto& r) -> auto& { return r.baud0; }, kDecimal));
    f.push_back(Named<R>(
        "COM0 framing", [](auto& r) -> auto& { return r.framing0; }, framing));
    f.push_back(Named<R>(
        "COM0 mode", [](auto& r) -> auto& { return r.mode0; }, kDecimal));
    f.push_back(Named<R>(
        "COM1 baud rate", [](auto& r) -> auto& { return r.baud1; }, kDecimal));
    f.push_back(Named<R>(
        "COM1 framing", [](auto& r) -> auto& { return r.framing1; }, framing));
    f.push_back(Named<R>(
        "COM1 mode", [](auto& r) -> auto& { return r.mode1; }, kDecimal));
    return f;
  }();
  return fields;
}

const std::vector<Field<LegacyStringRecord>>& LegacyStringFields() {
  using R = LegacyStringRecord;
  static const std::vector<Field<R>> fields = [] {
    std::vector<Field<R>> f;
    f.push_back(Named<R>(
        "COM0 string", [](auto& r) -> auto& { return r.string0; }, kDecimal));
    f.push_back(Named<R>(
        "COM1 string", [](auto& r) -> auto& { return r.string1; }, kDecimal));
    return f;
  }();
  return fields;
}

// Compares one record of the file with the clock's: first every named field, then every byte
// that none of them explains. Those are found through the layout itself: the clock's record
// with all named fields taken from the file, encoded again, differs from the clock's own bytes
// exactly where a named field lies; a byte outside those that still differs is one no window
// shows (reserved words, bytes behind a text's end, bits a flags word does not name).
template <class R>
void CompareRecord(const std::vector<Field<R>>& fields, const ConfigRecord& file,
                   const ConfigRecord& clock, const Side& file_side, const Side& clock_side,
                   std::vector<ConfigDifference>& out) {
  // Both byte vectors must hold at least R::kSize bytes. SplitConfig guarantees this for the
  // records it makes.
  const R a = R::Decode(file.bytes);
  const R b = R::Decode(clock.bytes);
  R mixed = b;
  for (const Field<R>& f : fields) {
    if (!f.same(a, b)) {
      std::string ft = f.text(a, file_side);
      std::string ct = f.text(b, clock_side);
      // Falls back to the exact values only when the rounded texts are equal, so a real difference
      // is never shown as two identical values.
      if (ft == ct && f.exact) {
        ft = f.exact(a);
        ct = f.exact(b);
      }
      out.push_back({Kind::Field, file.group, file.name, f.name_of ? f.name_of(a) : f.name, 0,
                     std::move(ft), std::move(ct)});
    }
    // Copied even when the fields are the same, so the mixed record holds every named field of the
    // file.
    f.copy(mixed, a);
  }
  std::vector<uint8_t> named(R::kSize), base(R::kSize);
  mixed.Encode(named);
  b.Encode(base);
  for (size_t i = 0; i < R::kSize; ++i) {
    // Example: a reserved byte 12 is 0x01 in the file and 0x00 in the clock. No field copies it,
    // so named[12] equals base[12], and it is reported as "byte 12".
    if (file.bytes[i] == clock.bytes[i] || named[i] != base[i]) continue;
    out.push_back({Kind::Byte, file.group, file.name, "byte " + std::to_string(i), i,
                   Format("0x%02X", unsigned{file.bytes[i]}),
                   Format("0x%02X", unsigned{clock.bytes[i]})});
  }
}

void CompareRecords(const ConfigRecord& file, const ConfigRecord& clock, const Side& fs,
                    const Side& cs, std::vector<ConfigDifference>& out) {
  // Only the file's kind is looked at. CompareConfigs pairs only records of the same kind.
  switch (file.kind) {
    case ConfigRecordKind::Position:
      return CompareRecord(PositionFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::TimeZone:
      return CompareRecord(TimeZoneFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::EnableFlags:
      return CompareRecord(EnableFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::SerialPort:
      return CompareRecord(SerialPortFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::PulseOutput:
      return CompareRecord(PulseOutputFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::Irig:
      return CompareRecord(IrigFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::TimerProgram:
      return CompareRecord(TimerFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::LegacyString:
      return CompareRecord(LegacyStringFields(), file, clock, fs, cs, out);
    case ConfigRecordKind::LegacyPort:
      return CompareRecord(LegacyPortFields(), file, clock, fs, cs, out);
  }
}

// What tells a clock of another kind: its model, its counts and its serial string types (the
// checks a send warns about, and the model besides).
void CompareHeads(const ConfigFileHeader& f, const ConfigFileHeader& c,
                  std::vector<ConfigDifference>& out) {
  // Every header difference is filed under the group "clock" and the record "clock kind".
  const auto note = [&out](const std::string& field, std::string file, std::string clock) {
    out.push_back(
        {Kind::Clock, "clock", "clock kind", field, 0, std::move(file), std::move(clock)});
  };
  const auto model = [](const link::ReceiverInfo& i) {
    return Format("%s (model %u)", i.ModelName().c_str(), unsigned{i.model});
  };
  // Both the model number and its name are checked; either one differing gives a single note.
  if (f.info.model != c.info.model || f.info.ModelName() != c.info.ModelName())
    note("receiver model", model(f.info), model(c.info));
  if (f.info.n_comports != c.info.n_comports)
    note("number of COM ports", std::to_string(f.info.n_comports),
         std::to_string(c.info.n_comports));
  if (f.info.n_prog_outs != c.info.n_prog_outs)
    note("number of programmable outputs", std::to_string(f.info.n_prog_outs),
         std::to_string(c.info.n_prog_outs));
  const bool fi = f.info.HasFeature(kFeatureIrigOut), ci = c.info.HasFeature(kFeatureIrigOut);
  if (fi != ci) note("IRIG output", fi ? "yes" : "no", ci ? "yes" : "no");
  // As a send checks the string list: the clock's types, by index, by name.
  const size_t types = std::min<size_t>(c.info.n_str_types, c.string_types.size());
  for (size_t i = 0; i < types; ++i)
    if (f.string_types[i].Name() != c.string_types[i].Name())
      note("serial string type " + std::to_string(i), NameText(f.string_types[i].Name()),
           NameText(c.string_types[i].Name()));
}

// The group and name come from the record's own bytes where it has an index, not from its place in
// the file.
ConfigRecord MakeRecord(ConfigRecordKind kind, std::span<const uint8_t> bytes) {
  ConfigRecord r;
  r.kind = kind;
  r.bytes.assign(bytes.begin(), bytes.end());
  switch (kind) {
    case ConfigRecordKind::Position:
      r.group = "position";
      r.name = "initial position";
      break;
    case ConfigRecordKind::TimeZone:
      r.group = "timezone";
      r.name = "time zone";
      break;
    case ConfigRecordKind::EnableFlags:
      r.group = "enable";
      r.name = "output enable";
      break;
    case ConfigRecordKind::SerialPort: {
      // The port number is used as kept, e.g. 1 gives "serial:1". FrameGroup reads the frame's
      // index the same way.
      const unsigned port = SerialPortInfoRecord::Decode(bytes).port;
      r.group = "serial:" + std::to_string(port);
      r.name = "serial port COM" + std::to_string(port);
      break;
    }
    case ConfigRecordKind::PulseOutput: {
      // Output 0 becomes "output:1". Timer programs below use the same numbering, so one group
      // covers either kind of output.
      const unsigned n = PulseOutputInfoRecord::Decode(bytes).output + 1u;
      r.group = "output:" + std::to_string(n);
      r.name = "programmable output PORT " + std::to_string(n);
      break;
    }
    case ConfigRecordKind::Irig:
      r.group = "irig";
      r.name = "IRIG output";
      break;
    case ConfigRecordKind::TimerProgram: {
      const unsigned n = TimerProgramRecord::Decode(bytes).channel + 1u;
      r.group = "output:" + std::to_string(n);
      r.name = "pulse timer OC " + std::to_string(n);
      break;
    }
    case ConfigRecordKind::LegacyString:
      // Both legacy records share the group "serial", which plain "serial" selects.
      r.group = "serial";
      r.name = "serial strings";
      break;
    case ConfigRecordKind::LegacyPort:
      r.group = "serial";
      r.name = "serial ports";
      break;
  }
  return r;
}

// Listed in the messages of CheckGroups.
const char* const kGroupNames = "position, timezone, enable, serial:N, output:N and irig";

// The kind of a legacy layout's record, by the code it is read and written with.
ConfigRecordKind LegacyKind(uint16_t code) {
  // Any code not listed is taken as the legacy port record.
  switch (code) {
    case link::kCodeInitialPosition:
      return ConfigRecordKind::Position;
    case link::kCodeTimeZone:
      return ConfigRecordKind::TimeZone;
    case link::kCodeEnableFlags:
      return ConfigRecordKind::EnableFlags;
    case link::kCodeTimerProgram:
      return ConfigRecordKind::TimerProgram;
    case link::kCodeLegacyString:
      return ConfigRecordKind::LegacyString;
    default:
      return ConfigRecordKind::LegacyPort;
  }
}

bool KnownGroup(const std::string& name) {
  // Plain "serial" and "output" are accepted as well as the numbered forms.
  for (const char* fixed : {"position", "timezone", "enable", "irig", "serial", "output"})
    if (name == fixed) return true;
  for (const char* indexed : {"serial:", "output:"}) {
    const std::string p = indexed;
    // The prefix must be followed by 1 to 3 digits: "serial:12" passes, while "serial:",
    // "serial:1234" and "serial:a" do not.
    if (name.size() > p.size() && name.size() <= p.size() + 3 &&
        name.compare(0, p.size(), p) == 0 &&
        name.find_first_not_of("0123456789", p.size()) == std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

ConfigSplit SplitConfig(std::span<const uint8_t> bytes, bool legacy, int variant) {
  ConfigSplit s;
  size_t at = 0;
  // Cuts the next `n` bytes from `at`. Each caller checks the size first: an exact size for legacy
  // files, `needed` for the current layout.
  const auto take = [&](ConfigRecordKind kind, size_t n) {
    s.contents.records.push_back(MakeRecord(kind, bytes.subspan(at, n)));
    at += n;
  };
  if (legacy) {
    // A legacy file must have a layout for its variant and exactly that layout's size, or it is
    // NotSuited.
    if (!HasLegacyLayout(variant) || bytes.size() != LegacyFileSize(variant)) {
      s.verdict = ConfigSplit::Verdict::NotSuited;
      return s;
    }
    for (const LegacyRecord& r : LegacyRecords(variant)) take(LegacyKind(r.code), r.size);
    s.verdict = ConfigSplit::Verdict::Ok;
    return s;
  }
  // The first 32-bit word must equal ConfigChecksum over the ReceiverInfo bytes. A file too short
  // for the header, or with a wrong checksum, returns with its verdict as default-constructed.
  if (bytes.size() < ConfigFileHeader::kSize ||
      link::GetU32(bytes, 0) !=
          ConfigChecksum(bytes.subspan(ConfigFileHeader::kInfoOffset, link::ReceiverInfo::kSize)))
    return s;
  const ConfigFileHeader head = ConfigFileHeader::Decode(bytes);
  const ConfigCounts counts = ConfigCounts::Of(head.info);
  s.needed = ConfigFileSize(counts);
  // A file longer than `needed` is accepted, and the bytes after the last record are ignored.
  if (bytes.size() < s.needed) {
    s.verdict = ConfigSplit::Verdict::TooShort;
    return s;
  }
  s.contents.head = head;
  at = ConfigFileHeader::kRecordsOffset;
  // The order is fixed: position, time zone and enable, then one record per COM port, one per
  // programmable output, and IRIG last when present.
  take(ConfigRecordKind::Position, kInitialPositionSize);
  take(ConfigRecordKind::TimeZone, kTimeZoneSize);
  take(ConfigRecordKind::EnableFlags, kEnableFlagsSize);
  for (size_t i = 0; i < counts.com_ports; ++i)
    take(ConfigRecordKind::SerialPort, kSerialPortInfoSize);
  for (size_t i = 0; i < counts.prog_outputs; ++i)
    take(ConfigRecordKind::PulseOutput, kPulseOutputInfoSize);
  if (counts.irig) take(ConfigRecordKind::Irig, kIrigInfoSize);
  s.verdict = ConfigSplit::Verdict::Ok;
  return s;
}

std::vector<ConfigDifference> CompareConfigs(const ConfigContents& file,
                                             const ConfigContents& clock) {
  std::vector<ConfigDifference> out;
  // Headers are compared only when both sides have one, so a legacy file adds no clock-kind notes.
  if (file.head && clock.head) CompareHeads(*file.head, *clock.head, out);
  const Side fs = SideOf(file), cs = SideOf(clock);
  // Records pair up by kind in their order: the n-th port of the file with the clock's n-th.
  std::map<ConfigRecordKind, std::vector<const ConfigRecord*>> theirs;
  for (const ConfigRecord& r : clock.records) theirs[r.kind].push_back(&r);
  std::map<ConfigRecordKind, size_t> used;
  for (const ConfigRecord& r : file.records) {
    // `used` counts the file's records of each kind so far. Example: the file's second SerialPort
    // record pairs with the clock's second one.
    const size_t n = used[r.kind]++;
    const auto& list = theirs[r.kind];
    if (n < list.size())
      CompareRecords(r, *list[n], fs, cs, out);
    else
      out.push_back({Kind::Missing, r.group, r.name, {}, 0, "present", std::nullopt});
  }
  // Clock records left over after pairing are reported as "only in the clock".
  for (const auto& [kind, list] : theirs)
    for (size_t n = used[kind]; n < list.size(); ++n)
      out.push_back({Kind::Missing, list[n]->group, list[n]->name, {}, 0, std::nullopt, "present"});
  return out;
}

std::string DifferenceLine(const ConfigDifference& d) {
  if (d.kind == Kind::Missing)
    return d.record + (d.file ? ": only in the file" : ": only in the clock");
  // Example: "time zone: Daylight Saving Off offset from UTC +1:00 (file) / +2:00 (clock)".
  return d.record + ": " + d.field + " " + d.file.value_or("") + " (file) / " +
         d.clock.value_or("") + " (clock)";
}

std::string FrameGroup(const OutFrame& f) {
  const auto index = [&f]() -> unsigned {
    // The payload's first 16-bit word is the index. A payload shorter than 2 bytes counts as index
    // 0, which gives "serial:0" or "output:1".
    return f.payload.size() >= 2 ? link::GetU16(f.payload, 0) : 0u;
  };
  switch (f.code) {
    case link::kCodeInitialPosition:
      return "position";
    case link::kCodeTimeZone:
      return "timezone";
    case link::kCodeEnableFlags:
      return "enable";
    case link::kCodeSerialPortWrite:
      return "serial:" + std::to_string(index());
    case link::kCodePulseOutputWrite:
    case link::kCodeTimerProgram:
      // The output index gets one added, as in MakeRecord, so pulse outputs and timer programs
      // land in the same "output:N".
      return "output:" + std::to_string(index() + 1u);
    case link::kCodeIrigSettings:
      return "irig";
    case link::kCodeLegacyPort:
    case link::kCodeLegacyString:
      return "serial";
    default:
      // Codes of no known group give an empty name, and GroupSelected never selects one.
      return {};
  }
}

std::vector<std::string> ParseGroupList(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // With no comma left, the length npos takes the rest of the text.
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t b = item.find_first_not_of(' ');
    const size_t e = item.find_last_not_of(' ');
    // Only spaces are trimmed. Example: "serial , ,irig" gives "serial", "" and "irig"; an empty
    // text gives one empty name.
    names.push_back(b == std::string::npos ? std::string() : item.substr(b, e - b + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

bool GroupSelected(const std::vector<std::string>& names, const std::string& group) {
  if (group.empty()) return false;
  for (const std::string& n : names) {
    if (n == group) return true;
    // "serial" and "output" stand for every port or output (the older clocks keep both of
    // their ports in one record, named "serial").
    if ((n == "serial" || n == "output") && group.compare(0, n.size() + 1, n + ":") == 0)
      return true;
  }
  return false;
}

std::optional<std::string> CheckGroups(const std::vector<std::string>& names,
                                       const ConfigContents& file) {
  // The checks run in order: no names, then for each name in turn an empty one, an unknown one,
  // and one the file does not hold. The first failure is returned.
  if (names.empty()) return std::string("no group named; the groups are ") + kGroupNames;
  std::vector<std::string> held;
  for (const ConfigRecord& r : file.records)
    if (std::find(held.begin(), held.end(), r.group) == held.end()) held.push_back(r.group);
  for (const std::string& n : names) {
    if (n.empty()) return std::string("an empty group name; the groups are ") + kGroupNames;
    if (!KnownGroup(n))
      return "unknown group \"" + n + "\"; the groups are " + std::string(kGroupNames);
    // A name passes when it selects at least one held group. Example: "output" passes for a file
    // holding "output:1", but "serial:3" fails when the file holds only "serial:1" and "serial:2".
    const bool there = std::any_of(held.begin(), held.end(),
                                   [&n](const std::string& g) { return GroupSelected({n}, g); });
    if (!there) {
      std::string list;
      for (const std::string& g : held) list += (list.empty() ? "" : ", ") + g;
      return "the file holds no \"" + n + "\"; it holds " + list;
    }
  }
  return std::nullopt;
}

}  // namespace quartell::setup
