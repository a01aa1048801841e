/*
 * Packs the serial and network connection settings into their fixed setup-record layouts and reads
 * them back.
 */
#include "link/settings.h"

#include "link/bytes.h"

namespace quartell::link {

SerialSettings SerialSettings::Decode(std::span<const uint8_t> b) {
  SerialSettings s;
  // Seven bytes with the zero, which leaves six characters for the name.
  s.port_name = GetText(b, 0, 7);
  s.data_bits = static_cast<char>(b[7]);
  s.parity = static_cast<char>(b[8]);
  s.stop_bits = static_cast<char>(b[9]);
  s.baud = GetU32(b, 11);
  return s;
}

void SerialSettings::Encode(std::span<uint8_t> b) const {
  PutText(b, 0, 7, port_name);
  b[7] = static_cast<uint8_t>(data_bits);
  b[8] = static_cast<uint8_t>(parity);
  b[9] = static_cast<uint8_t>(stop_bits);
  // The terminator sits between stop bits and baud rate, so the baud rate lies unaligned at 11 to
  // 14.
  b[10] = 0;
  PutU32(b, 11, baud);
}

NetworkSettings NetworkSettings::Decode(std::span<const uint8_t> b) {
  NetworkSettings s;
  s.ip = GetText(b, 0, 32);
  // The port follows the 32-byte address text at 32, and the flags come at 34.
  s.port = GetU16(b, 32);
  s.flags = GetU16(b, 34);
  return s;
}

void NetworkSettings::Encode(std::span<uint8_t> b) const {
  PutText(b, 0, 32, ip);
  PutU16(b, 32, port);
  PutU16(b, 34, flags);
}

}  // namespace quartell::link
