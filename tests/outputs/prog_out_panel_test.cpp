/*
 * Checks the programmable-outputs panel, which shows one tab per output from
 * receiver_info.n_prog_outs. It exchanges 82-byte pulse-output info records and 70-byte write
 * records with the clock. Activation asks for output 0. A reply selects its output's tab and fills
 * the mode, pulse length, suspension, six switching times and flag boxes, and the mode decides
 * which controls are enabled or shown. Send writes the record from ControlsToRecord, asks for the
 * same output again and locks the tabs until that reply. Leaving a tab with unsaved edits asks the
 * operator first. Round trips check that every field comes back unchanged, including time bytes
 * the panel never shows.
 */
#include "outputs/prog_out_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

// Output 2 (index 1) as the clock sends it, written out by hand: a cyclic pulse of 200 ms every
// ten minutes, inverted, switching times in UTC; the unshown bytes of the first time filled.
std::vector<uint8_t> Output1Bytes() {
  // The 16-bit index comes first, then 70 - 2 = 68 bytes of settings: four 16-bit fields, then six
  // 10-byte time entries, each of four head bytes, hour, minute, second and three tail bytes.
  std::vector<uint8_t> b = {
      0x01, 0x00,                                                  // output index 1
      0x03, 0x00,                                                  // mode 3: Cyclic Pulse
      0x14, 0x00,                                                  // pulse length 20 x 10 ms
      0x05, 0x00,                                                  // DCF77 suspension 5 min
      0x05, 0x00,                                                  // flags: inverted, UTC
      0x01, 0x02, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x05, 0x06, 0x07,  // on 1: 00:10:00
      0x00, 0x00, 0x00, 0x00, 0x11, 0x1E, 0x2D, 0x00, 0x00, 0x00,  // off 1: 17:30:45
  };
  b.resize(2 + 68, 0);  // the other four times: 00:00:00
  // After the 70 write bytes come 12 info-only bytes, giving 82 in all.
  const std::vector<uint8_t> tail = {
      0xFF, 0xFF, 0x01, 0x00,  // modes 0-16
      0x0F,                    // COM0-COM3
      0xAA, 0xBB, 0xCC,        // not used
      0x03, 0x00,              // Sync. only and time zone choices
      0xDD, 0xEE,              // not used
  };
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

class ProgOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    // Both values are set before on_activate, so the tabs are built from three outputs.
    rig.ctx.receiver_info.model = 5;
    rig.ctx.receiver_info.n_prog_outs = 3;
    panel.on_activate();
  }
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  void Reply(const PulseOutputInfoRecord& r) {
    auto b = r.Bytes();
    Reply(link::kCodePulseOutputInfo, std::vector<uint8_t>(b.begin(), b.end()));
  }
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  // Builds an info record for one output. By default it offers all 17 modes, every COM bit and
  // capabilities 0x0003, and pulse 20 stands for 200 ms.
  static PulseOutputInfoRecord Output(uint16_t index, uint16_t mode, uint16_t pulse = 20,
                                      uint32_t mode_mask = 0x1FFFF, uint8_t com_mask = 0xFF,
                                      uint16_t caps = 0x0003) {
    PulseOutputInfoRecord r;
    r.output = index;
    r.settings.mode = mode;
    r.settings.pulse_or_port = pulse;
    r.mode_mask = mode_mask;
    r.com_mask = com_mask;
    r.capabilities = caps;
    return r;
  }
  // Reaches labels and other controls that have no member of their own by their name.
  ui::Control& C(const char* name) { return *panel.Find(name); }

  CoreRig rig;
  TProgOutPanel panel{rig.ctx};
};

TEST(PulseOutputLayout, InfoRecordFromHandWrittenBytes) {
  const std::vector<uint8_t> bytes = Output1Bytes();
  // Index 2 + settings 68 + tail 12 = 82 bytes.
  ASSERT_EQ(bytes.size(), PulseOutputInfoRecord::kSize);
  const PulseOutputInfoRecord r = PulseOutputInfoRecord::Decode(bytes);
  EXPECT_EQ(r.output, 1);
  EXPECT_EQ(r.settings.mode, 3);
  EXPECT_EQ(r.settings.pulse_or_port, 20);
  EXPECT_EQ(r.settings.suspend, 5);
  EXPECT_EQ(r.settings.flags, 0x0005);
  EXPECT_EQ(r.settings.times[0].minute, 10);
  EXPECT_EQ(r.settings.times[1].hour, 17);
  EXPECT_EQ(r.settings.times[1].minute, 30);
  EXPECT_EQ(r.settings.times[1].second, 45);
  EXPECT_EQ(r.mode_mask, 0x1FFFFu);
  EXPECT_EQ(r.com_mask, 0x0F);
  EXPECT_EQ(r.capabilities, 0x0003);
  auto back = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), bytes);
  EXPECT_EQ(PulseOutputWriteRecord::kSize, 70u);
  // 81 bytes, one short, must throw rather than decode.
  EXPECT_THROW(PulseOutputInfoRecord::Decode(std::span(bytes).first(81)), link::FieldOutOfRange);
}

TEST_F(ProgOutTest, ActivationAddsATabPerOutputAndAsksForTheFirst) {
  EXPECT_EQ(panel.Caption(), "Programmable Outputs");
  EXPECT_EQ(panel.TabControl.Tabs(), (std::vector<std::string>{"PORT 1", "PORT 2", "PORT 3"}));
  EXPECT_EQ(panel.TabControl.Index(), 0);
  EXPECT_FALSE(panel.Holdover.Visible());
  EXPECT_FALSE(panel.Timezone.Visible());
  EXPECT_EQ(panel.HelpContext(), 14);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);  // this window does not hold the polling back
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodePulseOutputInfo);
  // The request payload is the little-endian 16-bit output index, here 0.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(ProgOutTest, ReplyShowsTheOutputOnItsTab) {
  Sent();
  // Output1Bytes names output 1, so the reply moves the view to the second tab.
  Reply(link::kCodePulseOutputInfo, Output1Bytes());
  EXPECT_TRUE(Sent().empty());  // selecting the reply's tab asks for nothing
  EXPECT_EQ(panel.TabControl.Index(), 1);
  EXPECT_EQ(panel.Mode.Items().size(), 17u);
  EXPECT_EQ(panel.Mode.SelectedText(), "Cyclic Pulse");
  // Pulse 20 in 10 ms units is shown as 200.
  EXPECT_EQ(panel.SingleShotTime.Text(), "200");
  EXPECT_EQ(panel.DCFSuspend.Text(), "5");
  EXPECT_EQ(panel.Times[0]->Text(), "00:10:00");
  EXPECT_EQ(panel.Times[1]->Text(), "17:30:45");
  // Cyclic Pulse renames the first on-time label to Cycle, keeping its leading spaces.
  EXPECT_EQ(panel.Get<ui::Label>("OnTime1Label").Caption(), "  Cycle");
  EXPECT_TRUE(panel.Inverted.Checked());
  EXPECT_EQ(panel.Inverted.Caption(), "Inverted");
  EXPECT_TRUE(panel.Holdover.Visible());
  EXPECT_FALSE(panel.Holdover.Checked());
  EXPECT_EQ(panel.Holdover.Caption(), "Holdover");
  EXPECT_EQ(panel.TimestrPort.Items(), (std::vector<std::string>{"COM0", "COM1", "COM2", "COM3"}));
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
  EXPECT_FALSE(panel.Unsaved());
}

TEST_F(ProgOutTest, ModeMaskOffersOnlyItsModes) {
  // Mode mask 0x81 has bits 0 and 7, giving two items in bit order.
  Reply(Output(0, 7, 20, 0x81));
  EXPECT_EQ(panel.Mode.Items(), (std::vector<std::string>{"Idle", "DCF77 Marks"}));
  EXPECT_EQ(panel.Mode.SelectedText(), "DCF77 Marks");
  Reply(Output(0, 17, 20, 0x1FFFF));  // beyond the table: nothing selected
  EXPECT_EQ(panel.Mode.Index(), -1);
  Reply(Output(0, 4, 20, 0x01));  // not offered: nothing selected
  EXPECT_EQ(panel.Mode.Index(), -1);
}

TEST_F(ProgOutTest, ComStringModeSelectsThePort) {
  // Mode 12 reads pulse_or_port as a port number: 3 under com mask 0x0F picks COM3, and the port
  // list takes the pulse length's place.
  Reply(Output(0, 12, 3, 0x1FFFF, 0x0F));
  EXPECT_EQ(panel.TimestrPort.SelectedText(), "COM3");
  EXPECT_TRUE(panel.TimestrPort.Visible());
  EXPECT_TRUE(C("TimestrPortLabel").Visible());
  EXPECT_FALSE(panel.SingleShotTime.Visible());
  EXPECT_FALSE(C("SingleShotLabel").Visible());

  Reply(Output(0, 12, 5, 0x1FFFF, 0x0F));  // COM5 is not offered: the first item
  EXPECT_EQ(panel.TimestrPort.SelectedText(), "COM0");
}

TEST_F(ProgOutTest, LayoutByMode) {
  // Each case gives what the mode enables (first time, the other five times, pulse length,
  // suspension), the first label's caption, and whether the port list or the time zone replaces
  // the pulse length.
  struct Case {
    uint16_t mode;
    bool on1, others, single, dcf;
    const char* on1_label;
    bool port, zone;
  };
  const std::vector<Case> cases = {
      {0, false, false, false, false, "On Time", false, false},
      {1, true, true, false, false, "On Time", false, false},
      {2, true, false, true, false, "   Time", false, false},
      {3, true, false, true, false, "  Cycle", false, false},
      {4, false, false, true, false, "On Time", false, false},
      {6, false, false, true, false, "On Time", false, false},
      {7, false, false, false, true, "On Time", false, true},
      {8, false, false, false, false, "On Time", false, false},
      {11, false, false, false, false, "On Time", false, false},
      {12, false, false, false, false, "On Time", true, false},
      {13, true, true, false, false, "On Time", false, false},
      {14, false, false, false, true, "On Time", false, true},
      {16, true, true, false, false, "On Time", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The default capabilities 0x0003 include the time zone, so modes 7 and 14 show it.
    Reply(Output(0, c.mode));
    EXPECT_EQ(panel.Times[0]->Enabled(), c.on1);
    EXPECT_EQ(C("OnTime1Label").Enabled(), c.on1);
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(panel.Times[i]->Enabled(), c.others) << i;
    EXPECT_EQ(C("OffTime3Label").Enabled(), c.others);
    EXPECT_EQ(panel.SingleShotTime.Enabled(), c.single);
    EXPECT_EQ(panel.DCFSuspend.Enabled(), c.dcf);
    EXPECT_EQ(C("DCFSuspendLabel").Enabled(), c.dcf);
    EXPECT_EQ(panel.Get<ui::Label>("OnTime1Label").Caption(), c.on1_label);
    EXPECT_EQ(panel.TimestrPort.Visible(), c.port);
    EXPECT_EQ(panel.Timezone.Visible(), c.zone);
    EXPECT_EQ(C("TimezoneLabel").Visible(), c.zone);
    EXPECT_EQ(panel.SingleShotTime.Visible(), !c.port && !c.zone);
  }
  // Without the time zone capability the DCF77 modes keep the pulse length in its place.
  Reply(Output(0, 7, 20, 0x1FFFF, 0xFF, 0x0001));
  EXPECT_FALSE(panel.Timezone.Visible());
  EXPECT_TRUE(panel.SingleShotTime.Visible());
}

TEST_F(ProgOutTest, UserModeChangeAppliesTheLayout) {
  Reply(Output(0, 0));
  panel.Mode.SetIndex(3);  // Cyclic Pulse
  EXPECT_TRUE(panel.Times[0]->Enabled());
  EXPECT_TRUE(panel.SingleShotTime.Enabled());
  EXPECT_EQ(panel.Get<ui::Label>("OnTime1Label").Caption(), "  Cycle");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  EXPECT_TRUE(panel.Unsaved());
}

TEST_F(ProgOutTest, HoldoverDisablesTheSuspensionOnlyInTheDcfModes) {
  // Mode 7 enables the suspension. Checking Holdover relabels the box Sync. only and disables the
  // suspension and its unit.
  Reply(Output(0, 7));
  ASSERT_TRUE(panel.DCFSuspend.Enabled());
  panel.Holdover.SetChecked(true);
  EXPECT_EQ(panel.Holdover.Caption(), "Sync. only");
  EXPECT_FALSE(panel.DCFSuspend.Enabled());
  EXPECT_FALSE(C("DCFSuspendUnit").Enabled());
  EXPECT_EQ(panel.State.Caption(), "Changed");
  panel.Holdover.SetChecked(false);
  EXPECT_TRUE(panel.DCFSuspend.Enabled());

  // In mode 1 the layout had already disabled the suspension, and Holdover leaves the times
  // enabled.
  Reply(Output(0, 1));
  panel.Holdover.SetChecked(true);
  EXPECT_EQ(panel.Holdover.Caption(), "Sync. only");
  EXPECT_FALSE(panel.DCFSuspend.Enabled());  // as the layout left it
  EXPECT_TRUE(panel.Times[0]->Enabled());

  panel.Inverted.SetChecked(true);
  EXPECT_EQ(panel.Inverted.Caption(), "Inverted");
  panel.Inverted.SetChecked(false);
  // The unchecked caption keeps its two trailing spaces.
  EXPECT_EQ(panel.Inverted.Caption(), "Normal  ");
}

TEST_F(ProgOutTest, PulseLengthFromTheTypedMilliseconds) {
  struct Case {
    const char* text;
    uint16_t units;
  };
  // Typed milliseconds are divided by 10 and truncated, and text that yields less than 1 (empty,
  // zero, negative or not a number) gives 1. So 19 gives 1, 20 gives 2 and 99999 gives 9999, and a
  // leading space is accepted.
  const std::vector<Case> cases = {{"5", 1},   {"200", 20}, {"", 1},       {"0", 1},
                                   {"9", 1},   {"19", 1},   {"20", 2},     {"99999", 9999},
                                   {"-50", 1}, {"abc", 1},  {" 1000", 100}};
  Reply(Output(0, 2));
  for (const Case& c : cases) {
    panel.SingleShotTime.Type(c.text);
    EXPECT_EQ(panel.ControlsToRecord().settings.pulse_or_port, c.units) << '"' << c.text << '"';
  }
}

TEST_F(ProgOutTest, CycleCheckColoursTheCycle) {
  struct Case {
    uint16_t mode;
    const char* text;
    ui::Colour colour;
  };
  // In Cyclic Pulse, 00:07:00 and 00:00:07 turn red while 00:10:00 and 00:00:00 keep the default
  // colour. The text 0:7 and other modes are left uncoloured.
  const std::vector<Case> cases = {
      {3, "00:07:00", ui::kClRed}, {3, "00:10:00", ui::kClDefault}, {3, "00:00:00", ui::kClDefault},
      {3, "00:00:07", ui::kClRed}, {3, "0:7", ui::kClDefault},      {1, "00:07:00", ui::kClDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Reply(Output(0, c.mode));
    panel.Times[0]->Type(c.text);
    EXPECT_EQ(panel.Times[0]->FontColour(), c.colour);
  }
}

TEST_F(ProgOutTest, SendWritesTheExactRecordWithTheTabLockedUntilTheReadBack) {
  Reply(link::kCodePulseOutputInfo, Output1Bytes());
  // 500 ms goes out as 50 units, and Holdover adds flag bit 1 for Sync. only, turning 0x05 into
  // 0x07.
  panel.SingleShotTime.Type("500");
  panel.Times[0]->Type("00:15:00");
  panel.Holdover.SetChecked(true);
  Sent();
  panel.SendButton.Click();
  // The first time keeps its received head and tail bytes, and only hour, minute and second come
  // from the typed text.
  std::vector<uint8_t> expected = {
      0x01, 0x00,                                                  // output index 1
      0x03, 0x00,                                                  // Cyclic Pulse
      0x32, 0x00,                                                  // 500 ms
      0x05, 0x00,                                                  // 5 min
      0x07, 0x00,                                                  // inverted, Sync. only, UTC
      0x01, 0x02, 0x03, 0x04, 0x00, 0x0F, 0x00, 0x05, 0x06, 0x07,  // on 1: 00:15:00, as received
      0x00, 0x00, 0x00, 0x00, 0x11, 0x1E, 0x2D, 0x00, 0x00, 0x00,  // off 1: 17:30:45
  };
  expected.resize(70, 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodePulseOutputWrite);
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_EQ(sent[1].code, link::kCodePulseOutputInfo);
  EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{0x01, 0x00}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  // The tabs stay locked until the read-back for output 1 arrives.
  EXPECT_FALSE(panel.TabControl.Enabled());
  Reply(link::kCodePulseOutputInfo, Output1Bytes());
  EXPECT_TRUE(panel.TabControl.Enabled());
  EXPECT_EQ(panel.State.Caption(), "Updated");
}

TEST_F(ProgOutTest, TabQuestionYesSendsAndStays) {
  Reply(Output(0, 1));
  panel.Times[2]->Type("12:00:00");
  Sent();
  rig.host.answers.push_back(ui::Answer::Yes);
  // With unsaved edits RequestIndex asks first. Yes writes output 0, asks for it again and refuses
  // the switch.
  EXPECT_FALSE(panel.TabControl.RequestIndex(2));
  EXPECT_TRUE(rig.host.Asked("Values have not been saved ! Save them now ?"));
  EXPECT_EQ(rig.host.messages.back().caption, "");
  EXPECT_EQ(panel.TabControl.Index(), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodePulseOutputWrite);
  // The edited third time is in the written record.
  EXPECT_EQ(PulseOutputWriteRecord::Decode(sent[0].payload).settings.times[2].hour, 12);
  EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(ProgOutTest, TabQuestionNoChangesTheTab) {
  Reply(Output(0, 1));
  panel.Times[2]->Type("12:00:00");
  Sent();
  rig.host.answers.push_back(ui::Answer::No);
  // No drops the edits, allows the switch and asks for output 2 without writing anything.
  EXPECT_TRUE(panel.TabControl.RequestIndex(2));
  EXPECT_EQ(panel.TabControl.Index(), 2);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodePulseOutputInfo);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x02, 0x00}));
}

TEST_F(ProgOutTest, RecordToControlsToRecordKeepsEveryShownField) {
  // Sets the suspension, the flags and six distinct times, with head and tail bytes the panel
  // never shows, so the round trip must carry them through.
  auto with = [](PulseOutputInfoRecord r, uint16_t suspend, uint16_t flags,
                 std::array<uint8_t, 3> first) {
    r.settings.suspend = suspend;
    r.settings.flags = flags;
    for (size_t i = 0; i < 6; ++i) {
      r.settings.times[i].hour = static_cast<uint8_t>((first[0] + i) % 24);
      r.settings.times[i].minute = static_cast<uint8_t>((first[1] + 7 * i) % 60);
      r.settings.times[i].second = static_cast<uint8_t>((first[2] + 11 * i) % 60);
      r.settings.times[i].head = {static_cast<uint8_t>(i), 0xFF, 0x80, 0x01};
      r.settings.times[i].tail = {0xFE, static_cast<uint8_t>(i), 0x7F};
    }
    return r;
  };
  // Covers the largest pulse and suspension values, mode 12 with its port's bit as the only COM
  // bit, and the unknown mode 40 with no capabilities.
  const std::vector<PulseOutputInfoRecord> cases = {
      with(Output(0, 1, 1), 0, 0, {0, 0, 0}),
      with(Output(1, 2, 65535), 65535, 0x0007, {23, 59, 59}),
      with(Output(2, 3, 8640), 9999, 0x0001, {12, 30, 30}),
      with(Output(0, 7, 20), 1440, 0x0006, {6, 0, 0}),
      with(Output(1, 12, 7, 0x1FFFF, 0x80), 3, 0x0004, {1, 2, 3}),
      with(Output(2, 12, 0, 0x1FFFF, 0x01), 0, 0x0000, {0, 0, 1}),
      with(Output(0, 16, 100), 12, 0x0003, {18, 45, 0}),
      with(Output(1, 40, 25, 0x1FFFF, 0xFF, 0x0000), 7, 0x0004, {9, 9, 9}),  // unknown mode
  };
  for (const PulseOutputInfoRecord& r : cases) {
    SCOPED_TRACE(r.settings.mode);
    Reply(r);
    const PulseOutputWriteRecord w = panel.ControlsToRecord();
    EXPECT_EQ(w.output, r.output);
    EXPECT_EQ(w.settings, r.settings);
  }
}

TEST_F(ProgOutTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  Reply(Output(0, 1));
  panel.Times[0]->Type("01:02:03");
  // A serial-port reply and an 81-byte info record are both ignored, so the typed time and the
  // Changed lamp stay.
  Reply(link::kCodeSerialPortInfo, std::vector<uint8_t>(38));
  std::vector<uint8_t> short_reply = Output1Bytes();
  short_reply.pop_back();
  Reply(link::kCodePulseOutputInfo, short_reply);
  EXPECT_EQ(panel.Times[0]->Text(), "01:02:03");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

TEST_F(ProgOutTest, RefreshAsksForTheCurrentTab) {
  // Sent drops whatever the tab change sent, so only Refresh's frame is counted.
  panel.TabControl.SetIndex(2);
  Sent();
  panel.RefreshButton.Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodePulseOutputInfo);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x02, 0x00}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// Three tabs: a reply for a fourth output (or any index beyond) is neither shown under the
// selected tab nor written to it with the next Send.
TEST_F(ProgOutTest, AReplyForAnOutputBeyondTheTabsIsNotShown) {
  // Tab 2 shows Cyclic Pulse with 200 ms before the out-of-range replies arrive.
  Reply(Output(2, 3, 20));
  ASSERT_EQ(panel.TabControl.Index(), 2);
  for (uint16_t output : {uint16_t{3}, uint16_t{0xFFFF}}) {
    Reply(Output(output, 1, 99));
    EXPECT_EQ(panel.TabControl.Index(), 2);
    EXPECT_EQ(panel.Mode.SelectedText(), "Cyclic Pulse") << output;
    EXPECT_EQ(panel.SingleShotTime.Text(), "200") << output;
  }
  Sent();
  panel.SendButton.Click();
  auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  // Send still writes output 2 with the values of tab 2.
  const PulseOutputWriteRecord w = PulseOutputWriteRecord::Decode(sent[0].payload);
  EXPECT_EQ(w.output, 2);
  EXPECT_EQ(w.settings.mode, 3);
  EXPECT_EQ(w.settings.pulse_or_port, 20);
}

}  // namespace
}  // namespace quartell::outputs
