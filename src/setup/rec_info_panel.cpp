/*
 * Fills the receiver information window from the application's receiver record and handles the
 * clock's replies for it. On each activation, OnActivate writes every label and the feature list,
 * resets the calibration state and asks for the ROM checksum. OnReply then fills the checksum line
 * and the DAC hint, and for a rubidium oscillator it feeds the calibration bar. The bar is a
 * canvas added below the form on the first click on the oscillator type and toggled by later
 * clicks; ShowBar records its look and draws it through DrawCalibrationBar. Its percentage comes
 * from the interval between DAC value replies, or else from the time since the reference time of
 * the first usable receiver status.
 */
#include "setup/rec_info_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "link/bytes.h"
#include "link/codes.h"
#include "link/receiver_info.h"
#include "setup/sv_records.h"
#include "ui/palette.h"

namespace quartell::setup {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 416;
// Shown in each value label until the clock has answered, and returned by FormatFixedFrequency for
// a frequency it cannot show.
constexpr const char* kUnknownValue = "-?-";
constexpr ui::Colour kClLime = 0x00FF00;

std::string Printf(const char* fmt, long long v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

std::string FormatFixedFrequency(uint16_t mantissa, int16_t exponent) {
  // A zero mantissa means the clock has no fixed frequency, so it is caught before any arithmetic.
  if (mantissa == 0) return "N/A";
  const double f = mantissa * std::pow(10.0, exponent + 3);
  // An exponent far out gives no frequency at all (infinite, or nothing left of it) or one whose
  // digits would not fit the line: such a record tells nothing that can be shown.
  if (!std::isfinite(f) || f <= 0) return kUnknownValue;
  // k is the decimal exponent of f, cut towards zero, and it picks both the unit and the number of
  // decimals. For mantissa 10 and exponent 3: f = 1e7, k = 7, unit index (7+3)/3 = 3 (MHz), format
  // index 1 (two decimals), and 1e7/1e6 = 10 gives "10.00MHz". For mantissa 5 and exponent -4: f =
  // 0.5, log10 -0.3 is cut to k = 0, which gives Hz with three decimals, "0.500Hz".
  const int k = static_cast<int>(std::trunc(std::log10(f)));
  char buf[64];
  // Outside -3..8 the four units no longer fit, so the plain value in Hz is written; output too
  // long for the buffer falls back to the unknown mark.
  if (k < -3 || k > 8) {
    const int n = std::snprintf(buf, sizeof buf, "%lfHz", f);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return kUnknownValue;
    return buf;
  }
  static constexpr const char* kFormats[] = {"%4.3lf%s", "%4.2lf%s", "%4.1lf%s"};
  static constexpr const char* kUnits[] = {"mHz", "Hz", "kHz", "MHz"};
  const int u = (k + 3) / 3;
  // The format index is reduced modulo 3 twice so that a negative k still lands in 0..2: f = 0.05
  // gives k = -1, unit index 0 (mHz) and format index 2, so the result is "50.0mHz".
  std::snprintf(buf, sizeof buf, kFormats[((k % 3) + 3) % 3], f / std::pow(10.0, 3 * u - 3),
                kUnits[u]);
  return buf;
}

std::optional<CalibrationTime> CalibrationTime::Decode(std::span<const uint8_t> b) {
  // A payload shorter than 32 bytes cannot hold the status byte at 31, so nothing is decoded from
  // it.
  if (b.size() < kSize) return std::nullopt;
  CalibrationTime t;
  t.channel = link::GetU16(b, 0);
  t.seconds = link::GetU32(b, 4);
  t.uncalibrated = (b[31] & kUncalibratedBit) != 0;
  return t;
}

void DrawCalibrationBar(ui::Canvas& canvas, const CalibrationBar& bar) {
  const int w = canvas.Geometry().width;
  const int h = canvas.Geometry().height;
  canvas.Clear(0);
  canvas.SetBackground(ui::kClWhite);
  canvas.Rectangle(0, 0, w, h, ui::kClWhite, true);
  canvas.Rectangle(0, 0, w, h, ui::kClBlack, false);
  const int inner = std::max(0, w - 2);
  // The fill is worked out in long long so a large percent cannot overflow, and a negative percent
  // counts as 0. For a width of 360 there are 358 inside pixels; 50 percent fills 179, so the bar
  // spans x 1..180, and because 180 reaches the middle the text is judged against the bar colour.
  const long long wanted = static_cast<long long>(inner) * std::max(bar.percent, 0) / 100;
  const int fill = static_cast<int>(std::clamp<long long>(wanted, 1, std::max(inner, 1)));
  canvas.Rectangle(1, 1, 1 + fill, h - 1, bar.bar, true);
  // The text in its colour's readable shade on what stands under its middle: the bar or white.
  const ui::Colour under = 1 + fill >= w / 2 ? bar.bar : ui::kClWhite;
  canvas.AlignedText(w / 2, h / 2, bar.text, ui::Readable(bar.text_colour, under),
                     ui::Canvas::HAlign::Centre, ui::Canvas::VAlign::Middle);
}

// ---------------------------------------------------------------------------------------------

TRecInfoPanel::TRecInfoPanel(core::AppContext& ctx)
    : Form("TRecInfoPanel", "Receiver Info", kWidth, kHeight), ctx_(ctx) {
  struct Row {
    const char* caption_name;
    const char* caption;
    const char* value;
  };
  // Each row pairs a caption label with a value label named by the third field; OnActivate finds
  // the value labels by these names, so renaming one here breaks that lookup.
  static constexpr Row kRows[] = {
      {"Label1", "Receiver Model :", "ModelName"},
      {"Label2", "Serial Number :", "SerNum"},
      {"Label3", "Epld Name :", "EPLDName"},
      {"OscillatorLabel", "Oscillator :", "OscillatorType"},
      {"Label5", "Channels :", "Channels"},
      {"Label6", "User Captures :", "nUcaps"},
      {"Label7", "Serial Ports :", "nComports"},
      {"Label8", "Ticks Per Sec :", "TicksPerSec"},
      {"Label9", "Programmable Outputs :", "nProgOuts"},
  };
  // Rows sit 20 pixels apart from y 12, so after the nine rows top is 192 and the feature title
  // goes just below.
  int top = 12;
  for (const Row& r : kRows) {
    Add<ui::Label>(r.caption_name, nullptr, ui::Rect{12, top, 150, 16}, r.caption);
    Add<ui::Label>(r.value, nullptr, ui::Rect{168, top, 180, 16}, kUnknownValue);
    top += 20;
  }
  Add<ui::Label>("Label10", nullptr, ui::Rect{12, top + 4, 150, 16}, "GPS Features");
  Add<ui::RichText>("Features", nullptr, ui::Rect{12, top + 22, 336, 120}).SetFollowsEnd(false);
  // The 146 pixels cover the feature title and the 120-pixel list. top becomes 338 for the
  // checksum line, then 362 and 382 for the two flag rows; the last row ends just above the Close
  // button at y 383.
  top += 146;
  // The checksum is the clock's own, not one of its features: a line of its own below the list.
  Add<ui::Label>("RomChecksum", nullptr, ui::Rect{12, top, 336, 16}, "");
  top += 24;
  Add<ui::Label>("Label11", nullptr, ui::Rect{12, top, 150, 16}, "Oscillator Flags :");
  // The flag words are short: the Close button beside the last one keeps clear of it.
  Add<ui::Label>("OscFlags", nullptr, ui::Rect{168, top, 96, 16}, kUnknownValue);
  top += 20;
  Add<ui::Label>("Label12", nullptr, ui::Rect{12, top, 150, 16}, "Receiver Info Flags :");
  Add<ui::Label>("Flags", nullptr, ui::Rect{168, top, 96, 16}, kUnknownValue);
  auto& close = Add<ui::Button>("CloseButton", nullptr, ui::Rect{kWidth - 87, kHeight - 33, 75, 25},
                                "&Close");
  close.on_click = [this] { CloseButtonClick(); };
  close.SetCancel(true);
  // A click on the type label toggles the calibration bar. A click on its caption asks for the DAC
  // calibration value, which is shown as that caption's hint.
  Get<ui::Label>("OscillatorType").on_click = [this] { OscillatorTypeClick(); };
  Get<ui::Label>("OscillatorLabel").on_click = [this] { OscillatorLabelClick(); };
  on_activate = [this] { OnActivate(); };
}

std::string TRecInfoPanel::RomChecksum() const {
  const std::string& line = Get<ui::Label>("RomChecksum").Caption();
  // The prefix is stripped from the caption rather than kept in its own field, so an empty line
  // before the reply gives an empty string.
  return line.starts_with(kRomChecksumCaption) ? line.substr(kRomChecksumCaption.size()) : "";
}

std::vector<std::string> TRecInfoPanel::FeatureLines() const {
  std::vector<std::string> lines;
  for (const auto& l : Get<ui::RichText>("Features").Lines()) lines.push_back(l.text);
  return lines;
}

void TRecInfoPanel::OnActivate() {
  const link::ReceiverInfo& ri = ctx_.receiver_info;
  Get<ui::Label>("ModelName").SetCaption(ri.ModelName());
  Get<ui::Label>("SerNum").SetCaption(ri.SerialNumber());
  Get<ui::Label>("EPLDName").SetCaption(ri.EpldName());
  Get<ui::Label>("OscillatorType").SetCaption(std::string(link::OscillatorTypeName(ri.osc_type)));
  Get<ui::Label>("Channels").SetCaption(std::to_string(ri.channels));
  Get<ui::Label>("nUcaps").SetCaption(std::to_string(ri.n_ucaps));
  Get<ui::Label>("nComports").SetCaption(std::to_string(ri.n_comports));
  Get<ui::Label>("TicksPerSec").SetCaption(std::to_string(ri.ticks_per_sec));
  Get<ui::Label>("nProgOuts").SetCaption(std::to_string(ri.n_prog_outs));
  Get<ui::Label>("OscFlags").SetCaption(Printf("0x0%02X", ri.osc_flags));
  Get<ui::Label>("Flags").SetCaption(Printf("0x0%04X", ri.flags));

  auto& features = Get<ui::RichText>("Features");
  // The list is rebuilt on each activation: the optional fixed-frequency line comes first, then
  // one line per set feature bit in bit order 0 to 31.
  features.Clear();
  if (ri.fixed_freq_mantissa != 0)
    features.Append(
        "Fixed Freq. = " + FormatFixedFrequency(ri.fixed_freq_mantissa, ri.fixed_freq_exponent),
        ui::kClBlack);
  for (unsigned bit = 0; bit < 32; ++bit)
    if (ri.HasFeature(bit)) features.Append(std::string(link::FeatureName(bit)), ui::kClBlack);

  auto& osc = Get<ui::Label>("OscillatorType");
  // Only a rubidium oscillator is styled as clickable, and OscillatorTypeClick ignores clicks for
  // any other type.
  const bool rubidium = ri.osc_type == kRubidium;
  osc.SetFontColour(rubidium ? ui::kClDarkGreen : ui::kClDefault);
  osc.SetUnderlined(rubidium);
  osc.SetHint(rubidium ? "Click for calibration state" : "");

  SetHelpContext(kRecInfoHelpContext);
  // All calibration state restarts with each activation: the DAC interval has to be measured again
  // and the reference taken from a new receiver status.
  first_dac_seen_ = interval_measured_ = false;
  measured_percent_ = 0;
  reference_ = reference2_ = 0;
  reference_time_ = 0;
  // The checksum line is cleared together with its flag, so the next ROM checksum reply is
  // accepted once more.
  rom_line_added_ = false;
  Get<ui::Label>("RomChecksum").SetCaption("");
  // The mark starts here, so a first DAC reply measures from activation; that first result is only
  // used once a second reply has come.
  tick_mark_ = ctx_.host.Now();
  link::LinkRequest(ctx_.Link(), link::kCodeRomChecksum);
}

void TRecInfoPanel::OscillatorTypeClick() {
  if (ctx_.receiver_info.osc_type != kRubidium) return;
  // The canvas is created once and kept; later clicks only hide it or show it again at the form's
  // current bottom.
  if (!bar_ || !bar_->Visible()) {
    if (!bar_) {
      bar_ = &Add<ui::Canvas>("CalBar", nullptr,
                              ui::Rect{0, ClientHeight(), ClientWidth(), kBarHeight});
      bar_->SetHint("calibration state");
    } else {
      bar_->SetGeometry(ui::Rect{0, ClientHeight(), ClientWidth(), kBarHeight});
      bar_->SetVisible(true);
    }
    // The form grows by the bar's height when the bar is shown and shrinks by the same amount when
    // it is hidden, so the two stay paired.
    SetClientSize(ClientWidth(), ClientHeight() + kBarHeight);
    // Showing the bar restarts the interval measurement and draws an empty waiting bar until a
    // time record arrives.
    measured_percent_ = 0;
    tick_mark_ = ctx_.host.Now();
    ShowBar({0, ui::kClBlue, ui::kClRed, "waiting..."});
  } else {
    bar_->SetVisible(false);
    SetClientSize(ClientWidth(), ClientHeight() - kBarHeight);
  }
}

void TRecInfoPanel::OscillatorLabelClick() {
  link::LinkRequest(ctx_.Link(), link::kCodeDacCalibration);
}

void TRecInfoPanel::ShowBar(const CalibrationBar& b) {
  // The look is stored even without a canvas, so BarState always reports the last requested state.
  bar_state_ = b;
  if (bar_) DrawCalibrationBar(*bar_, b);
}

int64_t TRecInfoPanel::TicksSinceMark() const {
  // Counts whole 500 ms timer intervals since the mark; a clock that was set back gives 0 rather
  // than a negative count.
  const auto elapsed = ctx_.host.Now() - tick_mark_;
  return std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) / kTimerInterval);
}

void TRecInfoPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  const std::span<const uint8_t> p(frame.payload.data(), frame.payload.size());
  switch (code) {
    case link::kCodeRomChecksum:
      // Only the first checksum reply after activation is shown, and a payload shorter than the
      // u16 is ignored.
      if (rom_line_added_ || p.size() < 2) return;
      Get<ui::Label>("RomChecksum")
          .SetCaption(std::string(kRomChecksumCaption) + Printf("0x0%04x", link::GetU16(p, 0)));
      rom_line_added_ = true;
      break;
    case link::kCodeDacCalibration:
      if (p.size() < 2) return;
      Get<ui::Label>("OscillatorLabel")
          .SetHint(Printf("DAC Cal :%lld", static_cast<long long>(link::GetU16(p, 0)) - 2048));
      break;
    case link::kCodeDacValue: {
      const uint64_t ticks = static_cast<uint64_t>(TicksSinceMark());
      // per_period is 900 intervals (450000 / 500). A DAC reply 450 intervals (225 s) after the
      // mark gives 450 * 100 / 900 = 50 percent.
      const uint64_t per_period = kCalibrationPeriod / kTimerInterval;
      measured_percent_ = static_cast<unsigned>(ticks * 100 / per_period);
      tick_mark_ = ctx_.host.Now();
      // The first reply only sets the mark; from the second reply on, the interval between two
      // replies is measured and drives the bar.
      if (!first_dac_seen_) {
        first_dac_seen_ = true;
      } else {
        interval_measured_ = true;
      }
      break;
    }
    case link::kCodeReceiverStatus:
      // Only a status of exactly the expected size is decoded, and only while no reference is
      // held, so the first one with a nonzero reference fixes it until the next activation.
      if (p.size() == ReceiverStatus372::kSize && reference_ == 0) {
        const ReceiverStatus372 r = ReceiverStatus372::Decode(p);
        reference_ = r.reference;
        reference2_ = r.reference2;
        reference_time_ = r.reference_time;
      }
      break;
    case link::kCodeTimeRecord: {
      // Time records are ignored while the bar is hidden or before a reference has been taken.
      if (!bar_ || !bar_->Visible() || reference_ == 0) return;
      const std::optional<CalibrationTime> t = CalibrationTime::Decode(p);
      if (!t || t->channel != CalibrationTime::kCurrentTime) return;
      if (!t->uncalibrated) {
        ShowBar({100, kClLime, ui::kClDarkGreen, "calibrated"});
        return;
      }
      // A reference time that is not finite counts as 0, and the clamp keeps the value within
      // range of long long before the cast.
      const double ref = std::isfinite(reference_time_) ? std::trunc(reference_time_) : 0.0;
      const long long diff = std::llabs(static_cast<long long>(t->seconds) -
                                        static_cast<long long>(std::clamp(ref, -1e15, 1e15)));
      // Without a measured DAC interval, the bar shows the time since the reference as a share of
      // one hour: reference 1000 s and seconds 2800 give 1800 * 100 / 3600 = 50 percent. Both
      // paths are capped at one million, and the drawing clamps the fill to the bar's inside.
      const int percent = interval_measured_
                              ? static_cast<int>(std::min<unsigned>(measured_percent_, 1000000))
                              : static_cast<int>(std::min<long long>(diff * 100 / 3600, 1000000));
      ShowBar({percent, ui::kClBlue, ui::kClRed, "uncalibrated"});
      break;
    }
    default:
      break;
  }
}

}  // namespace quartell::setup
