// The older clocks' configuration files: one order of records, which the receive, the send and
// the comparison all follow.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "setup/config_compare.h"
#include "setup/config_file.h"

namespace quartell::setup {
namespace {

struct Layout {
  int variant;
  // Equals the sum of the record sizes: 24+60+8+22 = 114 for variant 2, and 60+3*56+8+8+22 = 266
  // for variant 1.
  size_t size;
  // In file order: code, size, the timer program's channel (or -1).
  std::vector<LegacyRecord> records;
  // The kind SplitConfig must give to each record, in step with the records.
  std::vector<ConfigRecordKind> kinds;
};

// Written out from the layouts themselves.
const Layout kLayouts[] = {
    {2,
     114,
     {{0x0006, 24, -1}, {0x0007, 60, -1}, {0x000C, 8, -1}, {0x0008, 22, -1}},
     {ConfigRecordKind::Position, ConfigRecordKind::TimeZone, ConfigRecordKind::EnableFlags,
      ConfigRecordKind::LegacyPort}},
    {1,
     266,
     {{0x0007, 60, -1},
      {0x000E, 56, 0},
      {0x000E, 56, 1},
      {0x000E, 56, 2},
      {0x000C, 8, -1},
      {0x000F, 8, -1},
      {0x0008, 22, -1}},
     {ConfigRecordKind::TimeZone, ConfigRecordKind::TimerProgram, ConfigRecordKind::TimerProgram,
      ConfigRecordKind::TimerProgram, ConfigRecordKind::EnableFlags, ConfigRecordKind::LegacyString,
      ConfigRecordKind::LegacyPort}},
};

TEST(LegacyRecords, ReceiveSendAndComparisonFollowTheOneOrder) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.variant);
    const std::vector<LegacyRecord> records = LegacyRecords(l.variant);
    ASSERT_EQ(records.size(), l.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].code, l.records[i].code) << i;
      EXPECT_EQ(records[i].size, l.records[i].size) << i;
      EXPECT_EQ(records[i].channel, l.records[i].channel) << i;
    }
    EXPECT_EQ(LegacyFileSize(l.variant), l.size);

    // Each step asks with the record's code and expects a reply under the same code. Only timer
    // program records carry their channel as a one-byte request payload; the others carry none.
    const std::vector<ReceiveStep> steps = LegacyReceiveSteps(l.variant);
    ASSERT_EQ(steps.size(), l.records.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      const LegacyRecord& r = l.records[i];
      EXPECT_EQ(steps[i].request.code, r.code) << i;
      EXPECT_EQ(steps[i].reply_code, r.code) << i;
      EXPECT_EQ(steps[i].size, r.size) << i;
      const std::vector<uint8_t> channel =
          r.channel < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>{uint8_t(r.channel)};
      EXPECT_EQ(steps[i].request.payload, channel) << i;
    }

    // A file whose every byte tells its offset: each record sent and each record compared is
    // the slice at its place.
    std::vector<uint8_t> file(l.size);
    // i*7+1 kept to a byte repeats only every 256 bytes, so a slice taken at an offset wrong by
    // less than that cannot compare equal.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
    const LegacySendPlan plan = PlanLegacySend(file, l.variant, false);
    ASSERT_TRUE(plan.suited);
    const ConfigSplit split = SplitConfig(file, true, l.variant);
    ASSERT_EQ(split.verdict, ConfigSplit::Verdict::Ok);
    ASSERT_EQ(plan.frames.size(), l.records.size());
    ASSERT_EQ(split.contents.records.size(), l.records.size());
    // Record i starts at the sum of the earlier sizes. In variant 1 the second timer program
    // starts at 60+56 = 116.
    size_t at = 0;
    for (size_t i = 0; i < l.records.size(); ++i) {
      const std::vector<uint8_t> slice(
          file.begin() + static_cast<std::ptrdiff_t>(at),
          file.begin() + static_cast<std::ptrdiff_t>(at + l.records[i].size));
      EXPECT_EQ(plan.frames[i].code, l.records[i].code) << i;
      EXPECT_EQ(plan.frames[i].payload, slice) << i;
      EXPECT_EQ(split.contents.records[i].kind, l.kinds[i]) << i;
      EXPECT_EQ(split.contents.records[i].bytes, slice) << i;
      at += l.records[i].size;
    }
  }
  // Variant 0 has no legacy layout: no records, no steps and a size of zero.
  EXPECT_TRUE(LegacyRecords(0).empty());
  EXPECT_EQ(LegacyFileSize(0), 0u);
  EXPECT_TRUE(LegacyReceiveSteps(0).empty());
}

}  // namespace
}  // namespace quartell::setup
