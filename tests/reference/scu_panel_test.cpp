/*
 * Exercises the SCU-Control window headless on a CoreRig. Replies go in through test::ReplyTo, or
 * through the memory link and LinkPoll in the menu test. The test reads back lamp colours, button
 * enablement and the frames written to the wire. StatusBytes builds the sixteen-byte status record
 * that every test feeds first. The fixture's helpers turn the window's controls into a lamp map
 * and a single "control buttons enabled" flag, and the table test compares those against each
 * case.
 */
#include "reference/scu_panel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "reference/reference_windows.h"

namespace quartell::reference {
namespace {

using test::CoreRig;

// One-letter colour aliases keep the lamp tables narrow; O is the panel's own off colour, not a ui
// colour.
constexpr ui::Colour G = ui::kClGreen;
constexpr ui::Colour R = ui::kClRed;
constexpr ui::Colour O = kScuLampOff;

// A status record as the unit sends it: ten unused bytes, the two message-source bytes, the
// status word and the control word, little-endian.
std::vector<uint8_t> StatusBytes(uint16_t status, uint16_t control, uint8_t block1 = 0,
                                 uint8_t block2 = 0) {
  // Bytes 10 and 11 carry block1 and block2, then status and control each go low byte first. For
  // example, StatusBytes(0x80BB, 0x2800) ends in BB 80 00 28.
  return {0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          block1,
          block2,
          static_cast<uint8_t>(status),
          static_cast<uint8_t>(status >> 8),
          static_cast<uint8_t>(control),
          static_cast<uint8_t>(control >> 8)};
}

// Each test gets a fresh rig and a panel bound to its context, so nothing carries over between
// tests.
class ScuPanelTest : public ::testing::Test {
 protected:
  // The memory link is attached before on_activate, so activation runs against a link;
  // OpensWithItsHelpContext then checks that activation wrote no codes.
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }
  // Delivers one reply with the given code and payload to the panel, as the link would after
  // reading a frame.
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // Keys every Lamp control by name, so comparing whole maps catches a missing or extra lamp as
  // well as a wrong colour.
  std::map<std::string, ui::Colour> Lamps() const {
    std::map<std::string, ui::Colour> m;
    for (const auto& c : panel.Controls())
      if (c->GetKind() == ui::Kind::Lamp) m[c->Name()] = c->GetColour();
    return m;
  }
  // all and any agree only when the four buttons are all on or all off. A mixed state fails the
  // test here and then reports as disabled.
  bool ControlButtonsEnabled() const {
    bool all = true, any = false;
    for (const char* b : {"SelMaster1", "SelMaster2", "DisOutputs", "SelLocalMode"}) {
      const bool on = panel.Get<ui::Button>(b).Enabled();
      all = all && on;
      any = any || on;
    }
    EXPECT_EQ(all, any) << "the four control buttons go together";
    return all;
  }

  CoreRig rig;
  TSCUPanel panel{rig.ctx};
};

// Before any status arrives, the six health lamps are red, no control named State or Led1 exists,
// and activation has sent nothing.
TEST_F(ScuPanelTest, OpensWithItsHelpContextAndSendsNothing) {
  EXPECT_EQ(panel.Caption(), "SCU-Control");
  EXPECT_EQ(panel.HelpContext(), 34);
  EXPECT_TRUE(rig.TakeSentCodes().empty());
  EXPECT_EQ(panel.Find("State"), nullptr);
  EXPECT_EQ(panel.Find("Led1"), nullptr);
  for (const char* l : {"TS1_Led", "TS2_Led", "PSU1_Led", "PSU2_Led", "WDT_OK_Led", "ENA_Led"})
    EXPECT_EQ(panel.LampNamed(l).GetColour(), R) << l;
}

// The cases run in order on one window, so each case also shows that a new record repaints every
// lamp and button left by the previous one.
TEST_F(ScuPanelTest, LampTables) {
  struct Case {
    const char* what;
    uint16_t status;
    uint16_t control;
    uint8_t block1, block2;
    std::map<std::string, ui::Colour> lamps;
    bool buttons;
    bool src1, src2;  // message-source buttons enabled
  };
  // block1 and block2 only gate the message-source buttons. In case four block1=1 disables
  // MsgSrcSelect1, and in case five block2=7 disables MsgSrcSelect2; the all-zero case keeps both
  // enabled even though the four control buttons are off.
  const Case cases[] = {
      {"remote, clock 2 chosen, clock 1 master",
       0x80BB,
       0x2800,
       0,
       0,
       {{"TS1_Led", G},
        {"TS2_Led", G},
        {"PSU1_Led", G},
        {"PSU2_Led", G},
        {"WDT_OK_Led", G},
        {"ENA_Led", G},
        {"Master1_Led", G},
        {"Master2_Led", O},
        {"Loc_Auto_Led", O},
        {"Loc_Man_Led", O},
        {"Remote_Led", G},
        {"SelMaster1Led", O},
        {"SelMaster2Led", G},
        {"DisOutputsLed", O},
        {"SelLocalModeLed", O},
        {"MsgSrcSelect1Led", G},
        {"MsgSrcSelect2Led", O}},
       true,
       true,
       true},
      {"everything off: local/manual",
       0x0000,
       0x0000,
       0,
       0,
       {{"TS1_Led", R},
        {"TS2_Led", R},
        {"PSU1_Led", R},
        {"PSU2_Led", R},
        {"WDT_OK_Led", R},
        {"ENA_Led", R},
        {"Master1_Led", O},
        {"Master2_Led", O},
        {"Loc_Auto_Led", O},
        {"Loc_Man_Led", G},
        {"Remote_Led", O},
        {"SelMaster1Led", O},
        {"SelMaster2Led", O},
        {"DisOutputsLed", O},
        {"SelLocalModeLed", G},
        {"MsgSrcSelect1Led", G},
        {"MsgSrcSelect2Led", O}},
       false,
       true,
       true},
      {"remote with outputs disabled; clock 2 master but outputs off; messages from clock 2",
       0x8068,
       0x7800,
       0,
       0,
       {{"TS1_Led", R},
        {"TS2_Led", R},
        {"PSU1_Led", G},
        {"PSU2_Led", R},
        {"WDT_OK_Led", G},
        {"ENA_Led", R},
        {"Master1_Led", O},
        {"Master2_Led", O},
        {"Loc_Auto_Led", O},
        {"Loc_Man_Led", O},
        {"Remote_Led", G},
        {"SelMaster1Led", O},
        {"SelMaster2Led", O},
        {"DisOutputsLed", G},
        {"SelLocalModeLed", O},
        {"MsgSrcSelect1Led", O},
        {"MsgSrcSelect2Led", G}},
       true,
       true,
       true},
      {"automatic, not remote, clock 2 master; clock 1 cannot be the message source",
       0x80E0,
       0x0800,
       1,
       0,
       {{"TS1_Led", R},
        {"TS2_Led", R},
        {"PSU1_Led", R},
        {"PSU2_Led", R},
        {"WDT_OK_Led", G},
        {"ENA_Led", G},
        {"Master1_Led", O},
        {"Master2_Led", G},
        {"Loc_Auto_Led", G},
        {"Loc_Man_Led", O},
        {"Remote_Led", O},
        {"SelMaster1Led", O},
        {"SelMaster2Led", O},
        {"DisOutputsLed", O},
        {"SelLocalModeLed", G},
        {"MsgSrcSelect1Led", O},
        {"MsgSrcSelect2Led", O}},
       true,
       false,
       true},
      {"remote, clock 1 chosen; clock 2 cannot be the message source though chosen",
       0x00A0,
       0x6000,
       0,
       7,
       {{"TS1_Led", R},
        {"TS2_Led", R},
        {"PSU1_Led", R},
        {"PSU2_Led", R},
        {"WDT_OK_Led", R},
        {"ENA_Led", G},
        {"Master1_Led", G},
        {"Master2_Led", O},
        {"Loc_Auto_Led", O},
        {"Loc_Man_Led", O},
        {"Remote_Led", G},
        {"SelMaster1Led", G},
        {"SelMaster2Led", O},
        {"DisOutputsLed", O},
        {"SelLocalModeLed", O},
        {"MsgSrcSelect1Led", O},
        {"MsgSrcSelect2Led", O}},
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels every failure inside the loop with the case's description.
    SCOPED_TRACE(c.what);
    Reply(link::kCodeScu, StatusBytes(c.status, c.control, c.block1, c.block2));
    EXPECT_EQ(Lamps(), c.lamps);
    EXPECT_EQ(ControlButtonsEnabled(), c.buttons);
    EXPECT_EQ(panel.Get<ui::Button>("MsgSrcSelect1").Enabled(), c.src1);
    EXPECT_EQ(panel.Get<ui::Button>("MsgSrcSelect2").Enabled(), c.src2);
  }
}

// Only a kCodeScu reply of exactly sixteen bytes counts as status. A 17-byte and a 15-byte record,
// an eight-byte control echo and a sixteen-byte record under another code all leave the first
// record's lamps and the enabled buttons untouched.
TEST_F(ScuPanelTest, OnlyStatusRecordsOfSixteenBytesChangeTheWindow) {
  Reply(link::kCodeScu, StatusBytes(0x80BB, 0x2800));
  const auto before = Lamps();
  std::vector<uint8_t> longer = StatusBytes(0x0000, 0x0000);
  longer.push_back(0);
  Reply(link::kCodeScu, longer);
  std::vector<uint8_t> shorter = StatusBytes(0x0000, 0x0000);
  shorter.pop_back();
  Reply(link::kCodeScu, shorter);
  Reply(link::kCodeScu, {0x00, 0x38, 0x00, 0x30, 0, 0, 0, 0});  // a control command echoed
  Reply(link::kCodeTimeRecord, StatusBytes(0x0000, 0x0000));    // another code
  EXPECT_EQ(Lamps(), before);
  EXPECT_TRUE(ControlButtonsEnabled());
}

TEST_F(ScuPanelTest, EveryButtonSendsItsEightBytesAtOnce) {
  // This record puts the window in the state of the first LampTables case, where all six buttons
  // are enabled.
  Reply(link::kCodeScu, StatusBytes(0x80BB, 0x2800));
  struct Case {
    const char* button;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"SelMaster1", {0x00, 0x38, 0x00, 0x20, 0, 0, 0, 0}},
      {"SelMaster2", {0x00, 0x38, 0x00, 0x28, 0, 0, 0, 0}},
      {"DisOutputs", {0x00, 0x38, 0x00, 0x30, 0, 0, 0, 0}},
      {"SelLocalMode", {0x00, 0x38, 0x00, 0x00, 0, 0, 0, 0}},
      {"MsgSrcSelect1", {0x00, 0xC0, 0x00, 0x80, 0, 0, 0, 0}},
      {"MsgSrcSelect2", {0x00, 0xC0, 0x00, 0xC0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Clearing before each click makes ParseFrames see only that click's bytes, so a second frame
    // or a leftover shows up in the size check.
    rig.wire->ClearWritten();
    panel.Get<ui::Button>(c.button).Click();
    auto sent = test::ParseFrames(rig.wire->written);
    ASSERT_EQ(sent.size(), 1u) << c.button;
    EXPECT_EQ(sent[0].code, link::kCodeScu) << c.button;
    EXPECT_EQ(sent[0].payload, c.bytes) << c.button;
    // exchange_pending stays false: the command is written straight out rather than waiting on a
    // poll exchange.
    EXPECT_FALSE(rig.ctx.poll.exchange_pending) << c.button;
  }
}

TEST_F(ScuPanelTest, InLocalManualModeTheControlButtonsSendNothing) {
  // An all-zero status is the local/manual case whose control buttons LampTables expects disabled;
  // a click then writes nothing at all.
  Reply(link::kCodeScu, StatusBytes(0x0000, 0x0000));
  rig.wire->ClearWritten();
  panel.Get<ui::Button>("DisOutputs").Click();
  EXPECT_TRUE(rig.wire->written.empty());
}

// AddReferenceWindows registers SCUControl1, and calling it shows TSCUPanel modally. A reply
// handler exists only while the window is up. Inside the modal callback a status record travels
// through the link to the form; after the window closes, the handler is empty again.
TEST(ScuPanelMenu, TheMenuEntryOpensTheWindowWithItsReplyHandler) {
  CoreRig rig;
  rig.AttachMemoryLink();
  AddReferenceWindows(rig.ctx);
  bool seen = false;
  rig.host.OnModal("TSCUPanel", [&](ui::Form& f) {
    EXPECT_TRUE(static_cast<bool>(rig.ctx.reply_handler));
    rig.Feed(link::kCodeScu, StatusBytes(0x80BB, 0x2800));
    // Polling the link drains the fed frame, so the record reaches the window through the
    // installed handler rather than through ReplyTo.
    link::LinkPoll(rig.ctx.Link(), link::Terminal::kPollBufferSize);
    EXPECT_EQ(f.Get<ui::Lamp>("Remote_Led").GetColour(), G);
    EXPECT_EQ(f.HelpContext(), 34);
    seen = true;
  });
  rig.ctx.windows.at("SCUControl1")();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(static_cast<bool>(rig.ctx.reply_handler));
}

}  // namespace
}  // namespace quartell::reference
