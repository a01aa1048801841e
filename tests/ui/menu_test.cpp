// Looking up menu entries by name, also after entries were added below an entry already
// looked in.
#include <gtest/gtest.h>

#include "ui/menu.h"

namespace quartell::ui {
namespace {

TEST(MenuFind, FindsAtAnyDepthAndSeesEntriesAddedLater) {
  MenuItem root("", "");
  MenuItem& file = root.Add("File1", "&File");
  MenuItem& open = file.Add("Open1", "&Open...");
  MenuItem& help = root.Add("Help1", "&Help");
  EXPECT_EQ(root.Find(""), &root);
  EXPECT_EQ(root.Find("Open1"), &open);
  EXPECT_EQ(root.Find("Help1"), &help);
  EXPECT_EQ(root.Find("Save1"), nullptr);
  EXPECT_EQ(file.Find("Help1"), nullptr);  // only this entry and those below it

  // Added two levels down after the root was searched: found from the root and from the middle.
  MenuItem& recent = file.Add("Recent1", "Recent");
  MenuItem& first = recent.Add("First1", "first.cfg");
  EXPECT_EQ(root.Find("First1"), &first);
  EXPECT_EQ(file.Find("First1"), &first);
  MenuItem& second = recent.Add("Second1", "second.cfg");
  EXPECT_EQ(root.Find("Second1"), &second);
}

TEST(MenuFind, FirstOfTwoEqualNamesDepthFirstWins) {
  MenuItem root("", "");
  MenuItem& a = root.Add("A", "a");
  MenuItem& deep = a.Add("N1", "-");
  root.Add("N1", "-");
  EXPECT_EQ(root.Find("N1"), &deep);
}

}  // namespace
}  // namespace quartell::ui
