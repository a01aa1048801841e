/*
 * Converts the LAN module's address record to and from bytes, and reads the texts the connection
 * window takes addresses, subnet masks and MAC-IDs from. Decode and Encode map the three addresses
 * onto fixed word offsets. The parsers turn typed text into a number or nothing, and DottedAddress
 * and MacText turn numbers back into text.
 */
#include "setup/lan_ip_settings.h"

#include <cctype>
#include <cstdio>

#include "link/bytes.h"

namespace quartell::setup {

LanIpSettings LanIpSettings::Decode(std::span<const uint8_t> b) {
  LanIpSettings s;
  // Offsets 8 and 16 are not read; Encode writes zero there whatever the module sent.
  s.ip = link::GetU32(b, 0);
  s.subnet_mask = link::GetU32(b, 4);
  s.gateway = link::GetU32(b, 12);
  return s;
}

void LanIpSettings::Encode(std::span<uint8_t> b) const {
  link::PutU32(b, 0, ip);
  link::PutU32(b, 4, subnet_mask);
  link::PutU32(b, 8, 0);
  link::PutU32(b, 12, gateway);
  link::PutU32(b, 16, 0);
}

std::string DottedAddress(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF,
                (a >> 8) & 0xFF, a & 0xFF);
  return text;
}

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The value of a hexadecimal number of 1..`max_digits` digits, or -1.
long HexNumber(std::string_view s, size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return -1;
  long v = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    const int d = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
  text = Trimmed(text);
  uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    size_t digits = 0;
    uint32_t n = 0;
    // A part of four or more digits fails at once, so n stays below 1000 before the range check;
    // "010" reads as 10, but "0010" fails.
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
      n = n * 10 + static_cast<uint32_t>(text[digits] - '0');
      if (++digits > 3) return std::nullopt;
    }
    if (digits == 0 || n > 255) return std::nullopt;
    address = (address << 8) | n;
    text.remove_prefix(digits);
    if (part < 3) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool SubnetMaskValid(uint32_t mask) {
  // The zero bits from bit 0 up, plus one, is a power of two exactly when they are unbroken.
  const uint32_t zeros = ~mask;
  return (zeros & (zeros + 1)) == 0;
}

uint32_t MaskForCheck(std::string_view text) {
  // All ones passes SubnetMaskValid, so the mask check alone never rejects an unreadable text.
  return ParseDottedAddress(text).value_or(0xFFFFFFFFu);
}

std::optional<MacAddress> ParseMacId(std::string_view text) {
  text = Trimmed(text);
  MacAddress mac{};
  // '-' wins when both separators appear; a text that mixes them then fails at the number that
  // holds the other one.
  const char sep = text.find('-') != std::string_view::npos   ? '-'
                   : text.find(':') != std::string_view::npos ? ':'
                                                              : 0;
  if (sep == 0) {
    // Without a separator, two digits make each byte: "00A0C9123456" gives 00-A0-C9-12-34-56.
    if (text.size() != 12) return std::nullopt;
    for (size_t i = 0; i < 6; ++i) {
      const long v = HexNumber(text.substr(i * 2, 2), 2);
      if (v < 0) return std::nullopt;
      mac[i] = static_cast<uint8_t>(v);
    }
    return mac;
  }
  for (size_t i = 0; i < 6; ++i) {
    const size_t end = i < 5 ? text.find(sep) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    // Each number gives its low 8 bits, as many digits as it has.
    const long v = HexNumber(text.substr(0, end), 8);
    if (v < 0) return std::nullopt;
    // "1FF" keeps 0xFF.
    mac[i] = static_cast<uint8_t>(v & 0xFF);
    text.remove_prefix(i < 5 ? end + 1 : end);
  }
  return mac;
}

std::string MacText(const MacAddress& m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  return text;
}

}  // namespace quartell::setup
