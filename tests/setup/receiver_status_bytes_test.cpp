// The 372-byte receiver status record with a different value in every coordinate, raw and
// filtered, each double typed in the clock's word order (its four 16-bit words reversed) with four
// different words: a coordinate read from its neighbour's place, or with its words in the PC's
// order, gives another number.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "setup/sv_records.h"

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(ReceiverStatusBytes, EveryCoordinateFromItsOwnPlace) {
  Bytes b(372, 0);
  Put(b, 172, {0x06, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // quality 2.75
  // Raw position, ECEF x, y, z from 308.
  Put(b, 308, {0x4E, 0x41, 0x43, 0xEA, 0xCD, 0x8F, 0xDC, 0x6D});  // 4052103.1234567
  Put(b, 316, {0x22, 0x41, 0x91, 0xD6, 0xE6, 0x87, 0x5A, 0xB7});  // 617288.7654321
  Put(b, 324, {0x52, 0x41, 0x43, 0x91, 0xCB, 0x0F, 0xDA, 0xCA});  // 4867340.2468135
  // Filtered position, ECEF x, y, z from 340.
  Put(b, 340, {0x4E, 0x41, 0x42, 0xEA, 0x6B, 0xFE, 0xC3, 0x74});  // 4052101.9876543
  Put(b, 348, {0x22, 0x41, 0x94, 0xD6, 0x86, 0x45, 0xF1, 0x6F});  // 617290.1357913
  Put(b, 356, {0x52, 0x41, 0x42, 0x91, 0x12, 0xA5, 0x2C, 0x61});  // 4867338.5792468

  const ReceiverStatus372 r = ReceiverStatus372::Decode(b);
  EXPECT_EQ(r.quality, 2.75);
  EXPECT_EQ(r.raw, (std::array<double, 3>{4052103.1234567, 617288.7654321, 4867340.2468135}));
  EXPECT_EQ(r.filtered, (std::array<double, 3>{4052101.9876543, 617290.1357913, 4867338.5792468}));

  // And back into the same places.
  Bytes out(372, 0x5A);
  r.Encode(out);
  EXPECT_EQ(out, b);
}

}  // namespace
}  // namespace quartell::setup
