// The satellite-system window: which satellite navigation systems (GPS, GLONASS, BEIDOU,
// GALILEO) the receiver uses, among those it supports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::reference {

// Bit i of a systems mask: 0 GPS, 1 GLONASS, 2 BEIDOU, 3 GALILEO.
inline constexpr size_t kGnssSystemCount = 4;

// The reply to a request of code 0x0202, little-endian (the window reads these bytes only):
//   0 u8 systems in use (the low byte of a u32)   16 u8 systems supported
struct GnssModeInfo {
  static constexpr size_t kSize = 17;
  uint8_t used = 0;
  uint8_t supported = 0;

  static GnssModeInfo Decode(std::span<const uint8_t> b);  // at least kSize bytes
  friend bool operator==(const GnssModeInfo&, const GnssModeInfo&) = default;
};

// The write of code 0x0202, 16 bytes: 0 u32 systems to use, 4..15 zero.
struct GnssModeSettings {
  static constexpr size_t kSize = 16;
  uint32_t used = 0;

  static GnssModeSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                     // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
  friend bool operator==(const GnssModeSettings&, const GnssModeSettings&) = default;
};

class TFormGPSGLOMode : public core::ParameterPanel {
 public:
  explicit TFormGPSGLOMode(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;
  void SendButtonClick();
  void RefreshButtonClick();

  ui::CheckBox& SystemBox(size_t bit) const;
  // The settings the check boxes describe; a hidden box counts with its check state.
  GnssModeSettings ControlsToRecord() const;

 protected:
  void OnActivate() override;
};

}  // namespace quartell::reference
