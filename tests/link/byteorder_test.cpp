#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>

#include "link/byteorder.h"
#include "link/bytes.h"

namespace quartell::link {
namespace {

TEST(ByteOrderTest, SwapDoubleWordsExamples) {
  struct Case {
    double value;
    std::array<uint8_t, 8> wire;
  } cases[] = {
      {1.0, {0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-2.5, {0x04, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // 0x400921FB54442D18: every word different, so a wrong pairing shows.
      {3.141592653589793, {0x09, 0x40, 0xFB, 0x21, 0x44, 0x54, 0x18, 0x2D}},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 8> b{};
    PutF64(b, 0, c.value);
    SwapDoubleWords(b);
    EXPECT_EQ(b, c.wire) << c.value;
    EXPECT_EQ(GetWireF64(c.wire, 0), c.value);  // agrees with the record field helpers
    SwapDoubleWords(b);
    EXPECT_EQ(GetF64(b, 0), c.value);  // twice gives the original back
  }
}

TEST(ByteOrderTest, SwapPositionDoublesTouchesOnlyTheDoubles) {
  std::array<uint8_t, kGeoPositionSize> pos{};
  for (size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<uint8_t>(i + 1);
  const auto before = pos;
  SwapPositionDoubles(pos);

  std::array<bool, kGeoPositionSize> in_double{};
  // X, Y, Z, latitude, longitude, height, and the seconds of the two angle groups.
  for (size_t off : {0u, 8u, 16u, 24u, 32u, 40u, 54u, 68u}) {
    for (size_t k = 0; k < 8; ++k) in_double[off + k] = true;
    std::array<uint8_t, 8> expected;
    std::memcpy(expected.data(), &before[off], 8);
    SwapDoubleWords(expected);
    EXPECT_EQ(0, std::memcmp(expected.data(), &pos[off], 8)) << "double at " << off;
  }
  // Hemisphere, degree and minute fields (48-53, 62-67) and the ellipsoid index (76-77).
  for (size_t off : {48u, 53u, 62u, 67u, 76u, 77u}) EXPECT_FALSE(in_double[off]) << off;
  for (size_t i = 0; i < pos.size(); ++i) {
    if (!in_double[i]) {
      EXPECT_EQ(pos[i], before[i]) << "byte " << i;
    }
  }
  SwapPositionDoubles(pos);
  EXPECT_EQ(pos, before);
}

// Every field accessor reads or writes inside the bytes it is given, or raises: a field that
// ends exactly at the end fits, one byte further does not, and an offset past the end (which
// must not wrap around) does not either.
TEST(RecordFieldTest, FieldsBeyondTheBytesGivenRaise) {
  std::array<uint8_t, 12> buf{};
  const std::span<uint8_t> b(buf);
  const std::span<const uint8_t> cb(buf);
  struct Case {
    const char* name;
    size_t width;
    std::function<void(size_t off)> access;
  } cases[] = {
      {"GetU16", 2, [&](size_t off) { GetU16(cb, off); }},
      {"GetU32", 4, [&](size_t off) { GetU32(cb, off); }},
      {"GetF64", 8, [&](size_t off) { GetF64(cb, off); }},
      {"GetWireF64", 8, [&](size_t off) { GetWireF64(cb, off); }},
      {"GetText", 5, [&](size_t off) { GetText(cb, off, 5); }},
      {"PutU16", 2, [&](size_t off) { PutU16(b, off, 1); }},
      {"PutU32", 4, [&](size_t off) { PutU32(b, off, 1); }},
      {"PutF64", 8, [&](size_t off) { PutF64(b, off, 1.0); }},
      {"PutWireF64", 8, [&](size_t off) { PutWireF64(b, off, 1.0); }},
      {"PutText", 5, [&](size_t off) { PutText(b, off, 5, "ab"); }},
  };
  for (const Case& c : cases) {
    const size_t last = buf.size() - c.width;
    EXPECT_NO_THROW(c.access(last)) << c.name;
    EXPECT_THROW(c.access(last + 1), FieldOutOfRange) << c.name;
    EXPECT_THROW(c.access(SIZE_MAX - 1), FieldOutOfRange) << c.name;
  }
}

}  // namespace
}  // namespace quartell::link
