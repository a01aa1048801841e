/*
 * Pins how the receiver text helpers read numbers loosely. LenientReal reads the leading decimal
 * number and gives 0 for anything else. TruncatedInt cuts toward zero, maps NaN to 0 and clamps
 * values outside the int range.
 */
#include "reference/receiver_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quartell::reference {
namespace {

// Leading blanks are skipped, but a sign must touch its digits. Only one decimal point is read.
// Exponents, hex, inf and nan are not read, so "1e308" stops at 1 and "0x10" stops at 0.
TEST(ReceiverText, LenientReal) {
  // Outlives the table that points into it.
  const std::string kBeyondDoubles(400, '9');
  struct Case {
    const char* text;
    double value;
  };
  const std::vector<Case> cases = {
      {"", 0.0},
      {"  12.5", 12.5},
      {"-3.25x", -3.25},
      {"+7", 7.0},
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"-", 0.0},
      {"abc", 0.0},
      {"1e308", 1.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"0x10", 0.0},
      {" - 5", 0.0},
      {"58.9999", 58.9999},
      {kBeyondDoubles.c_str(), 0.0},  // beyond the double range: not infinity
  };
  for (const Case& c : cases) EXPECT_EQ(LenientReal(c.text), c.value) << '"' << c.text << '"';
}

TEST(ReceiverText, Truncation) {
  EXPECT_EQ(TruncatedInt(58.9999), 58);
  EXPECT_EQ(TruncatedInt(-12.9), -12);
  EXPECT_EQ(TruncatedInt(std::numeric_limits<double>::quiet_NaN()), 0);
  // Values past the int range clamp to the nearest limit instead of overflowing.
  EXPECT_EQ(TruncatedInt(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(TruncatedInt(-1e300), std::numeric_limits<int>::min());
  // The pattern is printf-style, so a width of 4 pads 30 with two blanks.
  EXPECT_EQ(IntText("%4d", 30), "  30");
}

}  // namespace
}  // namespace quartell::reference
