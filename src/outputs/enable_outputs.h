// The output enable flags window: whether the serial time strings, the pulse outputs and the
// synthesizer are active always or only while the clock is synchronised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// Code 0x000C, 8 bytes, little-endian:
//   0 u16 serial outputs: 3 always, 0 only while synchronised
//   2 u16 pulse outputs: 3 always, 0 only while synchronised
//   4 u16 always 7 (not shown)
//   6 u16 synthesizer: 1 always, 0 only while synchronised
struct EnableFlagsRecord {
  static constexpr size_t kSize = 8;
  static constexpr uint16_t kAlways = 3;
  static constexpr uint16_t kSynthAlways = 1;
  static constexpr uint16_t kIfSync = 0;
  static constexpr uint16_t kFixed = 7;

  uint16_t serial = kAlways;
  uint16_t pulses = kAlways;
  uint16_t fixed = kFixed;
  uint16_t synth = kSynthAlways;

  static EnableFlagsRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const EnableFlagsRecord&, const EnableFlagsRecord&) = default;
};

inline constexpr int kEnableHelpContext = 12;
inline constexpr unsigned kFeatureSynthesizer = 2;

class TEnableOutputs : public core::ParameterPanel {
 public:
  explicit TEnableOutputs(core::AppContext& ctx);

  ui::ComboBox& Serial;
  ui::ComboBox& Pulses;
  ui::ComboBox& Synthesizer;
  ui::Button& RefEna;
  ui::Button& SendEna;

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void RefEnaClick();
  void SendEnaClick();

  void RecordToControls(const EnableFlagsRecord& r);
  EnableFlagsRecord ControlsToRecord() const;

  // The clock has a synthesizer: its feature bit, or, for a clock without receiver information,
  // the second device variant.
  bool HasSynthesizer() const;

 protected:
  void OnActivate() override;

 private:
  core::AppContext& app_;
  // What the clock last sent: a list that shows nothing (its value was not one the list knows)
  // sends it back unchanged.
  EnableFlagsRecord last_{EnableFlagsRecord::kIfSync, EnableFlagsRecord::kIfSync,
                          EnableFlagsRecord::kFixed, EnableFlagsRecord::kIfSync};
};

}  // namespace quartell::outputs
