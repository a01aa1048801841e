/*
 * Tests the lenient text helpers used by panels. LenientNumber reads a leading signed integer
 * clamped to the int32 range. ParseTimeFields reads H:M:S, with missing parts read as zero.
 * TimeText pads the hour with a blank and TimeText02 with a zero. CycleDoesNotDivideDay flags a
 * cycle whose length in seconds does not divide a day.
 */
#include "core/panel_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace quartell::core {
namespace {

TEST(PanelText, LenientNumbers) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading blanks are skipped and a sign must touch its digits. Reading stops at the first
  // non-digit. Overflow clamps to the int32 limits instead of wrapping.
  const std::vector<Case> cases = {{"", 0},
                                   {"abc", 0},
                                   {"  42", 42},
                                   {"-17x", -17},
                                   {"+5 ms", 5},
                                   {"1 2", 1},
                                   {" - 3", 0},
                                   {"007", 7},
                                   {"99999999999", 2147483647},
                                   {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(LenientNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(PanelText, TimeFieldsAndTexts) {
  struct Case {
    const char* text;
    int h, m, s;
  };
  // Fields take at most two digits. For 123:45:67, the hour reads 12, then the third digit breaks
  // the pattern, so minute and second stay zero.
  const std::vector<Case> cases = {
      {"12:34:56", 12, 34, 56}, {" 2:05:07", 2, 5, 7}, {"7:5", 7, 5, 0},
      {"garbage", 0, 0, 0},     {"", 0, 0, 0},         {"123:45:67", 12, 0, 0}};
  for (const Case& c : cases) {
    const TimeFields t = ParseTimeFields(c.text);
    EXPECT_EQ(t.hour, c.h) << c.text;
    EXPECT_EQ(t.minute, c.m) << c.text;
    EXPECT_EQ(t.second, c.s) << c.text;
  }
  EXPECT_EQ(TimeText(2, 5, 7), " 2:05:07");
  EXPECT_EQ(TimeText02(2, 5, 7), "02:05:07");
}

TEST(PanelText, CycleCheck) {
  struct Case {
    const char* text;
    bool red;
  };
  // 86400 / 420 leaves 300, so 7 minutes is flagged, while 600 and 8 divide 86400 exactly.
  // 24:00:00 is one whole day and is not flagged.
  const std::vector<Case> cases = {
      {"00:07:00", true},   // 420 s does not divide a day
      {"00:10:00", false},  // 600 s does
      {"00:00:00", false},  // no cycle at all
      {"00:00:07", true},  {"00:00:08", false},
      {"24:00:00", false}, {"0:7:0", false},  // too short to be read
  };
  for (const Case& c : cases) EXPECT_EQ(CycleDoesNotDivideDay(c.text), c.red) << c.text;
}

}  // namespace
}  // namespace quartell::core
