/*
 * Tests the serial port settings window TSerialPrm and the byte layout of its port records. The
 * fixture fills the context as the clock would report it: four ports, and three string types with
 * their allowed output modes, plus a fourth entry beyond that count. Replies go in through
 * test::ReplyTo, and the frames the window sent come out through rig.TakeSent. A reply is taken
 * only when its port matches the selected tab, so tests select the tab before replying. The tests
 * follow the cycle request, reply, edit, write, wait, read back, and the question asked when a tab
 * with unsaved edits is left.
 */
#include "outputs/serial_prm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

// strncpy copies at most size-1 characters, so the name's last byte is never written by the copy.
link::StringTypeEntry Type(const char* name, uint32_t modes) {
  link::StringTypeEntry e;
  e.modes = modes;
  std::strncpy(e.name.data(), name, e.name.size() - 1);
  return e;
}

// A port record as the clock sends it, written out by hand: COM1 at 9600 7E2, the SAT string
// per minute, every baud rate and framing, the three string types.
const std::vector<uint8_t> kPort1 = {
    0x01, 0x00,                                      // port 1
    0x80, 0x25, 0x00, 0x00,                          // 9600 bit/s
    '7',  'E',  '2',  0x00,                          // framing
    0x00, 0x00,                                      // (0)
    0x02,                                            // mode: per minute
    0x01,                                            // string type 1: SAT
    0x00, 0x00, 0x00, 0x00,                          // (0)
    0xFF, 0x00, 0x00, 0x00,                          // baud mask
    0xFF, 0x03, 0x00, 0x00,                          // framing mask
    0x07, 0x00, 0x00, 0x00,                          // string type mask
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // not used by the window
};

class SerialPrmTest : public ::testing::Test {
 protected:
  // Bit i of a string type's modes allows entry i of the mode list. Standard's 0x1F allows all
  // five modes, and NMEA's 0x02 allows only "per second". n_str_types = 3 keeps "Hidden" out of
  // every list, even when a port's mask sets bit 3.
  void SetUp() override {
    rig.AttachMemoryLink();
    rig.ctx.receiver_info.model = 5;
    rig.ctx.receiver_info.n_comports = 4;
    rig.ctx.receiver_info.n_str_types = 3;
    rig.ctx.string_types[0] = Type("Standard", 0x1F);
    rig.ctx.string_types[1] = Type("SAT", 0x07);     // modes 0-2
    rig.ctx.string_types[2] = Type("NMEA", 0x02);    // per second only
    rig.ctx.string_types[3] = Type("Hidden", 0x1F);  // beyond the clock's count
    rig.ctx.port_settings_known = true;
  }
  // Leaves the window on COM 0 and sends the request for port 0.
  void Open() { panel.on_activate(); }
  // Opened on the tab of COM1, whose record kPort1 is: the window takes a port's reply only
  // under the port's own tab.
  void OpenOnCom1() {
    Open();
    // Selecting tab 1 asks for port 1, so kPort1 replies are accepted from here on.
    panel.TabControl.SetIndex(1);
  }

  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // Serialises the record through Bytes(), so a record built with Port reaches the window the same
  // way hand-written bytes do.
  void Reply(const SerialPortInfoRecord& r) {
    auto b = r.Bytes();
    Reply(link::kCodeSerialPortInfo, std::vector<uint8_t>(b.begin(), b.end()));
  }
  // Returns and clears the frames sent so far. Tests call it to drop earlier requests before the
  // step they check.
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  // The default masks offer every baud rate (eight bits), every framing (ten bits) and all three
  // string types, so the record's own values end up selected.
  static SerialPortInfoRecord Port(uint16_t port, uint32_t baud, const char* framing, uint8_t mode,
                                   uint8_t type, uint32_t baud_mask = 0xFF,
                                   uint32_t framing_mask = 0x3FF, uint32_t string_mask = 0x07) {
    SerialPortInfoRecord r;
    r.port = port;
    r.settings.baud = baud;
    r.settings.framing = framing;
    r.settings.mode = mode;
    r.settings.string_type = type;
    r.baud_mask = baud_mask;
    r.framing_mask = framing_mask;
    r.string_mask = string_mask;
    return r;
  }

  CoreRig rig;
  // Declared after rig, because members are built in declaration order and the window needs
  // rig.ctx to exist.
  TSerialPrm panel{rig.ctx};
};

TEST(SerialPortLayout, InfoRecordFromHandWrittenBytes) {
  // The info record is 38 bytes. The write record is its first 18 bytes, port through the four
  // zero bytes, without the masks or the eight trailing bytes. Those trailing bytes come back
  // unchanged from Bytes(), and a record one byte short throws.
  SerialPortInfoRecord r = SerialPortInfoRecord::Decode(kPort1);
  EXPECT_EQ(r.port, 1);
  EXPECT_EQ(r.settings.baud, 9600u);
  EXPECT_EQ(r.settings.framing, "7E2");
  EXPECT_EQ(r.settings.mode, 2);
  EXPECT_EQ(r.settings.string_type, 1);
  EXPECT_EQ(r.baud_mask, 0xFFu);
  EXPECT_EQ(r.framing_mask, 0x3FFu);
  EXPECT_EQ(r.string_mask, 0x07u);
  auto back = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), kPort1);
  EXPECT_EQ(SerialPortInfoRecord::kSize, 38u);
  EXPECT_EQ(SerialPortWriteRecord::kSize, 18u);
  EXPECT_THROW(SerialPortInfoRecord::Decode(std::span(kPort1).first(37)), link::FieldOutOfRange);
}

TEST_F(SerialPrmTest, ActivationAddsATabPerPortAndAsksForPortZero) {
  // The four tabs come from n_comports = 4, and the request for port 0 is {0x00, 0x00}. The lamp
  // stays red and exchange_pending stays set until a reply arrives.
  Open();
  EXPECT_EQ(panel.Caption(), "GPS Serial Port Settings");
  EXPECT_EQ(panel.TabControl.Tabs(),
            (std::vector<std::string>{"COM 0", "COM 1", "COM 2", "COM 3"}));
  EXPECT_EQ(panel.TabControl.Index(), 0);
  EXPECT_EQ(panel.HelpContext(), 13);
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_TRUE(panel.SaveButton.Enabled());
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeSerialPortInfo);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(SerialPrmTest, ReplyFillsTheListsFromTheMasks) {
  OpenOnCom1();
  // Mask 0xFF gives eight baud entries, 0x3FF gives ten framings and 0x07 gives the three string
  // types; the mode list is SAT's three modes. The reply turns the lamp green, clears
  // exchange_pending and leaves nothing unsaved.
  Reply(link::kCodeSerialPortInfo, kPort1);
  EXPECT_EQ(panel.Baud.Items().size(), 8u);
  EXPECT_EQ(panel.Baud.SelectedText(), "9600");
  EXPECT_EQ(panel.Framing.Items().size(), 10u);
  EXPECT_EQ(panel.Framing.SelectedText(), "7E2");
  EXPECT_EQ(panel.String.Items(), (std::vector<std::string>{"Standard", "SAT", "NMEA"}));
  EXPECT_EQ(panel.String.SelectedText(), "SAT");
  EXPECT_EQ(panel.Mode.Items(),
            (std::vector<std::string>{"on request '?' only", "per second", "per minute"}));
  EXPECT_EQ(panel.Mode.SelectedText(), "per minute");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_FALSE(panel.Unsaved());
}

TEST_F(SerialPrmTest, MasksAndSelections) {
  struct Case {
    const char* what;
    SerialPortInfoRecord r;
    std::vector<std::string> bauds;
    std::string baud;  // selected, "" for none
    std::vector<std::string> framings;
    std::string framing;
    std::vector<std::string> strings;
    std::string string;
    std::vector<std::string> modes;
    std::string mode;
  };
  // Framing bits follow the same rule: 0x08 is 8N1, 0x201 is 7N2 and 8E2, and 0x200 is 8E2. A mode
  // beyond the type's list leaves no mode selected. A string type that is missing, beyond
  // n_str_types or outside the mask leaves no type selected. With no type, or one beyond the
  // count, the mode list is empty. With a type outside the mask, the mode list is still that
  // type's (NMEA: per second).
  const std::vector<Case> cases = {
      // Bit i stands for entry i of the baud table: 0x14 is 1200 and 4800, 0x28 is 2400 and 9600.
      {"baud mask 0x14, rate offered",
       Port(1, 4800, "8N1", 1, 0, 0x14, 0x08, 0x01),
       {"1200", "4800"},
       "4800",
       {"8N1"},
       "8N1",
       {"Standard"},
       "Standard",
       {"on request '?' only", "per second", "per minute", "automatically", "sec after request"},
       "per second"},
      {"baud mask 0x28, rate not offered leaves no selection",
       Port(1, 4800, "8N1", 1, 0, 0x28, 0x08, 0x01),
       {"2400", "9600"},
       "",
       {"8N1"},
       "8N1",
       {"Standard"},
       "Standard",
       {"on request '?' only", "per second", "per minute", "automatically", "sec after request"},
       "per second"},
      {"framing not offered, mode beyond the table",
       Port(2, 300, "7O1", 7, 1, 0x01, 0x201, 0x06),
       {"300"},
       "300",
       {"7N2", "8E2"},
       "",
       {"SAT", "NMEA"},
       "SAT",
       {"on request '?' only", "per second", "per minute"},
       ""},
      {"no string type",
       Port(3, 38400, "8E2", 1, 0xFF, 0x80, 0x200, 0x07),
       {"38400"},
       "38400",
       {"8E2"},
       "8E2",
       {"Standard", "SAT", "NMEA"},
       "",
       {},
       ""},
      {"string type beyond the clock's count",
       Port(3, 19200, "8N1", 0, 3, 0x40, 0x08, 0x0F),
       {"19200"},
       "19200",
       {"8N1"},
       "8N1",
       {"Standard", "SAT", "NMEA"},
       "",
       {},
       ""},
      {"string type not in the mask",
       Port(0, 19200, "8N1", 1, 2, 0x40, 0x08, 0x01),
       {"19200"},
       "19200",
       {"8N1"},
       "8N1",
       {"Standard"},
       "",
       {"per second"},
       "per second"},
  };
  Open();
  // Each record is answered under its own port's tab, since replies for any other port are
  // ignored. Nothing is edited, so changing the tab asks no question.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel.TabControl.SetIndex(c.r.port);
    Reply(c.r);
    EXPECT_EQ(panel.Baud.Items(), c.bauds);
    EXPECT_EQ(panel.Baud.SelectedText(), c.baud);
    EXPECT_EQ(panel.Framing.Items(), c.framings);
    EXPECT_EQ(panel.Framing.SelectedText(), c.framing);
    EXPECT_EQ(panel.String.Items(), c.strings);
    EXPECT_EQ(panel.String.SelectedText(), c.string);
    EXPECT_EQ(panel.Mode.Items(), c.modes);
    EXPECT_EQ(panel.Mode.SelectedText(), c.mode);
  }
}

TEST_F(SerialPrmTest, StringChangeKeepsTheModeIndexOrTakesTheFirst) {
  OpenOnCom1();
  Reply(link::kCodeSerialPortInfo, kPort1);  // SAT, third mode ("per minute")
  // NMEA offers only "per second", so mode index 2 does not exist there and the first mode is
  // taken. A string type change counts as an edit.
  panel.String.SetIndex(2);                  // NMEA: per second only
  EXPECT_EQ(panel.Mode.Items(), (std::vector<std::string>{"per second"}));
  EXPECT_EQ(panel.Mode.SelectedText(), "per second");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  EXPECT_TRUE(panel.Unsaved());

  panel.Mode.SetIndex(0);
  // Standard's list also has an index 0, so the selected index is kept.
  panel.String.SetIndex(0);  // Standard: all five; the index stays
  EXPECT_EQ(panel.Mode.Items().size(), 5u);
  EXPECT_EQ(panel.Mode.Index(), 0);
}

TEST_F(SerialPrmTest, SendWritesTheExactRecordWaitsAndReadsBack) {
  Open();
  // The window is still on COM 0, so this reply for port 1 is ignored; the reply after selecting
  // tab 1 is the one taken.
  Reply(link::kCodeSerialPortInfo, kPort1);
  rig.StartTimer();
  panel.TabControl.SetIndex(1);
  Reply(link::kCodeSerialPortInfo, kPort1);
  Sent();
  // With the full baud mask the list index equals the bit, so index 4 is 4800; framing index 3 is
  // 8N1.
  panel.Baud.SetIndex(4);     // 4800
  panel.Framing.SetIndex(3);  // 8N1
  EXPECT_EQ(panel.State.Caption(), "Changed");
  const uint64_t ticks = rig.host.ticks_fired;
  panel.SaveButton.Click();
  // The click does not return until five timer ticks have fired, which is the wait between the
  // write and the read-back.
  EXPECT_EQ(rig.host.ticks_fired - ticks, 5u);
  // 0x12C0 = 4800. Mode and string type are copied from the received record, since they were not
  // edited.
  const std::vector<uint8_t> expected = {0x01, 0x00,              // port 1
                                         0xC0, 0x12, 0x00, 0x00,  // 4800
                                         '8',  'N',  '1',  0x00,  // framing
                                         0x00, 0x00,              // (0)
                                         0x02,                    // per minute
                                         0x01,                    // SAT
                                         0x00, 0x00, 0x00, 0x00};
  auto sent = Sent();
  std::vector<SentFrame> mine;
  // Timer ticks may send frames of their own, so only the window's two codes are kept: the write,
  // then the read-back request for port 1.
  for (auto& f : sent)
    if (f.code == link::kCodeSerialPortWrite || f.code == link::kCodeSerialPortInfo)
      mine.push_back(f);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].code, link::kCodeSerialPortWrite);
  EXPECT_EQ(mine[0].payload, expected);
  EXPECT_EQ(mine[1].code, link::kCodeSerialPortInfo);
  EXPECT_EQ(mine[1].payload, (std::vector<uint8_t>{0x01, 0x00}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(SerialPrmTest, OverTheNetworkComZeroIsNotWritten) {
  // In network mode Save is disabled only on COM 0's tab, and its state follows the tab.
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  Open();
  EXPECT_FALSE(panel.SaveButton.Enabled());
  panel.TabControl.SetIndex(1);
  EXPECT_TRUE(panel.SaveButton.Enabled());
  panel.TabControl.SetIndex(3);
  EXPECT_TRUE(panel.SaveButton.Enabled());
  panel.TabControl.SetIndex(0);
  EXPECT_FALSE(panel.SaveButton.Enabled());

  // Reached through the tab question's Yes, Send on COM0 is refused with a message.
  Reply(link::kCodeSerialPortInfo, kPort1);
  Sent();
  // SaveButtonClick is called directly because the button is disabled. The kPort1 reply came on
  // tab 0 and was ignored. The refusal writes nothing but still asks for port 0 again.
  panel.SaveButtonClick();
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text,
            "COM0 settings cannot be changed\nin Network Connection Mode");
  EXPECT_EQ(rig.host.messages[0].caption, "Attention");
  EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::Ok);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeSerialPortInfo);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(SerialPrmTest, TabQuestionYesSendsAndStays) {
  OpenOnCom1();
  Reply(link::kCodeSerialPortInfo, kPort1);
  panel.Baud.SetIndex(0);  // 300
  Sent();
  // The queued answer is used by the next question.
  rig.host.answers.push_back(ui::Answer::Yes);
  // false means the tab change is refused. The window writes port 1 with the edited 300 baud,
  // requests port 1 again and stays on tab 1.
  EXPECT_FALSE(panel.TabControl.RequestIndex(2));
  EXPECT_TRUE(rig.host.Asked("Values have not been saved ! Save them now ?"));
  EXPECT_EQ(rig.host.messages.back().caption, "");
  EXPECT_EQ(rig.host.messages.back().buttons, ui::Buttons::YesNo);
  EXPECT_EQ(panel.TabControl.Index(), 1);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeSerialPortWrite);
  EXPECT_EQ(SerialPortWriteRecord::Decode(sent[0].payload).port, 1);
  EXPECT_EQ(SerialPortWriteRecord::Decode(sent[0].payload).settings.baud, 300u);
  EXPECT_EQ(sent[1].code, link::kCodeSerialPortInfo);
  EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{0x01, 0x00}));
}

TEST_F(SerialPrmTest, TabQuestionNoChangesTheTab) {
  OpenOnCom1();
  Reply(link::kCodeSerialPortInfo, kPort1);
  panel.Baud.SetIndex(0);
  Sent();
  rig.host.answers.push_back(ui::Answer::No);
  // With No the edits are dropped, the tab changes and port 2 is requested; nothing is written.
  EXPECT_TRUE(panel.TabControl.RequestIndex(2));
  EXPECT_EQ(panel.TabControl.Index(), 2);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeSerialPortInfo);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x02, 0x00}));

  // Without edits no question is asked.
  Reply(Port(2, 9600, "8N1", 1, 0));
  const size_t asked = rig.host.messages.size();
  EXPECT_TRUE(panel.TabControl.RequestIndex(1));
  EXPECT_EQ(rig.host.messages.size(), asked);
}

// A list that shows no selection sends what the clock last told for the port instead of a zero
// baud rate or an empty framing; before any reply it sends zeros and no string type.
TEST_F(SerialPrmTest, ListsWithoutSelectionSendWhatWasReceived) {
  Open();
  // Before any reply nothing is selected or received: the record holds zeros, an empty framing and
  // string type 0xFF.
  SerialPortWriteRecord before = panel.ControlsToRecord();
  EXPECT_EQ(before.settings.baud, 0u);
  EXPECT_EQ(before.settings.framing, "");
  EXPECT_EQ(before.settings.mode, 0);
  EXPECT_EQ(before.settings.string_type, 0xFF);

  // Port 0 matches tab 0. Masks 0x28, 0x08 and 0x01 offer neither 4800, 7O1 nor SAT, and mode 4 is
  // beyond SAT's three modes. Every list is therefore without a selection, and each field falls
  // back to the received value.
  Reply(Port(0, 4800, "7O1", 4, 1, 0x28, 0x08, 0x01));  // nothing of it is offered
  SerialPortWriteRecord w = panel.ControlsToRecord();
  EXPECT_EQ(w.settings.baud, 4800u);
  EXPECT_EQ(w.settings.framing, "7O1");
  EXPECT_EQ(w.settings.string_type, 1);
  EXPECT_EQ(w.settings.mode, 4);
}

TEST_F(SerialPrmTest, RecordToControlsToRecordKeepsEveryShownField) {
  Open();
  // Covers both ends of the baud table, string types 0, 1, 2 and none (0xFF), and one record with
  // narrowed masks. All are for port 0, the tab Open leaves selected.
  const std::vector<SerialPortInfoRecord> cases = {
      Port(0, 300, "7N2", 0, 0),     Port(0, 38400, "8E2", 4, 0),
      Port(0, 19200, "8N1", 2, 1),   Port(0, 1200, "7O2", 1, 2),
      Port(0, 9600, "8O1", 1, 0xFF), Port(0, 4800, "7E1", 3, 0, 0x10, 0x02, 0x01),
  };
  for (const SerialPortInfoRecord& r : cases) {
    SCOPED_TRACE(std::to_string(r.settings.baud) + " " + r.settings.framing);
    Reply(r);
    SerialPortWriteRecord w = panel.ControlsToRecord();
    EXPECT_EQ(w.port, r.port);
    EXPECT_EQ(w.settings, r.settings);
  }
}

TEST_F(SerialPrmTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  OpenOnCom1();
  Reply(link::kCodeSerialPortInfo, kPort1);
  panel.Baud.SetIndex(0);
  // A reply under another code, 82 bytes long.
  Reply(link::kCodePulseOutputInfo, std::vector<uint8_t>(82));
  // One byte short of 38, so the record is not decoded; the 300 baud edit and the "Changed" state
  // survive.
  Reply(link::kCodeSerialPortInfo, std::vector<uint8_t>(kPort1.begin(), kPort1.end() - 1));
  EXPECT_EQ(panel.Baud.SelectedText(), "300");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

TEST_F(SerialPrmTest, RefreshAsksForTheCurrentTabAndCloseClearsTheFlag) {
  Open();
  panel.TabControl.SetIndex(3);
  // kPort1 is for port 1 and is ignored on tab 3, so the window is still waiting.
  Reply(link::kCodeSerialPortInfo, kPort1);
  Sent();
  // Refresh requests the port of the selected tab, {0x03, 0x00}.
  panel.RefreshButton.Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x03, 0x00}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  // Close clears exchange_pending even though no reply for port 3 ever arrived.
  panel.Close();
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// COM1's reply arriving after the operator went on to COM2: shown there, the next Send would
// write COM1's settings to COM2. Only the reply for the port of the tab is taken.
TEST_F(SerialPrmTest, ALateReplyForAnotherPortIsNotShownOrSent) {
  Open();
  // The port 0 reply is taken on tab 0. Nothing is edited, so switching to tab 2 goes through.
  Reply(Port(0, 19200, "8N1", 1, 0));
  panel.TabControl.SetIndex(2);
  Reply(Port(2, 4800, "7E1", 3, 2));
  ASSERT_EQ(panel.Baud.SelectedText(), "4800");
  // A port 1 reply while tab 2 is shown is dropped; the lists, the state and the next write keep
  // port 2's values.
  Reply(link::kCodeSerialPortInfo, kPort1);  // late: COM1 at 9600 7E2
  EXPECT_EQ(panel.Baud.SelectedText(), "4800");
  EXPECT_EQ(panel.Framing.SelectedText(), "7E1");
  EXPECT_EQ(panel.String.SelectedText(), "NMEA");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  Sent();
  panel.SaveButton.Click();
  auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  ASSERT_EQ(sent[0].code, link::kCodeSerialPortWrite);
  // The write carries port 2 and the values received for it.
  const SerialPortWriteRecord w = SerialPortWriteRecord::Decode(sent[0].payload);
  EXPECT_EQ(w.port, 2);
  EXPECT_EQ(w.settings.baud, 4800u);
  EXPECT_EQ(w.settings.framing, "7E1");

  // While COM3 is asked for, a reply for COM2 leaves the lamp red and the lists alone.
  panel.TabControl.SetIndex(3);
  Reply(Port(2, 300, "8N2", 0, 0));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.Baud.SelectedText(), "4800");
}

}  // namespace
}  // namespace quartell::outputs
