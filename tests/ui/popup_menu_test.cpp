// Context menus of controls: the control owns its menu, tells its view when it gets or loses
// one, and the message window's "&Clear" is the context menu of its text box.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/msg_frame.h"
#include "ui/form.h"

namespace quartell::ui {
namespace {

TEST(PopupMenu, ControlOwnsItsMenuAndTellsItsView) {
  Form form("TTest", "Test", 200, 100);
  auto& edit = form.Add<RichText>("Log", nullptr, Rect{0, 0, 100, 50});
  EXPECT_EQ(edit.PopupMenu(), nullptr);
  int notified = 0;
  edit.view_observer = [&](Control&) { ++notified; };

  auto menu = std::make_unique<MenuItem>("PopupMenu1", "");
  const MenuItem* raw = menu.get();
  MenuItem& attached = edit.SetPopupMenu(std::move(menu));
  EXPECT_EQ(&attached, raw);
  EXPECT_EQ(edit.PopupMenu(), raw);
  EXPECT_EQ(notified, 1);

  int clicks = 0;
  attached.Add("Clear1", "&Clear").on_click = [&] { ++clicks; };
  edit.PopupMenu()->Find("Clear1")->Click();
  EXPECT_EQ(clicks, 1);
  edit.PopupMenu()->Find("Clear1")->SetEnabled(false);
  edit.PopupMenu()->Find("Clear1")->Click();
  EXPECT_EQ(clicks, 1);

  edit.RemovePopupMenu();
  EXPECT_EQ(edit.PopupMenu(), nullptr);
  EXPECT_EQ(notified, 2);
  EXPECT_THROW(edit.SetPopupMenu(nullptr), std::invalid_argument);
}

TEST(PopupMenu, MessageWindowClearIsTheTextBoxContextMenu) {
  Form form("TMainForm", "QUARTELL", 500, 300);
  auto frame = std::make_unique<core::TMSG_FRAME>(form, 8, 8);
  auto& edit = form.Get<RichText>("MainEdit");
  ASSERT_EQ(edit.PopupMenu(), &frame->PopupMenu1());
  MenuItem* clear = edit.PopupMenu()->Find("Clear1");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->Caption(), "&Clear");

  frame->OnTextLine("** first");
  clear->Click();
  EXPECT_TRUE(edit.Lines().empty());
  // The menu stays with the text box in the window; clearing works without the frame object.
  frame.reset();
  edit.Append("later", kClNavy);
  edit.PopupMenu()->Find("Clear1")->Click();
  EXPECT_TRUE(edit.Lines().empty());
}

}  // namespace
}  // namespace quartell::ui
