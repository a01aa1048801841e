// The LAN module's address settings and the texts the connection window reads them from: dotted
// addresses, subnet masks, MAC-IDs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quartell::setup {

// The module's addresses, reply 0x0800 and write 0x8800, 20 bytes, little-endian. An address is
// a 32-bit number whose most significant byte is the first number of its dotted form:
//   0 u32 IP address   4 u32 subnet mask   8 u32 (0)   12 u32 default gateway   16 u32 (0)
struct LanIpSettings {
  static constexpr size_t kSize = 20;

  uint32_t ip = 0;
  uint32_t subnet_mask = 0;
  uint32_t gateway = 0;

  // `b` holds at least kSize bytes; the unused words are not read.
  static LanIpSettings Decode(std::span<const uint8_t> b);
  // Writes kSize bytes, the unused words zero.
  void Encode(std::span<uint8_t> b) const;
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const LanIpSettings&, const LanIpSettings&) = default;
};

// "a.b.c.d" for an address (a the most significant byte).
std::string DottedAddress(uint32_t address);
// Four decimal numbers 0..255 separated by dots, nothing else (blanks around the whole allowed);
// nothing for any other text.
std::optional<uint32_t> ParseDottedAddress(std::string_view text);

// A subnet mask is valid when its zero bits form one unbroken run from bit 0 upwards (all ones
// and all zeros included).
bool SubnetMaskValid(uint32_t mask);
// The mask a text gives for that check: a text that does not read as an address counts as all
// ones.
uint32_t MaskForCheck(std::string_view text);

using MacAddress = std::array<uint8_t, 6>;
// A MAC-ID as typed: six hexadecimal numbers separated by '-' or ':' (each giving its low 8 bits),
// or twelve hexadecimal digits. Nothing for a text that does not give six numbers.
std::optional<MacAddress> ParseMacId(std::string_view text);
// "%02X-%02X-%02X-%02X-%02X-%02X".
std::string MacText(const MacAddress& mac);

}  // namespace quartell::setup
