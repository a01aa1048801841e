// The receiver information window: what the clock says about itself (model, serial number,
// oscillator, counts, features), its ROM checksum, and for a rubidium oscillator a bar that
// shows how far its calibration has come.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr int kRecInfoHelpContext = 27;
inline constexpr uint8_t kRubidium = 7;
// The ROM checksum's line below the feature list: this caption, then the checksum.
inline constexpr std::string_view kRomChecksumCaption = "ROM-Checksum : ";

// The fixed frequency of the receiver information as the window shows it: "N/A" for mantissa
// 0, else m x 10^(e + 3) Hz in mHz, Hz, kHz or MHz with four digits ("10.00MHz", "0.500Hz");
// "-?-" for an exponent that leaves no finite frequency above zero or more digits than a line.
std::string FormatFixedFrequency(uint16_t mantissa, int16_t exponent);

// The ROM checksum reply (0x001E): u16 checksum at offset 0.
// The DAC calibration reply (0x020D): u16 at offset 0; the window shows it less 2048.

// The part of the time record (0x0004, 32 bytes) the calibration bar looks at:
//   0 u16 channel (0xFFFF = current time)   4 u32 seconds of the GPS week
//   30 u16 status, bit 11 (bit 3 of byte 31): the rubidium is not yet calibrated
struct CalibrationTime {
  static constexpr size_t kSize = 32;
  static constexpr uint16_t kCurrentTime = 0xFFFF;
  static constexpr uint8_t kUncalibratedBit = 0x08;  // in byte 31

  uint16_t channel = 0;
  uint32_t seconds = 0;
  bool uncalibrated = false;

  static std::optional<CalibrationTime> Decode(std::span<const uint8_t> b);
};

// The calibration bar's look: how full, in which colours, with which text.
struct CalibrationBar {
  int percent = 0;
  ui::Colour bar = 0;
  ui::Colour text_colour = 0;
  std::string text;
  friend bool operator==(const CalibrationBar&, const CalibrationBar&) = default;
};
// Draws it on a canvas: white, a black frame, the filled part (at least one pixel, never more
// than the inside), the text centred over it.
void DrawCalibrationBar(ui::Canvas& canvas, const CalibrationBar& bar);

class TRecInfoPanel : public ui::Form {
 public:
  static constexpr int kBarHeight = 20;
  // The time the interval between two DAC replies is measured against.
  static constexpr std::chrono::milliseconds kCalibrationPeriod{450000};
  static constexpr std::chrono::milliseconds kTimerInterval{500};

  explicit TRecInfoPanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code);

  void OscillatorTypeClick();
  void OscillatorLabelClick();
  void CloseButtonClick() { Close(ui::ModalResult::Cancel); }

  bool BarShown() const { return bar_ && bar_->Visible(); }
  ui::Canvas* Bar() const { return bar_; }
  const CalibrationBar& BarState() const { return bar_state_; }
  // Lines of the feature list.
  std::vector<std::string> FeatureLines() const;
  // The ROM checksum as the line below the feature list shows it ("0x0a5c3"); empty until the
  // clock has answered.
  std::string RomChecksum() const;

 private:
  void OnActivate();
  void ShowBar(const CalibrationBar& b);
  int64_t TicksSinceMark() const;

  core::AppContext& ctx_;
  ui::Canvas* bar_ = nullptr;
  CalibrationBar bar_state_;
  std::chrono::system_clock::time_point tick_mark_{};
  unsigned measured_percent_ = 0;
  bool first_dac_seen_ = false;
  bool interval_measured_ = false;
  uint16_t reference_ = 0;
  uint16_t reference2_ = 0;
  double reference_time_ = 0;
  bool rom_line_added_ = false;
};

}  // namespace quartell::setup
