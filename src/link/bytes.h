// Little-endian field access for the clock's fixed-layout records. Every record encodes and
// decodes through these, so no structure is ever copied byte for byte onto the wire.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quartell::link {

// A record read from a reply too short for it, or written into too small a buffer, raises this
// instead of touching the bytes beyond.
struct FieldOutOfRange : std::out_of_range {
  using std::out_of_range::out_of_range;
};
inline void NeedField(size_t have, size_t off, size_t n) {
  if (off > have || n > have - off) throw FieldOutOfRange("record field beyond the bytes given");
}

inline uint16_t GetU16(std::span<const uint8_t> b, size_t off) {
  NeedField(b.size(), off, 2);
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline int16_t GetI16(std::span<const uint8_t> b, size_t off) {
  return static_cast<int16_t>(GetU16(b, off));
}
inline uint32_t GetU32(std::span<const uint8_t> b, size_t off) {
  NeedField(b.size(), off, 4);
  return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
         (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
inline int32_t GetI32(std::span<const uint8_t> b, size_t off) {
  return static_cast<int32_t>(GetU32(b, off));
}
inline void PutU16(std::span<uint8_t> b, size_t off, uint16_t v) {
  NeedField(b.size(), off, 2);
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutI16(std::span<uint8_t> b, size_t off, int16_t v) {
  PutU16(b, off, static_cast<uint16_t>(v));
}
inline void PutU32(std::span<uint8_t> b, size_t off, uint32_t v) {
  NeedField(b.size(), off, 4);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(std::span<uint8_t> b, size_t off, int32_t v) {
  PutU32(b, off, static_cast<uint32_t>(v));
}

// A double in the PC's own byte order (little-endian IEEE 754), no word swap.
inline double GetF64(std::span<const uint8_t> b, size_t off) {
  NeedField(b.size(), off, 8);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[off + i]) << (8 * i);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void PutF64(std::span<uint8_t> b, size_t off, double d) {
  NeedField(b.size(), off, 8);
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) b[off + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A double as the clock carries it: the four 16-bit words in reverse order.
inline double GetWireF64(std::span<const uint8_t> b, size_t off) {
  NeedField(b.size(), off, 8);
  uint8_t t[8] = {b[off + 6], b[off + 7], b[off + 4], b[off + 5],
                  b[off + 2], b[off + 3], b[off + 0], b[off + 1]};
  return GetF64(t, 0);
}
inline void PutWireF64(std::span<uint8_t> b, size_t off, double d) {
  NeedField(b.size(), off, 8);
  uint8_t t[8];
  PutF64(t, 0, d);
  const uint8_t w[8] = {t[6], t[7], t[4], t[5], t[2], t[3], t[0], t[1]};
  std::memcpy(&b[off], w, 8);
}

// A zero-terminated text in a fixed field: reads up to the first zero or the field's end.
inline std::string GetText(std::span<const uint8_t> b, size_t off, size_t size) {
  NeedField(b.size(), off, size);
  size_t n = 0;
  while (n < size && b[off + n] != 0) ++n;
  // Not &b[off]: an empty field may end the record, and b[b.size()] is no element.
  return std::string(reinterpret_cast<const char*>(b.data() + off), n);
}
// Writes the text zero-padded to the field; a text that fills the field is cut so that the
// field still ends in a zero, unless `allow_full` says the field may be used whole.
inline void PutText(std::span<uint8_t> b, size_t off, size_t size, std::string_view s,
                    bool allow_full = false) {
  NeedField(b.size(), off, size);
  if (size == 0) return;
  const size_t n = std::min(s.size(), allow_full ? size : size - 1);
  std::memset(&b[off], 0, size);
  std::memcpy(&b[off], s.data(), n);
}

}  // namespace quartell::link
