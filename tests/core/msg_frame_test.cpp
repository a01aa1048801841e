/*
 * Tests TMSG_FRAME, the message log. Each text line is cut at its first CR or LF and coloured by
 * its first two characters. The tests also check the frame's fixed layout and its popup Clear
 * item. Inside the main window logic, they check where create_message_window places the frame and
 * how far it grows the form. They also check that text arriving on the link between frames is
 * split into log lines.
 */
#include "core/msg_frame.h"

#include <gtest/gtest.h>

#include "core/core_rig.h"
#include "core/main_window_logic.h"

namespace quartell::core {
namespace {

// One OnTextLine case: the raw input, the text stored, and the colour the stored line gets.
struct ColourCase {
  const char* line;
  const char* shown;
  ui::Colour colour;
};

class MsgFrameColour : public ::testing::TestWithParam<ColourCase> {};

// A fresh owner and frame per case, so the log holds exactly the one line under test.
TEST_P(MsgFrameColour, LineIsCutAndColouredByItsFirstTwoCharacters) {
  ui::Form owner("TMainForm", "QUARTELL", 440, 400);
  TMSG_FRAME frame(owner, 8, 200);
  frame.OnTextLine(GetParam().line);
  ASSERT_EQ(frame.MainEdit().Lines().size(), 1u);
  EXPECT_EQ(frame.MainEdit().Lines()[0].text, GetParam().shown);
  EXPECT_EQ(frame.MainEdit().Lines()[0].colour, GetParam().colour);
}

// Only an exact two-character prefix picks a colour; one character, a single blank or empty text
// gets the default. The text is cut at whichever of CR or LF comes first. The cut line keeps the
// colour of its prefix.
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

// The log control is parented to the frame and is also registered on the owner under "MainEdit". A
// lookup by name therefore returns the same object as MainEdit().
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

// Clicking the popup item must empty the log, and a later line must land as the first line, not
// after the cleared ones.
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

namespace quartell::core {
namespace {

// The client height and the status bar position are taken before create_message_window so the
// growth can be measured against them.
TEST(MessageWindowInMainWindow, TextLinesOfTheLinkAreLogged) {
  test::CoreRig rig;
  rig.ctx.switches = kSwMsgWin;
  InstallMainWindowLogic(rig.ctx, rig.form);
  rig.AttachMemoryLink();
  rig.StartTimer();
  const int height = rig.form.ClientHeight();
  const ui::Rect status_bar = rig.form.StatusMain().Geometry();
  rig.form.create_message_window();

  // Below the status group, 4 pixels apart, and the window taller by the frame's height - 4.
  const ui::Rect group = rig.form.GroupBox1().Geometry();
  const ui::Rect frame = rig.form.Find("MSG_FRAME")->Geometry();
  EXPECT_EQ(frame.left, group.left);
  EXPECT_EQ(frame.top, group.top + group.height + 4);
  EXPECT_EQ(rig.form.ClientHeight(), height + TMSG_FRAME::kHeight - 4);
  EXPECT_EQ(rig.form.StatusMain().Geometry().top, status_bar.top + TMSG_FRAME::kHeight - 4);

  // The tick installs the line handler; text between frames then reaches the log.
  rig.host.Tick();
  // One chunk holds a CRLF-ended line and an LF-ended line. Both must come out as separate lines
  // without their line ends, each coloured by its own prefix.
  const std::string text = "** boot\r\n!! alarm\n";
  rig.wire->Feed(std::vector<uint8_t>(text.begin(), text.end()));
  // A further tick is needed for the fed bytes to be read and split into lines.
  rig.host.Tick();
  const auto& lines = rig.form.Get<ui::RichText>("MainEdit").Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "** boot");
  EXPECT_EQ(lines[0].colour, 0x808000u);
  EXPECT_EQ(lines[1].text, "!! alarm");
  EXPECT_EQ(lines[1].colour, 0x0000FFu);
}

// With kSwCommCntl set and the connect bevel visible, the frame must go under the bevel instead of
// under the status group.
TEST(MessageWindowInMainWindow, GoesBelowTheConnectButtonsWhenTheyAreShown) {
  test::CoreRig rig;
  rig.ctx.switches = kSwMsgWin | kSwCommCntl;
  InstallMainWindowLogic(rig.ctx, rig.form);
  // The bevel is made visible before the window is created, because placement depends on what is
  // visible at that moment.
  rig.form.Find("SerButtonBevel")->SetVisible(true);
  const int height = rig.form.ClientHeight();
  rig.form.create_message_window();

  const ui::Rect group = rig.form.GroupBox1().Geometry();
  const ui::Rect bevel = rig.form.Find("SerButtonBevel")->Geometry();
  const ui::Rect frame = rig.form.Find("MSG_FRAME")->Geometry();
  EXPECT_EQ(frame.left, group.left);
  EXPECT_EQ(frame.top, bevel.top + bevel.height + 4);
  // The window grows by what the log and the buttons take, and nothing overlaps.
  EXPECT_EQ(rig.form.ClientHeight(), height + TMSG_FRAME::kHeight - 4 + (bevel.top + bevel.height) -
                                         (group.top + group.height));
  EXPECT_GE(rig.form.StatusMain().Geometry().top, frame.top + frame.height);
}

}  // namespace
}  // namespace quartell::core
