/*
 * Shows and edits the clock's time-zone rule: a 60-byte record with a standard offset, a
 * daylight-saving increment, two switch-over moments and two short names. The free functions turn
 * record fields into the texts the window shows and back: offsets split into sign, hours and
 * minutes, years with "***" for every year, and times as h:mm:ss. TTzPanel builds two rows of
 * controls of the same shape, fills them from a reply through RecordToControls, and rebuilds a
 * record from them through ControlsToRecord for Send. The daylight-saving row shows the full
 * daylight offset while the record stores only the difference, so these two methods must stay
 * inverse.
 */
#include "outputs/tz_panel.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetI32;
using link::GetText;
using link::PutI32;
using link::PutText;

// The rule's dates are the clock's own time structure, read with signed fields (a year of
// kAnyYear means every year); its byte layout lives with core::ClockTime.
ZoneDateTime ZoneDateTime::Decode(std::span<const uint8_t> b) {
  // The signed fields reinterpret the clock time's unsigned ones, so a stored year of 0x8000 comes
  // back as kAnyYear. Fraction, offset and status pass through unchanged as the reserved fields,
  // so Encode writes back whatever was read.
  const core::ClockTime t = core::ClockTime::Decode(b);
  ZoneDateTime z;
  z.year = static_cast<int16_t>(t.year);
  z.month = static_cast<int8_t>(t.month);
  z.day = static_cast<int8_t>(t.day);
  z.year_day = static_cast<int16_t>(t.year_day);
  z.weekday = static_cast<int8_t>(t.weekday);
  z.hour = static_cast<int8_t>(t.hour);
  z.minute = static_cast<int8_t>(t.minute);
  z.second = static_cast<int8_t>(t.second);
  z.reserved1 = t.fraction;
  z.reserved2 = t.offset;
  z.reserved3 = t.status;
  return z;
}

// Each signed field goes back into the unsigned field with the same bits, so kAnyYear is written
// as 0x8000.
void ZoneDateTime::Encode(std::span<uint8_t> b) const {
  core::ClockTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.year_day = static_cast<uint16_t>(year_day);
  t.weekday = static_cast<uint8_t>(weekday);
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second);
  t.fraction = reserved1;
  t.offset = reserved2;
  t.status = reserved3;
  t.Encode(b);
}

// Two 32-bit offsets come first, then two 20-byte moments at 8 and 28 that end at 48, then the two
// 6-byte name fields at 48 and 54, which end exactly at kSize. OnReply checks the length before
// calling.
TimeZoneRecord TimeZoneRecord::Decode(std::span<const uint8_t> b) {
  TimeZoneRecord r;
  r.offset = GetI32(b, 0);
  r.dl_offset = GetI32(b, 4);
  r.dl_on = ZoneDateTime::Decode(b.subspan(8, ZoneDateTime::kSize));
  r.dl_off = ZoneDateTime::Decode(b.subspan(28, ZoneDateTime::kSize));
  r.name_off = GetText(b, 48, kNameField);
  r.name_on = GetText(b, 54, kNameField);
  return r;
}

// The sub-spans are cut from b, so b must hold kSize bytes; Bytes() provides exactly that.
void TimeZoneRecord::Encode(std::span<uint8_t> b) const {
  PutI32(b, 0, offset);
  PutI32(b, 4, dl_offset);
  dl_on.Encode(b.subspan(8, ZoneDateTime::kSize));
  dl_off.Encode(b.subspan(28, ZoneDateTime::kSize));
  PutText(b, 48, kNameField, name_off);
  PutText(b, 54, kNameField, name_on);
}

namespace {

// The 32-byte buffer holds any long long in the formats used here, and snprintf always terminates
// the text.
std::string Format(const char* fmt, long long a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

const std::vector<std::string> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
const std::vector<std::string> kMonths = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};

// The items run from "1" to "31", so list index i stands for day i + 1; FillRow and ReadRow rely
// on this.
std::vector<std::string> DayItems() {
  std::vector<std::string> days;
  for (int d = 1; d <= 31; ++d) days.push_back(std::to_string(d));
  return days;
}

}  // namespace

// The sign is taken first and the digits come from the absolute value. Minutes come from the
// remainder below one hour and hours from what is left. Example: -5400 gives a = 5400, minutes =
// 1800 / 60 = 30, hours = 3600 / 3600 = 1, so "-", " 1", "30". Zero returns early so that it shows
// with "+".
OffsetTexts SplitOffset(int64_t seconds) {
  if (seconds == 0) return {"+", Format("%2lld", 0), Format("%02lld", 0)};
  int64_t a = seconds < 0 ? -seconds : seconds;
  int64_t minutes = (a % 3600) / 60;
  int64_t hours = (a - 60 * minutes) / 3600;
  return {seconds > 0 ? "+" : "-", Format("%2lld", hours), Format("%02lld", minutes)};
}

// Example: "+", "1", "30" gives 3600 + 1800 = 5400; any other sign text, an empty one included,
// gives -5400.
int64_t JoinOffset(std::string_view sign, std::string_view hours, std::string_view minutes) {
  int64_t total = 3600 * static_cast<int64_t>(LenientNumber(hours)) +
                  60 * static_cast<int64_t>(LenientNumber(minutes));
  return sign == "+" ? total : -total;
}

// The year widens to long long for Format. kAnyYear shows as "***", and so does any other negative
// year; ParseYear reads that text back as kAnyYear.
std::string YearText(int16_t year) {
  return year >= 0 ? Format("%4lld", year) : "***";
}

// The star is checked before the number, so "***" or a partly typed "19*" both mean every year.
int16_t ParseYear(std::string_view text) {
  if (text.find('*') != std::string_view::npos) return ZoneDateTime::kAnyYear;
  return static_cast<int16_t>(LenientNumber(text));
}

// core::ParseTimeFields does the reading; this only narrows its fields to the record's 8-bit ones.
void ParseTime(std::string_view text, int8_t& hour, int8_t& minute, int8_t& second) {
  const core::TimeFields t = core::ParseTimeFields(text);
  hour = static_cast<int8_t>(t.hour);
  minute = static_cast<int8_t>(t.minute);
  second = static_cast<int8_t>(t.second);
}

// ---------------------------------------------------------------------------------------------

namespace {
// These are the top edges of the two rows. Each row's caption label sits 18 pixels above its row.
constexpr int kRowOnTop = 64;
constexpr int kRowOffTop = 112;
}  // namespace

// The column labels are built once and serve both rows, then the daylight-on row at kRowOnTop and
// the daylight-off row at kRowOffTop, then the buttons. The prefixes and name controls given to
// BuildRow are the names OnRow and OffRow look up, so they must match exactly, including
// "DlOnTzNam" against "DlOffTzName".
TTzPanel::TTzPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TTzPanel", "Set Timezone", 640, 230, ui::Rect{16, 192, 17, 17}) {
  Add<ui::Label>("Label1", nullptr, ui::Rect{8, 24, 60, 16}, "Name");
  Add<ui::Label>("Label2", nullptr, ui::Rect{72, 24, 100, 16}, "Offset from UTC");
  Add<ui::Label>("Label3", nullptr, ui::Rect{184, 24, 90, 16}, "Weekday");
  Add<ui::Label>("Label4", nullptr, ui::Rect{280, 24, 50, 16}, "Day");
  Add<ui::Label>("Label5", nullptr, ui::Rect{336, 24, 90, 16}, "Month");
  Add<ui::Label>("Label6", nullptr, ui::Rect{432, 24, 50, 16}, "Year");
  Add<ui::Label>("Label7", nullptr, ui::Rect{488, 24, 70, 16}, "Time");
  Add<ui::Label>("Label8", nullptr, ui::Rect{8, kRowOnTop - 18, 160, 16}, "Daylight Saving On");
  BuildRow("DlOn", "DlOnTzNam", kRowOnTop);
  Add<ui::Label>("Label9", nullptr, ui::Rect{8, kRowOffTop - 18, 160, 16}, "Daylight Saving Off");
  BuildRow("DlOff", "DlOffTzName", kRowOffTop);

  auto& refresh = Add<ui::Button>("RefreshTz", nullptr, ui::Rect{392, 150, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshTzClick(); };
  auto& send = Add<ui::Button>("SendTz", nullptr, ui::Rect{480, 150, 75, 25}, "&Send");
  send.on_click = [this] { SendTzClick(); };
  Add<ui::Label>("Label10", nullptr, ui::Rect{8, 154, 70, 16}, "Tz Preset:");
  auto& utc = Add<ui::Button>("UTCButton", nullptr, ui::Rect{80, 150, 75, 25}, "&UTC");
  utc.on_click = [this] { UTCButtonClick(); };
  auto& mez = Add<ui::Button>("MEZButton", nullptr, ui::Rect{160, 150, 90, 25}, "&MEZ/MESZ");
  mez.on_click = [this] { MEZButtonClick(); };

  // This comes after every control is built and given its start value, so none of those start
  // values counts as an edit.
  WatchControls();
  // Until the first reply the lamp stays red while the label already reads "Updated".
  Led1.SetColour(ui::kClRed);
  Led1.SetCaption(" ");
  State.SetCaption("Updated");
}

// Adds one row's nine controls, each named by prefix plus a fixed suffix, except the name field,
// whose full name is passed in. The length limits follow the record: kMaxName for the name, one
// sign character, two digits each for hours and minutes, four for the year and eight for
// "00:00:00".
void TTzPanel::BuildRow(const char* prefix, const char* name_control, int top) {
  const std::string p = prefix;
  auto& name = Add<ui::Edit>(name_control, nullptr, ui::Rect{8, top, 56, 21});
  name.SetMaxLength(TimeZoneRecord::kMaxName);
  auto& sign = Add<ui::Edit>(p + "OffsSign", nullptr, ui::Rect{72, top, 16, 21});
  sign.SetMaxLength(1);
  auto& hours = Add<ui::Edit>(p + "OffsHr", nullptr, ui::Rect{92, top, 24, 21});
  hours.SetMaxLength(2);
  auto& minutes = Add<ui::Edit>(p + "OffsMin", nullptr, ui::Rect{124, top, 24, 21});
  minutes.SetMaxLength(2);
  // The date lists start on their first entry, so that a Send before any reply sends a valid
  // date (Sunday, 1 January) rather than an empty selection. Set before the change watchers
  // are installed, this marks nothing as changed.
  auto list = [&](const std::string& name, int left, int width, std::vector<std::string> items) {
    auto& c = Add<ui::ComboBox>(name, nullptr, ui::Rect{left, top, width, 21});
    c.SetItems(std::move(items));
    c.SetIndex(0);
  };
  list(p + "Wday", 184, 90, kWeekdays);
  list(p + "Day", 280, 50, DayItems());
  list(p + "Month", 336, 90, kMonths);
  auto& year = Add<ui::Edit>(p + "Year", nullptr, ui::Rect{432, top, 48, 21});
  year.SetMaxLength(4);
  auto& time = Add<ui::Edit>(p + "Time", nullptr, ui::Rect{488, top, 64, 21}, "00:00:00");
  time.SetMaxLength(8);
}

// Row binds its references in member order (name, sign, hours, minutes, weekday, day, month, year,
// time), so the lookups here must stay in that order.
TTzPanel::Row TTzPanel::OnRow() const {
  return {
      Get<ui::Edit>("DlOnTzNam"),     Get<ui::Edit>("DlOnOffsSign"), Get<ui::Edit>("DlOnOffsHr"),
      Get<ui::Edit>("DlOnOffsMin"),   Get<ui::ComboBox>("DlOnWday"), Get<ui::ComboBox>("DlOnDay"),
      Get<ui::ComboBox>("DlOnMonth"), Get<ui::Edit>("DlOnYear"),     Get<ui::Edit>("DlOnTime")};
}

// The lookups follow the same order as OnRow, for the controls BuildRow made with the "DlOff"
// prefix.
TTzPanel::Row TTzPanel::OffRow() const {
  return {Get<ui::Edit>("DlOffTzName"),    Get<ui::Edit>("DlOffOffsSign"),
          Get<ui::Edit>("DlOffOffsHr"),    Get<ui::Edit>("DlOffOffsMin"),
          Get<ui::ComboBox>("DlOffWday"),  Get<ui::ComboBox>("DlOffDay"),
          Get<ui::ComboBox>("DlOffMonth"), Get<ui::Edit>("DlOffYear"),
          Get<ui::Edit>("DlOffTime")};
}

// Marks an exchange as pending in the shared poll state, then asks for the time-zone record, whose
// reply arrives through OnReply.
void TTzPanel::OnActivate() {
  SetHelpContext(kTzHelpContext);
  Ctx().poll.exchange_pending = true;
  Request(link::kCodeTimeZone);
}

void TTzPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeTimeZone) return;
  // A short record would leave the fields it lacks to chance: such a reply is not shown.
  if (frame.payload.size() < TimeZoneRecord::kSize) return;
  RecordToControls(TimeZoneRecord::Decode(frame.payload));
  ReplyShown();
}

// Refresh starts an exchange and asks again; OnReply shows the reply just as it does the one after
// opening.
void TTzPanel::RefreshTzClick() {
  BeginExchange();
  Request(link::kCodeTimeZone);
}

// Whatever the controls hold is packed into 60 bytes and sent under the time-zone code. The same
// code is named for the read-back, so the window then shows what the clock kept.
void TTzPanel::SendTzClick() {
  const auto bytes = ControlsToRecord().Bytes();
  SendAndReadBack(link::kCodeTimeZone, bytes, link::kCodeTimeZone);
}

namespace {

// Fills one row for an offset given in seconds. Weekday 0 (Sunday) is list index 0, while day and
// month are shifted down by one; for example, day 25 of month 10 selects items 24 and 9.
void FillRow(const TTzPanel::Row& row, const std::string& name, int64_t offset,
             const ZoneDateTime& z) {
  row.name.SetText(name);
  OffsetTexts o = SplitOffset(offset);
  row.sign.SetText(o.sign);
  row.hours.SetText(o.hours);
  row.minutes.SetText(o.minutes);
  row.time.SetText(TimeText(z.hour, z.minute, z.second));
  row.year.SetText(YearText(z.year));
  row.weekday.SetIndex(z.weekday);
  row.day.SetIndex(z.day - 1);
  row.month.SetIndex(z.month - 1);
}

// year_day and the reserved fields keep their zero defaults. The list indexes go back up by one,
// the reverse of FillRow.
ZoneDateTime ReadRow(const TTzPanel::Row& row) {
  ZoneDateTime z;
  ParseTime(row.time.Text(), z.hour, z.minute, z.second);
  z.year = ParseYear(row.year.Text());
  z.weekday = static_cast<int8_t>(row.weekday.Index());
  z.month = static_cast<int8_t>(row.month.Index() + 1);
  z.day = static_cast<int8_t>(row.day.Index() + 1);
  return z;
}

}  // namespace

// The record keeps the standard offset and the daylight increment, and the "on" row shows their
// sum. Example: offset 3600 with dl_offset 3600 shows +2:00 in the on row and +1:00 in the off
// row.
void TTzPanel::RecordToControls(const TimeZoneRecord& r) {
  const int64_t standard = r.offset;
  const int64_t daylight = standard + static_cast<int64_t>(r.dl_offset);
  FillRow(OnRow(), r.name_on, daylight, r.dl_on);
  FillRow(OffRow(), r.name_off, standard, r.dl_off);
}

// The reverse of RecordToControls: the off row gives the standard offset, and the difference
// between the two rows gives dl_offset. So +2:00 and +1:00 give offset 3600 and dl_offset 3600.
// Names longer than kMaxName characters are cut here, before encoding.
TimeZoneRecord TTzPanel::ControlsToRecord() const {
  const Row on = OnRow();
  const Row off = OffRow();
  TimeZoneRecord r;
  r.name_on = on.name.Text().substr(0, TimeZoneRecord::kMaxName);
  r.name_off = off.name.Text().substr(0, TimeZoneRecord::kMaxName);
  r.dl_on = ReadRow(on);
  r.dl_off = ReadRow(off);
  const int64_t standard = JoinOffset(off.sign.Text(), off.hours.Text(), off.minutes.Text());
  const int64_t daylight = JoinOffset(on.sign.Text(), on.hours.Text(), on.minutes.Text());
  r.offset = static_cast<int32_t>(standard);
  r.dl_offset = static_cast<int32_t>(daylight - standard);
  return r;
}

// Writes a preset into both rows with every year ("***") and weekday index 0, then asks whether to
// transmit. Yes sends through SendTzClick; No only marks the lamp as changed and leaves the preset
// unsent.
void TTzPanel::ApplyPreset(const Preset& on, const Preset& off) {
  auto fill = [](const Row& row, const Preset& p) {
    row.name.SetText(p.name);
    row.sign.SetText(p.sign);
    row.hours.SetText(p.hours);
    row.minutes.SetText(p.minutes);
    row.time.SetText(p.time);
    row.year.SetText("***");
    row.weekday.SetIndex(0);
    row.day.SetIndex(p.day - 1);
    row.month.SetIndex(p.month - 1);
  };
  fill(OnRow(), on);
  fill(OffRow(), off);
  ui::Answer a = Ctx().host.Message("Transmit settings now ?",
                                    "Timezone Preset:", ui::Buttons::YesNo, ui::Icon::Question);
  if (a == ui::Answer::Yes) {
    SendTzClick();
  } else {
    LedCntl(core::kStateChanged);
  }
}

void TTzPanel::UTCButtonClick() {
  // Both rows are the same and have zero offset, so ControlsToRecord gives offset 0 and dl_offset
  // 0.
  ApplyPreset({"UTC", "+", "0", "0", "00:00:00", 1, 1}, {"UTC", "+", "0", "0", "00:00:00", 1, 1});
}

void TTzPanel::MEZButtonClick() {
  // The daylight row is +2:00, switching at 02:00:00 on 25 March; the standard row is +1:00, at
  // 03:00:00 on 25 October. Sent, this gives offset 3600 and dl_offset 3600.
  ApplyPreset({"MESZ", "+", "2", "0", "02:00:00", 25, 3},
              {"MEZ", "+", "1", "0", "03:00:00", 25, 10});
}

}  // namespace quartell::outputs
