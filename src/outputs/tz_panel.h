// The time zone window: the clock's rule for standard and daylight-saving time, with the UTC and
// MEZ/MESZ presets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/main_menu.h"
#include "core/panel_text.h"
#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// A moment of the time-zone rule, 20 bytes, little-endian:
//   0 i16 year (negative: every year; written as -32768)   2 i8 month 1..12   3 i8 day 1..31
//   4 i16 day of year (0)   6 i8 weekday 0 = Sunday   7 i8 hour   8 i8 minute   9 i8 second
//  10 i32 (0)   14 i32 (0)   18 u16 (0)
struct ZoneDateTime {
  static constexpr size_t kSize = 20;
  static constexpr int16_t kAnyYear = -32768;

  int16_t year = kAnyYear;
  int8_t month = 1;
  int8_t day = 1;
  int16_t year_day = 0;
  int8_t weekday = 0;
  int8_t hour = 0;
  int8_t minute = 0;
  int8_t second = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  uint16_t reserved3 = 0;

  static ZoneDateTime Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                 // kSize bytes

  friend bool operator==(const ZoneDateTime&, const ZoneDateTime&) = default;
};

// The time-zone rule, code 0x0007, 60 bytes, little-endian:
//   0 i32 standard-time offset from UTC, seconds
//   4 i32 what daylight-saving time adds to it, seconds
//   8 ZoneDateTime daylight saving on   28 ZoneDateTime daylight saving off
//  48 char[6] standard-time name   54 char[6] daylight-saving name (at most 5 characters each)
struct TimeZoneRecord {
  static constexpr size_t kSize = 60;
  static constexpr size_t kNameField = 6;
  static constexpr size_t kMaxName = kNameField - 1;

  int32_t offset = 0;
  int32_t dl_offset = 0;
  ZoneDateTime dl_on;
  ZoneDateTime dl_off;
  std::string name_off;  // standard time
  std::string name_on;   // daylight-saving time

  static TimeZoneRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  // Writes kSize bytes; names longer than 5 characters are cut.
  void Encode(std::span<uint8_t> b) const;
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const TimeZoneRecord&, const TimeZoneRecord&) = default;
};

// An offset as the window shows it: sign, "%2d" hours, "%02d" minutes (leftover seconds dropped).
struct OffsetTexts {
  std::string sign;
  std::string hours;
  std::string minutes;
};
OffsetTexts SplitOffset(int64_t seconds);
// The offset the three texts give: 3600 x hours + 60 x minutes, negative unless the sign text
// is exactly "+".
int64_t JoinOffset(std::string_view sign, std::string_view hours, std::string_view minutes);
// "%2d:%02d:%02d" (shared with the other windows).
using core::TimeText;
// "%4d", or "***" for a negative year.
std::string YearText(int16_t year);
// A year text: any '*' means every year (-32768); else its decimal value (0 when none).
int16_t ParseYear(std::string_view text);
// A time text read as "%2d:%02d:%02d"; the fields that cannot be read are 0.
void ParseTime(std::string_view text, int8_t& hour, int8_t& minute, int8_t& second);
// How every window reads a typed number (shared with the other windows).
using core::LenientNumber;

inline constexpr int kTzHelpContext = 8;

class TTzPanel : public core::ParameterPanel {
 public:
  explicit TTzPanel(core::AppContext& ctx);

  // One row of the form: "Daylight Saving On" or "Daylight Saving Off".
  struct Row {
    ui::Edit& name;
    ui::Edit& sign;
    ui::Edit& hours;
    ui::Edit& minutes;
    ui::ComboBox& weekday;
    ui::ComboBox& day;
    ui::ComboBox& month;
    ui::Edit& year;
    ui::Edit& time;
  };
  Row OnRow() const;
  Row OffRow() const;

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void RefreshTzClick();
  void SendTzClick();
  void UTCButtonClick();
  void MEZButtonClick();

  // The record the controls describe, and the controls for a record.
  TimeZoneRecord ControlsToRecord() const;
  void RecordToControls(const TimeZoneRecord& r);

 protected:
  void OnActivate() override;

 private:
  struct Preset {
    const char* name;
    const char* sign;
    const char* hours;
    const char* minutes;
    const char* time;
    int day;    // 1..31
    int month;  // 1..12
  };
  void ApplyPreset(const Preset& on, const Preset& off);
  void BuildRow(const char* prefix, const char* name_control, int top);
};

}  // namespace quartell::outputs
