#include <gtest/gtest.h>

#include <cstdint>

#include "setup/rec_info_panel.h"

namespace quartell::setup {
namespace {

// Exponents at the ends of the field: 10^32770 is infinite (its conversion to an integer has no
// defined result), 10^-32765 leaves nothing of the mantissa, and 65535 x 10^303 has more digits
// than a line holds (printed without its unit, cut). None of them is a frequency to show.
TEST(FixedFrequencyExtremes, NoFrequencyOrTooManyDigitsShowsUnknown) {
  const struct {
    uint16_t m;
    int16_t e;
    const char* text;
  } cases[] = {
      {1, 32767, "-?-"},
      {65535, 32767, "-?-"},
      {65535, 300, "-?-"},
      {1, -32768, "-?-"},
      {65535, -400, "-?-"},
      {1, 60, "-?-"},
      // Beyond the units but within a line: printed in Hz as before.
      {1, 10, "10000000000000.000000Hz"},
      {1, -7, "0.000100Hz"},
      {65535, -12, "0.000066Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "e" << c.e);
    EXPECT_EQ(FormatFixedFrequency(c.m, c.e), c.text);
  }
}

}  // namespace
}  // namespace quartell::setup
