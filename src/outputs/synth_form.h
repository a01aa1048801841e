// The synthesizer window: frequency and phase of the clock's frequency synthesizer output, the
// frequency as four digits whose unit and comma position follow a range, the phase as four digits
// with one decimal place and a direction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/parameter_panel.h"
#include "core/received_value.h"
#include "ui/controls.h"

namespace quartell::outputs {

// The synthesizer setting, code 0x0009, 6 bytes, little-endian:
//   0 u16 frequency, four decimal digits 0..9999 in the unit of the range (at most 1000 in
//         range 5)
//   2 u16 range 0..5: one count is 0.1 Hz, 1 Hz, 10 Hz, 100 Hz, 1 kHz, 10 kHz
//   4 i16 phase in tenths of a degree, -3600..3600
struct SynthesizerRecord {
  static constexpr size_t kSize = 6;

  uint16_t frequency = 0;
  uint16_t range = 0;
  int16_t phase = 0;

  static SynthesizerRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const SynthesizerRecord&, const SynthesizerRecord&) = default;
};

inline constexpr int kSynthHelpContext = 24;
inline constexpr int kSynthMaxRange = 5;
inline constexpr int kSynthMaxValue = 9999;
inline constexpr int kSynthTopValue = 1000;  // the most range 5 carries: 10,00 MHz
inline constexpr int kSynthMaxPhase = 3600;
// Below this frequency the phase can be set.
inline constexpr int64_t kSynthPhaseLimitHz = 10000;

// The frequency in whole Hz that `value` gives in `range` (tenths of a Hz dropped).
int64_t SynthHz(int value, int range);
// How the units digit of range 0 is shown: "0", "1/8", "1/4", "1/3", "4", "5", "2/3", "7", "8",
// "9".
std::string SynthFractionText(int digit);
// One digit edit read back: a text with "/" is one of the fractions (1/8 -> 1, 1/4 -> 2, 1/3 -> 3,
// 2/3 -> 6, any other 0); else its decimal value, held to 0..9 so that a stray sign or a longer
// number cannot spill into the next digit.
int SynthDigitValue(std::string_view text);

class TSynthForm : public core::ParameterPanel {
 public:
  explicit TSynthForm(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void RefreshClick();
  void SendClick();

  SynthesizerRecord ControlsToRecord() const;
  void RecordToControls(const SynthesizerRecord& r);

  // The four-digit value the frequency edits hold, and the phase in tenths of a degree.
  int FrequencyValue() const;
  int PhaseValue() const;
  // Whether the phase can be set now (it is ignored from 10 kHz up).
  bool PhaseEnabled() const;

 protected:
  void OnActivate() override;

 private:
  void FrequencyCheck();
  void RangeChange();
  void ShowFrequency(int value, int range);
  void ShowPhase(int phase);
  void ShowCommas(int range);
  void EnablePhase(bool on);

  // While the window fills its own digits, their change events must not judge a half-written
  // number (a new value with the old range could look like more than 10 MHz).
  bool filling_ = false;
  // A range beyond the list (above 5) selects nothing; untouched, it goes back as it came.
  core::ReceivedValue<uint16_t> range_;
};

}  // namespace quartell::outputs
