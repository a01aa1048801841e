// The HaveQuick output window: the format of the clock's HaveQuick time code output, and local
// time and inverted output where the clock supports them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// The HaveQuick output's settings, written with code 0x003D, 16 bytes, little-endian:
//   0 u16 format, index into the format table   2 u16 flags: bit 0 local time, bit 1 inverted
//   4 12 bytes written as 0
struct HaveQuickSettings {
  static constexpr size_t kSize = 16;
  static constexpr uint16_t kFlagLocalTime = 0x0001;
  static constexpr uint16_t kFlagInverted = 0x0002;

  uint16_t format = 0;
  uint16_t flags = 0;

  static HaveQuickSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes, the rest 0
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const HaveQuickSettings&, const HaveQuickSettings&) = default;
};

// The reply to code 0x003E, 24 bytes:
//   0 HaveQuickSettings   16 u32 mask of supported formats (bits 0-5)
//   20 u32 mask of supported flags (bit 0 local time, bit 1 inverted)
struct HaveQuickInfoRecord {
  static constexpr size_t kSize = 24;

  HaveQuickSettings settings;
  uint32_t formats = 0;
  uint32_t flags = 0;

  static HaveQuickInfoRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                        // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const HaveQuickInfoRecord&, const HaveQuickInfoRecord&) = default;
};

inline constexpr std::array<const char*, 6> kHaveQuickFormats = {
    "HaveQuick I", "HaveQuick II", "PTTI", "SATURN I", "SATURN II", "EXT. HQ"};
inline constexpr int kNoHaveQuickFormat = -1;
// The index of the format with that name, or kNoHaveQuickFormat.
int HaveQuickFormatIndex(std::string_view name);

class THaveQuickPanel : public core::ParameterPanel {
 public:
  explicit THaveQuickPanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void RefreshClick();
  void SendClick();

  // The settings the controls describe; format kNoHaveQuickFormat (as a u16) when none is chosen.
  HaveQuickSettings ControlsToSettings() const;
  void RecordToControls(const HaveQuickInfoRecord& r);

 protected:
  void OnActivate() override;
};

}  // namespace quartell::outputs
