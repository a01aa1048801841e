// The navigation engine window: the dynamic platform model the receiver's navigation engine
// assumes. Its Send reads the record first and writes it back with only the platform fields
// changed, so that the settings the window does not know survive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::reference {

// The navigation engine settings, code 0x002D, 56 bytes, little-endian, read and written whole:
//   0 u8 dynamic platform model (index into kPlatformNames, 0..8)
//   1 19 bytes the window does not know
//  20 u32 1 for the platforms "Fixed" and "Stationary", 0 for the others
//  24 u32 60 for "Fixed" and "Stationary"
//  28 u32 10000000 for "Fixed" and "Stationary"
//  32 24 bytes the window does not know
struct NavEngineSettings {
  static constexpr size_t kSize = 56;

  uint8_t platform = 0;
  std::array<uint8_t, 19> unknown1{};
  uint32_t stationary = 0;
  uint32_t stationary_a = 0;
  uint32_t stationary_b = 0;
  std::array<uint8_t, 24> unknown2{};

  static NavEngineSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
  friend bool operator==(const NavEngineSettings&, const NavEngineSettings&) = default;
};

// The platform names, 12 characters each, padded with blanks.
inline constexpr size_t kPlatformCount = 9;
extern const std::array<const char*, kPlatformCount> kPlatformNames;
inline constexpr int kPlatformFixed = 1;
inline constexpr int kPlatformStationary = 2;

// What Send writes back after reading `read`, for the platform list's selection `selected`
// (-1: nothing selected, the record goes back as read).
NavEngineSettings WithPlatform(NavEngineSettings read, int selected);

class TNavModePanel : public core::ParameterPanel {
 public:
  static constexpr uint16_t kSendMarker = 0x6AAC;

  explicit TNavModePanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;
  void SendClick();
  void RefreshClick();
  uint16_t ModeWord() const { return mode_; }

 protected:
  void OnActivate() override;

 private:
  uint16_t mode_ = 0;
};

}  // namespace quartell::reference
