// Controls mark what changed, and only real changes reach the view: the status replies set most
// captions, colours and flags to what they already are, every second.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace quartell::ui {
namespace {

// calls counts observer calls; changes ORs together every kChange mark they took.
struct Seen {
  int calls = 0;
  uint32_t changes = 0;
};

// Watches a control as the binding does: takes the marks at each call.
Seen& Watch(Control& c, std::vector<Seen>& store) {
  // A reference into `store` is captured by the observer, so `store` must not reallocate; see the
  // reserve in the test.
  Seen& s = store.emplace_back();
  // Marks already pending are taken and dropped, so `changes` holds only what this case's setters
  // mark.
  c.TakeChanges();
  c.view_observer = [&s](Control& ctl) {
    ++s.calls;
    // ORed rather than assigned, so a second call could not hide the marks of the first.
    s.changes |= ctl.TakeChanges();
  };
  return s;
}

TEST(ChangeMarks, EachSetterMarksItsKindOfChangeAndSameValuesMarkNothing) {
  Form form("TTest", "t", 100, 100);
  auto& label = form.Add<Label>("L", nullptr, Rect{0, 0, 10, 10}, "a");
  auto& edit = form.Add<Edit>("E", nullptr, Rect{0, 0, 10, 10}, "x");
  auto& combo = form.Add<ComboBox>("C", nullptr, Rect{0, 0, 10, 10});
  auto& lamp = form.Add<Lamp>("P", nullptr, Rect{0, 0, 10, 10});
  auto& list = form.Add<ListView>("V", nullptr, Rect{0, 0, 10, 10});
  // Items are set before watching. With none selected after SetItems, SetIndex(-1) is the same
  // value.
  combo.SetItems({"one", "two"});
  std::vector<Seen> store;
  // Eleven cases fit in 16 slots, so each Seen stays where its observer's reference points.
  store.reserve(16);

  struct Case {
    const char* what;
    Control* control;
    std::function<void()> same;     // sets what is already there
    std::function<void()> changed;  // sets something new
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"caption", &label, [&] { label.SetCaption("a"); }, [&] { label.SetCaption("b"); },
       kChangeText},
      {"font colour", &label, [&] { label.SetFontColour(kClDefault); },
       [&] { label.SetFontColour(kClRed); }, kChangeColour},
      {"enabled", &label, [&] { label.SetEnabled(true); }, [&] { label.SetEnabled(false); },
       kChangeEnabled},
      {"visible", &label, [&] { label.SetVisible(true); }, [&] { label.SetVisible(false); },
       kChangeVisible},
      {"geometry", &label,
       [&] {
         label.SetGeometry({0, 0, 10, 10});
       },
       [&] {
         label.SetGeometry({0, 2, 10, 10});
       },
       kChangeGeometry},
      {"hint", &label, [&] { label.SetHint(""); }, [&] { label.SetHint("h"); }, kChangeOther},
      {"text", &edit, [&] { edit.SetText("x"); }, [&] { edit.SetText("y"); }, kChangeText},
      {"selection", &combo, [&] { combo.SetIndex(-1); }, [&] { combo.SetIndex(1); },
       kChangeSelection},
      {"items", &list, [] {},
       [&] {
         list.AddItem({{"row"}, 1});
       },
       kChangeItems},
      {"lamp colour", &lamp, [&] { lamp.SetColour(kClRed); }, [&] { lamp.SetColour(kClGreen); },
       kChangeColour},
      {"stale", &lamp, [&] { lamp.SetStale(false); }, [&] { lamp.SetStale(true); }, kChangeColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen& seen = Watch(*c.control, store);
    c.same();
    // An unchanged value must not reach the view at all, not even with an empty mark.
    EXPECT_EQ(seen.calls, 0);
    c.changed();
    EXPECT_EQ(seen.calls, 1);
    // The whole mask is compared, so a setter marking an extra kind fails too.
    EXPECT_EQ(seen.changes, c.expected);
  }
}

TEST(ChangeMarks, AChangeEventStillFiresWhenTheValueIsTheSame) {
  // Filling a window from a record fires the controls' change events, whatever they held.
  Form form("TTest", "t", 100, 100);
  auto& edit = form.Add<Edit>("E", nullptr, Rect{0, 0, 10, 10}, "x");
  int fired = 0;
  edit.on_change = [&] { ++fired; };
  std::vector<Seen> store;
  Seen& seen = Watch(edit, store);
  // The text is already "x", yet on_change fires while the view hears nothing.
  edit.SetText("x");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen.calls, 0);
}

TEST(ChangeMarks, MenuEntriesTellOnlyRealChangesAndCountTheirAdditions) {
  MenuItem root("", "");
  MenuItem& entry = root.Add("A", "a");
  int calls = 0;
  entry.view_observer = [&](MenuItem&) { ++calls; };
  // Each setter repeats the value Add gave the entry, so none of them may call the observer.
  entry.SetVisible(true);
  entry.SetEnabled(true);
  entry.SetChecked(false);
  entry.SetCaption("a");
  EXPECT_EQ(calls, 0);
  entry.SetEnabled(false);
  EXPECT_EQ(calls, 1);
  // Adding an entry is not reported through the observer; it raises Version on the root.
  const uint64_t version = root.Version();
  entry.Add("B", "b");
  EXPECT_GT(root.Version(), version);
}

}  // namespace
}  // namespace quartell::ui
