// The time record (code 0x0004) and the capture event (code 0x000B) against bytes written out by
// hand from their layout: channel at 0, bytes 2 to 11 not used, the clock's time from 12.
#include <gtest/gtest.h>

#include <vector>

#include "core/status_display.h"

namespace quartell::core {
namespace {

using Bytes = std::vector<uint8_t>;

// Current time, Tuesday 5 March 2024 (day 65) 07:08:09.1234567, one hour east, summer time.
const Bytes kCurrentTime = {
    0xFF, 0xFF,                                                  //  0 channel: current time
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,  //  2 not used
    0xE8, 0x07,                                                  // 12 year 2024
    0x03, 0x05,                                                  // 14 month, 15 day
    0x41, 0x00,                                                  // 16 day of year 65
    0x02, 0x07, 0x08, 0x09,                                      // 18 weekday, 19 h, 20 min, 21 s
    0x87, 0xD6, 0x12, 0x00,                                      // 22 fraction 1234567
    0x10, 0x0E, 0x00, 0x00,                                      // 26 offset 3600 s
    0x08, 0x20,                                                  // 30 status 0x2008
};

// Capture input 1, 31 December 1999 23:59:59.9999999, eight hours west, no status bits.
const Bytes kCapture = {
    0x01, 0x00,                                                  //  0 channel 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  2 not used
    0xCF, 0x07,                                                  // 12 year 1999
    0x0C, 0x1F,                                                  // 14 month 12, 15 day 31
    0x6D, 0x01,                                                  // 16 day of year 365
    0x05, 0x17, 0x3B, 0x3B,                                      // 18 weekday 5, 23:59:59
    0x7F, 0x96, 0x98, 0x00,                                      // 22 fraction 9999999
    0x80, 0x8F, 0xFF, 0xFF,                                      // 26 offset -28800 s
    0x00, 0x00,                                                  // 30 status
};

TEST(TimeRecordLayout, DecodesHandWrittenRecords) {
  struct Case {
    const char* name;
    const Bytes& bytes;
    uint16_t channel;
    ClockTime time;
  };
  const Case cases[] = {
      {"current time", kCurrentTime, 0xFFFF, {2024, 3, 5, 65, 2, 7, 8, 9, 1234567, 3600, 0x2008}},
      {"capture event", kCapture, 1, {1999, 12, 31, 365, 5, 23, 59, 59, 9999999, -28800, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.bytes.size(), TimeRecord::kSize) << c.name;
    const TimeRecord r = TimeRecord::Decode(c.bytes);
    EXPECT_EQ(r.channel, c.channel) << c.name;
    EXPECT_EQ(r.time, c.time) << c.name;

    // Back to bytes: the same, with the unused bytes written as zeros.
    Bytes expected = c.bytes;
    std::fill(expected.begin() + 2, expected.begin() + 12, uint8_t{0});
    Bytes again(TimeRecord::kSize, 0xEE);
    r.Encode(again);
    EXPECT_EQ(again, expected) << c.name;
  }
}

}  // namespace
}  // namespace quartell::core
