/*
 * Tests the programmable-outputs window, which shows one 56-byte timer program for the channel
 * selected in a list of three. Activation sends two requests for channel 0. A reply selects its
 * channel without a new request, lays out the controls by the mode word and fills pulse length,
 * suspension and the times; Send writes the record and then asks for the same channel again.
 * Hand-written bytes fix the record layout, and round-trip cases check that every shown field, and
 * the five trailing bytes of each time, come back unchanged from controls.
 */
#include "outputs/timer_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

// Channel OC 2 as an older clock sends it, written out by hand: a cyclic pulse, inverted, of
// 200 ms every 8 seconds, with bytes behind the first time that the window does not show.
const std::vector<uint8_t> kChannel1 = {
    0x01, 0x00,                                      // channel 1: OC 2
    0x02, 0x0C,                                      // mode word 0x0C02: Cyclic, inverted
    0x14, 0x00,                                      // pulse length 20 x 10 ms
    0x0A, 0x00,                                      // DCF77 suspension 10 min
    0x08, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,  // on 1: 00:00:08
    0x2D, 0x1E, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00,  // off 1: 17:30:45
    0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,  // on 2: 06:00:00
    0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00,  // off 2: 18:00:00
    0x3B, 0x3B, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00,  // on 3: 23:59:59
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // off 3: 00:00:00
};

class TimerPanelTest : public ::testing::Test {
 protected:
  // The link is attached before activation so that the two requests sent on activation are
  // captured.
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // Encodes the record with Bytes, so tests can build programs field by field instead of writing
  // bytes.
  void Reply(const TimerProgramRecord& r) {
    auto b = r.Bytes();
    Reply(link::kCodeTimerProgram, std::vector<uint8_t>(b.begin(), b.end()));
  }
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  // Every other field keeps its default. The default pulse of 20 units of 10 ms is shown as "200".
  static TimerProgramRecord Program(uint16_t channel, uint16_t mode, uint16_t pulse = 20) {
    TimerProgramRecord r;
    r.channel = channel;
    r.mode = mode;
    r.pulse = pulse;
    return r;
  }
  // This helper checks visibility, not text.
  bool Shown(const char* name) { return panel.Find(name)->Visible(); }

  // rig comes first because panel is built from rig.ctx and members are initialised in declaration
  // order.
  CoreRig rig;
  TTimerPanel panel{rig.ctx};
};

// Fields sit at 0 (channel), 2 (mode), 4 (pulse) and 6 (suspend), followed by six 8-byte times
// from byte 8, which gives 8 + 6 × 8 = 56. Each time holds second, minute, hour and five more
// bytes, so on 1 reads 8 seconds and off 1 reads 0x11:0x1E:0x2D = 17:30:45.
TEST(TimerProgramLayout, FromHandWrittenBytes) {
  const TimerProgramRecord r = TimerProgramRecord::Decode(kChannel1);
  EXPECT_EQ(r.channel, 1);
  EXPECT_EQ(r.mode, 0x0C02);
  EXPECT_EQ(r.pulse, 20);
  EXPECT_EQ(r.suspend, 10);
  EXPECT_EQ(r.times[0].second, 8);
  EXPECT_EQ(r.times[1].hour, 17);
  EXPECT_EQ(r.times[1].minute, 30);
  EXPECT_EQ(r.times[1].second, 45);
  EXPECT_EQ(r.times[4].hour, 23);
  auto back = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), kChannel1);
  EXPECT_EQ(TimerProgramRecord::kSize, 56u);
}

// Both frames are identical, with payload 0x00 for the first channel.
TEST_F(TimerPanelTest, ActivationAsksTwiceForTheFirstChannel) {
  EXPECT_EQ(panel.Caption(), "Programmable Outputs");
  EXPECT_EQ(panel.Channel.Items(), (std::vector<std::string>{"OC 1", "OC 2", "OC 3"}));
  EXPECT_EQ(panel.Channel.SelectedText(), "OC 1");
  EXPECT_EQ(panel.HelpContext(), 14);
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  for (const SentFrame& f : sent) {
    EXPECT_EQ(f.code, link::kCodeTimerProgram);
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{0x00}));
  }
}

// The reply is for channel 1, so "OC 2" is selected and no request is sent. In Cyclic mode only
// the first time is shown, labelled Cycle, and its colour stays default because 8 s divides a day
// evenly.
TEST_F(TimerPanelTest, CyclicInvertedReply) {
  Sent();
  Reply(link::kCodeTimerProgram, kChannel1);
  EXPECT_TRUE(Sent().empty());  // selecting the reply's channel asks for nothing
  EXPECT_EQ(panel.Channel.SelectedText(), "OC 2");
  EXPECT_EQ(panel.Mode.SelectedText(), "Cyclic");
  EXPECT_TRUE(panel.Inverted.Checked());
  EXPECT_TRUE(Shown("SingleShotTime"));
  EXPECT_EQ(panel.SingleShotTime.Text(), "200");
  EXPECT_TRUE(Shown("OnTime1"));
  EXPECT_EQ(panel.Get<ui::Label>("OnTime1Label").Caption(), "  Cycle");
  EXPECT_FALSE(Shown("OffTime1"));
  EXPECT_FALSE(Shown("BvTimer"));
  EXPECT_EQ(panel.Times[0]->Text(), "00:00:08");
  EXPECT_EQ(panel.Times[0]->FontColour(), ui::kClDefault);  // 8 s divides a day
  EXPECT_EQ(panel.DCFSuspend.Text(), "10");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// Mode 0x0100 is not in the mode table. The window reports it with an OK/Cancel box and leaves the
// typed time in place, and the Refresh exchange stays open: the state stays Receive and
// exchange_pending stays set.
TEST_F(TimerPanelTest, InvalidModeIsReportedAndNothingShown) {
  Reply(Program(0, 0x0000));
  panel.Times[0]->Type("01:02:03");
  panel.TimerRefresh.Click();
  Reply(Program(0, 0x0100));
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Received invalid mode !");
  EXPECT_EQ(rig.host.messages[0].caption, "Error");
  EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::OkCancel);
  EXPECT_EQ(panel.Times[0]->Text(), "01:02:03");
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(TimerPanelTest, LayoutByModeWord) {
  struct Case {
    uint16_t mode;
    bool pairs;  // the three pairs with the frame
    bool on1;
    const char* on1_label;
    bool single, dcf;
  };
  // Only Timer shows the three time pairs and the frame. Cyclic and Pulse per day keep the first
  // time under another label; only DCF-Sim shows the suspension; Status and Idle show no extra
  // controls. The inverted per-hour word 0x4402 lays out like the other per-unit modes.
  const std::vector<Case> cases = {
      {0x0000, true, true, "On Time", false, false},    // Timer
      {0x0C00, false, true, "  Cycle", true, false},    // Cyclic
      {0x0004, false, false, "On Time", false, true},   // DCF-Sim.
      {0x8400, false, true, "  Time", true, false},     // Pulse per day
      {0x2400, false, false, "On Time", true, false},   // per minute
      {0x1400, false, false, "On Time", true, false},   // per second
      {0x4402, false, false, "On Time", true, false},   // per hour, inverted
      {0x0200, false, false, "On Time", false, false},  // Status
      {0x0001, false, false, "On Time", false, false},  // Idle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Reply(Program(0, c.mode));
    EXPECT_EQ(Shown("OnTime1"), c.on1);
    EXPECT_EQ(Shown("OnTime1Label"), c.on1);
    EXPECT_EQ(panel.Get<ui::Label>("OnTime1Label").Caption(), c.on1_label);
    for (const char* n : {"OffTime1", "OnTime2", "OffTime2", "OnTime3", "OffTime3Label", "BvTimer"})
      EXPECT_EQ(Shown(n), c.pairs) << n;
    EXPECT_EQ(Shown("SingleShotTime"), c.single);
    EXPECT_EQ(Shown("SingleShotUnit"), c.single);
    EXPECT_EQ(Shown("DCFSuspend"), c.dcf);
    EXPECT_EQ(Shown("DCFSuspendLabel"), c.dcf);
  }
}

// Milliseconds are turned into 10 ms units with at least 1: "9", "10", "" and "-7" all give 1, and
// "1000" gives 100. A cycle turns red when it does not divide a day evenly: 86400 / 7 and 86400 /
// 420 are not whole, while 8 s and zero stay default.
TEST_F(TimerPanelTest, PulseLengthAndCycleCheck) {
  Reply(Program(0, 0x0C00));
  struct Pulse {
    const char* text;
    uint16_t units;
  };
  for (const Pulse& p :
       std::vector<Pulse>{{"9", 1}, {"1000", 100}, {"", 1}, {"10", 1}, {"-7", 1}}) {
    panel.SingleShotTime.Type(p.text);
    EXPECT_EQ(panel.ControlsToRecord().pulse, p.units) << p.text;
  }
  struct Cycle {
    const char* text;
    ui::Colour colour;
  };
  for (const Cycle& c : std::vector<Cycle>{{"00:00:07", ui::kClRed},
                                           {"00:00:08", ui::kClDefault},
                                           {"00:07:00", ui::kClRed},
                                           {"00:00:00", ui::kClDefault}}) {
    panel.Times[0]->Type(c.text);
    EXPECT_EQ(panel.Times[0]->FontColour(), c.colour) << c.text;
  }
  panel.Times[0]->Type("00:00:07");
  // Switching to Timer drops the cycle check, so the red goes away.
  panel.Mode.SetIndex(0);  // Timer: no cycle to check
  EXPECT_EQ(panel.Times[0]->FontColour(), ui::kClDefault);
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

// Pulse per day without inversion writes 0x8400. 50 ms is 5 units. 12:34:56 is stored as 0x38,
// 0x22, 0x0C, and the five further bytes of the first time are kept from the reply. The second
// frame asks for channel 1 again.
TEST_F(TimerPanelTest, SendWritesTheExactRecordAndAsksForTheChannel) {
  Reply(link::kCodeTimerProgram, kChannel1);
  panel.Mode.SetIndex(3);  // Pulse per day
  panel.Inverted.SetChecked(false);
  panel.SingleShotTime.Type("50");
  panel.Times[0]->Type("12:34:56");
  Sent();
  panel.SendPrograms.Click();
  const std::vector<uint8_t> expected = {
      0x01, 0x00,                                      // channel 1
      0x00, 0x84,                                      // Pulse per day
      0x05, 0x00,                                      // 50 ms
      0x0A, 0x00,                                      // 10 min
      0x38, 0x22, 0x0C, 0x11, 0x22, 0x33, 0x44, 0x55,  // on 1: 12:34:56, bytes 3-7 as received
      0x2D, 0x1E, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x3B, 0x3B, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeTimerProgram);
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_EQ(sent[1].code, link::kCodeTimerProgram);
  EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{0x01}));
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST_F(TimerPanelTest, ChannelChangeAsksForThatChannel) {
  Reply(Program(0, 0));
  Sent();
  // Changing the selection to index 2 sends one request for that channel and opens an exchange.
  panel.Channel.SetIndex(2);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x02}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(TimerPanelTest, RecordToControlsToRecordKeepsEveryShownField) {
  std::vector<TimerProgramRecord> cases;
  for (uint16_t ch = 0; ch < 3; ++ch) {
    for (const TimerMode& m : kTimerModes) {
      // Each case pairs extreme pulse and suspension values (1 and 0, or 65535 and 65535) with
      // distinct times per slot and rest bytes that carry the channel and slot index, so that a
      // swapped slot or a lost byte makes the comparison fail.
      for (uint16_t inverted : {uint16_t{0}, kTimerInverted}) {
        TimerProgramRecord r = Program(ch, static_cast<uint16_t>(m.word | inverted),
                                       static_cast<uint16_t>(inverted ? 65535 : 1));
        r.suspend = inverted ? 65535 : 0;
        for (size_t i = 0; i < 6; ++i) {
          r.times[i].hour = static_cast<uint8_t>(inverted ? 23 - i : i);
          r.times[i].minute = static_cast<uint8_t>(inverted ? 59 - i : 2 * i);
          r.times[i].second = static_cast<uint8_t>(inverted ? 59 : 0);
          r.times[i].rest = {static_cast<uint8_t>(ch), 0xFF, 0x00, 0x80, static_cast<uint8_t>(i)};
        }
        cases.push_back(r);
      }
    }
  }
  for (const TimerProgramRecord& r : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << r.channel << " mode " << r.mode);
    Reply(r);
    EXPECT_EQ(panel.ControlsToRecord(), r);
  }
}

// A reply with another code and a 55-byte program are both ignored, leaving the typed time and the
// Changed state. Closing the window then clears exchange_pending.
TEST_F(TimerPanelTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  Reply(Program(0, 0));
  panel.Times[0]->Type("01:02:03");
  Reply(link::kCodeEnableFlags, std::vector<uint8_t>(56));
  Reply(link::kCodeTimerProgram, std::vector<uint8_t>(kChannel1.begin(), kChannel1.end() - 1));
  EXPECT_EQ(panel.Times[0]->Text(), "01:02:03");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  panel.Close();
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// The window has three channels: a program for a fourth would be shown under the selected one
// and written to it with the next Send.
TEST_F(TimerPanelTest, AReplyForAChannelBeyondTheListIsNotShown) {
  Reply(Program(1, 0x0C00, 20));
  ASSERT_EQ(panel.Channel.Index(), 1);
  // Channel 3 and 0xFFFF are both outside the list. The selection, mode and pulse stay as the
  // channel 1 reply left them, and Send still writes the channel 1 program.
  for (uint16_t channel : {uint16_t{3}, uint16_t{0xFFFF}}) {
    Reply(Program(channel, 0x2400, 77));
    EXPECT_EQ(panel.Channel.Index(), 1);
    EXPECT_EQ(panel.Mode.SelectedText(), "Cyclic") << channel;
    EXPECT_EQ(panel.SingleShotTime.Text(), "200") << channel;
  }
  Sent();
  panel.SendPrograms.Click();
  auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  const TimerProgramRecord w = TimerProgramRecord::Decode(sent[0].payload);
  EXPECT_EQ(w.channel, 1);
  EXPECT_EQ(w.mode, 0x0C00);
  EXPECT_EQ(w.pulse, 20);
}

}  // namespace
}  // namespace quartell::outputs
