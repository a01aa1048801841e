// The time scale window: which time scale the clock keeps its time in (UTC or local time, GPS
// system time, TAI), among those it supports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/parameter_panel.h"
#include "core/received_value.h"
#include "ui/controls.h"

namespace quartell::reference {

inline constexpr size_t kTimeScaleCount = 3;
extern const std::array<const char*, kTimeScaleCount> kTimeScaleNames;
inline constexpr uint8_t kNoTimeScale = 0xFF;

// The reply to a request of code 0x002C, little-endian:
//   0 u8 time scale in force (index into kTimeScaleNames)   4 u32 supported scales, bit i = scale i
struct TimeScaleInfo {
  static constexpr size_t kSize = 8;
  uint8_t scale = 0;
  uint32_t supported = 0;

  static TimeScaleInfo Decode(std::span<const uint8_t> b);  // at least kSize bytes
  friend bool operator==(const TimeScaleInfo&, const TimeScaleInfo&) = default;
};

// The write of code 0x002C, 2 bytes: 0 u8 time scale (0xFF: none), 1 u8 zero.
struct TimeScaleRecord {
  static constexpr size_t kSize = 2;
  uint8_t scale = kNoTimeScale;

  void Encode(std::span<uint8_t> b) const;  // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
};

inline constexpr int kTimeScaleHelpContext = 42;

class TTimeScalePanel : public core::ParameterPanel {
 public:
  explicit TTimeScalePanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;
  void SendButtonClick();
  void RefreshButtonClick();
  // The scale of the selected name, 0xFF when none is selected.
  uint8_t SelectedScale() const;
  // What Send writes: the scale the clock sent while the list shows it as it did (also a scale
  // the list cannot show), else the selected one.
  uint8_t ScaleToSend() const;

 protected:
  void OnActivate() override;

 private:
  core::ReceivedValue<uint8_t> received_;
};

}  // namespace quartell::reference
