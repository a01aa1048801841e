/*
 * Checks the model table and the lookups built on it. FindModel maps a four-character product code
 * to a model name. CheckSerialNumber cuts a serial to 16 characters and looks for a known code at
 * its start, either directly or after reversing each group of four. DeviceVariantOf sorts an
 * identification string or a digit serial into one of three variants. The table's first four rows
 * have no code and every later row has a unique four-character code, so a code lookup can never
 * hit those rows.
 */
#include "core/model_table.h"

#include <gtest/gtest.h>

#include <set>

namespace quartell::core {
namespace {

// The row index goes into each failure so a broken row can be found. The set catches a repeated
// code, because insert returns false in its second member for a key already present.
TEST(ModelTable, ShapeOfTheTable) {
  std::set<std::string_view> codes;
  for (size_t i = 0; i < ModelTable.size(); ++i) {
    const auto& row = ModelTable[i];
    EXPECT_FALSE(row.name.empty()) << i;
    // Rows 0 to 3 are the code-less ones. From index 4 on, each code must be exactly four
    // characters.
    if (i < 4) {
      EXPECT_TRUE(row.code.empty()) << i;
    } else {
      EXPECT_EQ(row.code.size(), 4u) << i;
      EXPECT_TRUE(codes.insert(row.code).second) << "repeated code " << row.code;
    }
  }
}

// Lengths 3 and 5 around a valid code show that the lookup needs the exact length, not a prefix.
// 9999 is well formed but absent.
TEST(ModelTable, FindModelNeedsExactlyFourCharacters) {
  EXPECT_EQ(FindModel("3250"), "ZRT714");
  EXPECT_FALSE(FindModel("").has_value());  // the rows without a code are never found
  EXPECT_FALSE(FindModel("325").has_value());
  EXPECT_FALSE(FindModel("32500").has_value());
  EXPECT_FALSE(FindModel("9999").has_value());
}

// One case: the serial given, the text CheckSerialNumber returns for display, and the verdict.
struct SerialCase {
  const char* serial;
  const char* shown;
  SerialCheck check;
};

class SerialNumbers : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumbers, CheckAndShownText) {
  SerialNumberResult r = CheckSerialNumber(GetParam().serial);
  EXPECT_EQ(r.text, GetParam().shown);
  EXPECT_EQ(r.check, GetParam().check);
}

// Tracing the second case: 0523 4321 8765, each group reversed, gives 3250 1234 5678. Its first
// four characters are a known code, so the reversed text is the one shown, with kReordered. The
// empty serial gives empty text and kUnknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialNumbers,
    ::testing::Values(SerialCase{"325012345678", "325012345678", SerialCheck::kFound},
                      // Each group of four read backwards: "0523" -> "3250".
                      SerialCase{"052343218765", "325012345678", SerialCheck::kReordered},
                      SerialCase{"0523432187654321", "3250123456781234", SerialCheck::kReordered},
                      // Too short to carry a code, even though its first four characters are one.
                      SerialCase{"32501234567", "32501234567", SerialCheck::kUnknown},
                      SerialCase{"999912345678", "999912345678", SerialCheck::kUnknown},
                      // Cut to 16 characters before anything else.
                      SerialCase{"32501234567812345", "3250123456781234", SerialCheck::kFound},
                      SerialCase{"", "", SerialCheck::kUnknown}));

// Groups are taken over the input padded with zeros to a multiple of four. For 13 characters, the
// partial group M000 reverses to 000M and the text stops at the first zero. For 19 characters, the
// group QRS0 becomes 0SRQ, so the result matches the 16-character case.
TEST(ModelTable, ReverseGroupsWorksOnTheZeroPaddedField) {
  EXPECT_EQ(ReverseGroups("ABCDEFGHIJKLMNOP"), "DCBAHGFELKJIPONM");
  // The last, partial group moves its characters behind zeros: the text ends before them.
  EXPECT_EQ(ReverseGroups("ABCDEFGHIJKLM"), "DCBAHGFELKJI");
  EXPECT_EQ(ReverseGroups("ABCDEFGHIJKLMNOPQRS"), "DCBAHGFELKJIPONM");
}

// Expected return values of DeviceVariantOf. They are named only in this test.
constexpr int kVariantOther = 0;
constexpr int kVariantZrt714 = 1;
constexpr int kVariantZrt718 = 2;

struct VariantCase {
  const char* ident;
  int variant;
};

class Variants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variants, FromTheIdentification) {
  EXPECT_EQ(DeviceVariantOf(GetParam().ident), GetParam().variant) << GetParam().ident;
}

// For letters, separators inside the name are skipped and trailing text is allowed, but the name
// must open the string. For digits, the variant comes from the model of the leading product code:
// 3253 gives 1, 3293 gives 2, and 3101 and 9999 give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Variants,
    ::testing::Values(VariantCase{"ZRT714", kVariantZrt714}, VariantCase{"ZRT-714", kVariantZrt714},
                      VariantCase{"ZRT714/LAN", kVariantZrt714},
                      VariantCase{"ZRT718", kVariantZrt718},
                      VariantCase{"Z-R-T-7-1-8x", kVariantZrt718},
                      VariantCase{"ZRT71", kVariantOther}, VariantCase{"ZRT701", kVariantOther},
                      VariantCase{"xZRT714", kVariantOther},
                      // Digits: the model name of the product code.
                      VariantCase{"325312345678", kVariantZrt714},
                      VariantCase{"3293", kVariantZrt718}, VariantCase{"3101", kVariantOther},
                      VariantCase{"999912345678", kVariantOther}, VariantCase{"", kVariantOther}));

}  // namespace
}  // namespace quartell::core
