/*
 * Checks the byte layouts of the two Scu records. The 16-byte status record decodes into ten
 * unused bytes, two one-byte flags and two little-endian words, and encodes back unchanged. The
 * 8-byte control record encodes a mask word and a value word followed by zeros. Buffers shorter
 * than a record throw FieldOutOfRange.
 */
#include "link/scu_record.h"
#include "link/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace quartell::link {
namespace {

TEST(ScuStatusRecord, FieldsSitWhereTheUnitPutsThem) {
  // Bytes 12 and 13 (0x99, 0x80) give status 0x8099; bytes 14 and 15 give control 0x6000, which
  // has bit 14 (0x4000) set.
  const std::array<uint8_t, 16> wire = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                        0xA8, 0xA9, 0x01, 0x00, 0x99, 0x80, 0x00, 0x60};
  const ScuStatusRecord r = ScuStatusRecord::Decode(wire);
  EXPECT_EQ(r.clock1_unselectable, 1);
  EXPECT_EQ(r.clock2_unselectable, 0);
  EXPECT_EQ(r.status, 0x8099);
  EXPECT_EQ(r.control, 0x6000);
  EXPECT_TRUE(r.MessagesFromClock2());
  EXPECT_EQ(r.unused[0], 0xA0);
  EXPECT_EQ(r.unused[9], 0xA9);

  std::array<uint8_t, 16> back{};
  r.Encode(back);
  EXPECT_EQ(back, wire);
}

TEST(ScuStatusRecord, MessageSourceIsBitFourteenOfTheControlWord) {
  struct Case {
    uint16_t control;
    bool from_clock2;
  };
  for (const Case& c :
       {Case{0x0000, false}, Case{0x4000, true}, Case{0xBFFF, false}, Case{0xFFFF, true}}) {
    ScuStatusRecord r;
    r.control = c.control;
    EXPECT_EQ(r.MessagesFromClock2(), c.from_clock2) << std::hex << c.control;
  }
}

TEST(ScuRecords, ShortBuffersAreRefused) {
  const std::vector<uint8_t> short_status(15);
  EXPECT_THROW(ScuStatusRecord::Decode(short_status), FieldOutOfRange);
  std::vector<uint8_t> short_control(7);
  EXPECT_THROW(ScuControlRecord{}.Encode(short_control), FieldOutOfRange);
}

TEST(ScuControlRecord, MaskValueAndZeroTail) {
  std::array<uint8_t, 8> wire;
  wire.fill(0xEE);
  const ScuControlRecord cmd{ScuControlRecord::kMessageSourceMask,
                             ScuControlRecord::kMessagesFromClock1};
  cmd.Encode(wire);
  // Mask 0xC000 and value 0x8000 appear as little-endian words; the four 0xEE tail bytes are
  // overwritten with zeros.
  EXPECT_EQ(wire, (std::array<uint8_t, 8>{0x00, 0xC0, 0x00, 0x80, 0, 0, 0, 0}));
  EXPECT_EQ(ScuControlRecord::Decode(wire), cmd);
}

}  // namespace
}  // namespace quartell::link
