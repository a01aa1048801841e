// Builds frames the way a clock puts them on the wire, for feeding the receive engine in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "link/cipher.h"

namespace quartell::test::frames {
// Start byte, header with both checksums, payload: PlainFrame.
// The frame without its start byte (what the encrypted wrapping carries): InnerFrame.
// EncryptedFrame: a 0x0880 frame carrying `cipher_input` encrypted under `key` and `vector`; the
// input is encrypted only if it is a whole number of blocks, otherwise it is carried as it is.

inline uint16_t Sum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint16_t>(s & 0xFFFF);
}

inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

inline std::vector<uint8_t> InnerFrame(uint16_t cmd, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f;
  Put16(f, cmd);
  Put16(f, static_cast<uint16_t>(payload.size()));
  Put16(f, Sum(payload.data(), payload.size()));
  Put16(f, Sum(f.data(), 6));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

inline std::vector<uint8_t> PlainFrame(uint16_t cmd, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f = InnerFrame(cmd, payload);
  f.insert(f.begin(), 0x01);
  return f;
}

inline std::vector<uint8_t> PadTo16(std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 15) / 16 * 16, 0);
  return bytes;
}

inline std::vector<uint8_t> EncryptedFrame(const uint8_t key[16], const uint8_t vector[16],
                                           std::vector<uint8_t> cipher_input) {
  link::CfbEncrypt(key, vector, cipher_input);  // refuses (leaves it) when not whole blocks
  std::vector<uint8_t> payload(vector, vector + 16);
  payload.insert(payload.end(), cipher_input.begin(), cipher_input.end());
  return PlainFrame(0x0880, payload);
}

}  // namespace quartell::test::frames
