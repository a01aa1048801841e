#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/setup_file.h"
#include "core_rig.h"
#include "link/bytes.h"

namespace quartell::core {
namespace {

using test::CoreRig;
using Codes = std::vector<uint16_t>;

struct PollRig : CoreRig {
  PollRig() {
    AttachMemoryLink();
    StartTimer();
  }
  // Ticks until a burst went out and returns the tick numbers (1-based) that sent something.
  std::vector<int> TicksThatSent(int ticks) {
    std::vector<int> out;
    for (int i = 1; i <= ticks; ++i) {
      host.Tick();
      if (!TakeSentCodes().empty()) out.push_back(i);
    }
    return out;
  }
  // A receiver information reply of the right length.
  void FeedReceiverInfo(uint16_t model, uint32_t features) {
    link::ReceiverInfo ri;
    ri.model = model;
    ri.features = features;
    std::vector<uint8_t> p(link::ReceiverInfo::kSize);
    ri.Encode(p);
    Feed(0x0015, p);
  }
};

TEST(PollCycle, BurstGoesOutEveryEleventhTick) {
  PollRig rig;
  EXPECT_EQ(rig.TicksThatSent(34), (std::vector<int>{11, 22, 33}));
}

TEST(PollCycle, BurstCodesFollowTheirConditions) {
  struct Case {
    const char* what;
    int32_t rx_info_countdown;
    uint32_t features;
    uint16_t mode;
    Codes expected;
  };
  const std::vector<Case> cases = {
      {"no receiver info, serial",
       0,
       0,
       kModeSerial,
       {0x0400, 0x0002, 0x020F, 0x0015, 0x0207, 0x0005}},
      {"receiver info fresh", 100, 0, kModeSerial, {0x0400, 0x0002, 0x020F, 0x0015, 0x0005}},
      {"ignore lock feature",
       100,
       1u << 9,
       kModeSerial,
       {0x0400, 0x0002, 0x020F, 0x0015, 0x0005, 0x0021}},
      {"other features only",
       100,
       ~(1u << 9),
       kModeSerial,
       {0x0400, 0x0002, 0x020F, 0x0015, 0x0005}},
      {"network link",
       0,
       1u << 9,
       kModeNetwork,
       {0x0400, 0x0002, 0x020F, 0x0015, 0x0207, 0x0005, 0x0021, 0x0801}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PollRig rig;
    rig.ctx.poll.rx_info_countdown = c.rx_info_countdown;
    rig.ctx.receiver_info.features = c.features;
    rig.ctx.setup.connection_mode = c.mode;
    rig.host.Tick(10);
    EXPECT_TRUE(rig.TakeSentCodes().empty());
    rig.host.Tick();
    EXPECT_EQ(rig.TakeSentCodes(), c.expected);
  }
}

TEST(PollCycle, PendingExchangeHoldsTheBurstBack) {
  PollRig rig;
  rig.host.Tick(5);
  rig.ctx.poll.exchange_pending = true;
  for (int i = 6; i <= 20; ++i) {  // three seconds of a window awaiting its reply
    rig.form.SetStatus("");
    rig.host.Tick();
    EXPECT_TRUE(rig.TakeSentCodes().empty()) << "tick " << i;
    // From the eleventh tick on the status text is refreshed every tick meanwhile.
    if (i >= 11) {
      EXPECT_EQ(rig.form.StatusMain().Text(), "connected to COM1") << "tick " << i;
    }
  }
  rig.ctx.poll.exchange_pending = false;
  rig.host.Tick();
  EXPECT_EQ(rig.TakeSentCodes().front(), 0x0400);
  // And the count starts again from there.
  EXPECT_EQ(rig.TicksThatSent(11), (std::vector<int>{11}));
}

TEST(PollCycle, StatusTextTellsTheConnection) {
  struct Case {
    const char* what;
    uint16_t mode;
    bool scu;
    uint16_t control;
    bool idle;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"serial", kModeSerial, false, 0, false, "connected to COM1"},
      {"network", kModeNetwork, false, 0, false, "connected to 10.0.0.7"},
      {"scu clock 1", kModeSerial, true, 0x0000, false, "connected to COM1( CLK1 )"},
      {"scu clock 2", kModeNetwork, true, 0x4000, false, "connected to 10.0.0.7( CLK2 )"},
      {"no link", kModeSerial, false, 0, true, kNoConnectionText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PollRig rig;
    rig.ctx.setup.connection_mode = c.mode;
    rig.ctx.setup.network.ip = "10.0.0.7";
    if (c.idle) rig.ctx.InstallIdleLink();
    if (c.scu) {
      rig.ctx.poll.scu_present = true;
      rig.ctx.scu_status.control = c.control;
    }
    rig.host.Tick(11);
    EXPECT_EQ(rig.form.StatusMain().Text(), c.expected);
  }
}

TEST(PollCycle, CommunicationLostFromTheTwentyFirstSilentTick) {
  PollRig rig;
  rig.Feed(0x000D, {0, 0, 5, 0, 9, 0});
  rig.host.Tick();  // the frame arrives
  for (int i = 1; i <= 20; ++i) {
    rig.host.Tick();
    EXPECT_NE(rig.form.StatusMain().Text(), "Communication lost !") << "silent tick " << i;
    EXPECT_EQ(rig.form.GroupBox1().FontColour(), 0x000000u) << "silent tick " << i;
  }
  rig.host.Tick();
  EXPECT_EQ(rig.form.StatusMain().Text(), "Communication lost !");
  EXPECT_EQ(rig.form.GroupBox1().FontColour(), 0x0000FFu);
  rig.host.Tick(5);
  EXPECT_EQ(rig.form.GroupBox1().FontColour(), 0x0000FFu);

  rig.Feed(0x000D, {0, 0, 5, 0, 9, 0});
  rig.host.Tick();
  EXPECT_EQ(rig.form.GroupBox1().FontColour(), 0x000000u);
}

// Without any link nothing is lost: the status bar says how to connect (and the values shown
// are marked as not current all the same).
TEST(PollCycle, IdleLinkSaysHowToConnect) {
  PollRig rig;
  rig.ctx.InstallIdleLink();
  rig.host.Tick(22);
  EXPECT_EQ(rig.form.StatusMain().Text(), kNoConnectionText);
  EXPECT_EQ(rig.form.GroupBox1().FontColour(), ui::kClRed);
}

TEST(PollCycle, ReceiverInfoCountdownWithdrawsTheEntries) {
  PollRig rig;
  ui::Form& f = rig.form;
  rig.FeedReceiverInfo(1, 1u << 9);
  rig.host.Tick();
  EXPECT_EQ(rig.ctx.poll.rx_info_countdown, 20);
  EXPECT_TRUE(rig.ctx.receiver_info_received);
  // What the status display would have offered for this receiver.
  rig.ctx.receiver_info = link::ReceiverInfo{};
  rig.ctx.receiver_info.model = 1;
  rig.ctx.receiver_info.features = 1u << 9;
  rig.ctx.port_settings_known = true;
  rig.ctx.ignore_lock = 1;
  for (const char* m :
       {"IRIG", "ReferenceSettings", "RecInfo", "GPIOSettings", "IgnoreLock", "HaveQuickSettings"})
    f.FindMenu(m)->SetVisible(true);

  // A pending exchange stops the countdown.
  rig.ctx.poll.exchange_pending = true;
  rig.host.Tick(30);
  EXPECT_EQ(rig.ctx.poll.rx_info_countdown, 20);
  rig.ctx.poll.exchange_pending = false;
  rig.TakeSentCodes();

  rig.host.Tick(19);
  EXPECT_TRUE(f.FindMenu("RecInfo")->Visible());
  EXPECT_TRUE(f.FindMenu("PulsesTimer1")->Enabled());
  rig.host.Tick();
  for (const char* m :
       {"IRIG", "ReferenceSettings", "RecInfo", "GPIOSettings", "IgnoreLock", "HaveQuickSettings"})
    EXPECT_FALSE(f.FindMenu(m)->Visible()) << m;
  for (const char* m : {"PulsesTimer1", "Synthesizer", "CableLength"})
    EXPECT_FALSE(f.FindMenu(m)->Enabled()) << m;
  EXPECT_EQ(rig.ctx.receiver_info.model, 0);
  EXPECT_EQ(rig.ctx.receiver_info.features, 0u);
  EXPECT_FALSE(rig.ctx.port_settings_known);
  EXPECT_EQ(rig.ctx.ignore_lock, 0);

  // The bursts during the countdown did not ask for the mode; the next one does again.
  bool mode_asked = false;
  for (int i = 0; i < 11; ++i) {
    rig.host.Tick();
    for (uint16_t c : rig.TakeSentCodes()) mode_asked |= c == 0x0207;
  }
  EXPECT_TRUE(mode_asked);
}

// The menu entries of the changeover unit and of the LAN module are shown while their replies
// keep coming: through the 32nd tick after the last one, gone on the 33rd.
struct PresenceCase {
  const char* name;
  uint16_t code;
  const char* entry;
  std::vector<uint8_t> reply;
  std::vector<uint8_t> not_a_reply;  // a reply of this code that does not count; empty: none
};

void PrintTo(const PresenceCase& c, std::ostream* os) {
  *os << c.name;
}

class PresenceEntry : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(PresenceEntry, ShownWhileRepliesArrive) {
  const PresenceCase& c = GetParam();
  PollRig rig;
  ui::MenuItem& entry = *rig.form.FindMenu(c.entry);
  rig.Feed(c.code, c.reply);
  EXPECT_FALSE(entry.Visible());
  rig.host.Tick();
  EXPECT_TRUE(entry.Visible());
  rig.host.Tick(31);  // the 32nd tick
  EXPECT_TRUE(entry.Visible());
  rig.Feed(c.code, c.reply);  // a new reply, read on the 33rd tick, restarts the count
  rig.host.Tick(32);
  EXPECT_TRUE(entry.Visible());
  rig.host.Tick();
  EXPECT_FALSE(entry.Visible());

  if (!c.not_a_reply.empty()) {
    rig.Feed(c.code, c.not_a_reply);
    rig.host.Tick();
    EXPECT_FALSE(entry.Visible());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PresenceEntry,
    ::testing::Values(
        // A status record of another length than 16 is not a status record.
        PresenceCase{"ChangeoverUnit",
                     0x0820,
                     "SCUControl1",
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40},
                     std::vector<uint8_t>(8, 0)},
        PresenceCase{"LanModule", 0x0801, "LANModuleInfo1", std::vector<uint8_t>(4, 0), {}}),
    [](const ::testing::TestParamInfo<PresenceCase>& i) { return std::string(i.param.name); });

// The status record is kept for the others to read.
TEST(PollCycle, ScuStatusRecordIsKept) {
  PollRig rig;
  std::vector<uint8_t> status(16, 0);
  status[14] = 0x00;  // control word 0x4000 at 14
  status[15] = 0x40;
  rig.Feed(0x0820, status);
  rig.host.Tick();
  EXPECT_EQ(rig.ctx.scu_status.control, 0x4000);
}

TEST(PollCycle, LinkBusyTicksOnlyCountTheWaitDown) {
  PollRig rig;
  rig.ctx.poll.link_busy = true;
  rig.ctx.poll.wait_countdown = 5;
  rig.Feed(0x0801, std::vector<uint8_t>(4, 0));
  rig.host.Tick(30);
  EXPECT_EQ(rig.ctx.poll.wait_countdown, 0);
  EXPECT_EQ(rig.ctx.poll.poll_counter, 0);
  EXPECT_TRUE(rig.TakeSentCodes().empty());
  EXPECT_EQ(rig.wire->Pending(), 9u + 4u);  // nothing read
}

TEST(PollCycle, TimerIntervalIsSetAgainOnEveryTick) {
  PollRig rig;
  rig.host.SetTimerInterval(1000);
  rig.host.Tick();
  EXPECT_EQ(rig.host.timer_interval, 200);
}

TEST(PollCycle, MessageWindowGetsTheTextLinesWithItsSwitch) {
  for (bool with : {false, true}) {
    PollRig rig;
    rig.ctx.switches = with ? uint32_t{kSwMsgWin} : 0u;
    std::vector<std::string> lines;
    rig.form.text_line_handler = [&](const char* line) { lines.push_back(line); };
    rig.host.Tick();
    EXPECT_EQ(static_cast<bool>(rig.ctx.Link().OnTextLine), with);
    // A text line the clock writes between its frames.
    const std::string text = "GPS RESET\r\n";
    rig.wire->Feed(std::vector<uint8_t>(text.begin(), text.end()));
    rig.host.Tick();
    EXPECT_EQ(lines, with ? std::vector<std::string>{"GPS RESET"} : std::vector<std::string>{});
  }
}

TEST(Dispatcher, OpenWindowSeesTheReplyBeforeTheMainWindow) {
  PollRig rig;
  std::vector<std::string> log;
  rig.ctx.reply_handler = [&](const link::LinkFrame& f, uint16_t code) {
    log.push_back("panel " + std::to_string(code) + " len " + std::to_string(f.len));
  };
  rig.form.status_handler = [&](const link::LinkFrame&, uint16_t code) {
    log.push_back("main " + std::to_string(code));
  };
  rig.Feed(0x0007, std::vector<uint8_t>(60, 1));
  rig.Feed(0x0999, {1, 2, 3});  // a code the main window does not know
  rig.host.Tick();
  EXPECT_EQ(
      log, (std::vector<std::string>{"panel 7 len 60", "main 7", "panel 2457 len 3", "main 2457"}));
}

TEST(Dispatcher, TransfersTakeEveryReplyFirst) {
  struct Case {
    bool config, almanac;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{true, true, {"config"}}, Case{false, true, {"almanac"}},
                        Case{false, false, {"panel", "main"}}}) {
    PollRig rig;
    std::vector<std::string> log;
    auto logger = [&](const char* who) {
      return [&log, who](const link::LinkFrame&, uint16_t) { log.push_back(who); };
    };
    if (c.config) rig.ctx.config_transfer = logger("config");
    if (c.almanac) rig.ctx.almanac_transfer = logger("almanac");
    rig.ctx.reply_handler = logger("panel");
    rig.form.status_handler = logger("main");
    rig.form.rearrange_layout = [&] { log.push_back("layout"); };
    rig.Feed(0x0007, std::vector<uint8_t>(60, 1));
    rig.host.Tick();
    EXPECT_EQ(log, c.expected);
  }
}

TEST(Dispatcher, LayoutIsArrangedOnceTheModelIsKnown) {
  PollRig rig;
  int arranged = 0;
  rig.form.rearrange_layout = [&] { ++arranged; };
  rig.Feed(0x000D, {0, 0, 5, 0, 9, 0});
  rig.host.Tick();
  EXPECT_EQ(arranged, 0);
  rig.ctx.receiver_info.model = 3;
  rig.Feed(0x000D, {0, 0, 5, 0, 9, 0});
  rig.Feed(0x000D, {0, 0, 5, 0, 9, 0});
  rig.host.Tick();
  EXPECT_EQ(arranged, 2);
}

TEST(Dispatcher, HandlerMayEmptyItsOwnSlot) {
  PollRig rig;
  int calls = 0;
  rig.ctx.config_transfer = [&](const link::LinkFrame&, uint16_t) {
    ++calls;
    rig.ctx.config_transfer = nullptr;  // the transfer is over
  };
  rig.Feed(0x0007, std::vector<uint8_t>(60, 1));
  rig.Feed(0x0007, std::vector<uint8_t>(60, 1));
  rig.host.Tick();
  EXPECT_EQ(calls, 1);
}

// A window that reads a field beyond a short reply loses only that reply: the main window still
// gets it, and the next reply reaches the window again.
TEST(Dispatcher, AReplyTooShortForTheWindowsRecordIsPassedOverByThatWindowOnly) {
  PollRig rig;
  std::vector<std::string> log;
  rig.ctx.reply_handler = [&](const link::LinkFrame& f, uint16_t) {
    log.push_back("panel " + std::to_string(link::GetU32(f.payload, 56)));
  };
  rig.form.status_handler = [&](const link::LinkFrame&, uint16_t code) {
    log.push_back("main " + std::to_string(code));
  };
  rig.Feed(0x0007, std::vector<uint8_t>(59, 1));
  rig.Feed(0x0007, std::vector<uint8_t>(60, 0));
  rig.host.Tick();
  EXPECT_EQ(log, (std::vector<std::string>{"main 7", "panel 0", "main 7"}));
}

TEST(ModalWait, EndsWhenTheCountdownRunsOutOrTheWaitIsOver) {
  PollRig rig;
  const uint64_t before = rig.host.ticks_fired;
  rig.ctx.ModalWait(6);
  EXPECT_EQ(rig.host.ticks_fired - before, 6u);
  EXPECT_EQ(rig.ctx.poll.wait_countdown, 0);

  int polls = 0;
  rig.ctx.ModalWait(10, [&] { return ++polls == 3; });
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(rig.ctx.poll.wait_countdown, 8);
}

TEST(ModalWait, DoesNotSpinForEverWithoutTicks) {
  PollRig rig;
  rig.host.StopTimer();
  const auto start = rig.host.Now();
  rig.ctx.ModalWait(10);
  EXPECT_LE(rig.host.Now() - start, std::chrono::seconds(4));
}

}  // namespace
}  // namespace quartell::core
