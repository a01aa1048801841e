#include "core/msg_frame.h"

#include <gtest/gtest.h>

namespace quartell::core {
namespace {

struct ColourCase {
  const char* line;
  const char* shown;
  ui::Colour colour;
};

class MsgFrameColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(MsgFrameColour, LineIsCutAndColouredByItsFirstTwoCharacters) {
  ui::Form owner("TMainForm", "QUARTELL", 440, 400);
  TMSG_FRAME frame(owner, 8, 200);
  frame.OnTextLine(GetParam().line);
  ASSERT_EQ(frame.MainEdit().Lines().size(), 1u);
  EXPECT_EQ(frame.MainEdit().Lines()[0].text, GetParam().shown);
  EXPECT_EQ(frame.MainEdit().Lines()[0].colour, GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MsgFrameColour,
    ::testing::Values(ColourCase{"** boot done", "** boot done", 0x808000},  // teal
                      ColourCase{"  indented", "  indented", 0x800080},      // purple
                      ColourCase{"!! alarm", "!! alarm", 0x0000FF},          // red
                      ColourCase{"// note", "// note", 0x0000FF},            // red
                      ColourCase{"A", "A", 0x800000},                        // navy
                      ColourCase{"", "", 0x800000},                          // navy
                      ColourCase{" *x", " *x", 0x800000},                    // one blank only
                      ColourCase{"AB\rCD", "AB", 0x800000},
                      ColourCase{"**\nrest", "**", 0x808000}));

TEST(MsgFrame, LayoutMatchesTheFrame) {
  ui::Form owner("TMainForm", "QUARTELL", 440, 400);
  TMSG_FRAME frame(owner, 8, 200);
  EXPECT_EQ(frame.Frame().Geometry().width, 425);
  EXPECT_EQ(frame.Frame().Geometry().height, 143);
  EXPECT_TRUE(frame.Frame().Raised());
  EXPECT_EQ(frame.MainEdit().Parent(), &frame.Frame());
  EXPECT_EQ(frame.MainEdit().GetColour(), ui::kClWhite);
  EXPECT_EQ(&owner.Get<ui::RichText>("MainEdit"), &frame.MainEdit());
}

TEST(MsgFrame, ClearEmptiesAndLaterLinesStartFromTheTop) {
  ui::Form owner("TMainForm", "QUARTELL", 440, 400);
  TMSG_FRAME frame(owner, 8, 200);
  frame.OnTextLine("one");
  frame.OnTextLine("two");
  ui::MenuItem* clear = frame.PopupMenu1().Find("Clear1");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->Caption(), "&Clear");
  clear->Click();
  EXPECT_TRUE(frame.MainEdit().Lines().empty());
  frame.OnTextLine("three");
  ASSERT_EQ(frame.MainEdit().Lines().size(), 1u);
  EXPECT_EQ(frame.MainEdit().Lines()[0].text, "three");
}

}  // namespace
}  // namespace quartell::core
