// The IRIG output window: which time code the clock's time code output generates, whether it
// carries local time, and whether the time figure of merit is left out. Only the codes the clock
// reports as supported are offered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// The time code output's settings, written with code 0x0014, 4 bytes, little-endian:
//   0 u16 code, index into the code table (0xFFFF: none)
//   2 u16 flags: bit 0 TFOM disabled, bit 1 output local time
struct IrigSettings {
  static constexpr size_t kSize = 4;
  static constexpr uint16_t kFlagTfomDisabled = 0x0001;
  static constexpr uint16_t kFlagLocalTime = 0x0002;
  static constexpr uint16_t kNoCode = 0xFFFF;

  uint16_t code = 0;
  uint16_t flags = 0;

  static IrigSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                 // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const IrigSettings&, const IrigSettings&) = default;
};

// The settings with the codes the clock supports, the reply to code 0x001B, 8 bytes:
//   0 IrigSettings   4 u32 mask of supported codes (bit i = code i, bits 0-16)
// Configuration files keep it as one block of kSize bytes.
struct IrigInfoRecord {
  static constexpr size_t kSize = 8;

  IrigSettings settings;
  uint32_t supported = 0;

  static IrigInfoRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                   // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const IrigInfoRecord&, const IrigInfoRecord&) = default;
};

struct IrigCodeEntry {
  const char* name;
  const char* hint;
};
inline constexpr size_t kIrigCodeCount = 17;
extern const std::array<IrigCodeEntry, kIrigCodeCount> kIrigCodes;

// The index of the code with that name, or IrigSettings::kNoCode.
uint16_t IrigCodeIndex(std::string_view name);
// Only IEEE1344 (5) and C37.118 (13) carry a time figure of merit that can be switched off.
bool IrigCodeAllowsTfom(uint32_t code);

inline constexpr int kIrigHelpContext = 25;

class TIRIGPanel : public core::ParameterPanel {
 public:
  explicit TIRIGPanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void RefreshClick();
  void SendClick();

  IrigSettings ControlsToSettings() const;
  void RecordToControls(const IrigInfoRecord& r);

 protected:
  void OnActivate() override;

 private:
  void ControlChanged();
  void ShowCode(uint32_t code);
  // Filling the controls from a reply fires their change events; they wait until it is done.
  bool filling_ = false;
};

}  // namespace quartell::outputs
