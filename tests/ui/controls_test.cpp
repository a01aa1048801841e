/*
 * Checks the controls' own rules, each against a table of cases: typing limited by a maximum
 * length while program-set text is not; lists with no selection for an index out of range;
 * up-downs clamped to a range given in either order; tab changes that on_changing can refuse;
 * check boxes that fire only on a real change; and canvases with exactly two drawing layers.
 */
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quartell::ui {
namespace {

constexpr Rect kR{0, 0, 10, 10};

TEST(Edit, TypingIsCutToTheMaximumLengthWhatTheProgramSetsIsNot) {
  struct Case {
    size_t max_length;
    std::string text;
    std::string typed_kept;
  };
  // A maximum length of 0 keeps all eight typed characters; 4 keeps "abcd".
  for (const Case& c : {Case{0, "abcdefgh", "abcdefgh"}, Case{4, "abcdefgh", "abcd"},
                        Case{4, "abcd", "abcd"}, Case{4, "ab", "ab"}, Case{4, "", ""}}) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.max_length));
    Edit e("E", nullptr, kR);
    e.SetMaxLength(c.max_length);
    std::vector<std::string> seen;
    e.on_change = [&] { seen.push_back(e.Text()); };
    e.Type(c.text);
    EXPECT_EQ(e.Text(), c.typed_kept);
    // Text set by the program passes the maximum length that cut the typing.
    e.SetText(c.text);
    EXPECT_EQ(e.Text(), c.text);
    // One event for Type and one for SetText, even when both leave the same text, as with "abcd".
    EXPECT_EQ(seen, (std::vector<std::string>{c.typed_kept, c.text}));
  }
}

TEST(IndexedLists, OutOfRangeSelectsNothingAndStillFires) {
  struct Case {
    int index;
    int selected;
  };
  // Indexes 0 to 2 are kept; 3 and any negative index become -1.
  const std::vector<Case> cases = {{0, 0}, {2, 2}, {3, -1}, {-1, -1}, {-7, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ComboBox combo("C", nullptr, kR);
    combo.SetItems({"a", "b", "c"});
    RadioGroup radio("R", nullptr, kR, "Radio", {"a", "b", "c"});
    int fired = 0;
    combo.on_change = [&] { ++fired; };
    radio.on_change = [&] { ++fired; };
    // Starting from index 1, every case moves the selection. fired 4 is two controls times two
    // calls, out-of-range ones included.
    combo.SetIndex(1);
    radio.SetIndex(1);
    combo.SetIndex(c.index);
    radio.SetIndex(c.index);
    EXPECT_EQ(combo.Index(), c.selected);
    EXPECT_EQ(radio.Index(), c.selected);
    // With nothing selected, SelectedText is empty rather than an item.
    EXPECT_EQ(combo.SelectedText(), c.selected < 0 ? "" : combo.Items()[c.selected]);
    EXPECT_EQ(fired, 4);
  }
}

TEST(IndexedLists, NewItemsClearTheSelectionWithoutAnEvent) {
  ComboBox combo("C", nullptr, kR);
  combo.SetItems({"a", "b"});
  combo.SetIndex(1);
  RadioGroup radio("R", nullptr, kR, "Radio", {"a", "b"});
  radio.SetIndex(1);
  int fired = 0;
  combo.on_change = [&] { ++fired; };
  radio.on_change = [&] { ++fired; };
  // New items drop the old index 1 without firing on_change.
  combo.SetItems({"x"});
  radio.SetItems({"x"});
  EXPECT_EQ(combo.Index(), -1);
  EXPECT_EQ(radio.Index(), -1);
  EXPECT_EQ(fired, 0);
}

TEST(UpDown, PositionIsClampedAndWrittenIntoItsEdit) {
  struct Case {
    int min, max, position, kept;
  };
  // Upside-down ranges bound like 0..10: 12 gives 10 and -1 gives 0.
  const std::vector<Case> cases = {
      {0, 10, 5, 5},   {0, 10, 15, 10}, {0, 10, -3, 0},
      {-5, 5, -9, -5}, {10, 0, 12, 10},  // a range given upside down still bounds the position
      {10, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " <- " +
                 std::to_string(c.position));
    Edit edit("E", nullptr, kR);
    UpDown ud("U", nullptr, kR, c.min, c.max);
    ud.SetAssociate(&edit);
    int fired = 0;
    ud.on_change = [&] { ++fired; };
    ud.SetPosition(c.position);
    EXPECT_EQ(ud.Position(), c.kept);
    // The kept position, not the requested one, is written to the edit as decimal text.
    EXPECT_EQ(edit.Text(), std::to_string(c.kept));
    // One event per SetPosition, even when the value was clamped.
    EXPECT_EQ(fired, 1);
  }
}

TEST(UpDown, StepsStopAtTheEndsAndANarrowerRangePullsThePositionIn) {
  UpDown ud("U", nullptr, kR, 0, 10);
  ud.SetIncrement(4);
  // Steps of 4: 0 to 4 to 8, then 12 is clamped to 10.
  ud.StepUp();
  ud.StepUp();
  EXPECT_EQ(ud.Position(), 8);
  ud.StepUp();
  EXPECT_EQ(ud.Position(), 10);
  // Narrowing to 0..6 pulls 10 down to 6; two steps down give 2, then 0, since -2 is clamped.
  ud.SetRange(0, 6);
  EXPECT_EQ(ud.Position(), 6);
  ud.StepDown();
  ud.StepDown();
  EXPECT_EQ(ud.Position(), 0);
}

TEST(TabControl, RefusedChangeKeepsTheTab) {
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    TabControl tabs("T", nullptr, kR);
    tabs.SetTabs({"One", "Two"});
    EXPECT_EQ(tabs.Index(), 0);
    int asked = 0, changed = 0;
    // on_changing is asked before the tab moves; returning false keeps tab 0 and fires no
    // on_change.
    tabs.on_changing = [&] {
      ++asked;
      return allow;
    };
    tabs.on_change = [&] { ++changed; };
    EXPECT_EQ(tabs.RequestIndex(1), allow);
    EXPECT_EQ(tabs.Index(), allow ? 1 : 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(changed, allow ? 1 : 0);
    // The tab already shown asks nothing.
    EXPECT_TRUE(tabs.RequestIndex(tabs.Index()));
    EXPECT_EQ(asked, 1);
  }
}

TEST(CheckBox, FiresOnlyWhenTheStateChanges) {
  CheckBox box("B", nullptr, kR, "Box");
  std::vector<bool> seen;
  box.on_change = [&] { seen.push_back(box.Checked()); };
  // The box starts unchecked, so only the first true and the first false after it change the
  // state.
  for (bool on : {false, true, true, false, false}) box.SetChecked(on);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(Canvas, TwoLayersKeptApart) {
  Canvas canvas("C", nullptr, kR);
  // Without a layer argument Line draws on layer 0; the trailing 1 puts the disc and the pixel on
  // layer 1.
  canvas.Line(0, 0, 5, 5, kClRed);
  canvas.Disc(3, 3, 2, kClGreen, 1);
  canvas.Pixel(1, 1, kClBlue, 1);
  ASSERT_EQ(canvas.Ops(0).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Canvas::LineOp>(canvas.Ops(0)[0]));
  ASSERT_EQ(canvas.Ops(1).size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Canvas::DiscOp>(canvas.Ops(1)[0]));
  EXPECT_TRUE(std::holds_alternative<Canvas::PixelOp>(canvas.Ops(1)[1]));

  // Clearing one layer leaves the other's operations in place.
  canvas.Clear(1);
  EXPECT_TRUE(canvas.Ops(1).empty());
  EXPECT_EQ(canvas.Ops(0).size(), 1u);
}

TEST(Canvas, OtherLayersAreRefused) {
  Canvas canvas("C", nullptr, kR);
  // Only layers 0 and 1 exist; both sides of that range throw.
  for (int layer : {-1, 2, 100}) {
    SCOPED_TRACE(layer);
    EXPECT_THROW(canvas.Ops(layer), std::out_of_range);
    EXPECT_THROW(canvas.Clear(layer), std::out_of_range);
    EXPECT_THROW(canvas.Line(0, 0, 1, 1, kClRed, 1, layer), std::out_of_range);
    EXPECT_THROW(canvas.Text(0, 0, "x", kClRed, layer), std::out_of_range);
  }
  // Refused calls leave both layers as they were.
  EXPECT_TRUE(canvas.Ops(0).empty());
  EXPECT_TRUE(canvas.Ops(1).empty());
}

}  // namespace
}  // namespace quartell::ui
