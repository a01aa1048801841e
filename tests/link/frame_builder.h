// The names the link tests first used for building frames; they are the tests' one frame builder
// in support/wire.h.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "support/wire.h"

namespace quartell::test::frames {

using wire::Encrypted;
using wire::PadTo16;

inline std::vector<uint8_t> InnerFrame(uint16_t cmd, const std::vector<uint8_t>& payload) {
  return wire::Inner(cmd, payload);
}
inline std::vector<uint8_t> PlainFrame(uint16_t cmd, const std::vector<uint8_t>& payload) {
  return wire::Plain(cmd, payload);
}
inline std::vector<uint8_t> EncryptedFrame(const uint8_t key[16], const uint8_t vector[16],
                                           std::vector<uint8_t> cipher_input) {
  return wire::Encrypted(key, vector, std::move(cipher_input));
}

}  // namespace quartell::test::frames
