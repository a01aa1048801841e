/*
 * Checks the little-endian wire layouts of the clock's slot, status, time code and HaveQuick
 * records. Each test decodes a fixed byte array, asserts every field, then encodes back and
 * compares with the input, so bytes the program does not interpret must survive a round trip
 * unchanged. It also pins the two text helpers that label an instance and format an offset. The
 * last test checks that each decoder throws link::FieldOutOfRange when its buffer is one byte
 * short of the record.
 */
#include "reference/qrf_records.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/bytes.h"

namespace quartell::reference {
namespace {

// The 34-byte slot holds index, type, instance, two loose bytes, a 32-bit nanosecond delay and a
// 32-bit second delay, twelve reserved bytes at 14, one loose byte at 26, flags at 27, two loose
// bytes, then the slot count n at 30 and the priority count p at 31.
TEST(QrfInstanceRecord, FieldsSitWhereTheClockPutsThem) {
  const std::array<uint8_t, 34> wire = {0x02, 0x00,              // slot 2
                                        0x02, 0x31,              // PPS in, instance 3|1
                                        0xAA, 0xBB,              // not interpreted
                                        0x18, 0xFC, 0xFF, 0xFF,  // path delay -1000 ns
                                        0x01, 0x00, 0x00, 0x00,  // path delay 1 s
                                        0x10, 0x11, 0x12, 0x13,
                                        0x14, 0x15, 0x16, 0x17,  // not interpreted
                                        0x18, 0x19, 0x1A, 0x1B,  //
                                        0x26,                    // not interpreted
                                        0x80,                    // flags: HaveQuick input
                                        0x28, 0x29,              // not interpreted
                                        0x04, 0x02,              // n = 4, p = 2
                                        0x32, 0x33};
  const QrfInstanceRecord r = QrfInstanceRecord::Decode(wire);
  EXPECT_EQ(r.index, 2);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.number, 0x31);
  EXPECT_EQ(r.reserved4, 0xBBAA);
  // Little-endian 18 FC FF FF is 0xFFFFFC18, and read as a signed 32-bit value that is 4294966296
  // - 4294967296 = -1000.
  EXPECT_EQ(r.delay_ns, -1000);
  EXPECT_EQ(r.delay_s, 1);
  EXPECT_EQ(r.reserved14[0], 0x10);
  EXPECT_EQ(r.reserved14[11], 0x1B);
  // With only 0x80 set in the flags byte at offset 27, HasHaveQuickInput reports true.
  EXPECT_TRUE(r.HasHaveQuickInput());
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.priority, 2);
  std::array<uint8_t, 34> back{};
  r.Encode(back);
  // Encode must write every byte, the reserved ones included, so a decoded slot can be sent back
  // to the clock without losing what it carried.
  EXPECT_EQ(back, wire);

  // The settings record is the slot's first 26 bytes; the end record is 0xFFFF and zeros.
  const auto settings = QrfSettingsRecord::Of(r);
  // Of copies only the prefix, so n and p at offsets 30 and 31 never reach a settings record.
  EXPECT_TRUE(std::equal(settings.begin(), settings.end(), wire.begin()));
  std::array<uint8_t, 26> end{};
  end[0] = 0xFF;
  end[1] = 0xFF;
  EXPECT_EQ(QrfSettingsRecord::End(), end);
}

// The 18-byte status record holds index, type, instance, a 16-bit flags word at 4, a 32-bit
// nanosecond offset at 6, a 32-bit second offset at 10 and four trailing bytes.
TEST(QrfStatusRecord, FieldsSitWhereTheClockPutsThem) {
  const std::array<uint8_t, 18> wire = {0x01, 0x00,              // slot 1
                                        0x05, 0x10,              // NTP, instance 1|0
                                        0xA8, 0x00,              // good, active, phase fault
                                        0x2E, 0xFB, 0xFF, 0xFF,  // -1234 ns
                                        0xFE, 0xFF, 0xFF, 0xFF,  // -2 s
                                        0x00, 0x00, 0x00, 0x00};
  const QrfStatusRecord r = QrfStatusRecord::Decode(wire);
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.type, 5);
  EXPECT_EQ(r.number, 0x10);
  EXPECT_EQ(r.flags,
            QrfStatusRecord::kGood | QrfStatusRecord::kActive | QrfStatusRecord::kPhaseFault);
  // 2E FB FF FF is 0xFFFFFB2E; 0xFB2E = 64302, and 64302 - 65536 = -1234.
  EXPECT_EQ(r.offset_ns, -1234);
  EXPECT_EQ(r.offset_s, -2);
  // Bytes() returns a fixed array, so the comparison covers the four trailing zero bytes too.
  EXPECT_EQ(r.Bytes(), wire);
}

// Time code info is 8 bytes: a 32-bit format in force, then a 32-bit mask of supported formats, in
// which 0x000FFFFF sets twenty bits.
TEST(InputRecords, TimeCodeAndHaveQuickLayouts) {
  const std::array<uint8_t, 8> tc = {0x13, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x0F, 0x00};
  const TimeCodeInputInfo info = TimeCodeInputInfo::Decode(tc);
  EXPECT_EQ(info.settings.format, 19);
  EXPECT_EQ(info.supported, 0x000FFFFFu);
  std::array<uint8_t, 8> tc_back{};
  info.Encode(tc_back);
  EXPECT_EQ(tc_back, tc);

  // D4 FE read as int16 is 0xFED4 = 65236, and 65236 - 65536 = -300.
  const std::array<uint8_t, 2> off = {0xD4, 0xFE};  // -300 minutes
  EXPECT_EQ(TimeCodeInputOffset::Decode(off).minutes, -300);

  // HaveQuick info is 22 bytes: a 16-bit format, 16-bit flags, a 32-bit offset in seconds, eight
  // reserved bytes, a 32-bit format mask and a 16-bit mask of supported flags. Here 43200 =
  // 0xA8C0, and 0x10000 - 0xA8C0 = 0x5740.
  const std::array<uint8_t, 22> hq = {0x05, 0x00, 0x06, 0x00, 0x40, 0x57, 0xFF, 0xFF,  // -43200 s
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x3F, 0x00, 0x00, 0x00, 0x06, 0x00};
  const HaveQuickInputInfo h = HaveQuickInputInfo::Decode(hq);
  EXPECT_EQ(h.settings.format, 5);
  EXPECT_EQ(h.settings.flags,
            HaveQuickInputSettings::kInverted | HaveQuickInputSettings::kExternalPps);
  EXPECT_EQ(h.settings.offset_s, -43200);
  EXPECT_EQ(h.supported, 0x3Fu);
  EXPECT_EQ(h.supported_flags, 0x0006);
  std::array<uint8_t, 22> hq_back{};
  h.Encode(hq_back);
  EXPECT_EQ(hq_back, hq);
}

// The instance byte is shown as its high and low nibble, so 0xF3 gives 15|3. Type 16 lies past the
// name table and becomes Unknown.
TEST(InstanceText, TypeNameWithBothNibbles) {
  EXPECT_EQ(InstanceText(2, 0x01), "PPS in ( 0|1 )");
  EXPECT_EQ(InstanceText(15, 0xF3), "HaveQuick Input ( 15|3 )");
  EXPECT_EQ(InstanceText(0, 0x00), "GPS ( 0|0 )");
  EXPECT_EQ(InstanceText(16, 0x00), "Unknown ( 0|0 )");
}

// Below 1000 ns the value shows with one decimal place; above that it takes four truncated digits
// in us, ms or s. A nanosecond part of a second or more is not carried into seconds. Nonzero
// seconds switch to the s, m s and h m forms. Example: INT32_MIN seconds is 2147483648 s = 596523
// h 14 m, and the hours byte keeps 596523 mod 256 = 43.
TEST(OffsetText, EveryForm) {
  struct Case {
    int32_t s;
    int32_t ns;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "-   0.0ns"},          // zero takes the minus sign
      {0, 999, "+ 999.0ns"},        //
      {0, -1, "-   1.0ns"},         //
      {0, 1000, "+ 1.000us"},       // the first division: three places
      {0, 1234, "+ 1.234us"},       //
      {0, 12345, "+ 12.34us"},      //
      {0, 123456, "+ 123.4us"},     //
      {0, -999999, "- 999.9us"},    //
      {0, -1234567, "- 1.234ms"},   //
      {0, 12345678, "+ 12.34ms"},   //
      {0, 999999999, "+ 999.9ms"},  //
      {0, 1000000000, "+ 1.000s"},  // not normalised: seconds
      {0, -2147483647 - 1, "- 2.147s"},
      {3725, 0, "+   1h 02m"},
      {-61, 0, "-  1m 01s"},
      {5, 300000000, "+  5.3s"},
      {-5, 999999999, "-  5.9s"},
      {59, 0, "+ 59.0s"},
      {3600 * 256 + 60, 0, "+  1m 00s"},  // the hours are a byte: 256 h wrap to 0
      {-2147483647 - 1, 0, "-  43h 14m"},
  };
  // The streamed s and ns name the failing case.
  for (const Case& c : cases) EXPECT_EQ(OffsetText(c.s, c.ns), c.text) << c.s << " s " << c.ns;
}

// Each buffer is one byte shorter than its record (34, 18 and 22 bytes), so a decoder that checks
// the length must throw rather than read past the end.
TEST(QrfRecords, ShortBuffersAreRefused) {
  const std::vector<uint8_t> short_slot(33);
  EXPECT_THROW(QrfInstanceRecord::Decode(short_slot), link::FieldOutOfRange);
  const std::vector<uint8_t> short_status(17);
  EXPECT_THROW(QrfStatusRecord::Decode(short_status), link::FieldOutOfRange);
  const std::vector<uint8_t> short_hq(21);
  EXPECT_THROW(HaveQuickInputInfo::Decode(short_hq), link::FieldOutOfRange);
}

}  // namespace
}  // namespace quartell::reference
