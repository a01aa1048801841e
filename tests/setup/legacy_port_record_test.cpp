/*
 * Tests the 22-byte port record and the 8-byte string record of the older clocks, reading them
 * from fixed wire bytes and writing them back. In the port record the two rates are little-endian
 * four-byte words at offsets 0 and 10. The framing strings sit in four-byte slots at 4 and 14, the
 * unused words at 8 and 18, and the modes at 20 and 21. PutCom0 and Com0AtReset work on raw bytes
 * and touch only the first port's rate and framing.
 */
#include "setup/legacy_port_record.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/bytes.h"

namespace quartell::setup {
namespace {

// COM0 19200 "8N1", COM1 9600 "7E2", modes 1 and 2, the two unused words set.
const std::array<uint8_t, 22> kPortWire = {0x00, 0x4B, 0x00, 0x00, '8',  'N',  '1', 0,
                                           0x34, 0x12, 0x80, 0x25, 0x00, 0x00, '7', 'E',
                                           '2',  0,    0x78, 0x56, 0x01, 0x02};

TEST(LegacyPortRecord, FieldsSitWhereTheClockPutsThem) {
  const LegacyPortRecord r = LegacyPortRecord::Decode(kPortWire);
  EXPECT_EQ(r.baud0, 19200u);
  EXPECT_EQ(r.framing0, "8N1");
  EXPECT_EQ(r.unused8, 0x1234);
  EXPECT_EQ(r.baud1, 9600u);
  EXPECT_EQ(r.framing1, "7E2");
  EXPECT_EQ(r.unused18, 0x5678);
  EXPECT_EQ(r.mode0, 1);
  EXPECT_EQ(r.mode1, 2);

  std::array<uint8_t, 22> back;
  back.fill(0xEE);
  // Filling with 0xEE first means equality proves that Encode writes every one of the 22 bytes,
  // unused words included.
  r.Encode(back);
  EXPECT_EQ(back, kPortWire);
}

TEST(LegacyPortRecord, LongFramingIsCutToThreeCharactersAndAZero) {
  LegacyPortRecord r;
  r.framing0 = "8N1X";
  std::array<uint8_t, 22> b;
  b.fill(0xEE);
  r.Encode(b);
  // Only three characters fit before the terminating zero at byte 7, so "8N1X" loses its X.
  EXPECT_EQ(b[4], '8');
  EXPECT_EQ(b[6], '1');
  EXPECT_EQ(b[7], 0);
}

TEST(LegacyPortRecord, PutCom0ChangesOnlyTheComZeroFields) {
  std::array<uint8_t, 22> b = kPortWire;
  // 4800 is 0x12C0, so bytes 0 and 1 become C0 and 12 while bytes 2 and 3 stay zero; the unused
  // words and modes keep their values.
  PutCom0(b, 4800, "7E1");
  std::array<uint8_t, 22> want = kPortWire;
  want[0] = 0xC0;
  want[1] = 0x12;
  want[4] = '7';
  want[5] = 'E';
  want[6] = '1';
  EXPECT_EQ(b, want);
  EXPECT_FALSE(Com0AtReset(b));
  // Writing the reset values gives back kPortWire, so they are 19200 and "8N1".
  PutCom0(b, kCom0ResetBaud, kCom0ResetFraming);
  EXPECT_EQ(b, kPortWire);
  EXPECT_TRUE(Com0AtReset(b));
}

TEST(LegacyPortRecord, Com0AtResetNeedsBothRateAndFraming) {
  struct Case {
    uint32_t baud;
    const char* framing;
    bool reset;
  };
  // Only the rate and framing together count as reset; a change to either one clears it, and so
  // does an empty framing.
  for (const Case& c : {Case{19200, "8N1", true}, Case{9600, "8N1", false},
                        Case{19200, "8E1", false}, Case{19200, "", false}}) {
    std::array<uint8_t, 22> b = kPortWire;
    PutCom0(b, c.baud, c.framing);
    EXPECT_EQ(Com0AtReset(b), c.reset) << c.baud << " " << c.framing;
  }
}

TEST(LegacyStringRecord, IndicesThenFourZeroBytes) {
  const std::array<uint8_t, 8> wire = {0x02, 0x00, 0x01, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};
  const LegacyStringRecord r = LegacyStringRecord::Decode(wire);
  EXPECT_EQ(r.string0, 2);
  EXPECT_EQ(r.string1, 1);
  std::array<uint8_t, 8> back;
  back.fill(0xEE);
  r.Encode(back);
  // Bytes 4 to 7 are written as zeros whatever Decode read there.
  EXPECT_EQ(back, (std::array<uint8_t, 8>{0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
}

TEST(LegacyRecords, ShortBuffersAreRefused) {
  const std::vector<uint8_t> short_port(21);
  // One byte short of 22 (or of 8 for the string record) throws, whether decoding, encoding or
  // patching COM0.
  EXPECT_THROW(LegacyPortRecord::Decode(short_port), link::FieldOutOfRange);
  std::vector<uint8_t> short_write(21);
  EXPECT_THROW(LegacyPortRecord{}.Encode(short_write), link::FieldOutOfRange);
  EXPECT_THROW(PutCom0(short_write, 19200, "8N1"), link::FieldOutOfRange);
  const std::vector<uint8_t> short_string(7);
  EXPECT_THROW(LegacyStringRecord::Decode(short_string), link::FieldOutOfRange);
}

}  // namespace
}  // namespace quartell::setup
