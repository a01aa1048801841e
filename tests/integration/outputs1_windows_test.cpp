// The serial ports, pulse outputs, pulse timer and output enable windows against the simulated
// clock over the network with the login: each window is opened from the menu, reads the clock,
// is changed, sends, and shows what the clock stored. The simulator runs in real time, so timer
// ticks pass with short real pauses between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/program_rig.h"
#include "link/codes.h"

namespace quartell {
namespace {

class Outputs1Windows : public test::ProgramTest {
 protected:
  // The simulator on a loopback address of its own and the program logged in to it.
  void Connect(std::vector<std::string> sim_args) {
    StartSimulatorNetwork(std::move(sim_args));
    StartProgram();
    ASSERT_TRUE(link::LinkIsOpen(Ctx().Link())) << "login failed";
  }
  static ui::ComboBox& List(ui::Form& f, const char* name) { return f.Get<ui::ComboBox>(name); }
  static ui::Edit& Edit(ui::Form& f, const char* name) { return f.Get<ui::Edit>(name); }
};

TEST_F(Outputs1Windows, SerialPortsWindow) {
  Connect({"--com-ports", "4", "--string-types", "4"});
  ASSERT_TRUE(PumpUntil([this] { return Ctx().port_settings_known; })) << "no string types";

  bool read = false, stored = false;
  std::vector<std::string> com0_bauds, bauds, framings;
  bool save_on_com0 = true;
  host_.OnModal("TSerialPrm", [&](ui::Form& f) {
    ASSERT_TRUE(AwaitUpdated(f));
    save_on_com0 = f.Get<ui::Button>("SaveButton").Enabled();
    com0_bauds = List(f, "Baud").Items();
    ASSERT_TRUE(f.Get<ui::TabControl>("TabControl").RequestIndex(1));
    read = AwaitUpdated(f);
    bauds = List(f, "Baud").Items();
    framings = List(f, "Framing").Items();
    Choose(f, "Baud", "4800");
    Choose(f, "Framing", "8N1");
    Choose(f, "String", "NMEA RMC");
    f.Get<ui::Button>("SaveButton").Click();
    stored = AwaitUpdated(f);
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("SerialParameter1").Click();
  ASSERT_EQ(host_.modal_log.back(), "TSerialPrm");
  EXPECT_FALSE(save_on_com0);  // COM0 carries the network link
  EXPECT_EQ(com0_bauds.size(), 8u);
  EXPECT_TRUE(read);
  EXPECT_EQ(bauds, (std::vector<std::string>{"1200", "2400", "4800", "9600"}));
  EXPECT_EQ(framings, (std::vector<std::string>{"7E1", "7E2", "8N1"}));
  EXPECT_TRUE(stored);

  std::string baud, framing, string, mode;
  host_.OnModal("TSerialPrm", [&](ui::Form& f) {
    ASSERT_TRUE(AwaitUpdated(f));
    f.Get<ui::TabControl>("TabControl").RequestIndex(1);
    ASSERT_TRUE(AwaitUpdated(f));
    baud = List(f, "Baud").SelectedText();
    framing = List(f, "Framing").SelectedText();
    string = List(f, "String").SelectedText();
    mode = List(f, "Mode").SelectedText();
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("SerialParameter1").Click();
  EXPECT_EQ(baud, "4800");
  EXPECT_EQ(framing, "8N1");
  EXPECT_EQ(string, "NMEA RMC");
  EXPECT_EQ(mode, "per second");  // the only mode of that string
  EXPECT_FALSE(Ctx().poll.exchange_pending);
}

TEST_F(Outputs1Windows, PulseOutputsWindow) {
  Connect({"--com-ports", "4", "--prog-outputs", "4"});
  ASSERT_TRUE(PumpUntil([this] { return Ctx().receiver_info.model != 0; }));

  std::vector<std::string> tabs, modes;
  std::string first_mode, first_pulse, port;
  bool stored = false;
  host_.OnModal("TProgOutPanel", [&](ui::Form& f) {
    ASSERT_TRUE(AwaitUpdated(f));
    tabs = f.Get<ui::TabControl>("TabControl").Tabs();
    first_mode = List(f, "Mode").SelectedText();
    first_pulse = Edit(f, "SingleShotTime").Text();
    ASSERT_TRUE(f.Get<ui::TabControl>("TabControl").RequestIndex(2));
    ASSERT_TRUE(AwaitUpdated(f));
    modes = List(f, "Mode").Items();
    port = List(f, "TimestrPort").SelectedText();
    Choose(f, "TimestrPort", "COM3");
    f.Get<ui::Button>("SendButton").Click();
    stored = AwaitUpdated(f);
    // Output 1: a pulse of 5 ms goes out as the shortest the clock knows, 10 ms.
    ASSERT_TRUE(f.Get<ui::TabControl>("TabControl").RequestIndex(0));
    ASSERT_TRUE(AwaitUpdated(f));
    Edit(f, "SingleShotTime").Type("5");
    f.Get<ui::Button>("SendButton").Click();
    ASSERT_TRUE(AwaitUpdated(f));
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("PulsesTimer1").Click();
  ASSERT_EQ(host_.modal_log.back(), "TProgOutPanel");
  EXPECT_EQ(tabs, (std::vector<std::string>{"PORT 1", "PORT 2", "PORT 3", "PORT 4"}));
  EXPECT_EQ(first_mode, "Pulse Per Second");
  EXPECT_EQ(first_pulse, "200");
  EXPECT_EQ(modes, (std::vector<std::string>{"Idle", "DCF77 Marks", "COM Time String"}));
  EXPECT_EQ(port, "COM1");
  EXPECT_TRUE(stored);

  std::string port_back, pulse_back;
  host_.OnModal("TProgOutPanel", [&](ui::Form& f) {
    ASSERT_TRUE(AwaitUpdated(f));
    pulse_back = Edit(f, "SingleShotTime").Text();
    f.Get<ui::TabControl>("TabControl").RequestIndex(2);
    ASSERT_TRUE(AwaitUpdated(f));
    port_back = List(f, "TimestrPort").SelectedText();
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("PulsesTimer1").Click();
  EXPECT_EQ(port_back, "COM3");
  EXPECT_EQ(pulse_back, "10");
}

TEST_F(Outputs1Windows, EnableOutputsWindow) {
  Connect({});
  ASSERT_TRUE(PumpUntil([this] { return Ctx().receiver_info.model != 0; }));

  std::string serial, pulses, synth;
  bool stored = false;
  host_.OnModal("TEnableOutputs", [&](ui::Form& f) {
    ASSERT_TRUE(AwaitUpdated(f));
    serial = List(f, "Serial").SelectedText();
    pulses = List(f, "Pulses").SelectedText();
    synth = List(f, "Synthesizer").SelectedText();
    Choose(f, "Serial", "if Sync.");
    Choose(f, "Pulses", "always");
    f.Get<ui::Button>("SendEna").Click();
    stored = AwaitUpdated(f);
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("Enable").Click();
  ASSERT_EQ(host_.modal_log.back(), "TEnableOutputs");
  EXPECT_EQ(serial, "always");
  EXPECT_EQ(pulses, "if Sync.");
  EXPECT_EQ(synth, "always");
  EXPECT_TRUE(stored);

  host_.OnModal("TEnableOutputs", [&](ui::Form& f) {
    ASSERT_TRUE(AwaitUpdated(f));
    serial = List(f, "Serial").SelectedText();
    pulses = List(f, "Pulses").SelectedText();
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("Enable").Click();
  EXPECT_EQ(serial, "if Sync.");
  EXPECT_EQ(pulses, "always");
  EXPECT_FALSE(Ctx().poll.exchange_pending);
}

TEST_F(Outputs1Windows, PulseTimerWindowOfAnOlderClock) {
  Connect({"--profile", "zrt714"});
  // Two bursts answered: the clock has had the first one's request for the receiver information
  // before it answered the second one's identification, and gave none.
  ASSERT_TRUE(PumpUntil([this] { return Replies(link::kCodeIdentText) >= 2; }))
      << "the clock did not identify itself";
  ASSERT_EQ(Ctx().device_variant, core::kVariantZRT714);
  ASSERT_EQ(Ctx().receiver_info.model, 0);

  std::string first_mode, oc3_mode, oc3_on;
  bool stored = false;
  host_.OnModal("TTimerPanel", [&](ui::Form& f) {
    // The window asks twice for its first program: both answers are in before another is chosen.
    const int before = Replies(link::kCodeTimerProgram);
    ASSERT_TRUE(AwaitUpdated(f));
    first_mode = List(f, "Mode").SelectedText();
    ASSERT_TRUE(PumpUntil([&] { return Replies(link::kCodeTimerProgram) >= before + 2; }));
    List(f, "Channel").SetIndex(2);
    ASSERT_TRUE(AwaitUpdated(f));
    oc3_mode = List(f, "Mode").SelectedText();
    oc3_on = Edit(f, "OnTime1").Text();
    Choose(f, "Mode", "Cyclic");
    Edit(f, "OnTime1").Type("00:00:08");
    Edit(f, "SingleShotTime").Type("100");
    f.Get<ui::CheckBox>("Inverted").SetChecked(true);
    f.Get<ui::Button>("SendPrograms").Click();
    stored = AwaitUpdated(f);
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("PulsesTimer1").Click();
  ASSERT_EQ(host_.modal_log.back(), "TTimerPanel");
  EXPECT_EQ(first_mode, "Pulse per sec.");
  EXPECT_EQ(oc3_mode, "Timer");
  EXPECT_EQ(oc3_on, "06:00:00");
  EXPECT_TRUE(stored);

  std::string mode, cycle, pulse;
  bool inverted = false;
  host_.OnModal("TTimerPanel", [&](ui::Form& f) {
    const int before = Replies(link::kCodeTimerProgram);
    ASSERT_TRUE(AwaitUpdated(f));
    ASSERT_TRUE(PumpUntil([&] { return Replies(link::kCodeTimerProgram) >= before + 2; }));
    List(f, "Channel").SetIndex(2);
    ASSERT_TRUE(AwaitUpdated(f));
    mode = List(f, "Mode").SelectedText();
    cycle = Edit(f, "OnTime1").Text();
    pulse = Edit(f, "SingleShotTime").Text();
    inverted = f.Get<ui::CheckBox>("Inverted").Checked();
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("PulsesTimer1").Click();
  EXPECT_EQ(mode, "Cyclic");
  EXPECT_EQ(cycle, "00:00:08");
  EXPECT_EQ(pulse, "100");
  EXPECT_TRUE(inverted);
  EXPECT_FALSE(Ctx().poll.exchange_pending);
}

// Writes the clock does not support are not taken: what is read back is what it kept.
TEST(Outputs1ClockLimits, WritesAreTakenWithinWhatEachOutputOffers) {
  QUARTELL_REQUIRE(std::filesystem::exists(test::SimBinary()), "the simulated clock (clocksim)");
  test::SimProcess sim({"--no-pty", "--quiet", "--com-ports", "4", "--prog-outputs", "4"});
  ASSERT_TRUE(sim.ready);
  auto client = test::Client::Tcp(sim.tcp_port);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Login("tarvenol"));
  link::Terminal& link = client->link();
  auto read_back = [&](uint16_t code, uint16_t index) -> std::vector<uint8_t> {
    const size_t from = client->frames.size();
    if (code == link::kCodeEnableFlags)
      link::LinkRequest(link, code);
    else
      link::LinkSendWord(link, code, index);
    const test::Received* r = client->Await(code, 2000, from);
    return r ? r->payload : std::vector<uint8_t>{};
  };

  // Port 1 offers 1200-9600 and 7E1, 7E2, 8N1: 38400 is not taken, 8N1 is; mode 4 is not
  // allowed for the SAT string (modes 0-2).
  std::vector<uint8_t> port = {0x01, 0x00, 0x00, 0x96, 0x00, 0x00, '8',  'N',  '1',
                               0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00};
  link.SendRecord(link::kCodeSerialPortWrite, port);
  std::vector<uint8_t> p = read_back(link::kCodeSerialPortInfo, 1);
  ASSERT_EQ(p.size(), 38u);
  EXPECT_EQ(link::GetU32(p, 2), 9600u);
  EXPECT_EQ(link::GetText(p, 6, 4), "8N1");
  EXPECT_EQ(p[13], 1);  // SAT
  EXPECT_EQ(p[12], 1);  // per second, as it was

  // Output 4 offers Idle and the pulse modes only: mode 12 is not taken, its pulse length is,
  // and the Sync. only and UTC flags go for want of those choices.
  std::vector<uint8_t> out(70, 0);
  out[0] = 3;
  out[2] = 12;
  out[4] = 0;        // a pulse length of 0 becomes 1
  out[8] = 0x07;     // all three flags
  out[10 + 4] = 25;  // on 1 at 25:00:00 is no time of day
  out[20 + 4] = 12;  // off 1 at 12:00:00
  link.SendRecord(link::kCodePulseOutputWrite, out);
  std::vector<uint8_t> o = read_back(link::kCodePulseOutputInfo, 3);
  ASSERT_EQ(o.size(), 82u);
  EXPECT_EQ(link::GetU16(o, 2), 5);  // Pulse Per Min, as it was
  EXPECT_EQ(link::GetU16(o, 4), 1);
  EXPECT_EQ(link::GetU16(o, 8), 0x0001);
  EXPECT_EQ(o[2 + 8 + 4], 8);    // on 1 kept 08:00:00
  EXPECT_EQ(o[2 + 18 + 4], 12);  // off 1 taken

  // Enable flags: serial 1 is no choice, offset 4 is always 7.
  link.SendRecord(link::kCodeEnableFlags,
                  std::vector<uint8_t>{0x01, 0x00, 0x03, 0x00, 0x09, 0x00, 0x00, 0x00});
  EXPECT_EQ(read_back(link::kCodeEnableFlags, 0),
            (std::vector<uint8_t>{0x03, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace quartell
