// The identity of the LAN module the network connection runs through: MAC address, firmware
// version and serial number (reply 0x0801).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/app_context.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr int kLanModuleInfoHelpContext = 41;

// The LAN module identity, reply 0x0801 (payload offsets):
//   0 u16 not used here   2 u8[6] MAC address   8 u16 not used here
//  10 char[17] firmware version, zero-terminated
//  27 serial number, zero-terminated, up to the end of the payload
struct LanModuleIdentity {
  static constexpr size_t kMinSize = 27;

  std::array<uint8_t, 6> mac{};
  std::string version;
  std::string serial_number;

  // Too short a reply gives nothing.
  static std::optional<LanModuleIdentity> Decode(std::span<const uint8_t> b);
  // "%02X-%02X-%02X-%02X-%02X-%02X"
  std::string MacText() const;
};

class TLanModuleInfoPanel : public ui::Form {
 public:
  explicit TLanModuleInfoPanel(core::AppContext& ctx);
  void OnReply(const link::LinkFrame& frame, uint16_t code);

 private:
  void OnActivate();
  core::AppContext& ctx_;
};

}  // namespace quartell::setup
