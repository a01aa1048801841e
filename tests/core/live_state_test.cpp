// Lamps and values of the windows that show the clock's live state: while the replies are not
// current (the line silent, a reconnect under way, no link) no lamp shows a state and every value
// is red; a lamp shows a state again only once a record after the outage has said it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/main_window_logic.h"
#include "core/parameter_panel.h"
#include "core_rig.h"
#include "link/codes.h"
#include "reference/qrf_status_frame.h"
#include "reference/scu_panel.h"
#include "ui/controls.h"

namespace quartell::core {
namespace {

using test::CoreRig;

struct LiveRig : CoreRig {
  LiveRig() {
    InstallMainWindowLogic(ctx, form);
    AttachMemoryLink();
    StartTimer();
  }
  // One second of the clock: its time record (all well), then five ticks.
  void Second(uint8_t s) {
    Feed(0x0004, test::CurrentTimeBytes(0, s));
    Feed(0x000D, {0, 0, 9, 0, 11, 0});  // 11 in view, 9 good
    host.Tick(5);
  }
  const ui::Control& C(const char* name) { return *form.Find(name); }
};

constexpr const char* kLamps[] = {"LedTimeSync", "LedNavSolved", "LedAntconn"};
constexpr const char* kValues[] = {"LocalTime", "LocalDate", "SvsInView", "GoodSvs", "GpsMode"};

TEST(LiveState, LampsGreyAndValuesRedThroughAnOutageUntilTheNextRecord) {
  LiveRig rig;
  // Before anything came: no lamp claims a state.
  for (const char* lamp : kLamps) EXPECT_EQ(rig.C(lamp).ShownColour(), ui::kClBtnFace) << lamp;

  for (uint8_t s = 0; s < 3; ++s) rig.Second(s);
  for (const char* lamp : kLamps) EXPECT_EQ(rig.C(lamp).ShownColour(), ui::kClGreen) << lamp;
  for (const char* value : kValues)
    EXPECT_EQ(rig.C(value).ShownFontColour(), ui::kClDefault) << value;
  EXPECT_EQ(rig.C("SvsInView").Caption(), "11");

  // The clock falls silent: from the tick that says "Communication lost !" on, nothing green.
  int ticks = 0;
  while (rig.form.StatusMain().Text() != "Communication lost !" && ticks < 100) {
    rig.host.Tick();
    ++ticks;
    if (rig.form.StatusMain().Text() != "Communication lost !") {
      EXPECT_EQ(rig.C("LedTimeSync").ShownColour(), ui::kClGreen) << "tick " << ticks;
    }
  }
  ASSERT_EQ(rig.form.StatusMain().Text(), "Communication lost !");
  for (const char* lamp : kLamps) EXPECT_EQ(rig.C(lamp).ShownColour(), ui::kClBtnFace) << lamp;
  for (const char* value : kValues) EXPECT_EQ(rig.C(value).ShownFontColour(), ui::kClRed) << value;
  // What the logic last knew is kept, only not shown as current.
  EXPECT_EQ(rig.C("LedTimeSync").GetColour(), ui::kClGreen);
  rig.host.Tick(50);
  EXPECT_EQ(rig.C("LedNavSolved").ShownColour(), ui::kClBtnFace);

  // A frame that is no time record: values current again, lamps still unknown.
  rig.Feed(0x000D, {0, 0, 7, 0, 10, 0});
  rig.host.Tick();
  EXPECT_EQ(rig.C("SvsInView").ShownFontColour(), ui::kClDefault);
  EXPECT_EQ(rig.C("SvsInView").Caption(), "10");
  for (const char* lamp : kLamps) EXPECT_EQ(rig.C(lamp).ShownColour(), ui::kClBtnFace) << lamp;

  // The next time record says the state: not synchronised now, and that is what shows.
  rig.Feed(0x0004, test::CurrentTimeBytes(1u << 13, 9));
  rig.host.Tick();
  EXPECT_EQ(rig.C("LedTimeSync").ShownColour(), ui::kClRed);
  EXPECT_EQ(rig.C("LedNavSolved").ShownColour(), ui::kClGreen);
  EXPECT_EQ(rig.C("LedAntconn").ShownColour(), ui::kClGreen);
}

TEST(LiveState, NoLinkAtAllShowsNothingAsCurrent) {
  LiveRig rig;
  rig.ctx.switches |= kSwNoReconnect;  // the port stays closed
  rig.Second(0);
  rig.Second(1);
  ASSERT_EQ(rig.C("LedAntconn").ShownColour(), ui::kClGreen);
  rig.ctx.InstallIdleLink();
  rig.host.Tick();
  EXPECT_EQ(rig.C("LedAntconn").ShownColour(), ui::kClBtnFace);
  EXPECT_EQ(rig.C("LocalTime").ShownFontColour(), ui::kClRed);
}

// The open window that shows live state is told by the same ticks: the reference status frames
// and the SCU window, here both on one window kind each.
TEST(LiveState, OpenWindowsFollowTheMainWindow) {
  LiveRig rig;
  ui::Form window("TTestLive", "live", 200, 100);
  reference::TQRFSTF frame(window, 0, 0, 0);
  reference::TSCUPanel scu(rig.ctx);
  for (ui::Form* f : {&window, static_cast<ui::Form*>(&scu)}) {
    rig.Second(0);
    LiveSlot live(rig.ctx, *f);
    EXPECT_FALSE(f->Stale());
    rig.host.Tick(30);  // silent beyond the limit
    EXPECT_TRUE(f->Stale());
  }
  EXPECT_EQ(frame.AvPrio().ShownColour(), reference::kQrfSilver);
  EXPECT_EQ(frame.DelayPrio().ShownFontColour(), ui::kClRed);
  EXPECT_EQ(scu.LampNamed("TS1_Led").ShownColour(), ui::kClBtnFace);

  // Current again: the frame's lamps and the unit's lamps wait for their records.
  rig.Second(1);
  LiveSlot live(rig.ctx, window);
  EXPECT_FALSE(window.Stale());
  EXPECT_EQ(frame.DelayPrio().ShownFontColour(), ui::kClDefault);
  EXPECT_EQ(frame.AvPrio().ShownColour(), reference::kQrfSilver);
  reference::QrfStatusRecord r;
  r.flags = reference::QrfStatusRecord::kActive | reference::QrfStatusRecord::kGood;
  frame.Update(r, true);
  EXPECT_EQ(frame.AvPrio().ShownColour(), reference::kQrfLime);

  LiveSlot scu_live(rig.ctx, scu);
  EXPECT_EQ(scu.LampNamed("TS1_Led").ShownColour(), ui::kClBtnFace);
  link::ScuStatusRecord status;
  status.status = link::ScuStatusRecord::kClock1Synced;
  scu.ShowStatus(status);
  EXPECT_EQ(scu.LampNamed("TS1_Led").ShownColour(), ui::kClGreen);
  EXPECT_EQ(scu.LampNamed("TS2_Led").ShownColour(), ui::kClRed);
}

}  // namespace
}  // namespace quartell::core
