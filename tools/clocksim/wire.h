// Little-endian fields of the clock's records as the simulated clock reads and writes them. A
// field beyond the bytes given raises WireShort, so a record too short for its layout is refused
// rather than read past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quartell::clocksim {

struct WireShort : std::out_of_range {
  using std::out_of_range::out_of_range;
};

inline void CheckField(size_t size, size_t at, size_t width) {
  if (at > size || size - at < width) throw WireShort("field beyond the end of the record");
}

inline uint32_t GetLe(std::span<const uint8_t> b, size_t at, size_t width) {
  CheckField(b.size(), at, width);
  uint32_t v = 0;
  for (size_t i = width; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}
inline void PutLe(std::span<uint8_t> b, size_t at, size_t width, uint32_t v) {
  CheckField(b.size(), at, width);
  for (size_t i = 0; i < width; ++i, v >>= 8) b[at + i] = static_cast<uint8_t>(v & 0xFF);
}

inline uint16_t GetU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(GetLe(b, at, 2));
}
inline int16_t GetI16(std::span<const uint8_t> b, size_t at) {
  return static_cast<int16_t>(GetLe(b, at, 2));
}
inline uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
  return GetLe(b, at, 4);
}
inline int32_t GetI32(std::span<const uint8_t> b, size_t at) {
  return static_cast<int32_t>(GetLe(b, at, 4));
}
inline void PutU16(std::span<uint8_t> b, size_t at, uint16_t v) {
  PutLe(b, at, 2, v);
}
inline void PutI16(std::span<uint8_t> b, size_t at, int16_t v) {
  PutLe(b, at, 2, static_cast<uint16_t>(v));
}
inline void PutU32(std::span<uint8_t> b, size_t at, uint32_t v) {
  PutLe(b, at, 4, v);
}
inline void PutI32(std::span<uint8_t> b, size_t at, int32_t v) {
  PutLe(b, at, 4, static_cast<uint32_t>(v));
}

// Doubles travel with their four 16-bit words from the most significant down, each word
// little-endian: host bytes b0..b7 (b7 most significant) go out as b6 b7 b4 b5 b2 b3 b0 b1.
inline void PutWireF64(std::span<uint8_t> b, size_t at, double d) {
  CheckField(b.size(), at, 8);
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  for (size_t word = 0; word < 4; ++word) {
    const auto w = static_cast<uint16_t>(bits >> (16 * (3 - word)));
    b[at + 2 * word] = static_cast<uint8_t>(w & 0xFF);
    b[at + 2 * word + 1] = static_cast<uint8_t>(w >> 8);
  }
}
inline double GetWireF64(std::span<const uint8_t> b, size_t at) {
  CheckField(b.size(), at, 8);
  uint64_t bits = 0;
  for (size_t word = 0; word < 4; ++word) {
    const uint64_t w = b[at + 2 * word] | (static_cast<uint64_t>(b[at + 2 * word + 1]) << 8);
    bits |= w << (16 * (3 - word));
  }
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A text in a field of `size` bytes: up to its first zero byte, or the whole field.
inline std::string GetText(std::span<const uint8_t> b, size_t at, size_t size) {
  CheckField(b.size(), at, size);
  std::string s;
  for (size_t i = at; i < at + size && b[i] != 0; ++i) s.push_back(static_cast<char>(b[i]));
  return s;
}
// Puts a text into a field of `size` bytes, zero-filled behind it. The field keeps a closing
// zero (a longer text is cut) unless `fill_field` lets the text take every byte.
inline void PutText(std::span<uint8_t> b, size_t at, size_t size, std::string_view s,
                    bool fill_field = false) {
  CheckField(b.size(), at, size);
  if (size == 0) return;
  const size_t keep = std::min(s.size(), fill_field ? size : size - 1);
  std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), size, uint8_t{0});
  std::copy_n(s.begin(), keep, b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace quartell::clocksim
