// The two records older clocks (those without receiver information) keep for their own serial
// ports COM0 and COM1: the port settings on code 0x0008 and, on the ZRT714 only, the string types
// on code 0x000F. The link parameter window edits them; the configuration file carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quartell::setup {

// What the enforced connection brings COM0 back to, and what COM0 must keep over a network link
// (the LAN module talks to the clock on COM0 at exactly this).
inline constexpr uint32_t kCom0ResetBaud = 19200;
inline constexpr const char* kCom0ResetFraming = "8N1";

// The settings of COM0 and COM1, code 0x0008, 22 bytes, little-endian:
//   0 u32 COM0 baud rate      4 char[4] COM0 framing, zero-terminated ("8N1")
//   8 u16 (not used; kept)   10 u32 COM1 baud rate   14 char[4] COM1 framing
//  18 u16 (not used; kept)   20 u8 COM0 mode index    21 u8 COM1 mode index
struct LegacyPortRecord {
  static constexpr size_t kSize = 22;
  static constexpr size_t kFramingField = 4;
  static constexpr size_t kCom0BaudOffset = 0;
  static constexpr size_t kCom0FramingOffset = 4;

  uint32_t baud0 = 0;
  std::string framing0;  // at most 3 characters
  uint16_t unused8 = 0;
  uint32_t baud1 = 0;
  std::string framing1;
  uint16_t unused18 = 0;
  uint8_t mode0 = 0;
  uint8_t mode1 = 0;

  // `b` holds at least kSize bytes.
  static LegacyPortRecord Decode(std::span<const uint8_t> b);
  // Writes kSize bytes; a framing text longer than 3 characters is cut.
  void Encode(std::span<uint8_t> b) const;

  friend bool operator==(const LegacyPortRecord&, const LegacyPortRecord&) = default;
};

// Sets COM0's baud rate and framing in an encoded record and leaves every other byte as it is.
void PutCom0(std::span<uint8_t> record, uint32_t baud, std::string_view framing);
// True when an encoded record has COM0 at 19200 baud "8N1".
bool Com0AtReset(std::span<const uint8_t> record);

// The string types of COM0 and COM1 (ZRT714 only), code 0x000F, 8 bytes, little-endian:
//   0 u16 COM0 string type index   2 u16 COM1 string type index   4..7 zero
struct LegacyStringRecord {
  static constexpr size_t kSize = 8;

  uint16_t string0 = 0;
  uint16_t string1 = 0;

  // `b` holds at least kSize bytes; bytes 4..7 are not read.
  static LegacyStringRecord Decode(std::span<const uint8_t> b);
  // Writes kSize bytes, the last four zero.
  void Encode(std::span<uint8_t> b) const;

  friend bool operator==(const LegacyStringRecord&, const LegacyStringRecord&) = default;
};

}  // namespace quartell::setup
