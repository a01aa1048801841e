// The connection settings as they are stored in the setup record.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quartell::link {

// 15 bytes: port name (7, zero-terminated), data bits, parity, stop bits, terminator, baud (u32).
struct SerialSettings {
  static constexpr size_t kSize = 15;
  std::string port_name = "COM1";  // at most 6 characters
  char data_bits = '8';            // '8', anything else gives 7
  char parity = 'N';               // 'N', 'E', 'O'; anything else leaves the port's parity
  char stop_bits = '1';            // '1', anything else gives two
  uint32_t baud = 19200;

  static SerialSettings Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
};

// 36 bytes: IP address text (32, zero-terminated), port (u16), network flags (u16).
struct NetworkSettings {
  static constexpr size_t kSize = 36;
  static constexpr uint16_t kFlagAddressCheck = 1;  // run the address check before connecting
  static constexpr uint16_t kFlagNonBlocking = 2;   // connect without blocking
  std::string ip = "0.0.0.0";                       // at most 31 characters
  uint16_t port = 10001;
  uint16_t flags = 1;

  static NetworkSettings Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
};

}  // namespace quartell::link
