/*
 * Tests the main window's menu, its serial button and its hidden key sequence on a CoreRig whose
 * link writes through a TimedTransport. SetUp installs the window logic, replaces the context's
 * link with a serial Terminal over that transport, routes each received frame to the form's
 * ReplyDispatcher and only then starts the timer. The transport appends every written byte to the
 * fixture's buffer, and Sent parses that buffer into frames and empties it, so each check sees
 * only what was sent since the previous call. Window openers can be swapped for loggers, so a test
 * sees which window would open without showing it.
 */
#include "core/main_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/main_window_logic.h"
#include "link/codes.h"
#include "outputs/output_windows.h"
#include "outputs/tz_panel.h"

namespace quartell::core {
namespace {

using test::CoreRig;

// Records, for every write, how many timer ticks had fired by then, and keeps a copy of what
// was written that outlives the link (the connect button destroys it).
class TimedTransport : public test::MemoryTransport {
 public:
  TimedTransport(const test::ScriptedHost& host, std::vector<uint8_t>& copy)
      : host_(host), copy_(copy) {}
  int Write(const uint8_t* buf, int count) override {
    // The tick count is taken before the bytes are handed on, so it records when the write
    // happened.
    write_ticks.push_back(host_.ticks_fired);
    // Zero or negative counts add nothing to the copy.
    if (count > 0) copy_.insert(copy_.end(), buf, buf + count);
    return MemoryTransport::Write(buf, count);
  }
  std::vector<uint64_t> write_ticks;

 private:
  const test::ScriptedHost& host_;
  std::vector<uint8_t>& copy_;
};

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMainWindowLogic(rig.ctx, rig.form);
    auto t = std::make_unique<TimedTransport>(rig.host, written);
    // Both raw pointers stay usable only while the Terminal built below owns the transport.
    wire = t.get();
    rig.wire = t.get();
    rig.ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Serial, std::move(t));
    rig.ctx.link->OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
      rig.form.ReplyDispatcher(f, code);
    };
    rig.StartTimer();
  }
  // Installs openers that only log which window would open.
  void LogOpeners(std::initializer_list<const char*> keys) {
    rig.ctx.windows.clear();
    // The key is captured by value, so each opener logs its own name.
    for (const char* k : keys) rig.ctx.windows[k] = [this, k] { opened.push_back(k); };
  }
  // What the first link sent since the last call.
  std::vector<test::SentFrame> Sent() {
    auto s = test::ParseFrames(written);
    written.clear();
    return s;
  }
  void Click(const char* entry) { rig.form.MenuEntry(entry).Click(); }

  std::vector<uint8_t> written;  // before the rig: the link writes into it until it goes
  CoreRig rig;
  TimedTransport* wire = nullptr;
  std::vector<std::string> opened;
};

// --- confirmed commands ----------------------------------------------------------------------

struct CommandCase {
  const char* entry;
  const char* caption;
  uint16_t code;
};

class ConfirmedCommands : public MainMenuTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ConfirmedCommands, NoSendsNothingYesSendsTheBareRequest) {
  // No answer is queued, so the question is not answered Yes and nothing may be sent.
  Click(GetParam().entry);
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Are you sure ?");
  EXPECT_EQ(rig.host.messages[0].caption, GetParam().caption);
  EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);
  EXPECT_TRUE(Sent().empty());

  // With Yes queued the same click must send exactly one frame: the entry's code with an empty
  // payload.
  rig.host.answers.push_back(ui::Answer::Yes);
  Click(GetParam().entry);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, GetParam().code);
  EXPECT_TRUE(sent[0].payload.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ConfirmedCommands,
    ::testing::Values(CommandCase{"InitUserParameter", "Init User Parameter", 0x0403},
                      CommandCase{"InitSystemParameter", "Init System Parameter", 0x040B},
                      CommandCase{"ForceBootMode", "Force Boot Mode", 0x040A}));

TEST_F(MainMenuTest, ConfirmationCaptionsAreTheEntryCaptions) {
  for (const char* entry : {"InitUserParameter", "InitSystemParameter", "ForceBootMode"}) {
    rig.host.messages.clear();
    Click(entry);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].caption, rig.form.MenuEntry(entry).Caption());
  }
}

// --- set time from PC ------------------------------------------------------------------------

struct PcTimeCase {
  const char* tz;
  int32_t offset;  // whole hours, positive west of UTC
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
};

class SetTimeFromPc : public MainMenuTest, public ::testing::WithParamInterface<PcTimeCase> {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the link and timer exist before the zone changes.
    MainMenuTest::SetUp();
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    // The old value is saved so TearDown can put it back, or remove TZ if it had none.
    if (had_tz_) old_tz_ = old;
    ::setenv("TZ", GetParam().tz, 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      ::setenv("TZ", old_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_P(SetTimeFromPc, SendsTheRecordTwiceSixTicksApart) {
  // 2023-11-14 22:13:20 UTC.
  rig.host.now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  rig.ctx.poll.poll_counter = 10;  // a burst would be due on the next tick
  rig.host.answers.push_back(ui::Answer::Yes);
  Click("SetTimefromPC");
  EXPECT_EQ(rig.host.messages[0].caption, "Set initial time");
  EXPECT_EQ(rig.host.messages[0].text, "Are you sure ?");

  const std::vector<uint64_t> ticks = wire->write_ticks;
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u) << "no burst while the time is being set";
  ASSERT_FALSE(ticks.empty());
  // All writes of the first frame fall on one tick count, and those of the second on a count six
  // higher.
  EXPECT_EQ(ticks.back() - ticks.front(), 6u);  // first frame's writes, then the second's
  EXPECT_EQ(sent[0].code, link::kCodeTimeRecord);
  EXPECT_EQ(sent[0].payload, sent[1].payload);
  ASSERT_EQ(sent[0].payload.size(), 32u);

  // Read at the offsets of the time record's layout: channel 0, year 12, month 14, day 15,
  // day of year 16, hour 19, minute 20, second 21, fraction 22, offset 26.
  const std::vector<uint8_t>& p = sent[0].payload;
  // Both helpers read little-endian: the low byte comes first.
  const auto u16 = [&p](size_t at) { return static_cast<unsigned>(p[at] | p[at + 1] << 8); };
  const auto i32 = [&p](size_t at) {
    // The first and last bytes are widened to uint32 so that shifting by 24 stays out of the sign
    // bit of int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | p[at + 1] << 8 | p[at + 2] << 16 |
                                static_cast<uint32_t>(p[at + 3]) << 24);
  };
  // Channel 0xFFFF.
  EXPECT_EQ(u16(0), 0xFFFFu);
  EXPECT_EQ(u16(12), 2023u);
  EXPECT_EQ(p[14], 11);
  EXPECT_EQ(p[15], GetParam().day);
  // The day of year is sent as 0, and the fraction below as 0 as well.
  EXPECT_EQ(u16(16), 0u);
  EXPECT_EQ(p[19], GetParam().hour);
  EXPECT_EQ(p[20], GetParam().minute);
  EXPECT_EQ(p[21], 20);
  EXPECT_EQ(i32(22), 0);
  // Worked case IST-5:30: 22:13:20 UTC plus five and a half hours is 03:43:20 on the 15th, yet the
  // offset field holds -5, because it carries whole hours only and counts east as negative.
  EXPECT_EQ(i32(26), GetParam().offset);
  // Setting the time leaves no exchange open afterwards.
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

INSTANTIATE_TEST_SUITE_P(Zones, SetTimeFromPc,
                         ::testing::Values(PcTimeCase{"UTC0", 0, 14, 22, 13},
                                           PcTimeCase{"EST5EDT", 5, 14, 17, 13},
                                           PcTimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", -1, 14, 23, 13},
                                           PcTimeCase{"IST-5:30", -5, 15, 3, 43}));

TEST_F(MainMenuTest, SetTimeAnsweredNoSendsNothing) {
  Click("SetTimefromPC");
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// --- ignore lock, connect button, help -------------------------------------------------------

TEST_F(MainMenuTest, IgnoreLockToggles) {
  rig.form.MenuEntry("IgnoreLock").SetVisible(true);
  // State 0 is switched on with payload 1; any other state, 1 or 7, is switched off with payload
  // 0.
  for (uint16_t state : {0, 1, 7}) {
    rig.ctx.ignore_lock = state;
    const uint64_t before = rig.host.ticks_fired;
    Click("IgnoreLock");
    auto sent = Sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, link::kCodeIgnoreLockState);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{uint8_t(state == 0 ? 1 : 0), 0}));
    EXPECT_EQ(sent[1].code, link::kCodeIgnoreLockState);
    // The second frame is the same code with no payload, sent after the new state.
    EXPECT_TRUE(sent[1].payload.empty());
    // The click takes five timer ticks to finish.
    EXPECT_EQ(rig.host.ticks_fired - before, 5u);
  }
}

TEST_F(MainMenuTest, SerialButtonDisconnectsAndConnects) {
  rig.ctx.open_serial = [](const link::SerialSettings&) {
    return std::make_unique<link::Terminal>(link::LinkKind::Serial,
                                            std::make_unique<test::MemoryTransport>());
  };
  ui::Button& b = rig.form.SerialButton();
  b.SetVisible(true);
  // The first click releases the open link and leaves the port closed.
  b.Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeLinkRelease);
  EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_EQ(b.Caption(), "Comm: Standby");
  EXPECT_EQ(b.FontColour(), ui::kClRed);

  // The second click reopens the port through open_serial, which here returns a Terminal over a
  // plain memory transport.
  b.Click();
  EXPECT_TRUE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_EQ(b.Caption(), "Comm: active");
  EXPECT_EQ(b.FontColour(), 0x008000u);
}

TEST_F(MainMenuTest, HelpEntries) {
  Click("Help");
  EXPECT_EQ(rig.host.help_shown, std::vector<int>{0});
  Click("HelpLanGe");
  EXPECT_EQ(rig.ctx.setup.help_language, 1);
  EXPECT_TRUE(rig.form.MenuEntry("HelpLanGe").Checked());
  EXPECT_FALSE(rig.form.MenuEntry("HelpLanEn").Checked());
  EXPECT_NE(rig.host.help_folder.find("help/de"), std::string::npos);
  Click("HelpLanEn");
  EXPECT_EQ(rig.ctx.setup.help_language, 0);
  EXPECT_FALSE(rig.form.MenuEntry("HelpLanGe").Checked());
  EXPECT_TRUE(rig.form.MenuEntry("HelpLanEn").Checked());
  EXPECT_NE(rig.host.help_folder.find("help/en"), std::string::npos);
}

TEST_F(MainMenuTest, ExitEndsTheProgram) {
  test::TempDir dir;
  rig.ctx.working_dir = dir.Path();
  Click("Exit1");
  EXPECT_TRUE(rig.form.Exited());
  EXPECT_TRUE(rig.host.quit);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "quartell.stp"));
}

// --- hidden key sequence ---------------------------------------------------------------------

struct KeyCase {
  std::vector<int> keys;
  int state;
};

class KeySequence : public MainMenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySequence, States) {
  // Only state 3, the full sequence, colours the satellite values green; state 2 and broken orders
  // leave them in the default colour.
  for (int k : GetParam().keys) rig.form.on_key_down(k);
  const ui::Colour c = GetParam().state == 3 ? ui::kClGreen : ui::kClDefault;
  EXPECT_EQ(rig.form.Find("SvsInView")->FontColour(), c);
  EXPECT_EQ(rig.form.Find("GoodSvs")->FontColour(), c);
  // Releasing 'S' sets the values to black, whichever state the sequence reached.
  rig.form.on_key_up('S');
  EXPECT_EQ(rig.form.Find("SvsInView")->FontColour(), ui::kClBlack);

  // Used Sv's while the sequence is held unlocks the extended satellite view.
  for (int k : GetParam().keys) rig.form.on_key_down(k);
  Click("UsedSvs");
  // The extended view's switch is set only when the sequence was complete.
  EXPECT_EQ((rig.ctx.switches & kSwSvs) != 0, GetParam().state == 3);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeySequence,
                         ::testing::Values(KeyCase{{17, 16, 'S'}, 3},
                                           KeyCase{{17, 16, 'S', 'X', 17}, 3},
                                           KeyCase{{17, 'A'}, 0}, KeyCase{{17, 'A', 16, 'S'}, 0},
                                           KeyCase{{17, 17}, 0}, KeyCase{{16, 'S'}, 0},
                                           KeyCase{{17, 16, 'X'}, 0}, KeyCase{{17, 16}, 2}));

// --- windows ---------------------------------------------------------------------------------

TEST_F(MainMenuTest, UsedSvsOpensTheSatelliteViewFromReceiverType5) {
  LogOpeners({"TSvInfoPanel"});
  for (int type : {0, 1, 5, 6}) {
    rig.ctx.receiver_type = type;
    opened.clear();
    Click("UsedSvs");
    // Only receiver types 5 and above open the satellite view.
    EXPECT_EQ(opened.size(), type >= 5 ? 1u : 0u) << type;
  }
}

TEST_F(MainMenuTest, WindowChoices) {
  LogOpeners({"TTzPanel", "TTZcodePanel", "TSerialParmPanel", "TSerialPrm", "TProgOutPanel",
              "TTimerPanel", "Enable", "ExtendedControls"});
  auto info = [&](const char* ident) {
    rig.ctx.receiver_info.model = 1;
    // Copies the name into the 17-byte model name, so at most 16 characters plus the terminator.
    std::snprintf(rig.ctx.receiver_info.model_name.data(), 17, "%s", ident);
  };
  auto last = [&] { return opened.empty() ? std::string() : opened.back(); };

  Click("SetTimezone1");
  EXPECT_EQ(last(), "TTzPanel");  // no receiver information
  info("QLW701");
  Click("SetTimezone1");
  // The choice of window goes by the model name: this name gets the time code window, and the one
  // below gets the plain time zone window.
  EXPECT_EQ(last(), "TTZcodePanel");
  info("QLW180");
  Click("SetTimezone1");
  EXPECT_EQ(last(), "TTzPanel");

  opened.clear();
  rig.ctx.receiver_info.model = 0;
  Click("SerialParameter1");
  EXPECT_EQ(last(), "TSerialParmPanel");
  Click("PulsesTimer1");
  EXPECT_EQ(last(), "TTimerPanel");
  opened.clear();
  rig.ctx.receiver_info.model = 3;
  // A nonzero model without known port settings opens nothing, as the existing comment says; once
  // the settings are known, the other serial window opens.
  Click("SerialParameter1");  // receiver information but no string types: nothing
  EXPECT_TRUE(opened.empty());
  rig.ctx.port_settings_known = true;
  Click("SerialParameter1");
  EXPECT_EQ(last(), "TSerialPrm");
  Click("PulsesTimer1");
  // With receiver information, Pulses/Timer opens the programmable outputs window instead of the
  // timer window.
  EXPECT_EQ(last(), "TProgOutPanel");
  Click("Enable");
  EXPECT_EQ(last(), "Enable");
  // The extended controls button does what the (hidden) menu entry does.
  rig.form.Get<ui::Button>("ExtctrlButton").SetVisible(true);
  rig.form.Get<ui::Button>("ExtctrlButton").Click();
  EXPECT_EQ(last(), "ExtendedControls");
  // Entries without a window open nothing.
  opened.clear();
  Click("About");
  Click("InitialPosition1");
  EXPECT_TRUE(opened.empty());
}

TEST_F(MainMenuTest, ConnectionSettingsDecideTheEnforcedConnection) {
  rig.ctx.setup.connection_mode = kModeNetwork;
  Click("PCCOMParameter1");
  // In network mode the enforced connection entry is disabled; in serial mode it is enabled.
  EXPECT_FALSE(rig.form.MenuEntry("ForceGpsConnection").Enabled());
  rig.ctx.setup.connection_mode = kModeSerial;
  Click("PCCOMParameter1");
  EXPECT_TRUE(rig.form.MenuEntry("ForceGpsConnection").Enabled());
}

TEST_F(MainMenuTest, SetTimezoneOpensTheTimeZoneWindowWithItsReplyHandler) {
  outputs::AddOutputWindows(rig.ctx);
  outputs::TimeZoneRecord record;
  record.offset = 3600;
  record.name_off = "MEZ";
  rig.host.OnModal("TTzPanel", [&](ui::Form& f) {
    // While the modal window is open a reply handler is installed, so a fed time zone record
    // reaches the window's fields.
    EXPECT_TRUE(rig.ctx.reply_handler);
    auto b = record.Bytes();
    rig.Feed(link::kCodeTimeZone, std::vector<uint8_t>(b.begin(), b.end()));
    rig.host.Tick();
    EXPECT_EQ(f.Get<ui::Edit>("DlOffTzName").Text(), "MEZ");
    EXPECT_EQ(f.Get<ui::Label>("State").Caption(), "Updated");
  });
  Click("SetTimezone1");
  EXPECT_EQ(rig.host.modal_log, std::vector<std::string>{"TTzPanel"});
  // Closing the window removes the handler and leaves no exchange pending.
  EXPECT_FALSE(rig.ctx.reply_handler);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

}  // namespace
}  // namespace quartell::core
