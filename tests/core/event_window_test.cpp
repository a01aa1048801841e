// The events window and the alarm count of the main window's status bar, on the main window's
// own poll cycle with a clock whose replies are fed in on simulated time.
#include "core/event_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_journal.h"
#include "core/main_window_logic.h"
#include "core_rig.h"
#include "ui/palette.h"

namespace quartell::test {
namespace {

using core::Event;
using core::EventKind;
using core::Severity;

constexpr uint16_t kNotSynced = 1u << 13;
constexpr uint16_t kAntennaFault = 1u << 12;

struct EventsRig : CoreRig {
  EventsRig() {
    ctx.events.Open(dir.Path() / core::kEventFileName);
    InstallMainWindowLogic(ctx, form);
    AttachMemoryLink();
    StartTimer();
  }
  void Second(uint16_t status, uint8_t s, uint16_t good = 9) {
    Feed(0x0004, CurrentTimeBytes(status, s));
    Feed(0x000D, {0, 0, static_cast<uint8_t>(good), 0, 11, 0});
    host.Tick(5);
  }
  std::string Notice() { return form.StatusMain().Notice(); }

  TempDir dir;
};

TEST(EventsWindow, ListsNewestFirstFiltersAndAcknowledgesWhatItShows) {
  EventsRig rig;
  rig.Second(0, 0);
  EXPECT_EQ(rig.Notice(), "");
  rig.Second(kNotSynced, 1);                     // alarm
  rig.Second(kNotSynced, 2, 2);                  // warning: 2 good satellites
  rig.Second(kNotSynced | kAntennaFault, 3, 2);  // alarm
  rig.Second(0, 4, 2);                           // info, info
  EXPECT_EQ(rig.Notice(), "2 unacknowledged alarms");

  bool shown = false;
  rig.host.OnModal("TEventsPanel", [&](ui::Form& f) {
    auto& w = static_cast<core::TEventsPanel&>(f);
    shown = true;
    EXPECT_EQ(w.HelpContext(), core::kEventsHelpContext);
    const auto& lines = w.EventList().Lines();
    ASSERT_EQ(lines.size(), 5u);
    // Newest first.
    EXPECT_NE(lines[0].text.find("INFO  Synchronisation: synchronised again"), std::string::npos)
        << lines[0].text;
    // The cause before its effect, within one reading.
    EXPECT_NE(lines[1].text.find("INFO  Antenna: antenna fault cleared"), std::string::npos)
        << lines[1].text;
    EXPECT_NE(lines[4].text.find("ALARM  Synchronisation: not synchronised"), std::string::npos)
        << lines[4].text;
    EXPECT_EQ(lines[4].colour, ui::kClRed);
    EXPECT_EQ(lines[3].colour, 0x0080FF);  // the warning, orange
    EXPECT_EQ(lines[0].colour, ui::kClBlack);

    // Only the antenna's events, then only alarms of any kind.
    w.KindFilter().SetIndex(1 + static_cast<int>(EventKind::kAntenna));
    ASSERT_EQ(w.EventList().Lines().size(), 2u);
    w.KindFilter().SetIndex(0);
    w.SeverityFilter().SetIndex(1);
    ASSERT_EQ(w.EventList().Lines().size(), 2u);

    // Acknowledge takes the alarms shown: with the antenna's events shown, that one alone.
    w.SeverityFilter().SetIndex(0);
    w.KindFilter().SetIndex(1 + static_cast<int>(EventKind::kAntenna));
    ASSERT_TRUE(w.Acknowledge().Enabled());
    w.Acknowledge().Click();
    EXPECT_FALSE(w.Acknowledge().Enabled());
    EXPECT_EQ(rig.Notice(), "1 unacknowledged alarm");
    EXPECT_EQ(w.EventList().Lines()[1].colour, ui::kClGray);
    EXPECT_NE(w.EventList().Lines()[1].text.find("(acknowledged)"), std::string::npos);

    // A new event shows while the window is open.
    w.KindFilter().SetIndex(0);
    rig.Second(kNotSynced, 5, 2);
    ASSERT_EQ(w.EventList().Lines().size(), 6u);
    EXPECT_NE(w.EventList().Lines()[0].text.find("not synchronised"), std::string::npos);
    EXPECT_EQ(rig.Notice(), "2 unacknowledged alarms");
    w.Close(ui::ModalResult::Ok);
  });
  rig.form.MenuEntry("Events").Click();
  EXPECT_TRUE(shown);

  // The acknowledgement is in the file: a program started again counts the same.
  core::EventLog again;
  again.Open(rig.dir.Path() / core::kEventFileName);
  EXPECT_EQ(again.Events().size(), 6u);
  EXPECT_EQ(again.UnacknowledgedAlarms(), 2);
}

TEST(EventsWindow, ThresholdAndNotificationSwitchAreTheProgramsSettings) {
  EventsRig rig;
  rig.host.OnModal("TEventsPanel", [&](ui::Form& f) {
    auto& w = static_cast<core::TEventsPanel&>(f);
    EXPECT_EQ(w.MinGood().Text(), "4");
    EXPECT_FALSE(w.Notify().Checked());
    EXPECT_EQ(w.EventList().Lines().size(), 1u);  // "no events"
    w.MinGood().SetText("6");
    w.Notify().SetChecked(true);
    w.Close(ui::ModalResult::Ok);
  });
  rig.form.MenuEntry("Events").Click();
  EXPECT_EQ(rig.ctx.min_good_satellites, 6);
  EXPECT_TRUE(rig.ctx.notify_alarms);
  rig.Second(0, 0, 7);
  rig.Second(0, 1, 5);
  ASSERT_EQ(rig.ctx.events.Events().size(), 1u);
  EXPECT_EQ(rig.ctx.events.Events()[0].text, "too few satellites: 5 good satellites (threshold 6)");
}

TEST(EventsWindow, EverySeverityReadableInLightAndDarkPalettes) {
  EventsRig rig;
  for (Severity severity : core::kAllSeverities) {
    Event e;
    e.severity = severity;
    e.text = core::SeverityName(severity);
    rig.ctx.events.Add(e);
  }
  rig.ctx.events.Acknowledge(rig.ctx.events.Events().front().id, rig.host.Now());
  Event open_alarm;
  open_alarm.text = "not acknowledged";
  open_alarm.severity = Severity::kAlarm;
  rig.ctx.events.Add(open_alarm);
  core::TEventsPanel w(rig.ctx);
  w.on_activate();
  ASSERT_EQ(w.EventList().Lines().size(), 4u);
  for (const auto& [name, palette] :
       {std::pair{"light", ui::Palette::Light()}, std::pair{"dark", ui::Palette::Dark()}}) {
    for (const ui::ContrastFault& fault : ui::CheckContrast(w, palette))
      ADD_FAILURE() << name << ": " << fault.where << " contrast " << fault.ratio;
  }
}

}  // namespace
}  // namespace quartell::test
