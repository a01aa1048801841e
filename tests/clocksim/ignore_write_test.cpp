// The simulated clock's fault of a clock that takes a record without keeping it: the write is
// received as usual, but the read-back shows the record as it was before.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clocksim/model_rig.h"

namespace quartell::test {
namespace {

constexpr uint16_t kInitialPosition = 0x0006;  // 24 bytes
constexpr uint16_t kTimeZone = 0x0007;         // 60 bytes

// A record of `size` bytes that no clock starts with: every byte its offset plus 0x40.
std::vector<uint8_t> Marked(size_t size) {
  std::vector<uint8_t> r(size);
  for (size_t i = 0; i < size; ++i) r[i] = static_cast<uint8_t>(0x40 + i);
  return r;
}

// Writes `code` with a marked record and reads it back; gives the stored record before and after.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> WriteAndReadBack(ModelRig& rig, uint16_t code,
                                                                       size_t size) {
  rig.Request(code);
  const auto* before = rig.Last(code);
  EXPECT_NE(before, nullptr);
  std::vector<uint8_t> old = before ? before->payload : std::vector<uint8_t>{};
  rig.Send(code, Marked(size));
  rig.frames.clear();
  rig.Request(code);
  const auto* after = rig.Last(code);
  EXPECT_NE(after, nullptr);
  return {old, after ? after->payload : std::vector<uint8_t>{}};
}

TEST(IgnoreWrite, NamedCodesKeepTheirOldRecordOthersTakeTheWrite) {
  struct Case {
    std::vector<std::string> args;
    bool position_kept;  // the initial position write is not kept
    bool zone_kept;      // the time zone write is not kept
  };
  const Case cases[] = {
      {{}, false, false},
      {{"--ignore-write", "0x0007"}, false, true},
      {{"--ignore-write", "0x0007", "--ignore-write=6"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ModelRig rig(c.args);
    auto [pos_old, pos_new] = WriteAndReadBack(rig, kInitialPosition, 24);
    auto [tz_old, tz_new] = WriteAndReadBack(rig, kTimeZone, 60);
    ASSERT_EQ(pos_old.size(), 24u);
    ASSERT_EQ(tz_old.size(), 60u);
    EXPECT_EQ(pos_new, c.position_kept ? pos_old : Marked(24));
    EXPECT_EQ(tz_new, c.zone_kept ? tz_old : Marked(60));
  }
}

TEST(IgnoreWrite, RequestsOfAnIgnoredCodeAreStillAnswered) {
  ModelRig rig({"--ignore-write", "0x0007"});
  rig.Request(kTimeZone);
  ASSERT_NE(rig.Last(kTimeZone), nullptr);
  EXPECT_EQ(rig.Last(kTimeZone)->payload.size(), 60u);
}

TEST(IgnoreWrite, CodeMustBeHexWithinTwelveBits) {
  for (const char* bad : {"", "0x", "xyz", "0", "0x1000", "0x0007:1"}) {
    SCOPED_TRACE(bad);
    const auto r = clocksim::ParseOptions({"--ignore-write", bad});
    EXPECT_FALSE(r.error.empty());
  }
  const auto ok = clocksim::ParseOptions({"--ignore-write", "0x0A02", "--ignore-write", "7"});
  ASSERT_TRUE(ok.error.empty()) << ok.error;
  EXPECT_EQ(ok.options.ignore_writes, (std::vector<uint16_t>{0x0A02, 0x0007}));
}

}  // namespace
}  // namespace quartell::test
