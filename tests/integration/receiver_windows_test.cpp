// The receiver windows of the headless program against the simulated clock's model on the serial
// link: each window is opened from the menu, reads the clock's record, is changed, sends, and
// reads back what the clock stored. The model runs in this process on simulated time, so timer
// ticks pass without real pauses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/program_rig.h"
#include "link/codes.h"
#include "reference/service_password.h"

namespace quartell {
namespace {

class ReceiverWindows : public test::ProgramTest {
 protected:
  // Starts the simulated clock with `profile` behind COM7 and the program connected to it, and
  // waits until the clock has described itself; "ext" offers the extended controls in the menu.
  void Start(const std::string& profile) {
    StartModelSerial({"--profile", profile, "--text-every", "0"});
    StartConnected({"ext"});
  }
  // Opens the window of the menu entry and runs `script` in it.
  void Open(const char* entry, const char* window, const std::function<void(ui::Form&)>& script) {
    EXPECT_TRUE(ProgramTest::Open(entry, window, script)) << window << " did not open";
    EXPECT_FALSE(Ctx().poll.exchange_pending);
  }
  // The clock's record of `code` as it answers a bare request now (no window open).
  std::vector<uint8_t> ReadRecord(uint16_t code) {
    std::vector<uint8_t> got;
    bool have = false;
    Ctx().reply_handler = [&](const link::LinkFrame& f, uint16_t c) {
      if (c == code && !have) got.assign(f.payload.begin(), f.payload.end()), have = true;
    };
    link::LinkRequest(Ctx().Link(), code);
    PumpUntil([&] { return have; });
    Ctx().reply_handler = nullptr;
    EXPECT_TRUE(have) << "no reply to " << code;
    return got;
  }
};

TEST_F(ReceiverWindows, InitialPosition) {
  Start("gps");
  Open("InitialPosition1", "TInitPosPanel", [&](ui::Form& f) {
    EXPECT_EQ(f.Get<ui::Label>("State").Caption(), "Default");
    auto text = [&](const char* n) { return f.Get<ui::Edit>(n).Text(); };
    // The simulator's position: 47.0707 N 15.4395 E 365 m.
    ASSERT_TRUE(PressAndAwait(f, "InitPosRefresh"));
    EXPECT_EQ(text("PosLatDeg"), "47");
    EXPECT_EQ(text("PosLatMin"), " 4");
    EXPECT_EQ(text("PosLatSec"), "14");
    EXPECT_EQ(f.Get<ui::ComboBox>("LatPrefix").SelectedText(), "N");
    EXPECT_EQ(text("PosLonDeg"), " 15");
    EXPECT_EQ(text("PosLonMin"), "26");
    EXPECT_EQ(f.Get<ui::ComboBox>("LonPrefix").SelectedText(), "E");
    EXPECT_EQ(text("PosAlt"), "365");

    f.Get<ui::Edit>("PosLatDeg").Type("33");
    f.Get<ui::ComboBox>("LatPrefix").SetIndex(1);
    f.Get<ui::Edit>("PosAlt").Type("-12");
    ASSERT_TRUE(PressAndAwait(f, "InitPosSend"));
    EXPECT_TRUE(f.Get<ui::Button>("InitPosSend").Enabled());
    ASSERT_TRUE(PressAndAwait(f, "InitPosRefresh"));
    EXPECT_EQ(text("PosLatDeg"), "33");
    EXPECT_EQ(f.Get<ui::ComboBox>("LatPrefix").SelectedText(), "S");
    EXPECT_EQ(text("PosLonDeg"), " 15");
    EXPECT_EQ(text("PosAlt"), "-12");
  });
  // The longitude went back exactly as the clock gave it.
  const std::vector<uint8_t> pos = ReadRecord(link::kCodeInitialPosition);
  ASSERT_EQ(pos.size(), 24u);
  EXPECT_DOUBLE_EQ(link::GetWireF64(pos, 8), 15.4395 * 3.141592653589793 / 180.0);
  EXPECT_LT(link::GetWireF64(pos, 0), 0.0);
  EXPECT_EQ(link::GetWireF64(pos, 16), -12.0);
}

TEST_F(ReceiverWindows, CableLength) {
  Start("gps");
  Open("CableLength", "TCableLengthPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    EXPECT_EQ(f.Get<ui::Edit>("CableLength").Text(), "  20");
    EXPECT_EQ(f.Get<ui::Label>("DelayTime").Caption(), "100 ns");
    f.Get<ui::Edit>("CableLength").Type("350");
    ASSERT_TRUE(PressAndAwait(f, "Send"));
    EXPECT_EQ(f.Get<ui::Edit>("CableLength").Text(), " 350");
    EXPECT_EQ(f.Get<ui::Label>("DelayTime").Caption(), "1.750 us");
  });
  EXPECT_EQ(ReadRecord(link::kCodeCableLength), (std::vector<uint8_t>{0x5E, 0x01}));
}

TEST_F(ReceiverWindows, DistanceFromTransmitter) {
  Start("qlw");
  Open("RxDistance", "TRxDistPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    EXPECT_EQ(f.Get<ui::Edit>("Distance").Text(), " 220");
    f.Get<ui::UpDown>("UpDown1").SetPosition(640);
    ASSERT_TRUE(PressAndAwait(f, "Send"));
    EXPECT_EQ(f.Get<ui::Edit>("Distance").Text(), " 640");
  });
  EXPECT_EQ(ReadRecord(link::kCodeTxDistance), (std::vector<uint8_t>{0x80, 0x02}));
}

TEST_F(ReceiverWindows, NavigationEngine) {
  Start("gps");
  const std::vector<uint8_t> before = ReadRecord(link::kCodeNavEngineSettings);
  ASSERT_EQ(before.size(), 56u);
  Open("NavigationMode", "TNavModePanel", [&](ui::Form& f) {
    auto& platform = f.Get<ui::ComboBox>("Platform");
    ASSERT_TRUE(PumpUntil([&] { return platform.SelectedText() == "Stationary  "; }));
    platform.SetIndex(4);
    f.Get<ui::Button>("Send").Click();
    EXPECT_EQ(f.Get<ui::Label>("State").Caption(), "Receive");
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    EXPECT_EQ(platform.SelectedText(), "Automotive  ");
  });
  // Only the platform fields changed: the platform byte and the flag at 20; 24 and 28 and every
  // byte the window does not know are as they were.
  std::vector<uint8_t> expected = before;
  expected[0] = 4;
  link::PutU32(expected, 20, 0);
  EXPECT_EQ(ReadRecord(link::kCodeNavEngineSettings), expected);
}

TEST_F(ReceiverWindows, SatelliteSystems) {
  Start("gnss");
  Open("SNSMode", "TFormGPSGLOMode", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    auto& gps = f.Get<ui::CheckBox>("cbGnss_GPS");
    auto& glonass = f.Get<ui::CheckBox>("cbGnss_Glonass");
    auto& galileo = f.Get<ui::CheckBox>("cbGnss_Galileo");
    EXPECT_TRUE(gps.Visible() && gps.Checked());
    EXPECT_TRUE(glonass.Visible() && glonass.Checked());
    EXPECT_TRUE(galileo.Visible() && !galileo.Checked());
    gps.SetChecked(false);
    galileo.SetChecked(true);
    ASSERT_TRUE(PressAndAwait(f, "SendButton"));
    EXPECT_FALSE(gps.Checked());
    EXPECT_TRUE(glonass.Checked());
    EXPECT_TRUE(galileo.Checked());
  });
  EXPECT_EQ(ReadRecord(link::kCodeSatSystemMode).at(0), 0x0A);
}

TEST_F(ReceiverWindows, TimeScale) {
  Start("gps");
  Open("Timescale", "TTimeScalePanel", [&](ui::Form& f) {
    auto& list = f.Get<ui::ComboBox>("TimeScale");
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"UTC/local", "GPS", "TAI"}));
    EXPECT_EQ(list.SelectedText(), "UTC/local");
    list.SetIndex(2);
    ASSERT_TRUE(PressAndAwait(f, "SendButton"));
    EXPECT_EQ(list.SelectedText(), "TAI");
  });
  EXPECT_EQ(ReadRecord(link::kCodeTimeScale).at(0), 2);
}

TEST_F(ReceiverWindows, ExtendedControls) {
  Start("gps");
  const std::string password = reference::ServicePassword().Derive("314000012345");
  Open("ExtendedControls", "TExtControlsPanel", [&](ui::Form& f) {
    auto edit = [&](const char* n) -> ui::Edit& { return f.Get<ui::Edit>(n); };
    auto& osc = f.Get<ui::ComboBox>("OscType");
    ASSERT_TRUE(PumpUntil([&] {
      return f.Get<ui::Label>("InitDacCal").Caption() == "17" && edit("FixedFreq").Enabled() &&
             f.Get<ui::ComboBox>("Prio3").Visible();
    }));
    EXPECT_EQ(edit("DacCalSet").Text(), "17");
    EXPECT_EQ(osc.SelectedText(), "OCXO MQ");
    EXPECT_EQ(edit("FixedFreq").Text(), "10000");
    EXPECT_EQ(f.Get<ui::ComboBox>("Prio1").SelectedText(), "IRIG");

    // A wrong password writes nothing and reads the oscillator back.
    osc.SetIndex(2);
    edit("Password").Type("00000000");
    f.Get<ui::Button>("OscSetButton").Click();
    EXPECT_TRUE(host_.Asked("Incorrect Password"));
    EXPECT_EQ(edit("Password").Text(), "PASSWORD");
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    EXPECT_EQ(osc.SelectedText(), "OCXO MQ");

    // The right one writes it.
    osc.SetIndex(2);
    edit("OscFlags").Type("1F");
    edit("Password").Type(password);
    ASSERT_TRUE(PressAndAwait(f, "OscSetButton"));
    EXPECT_EQ(osc.SelectedText(), "TCXO MQ");
    EXPECT_EQ(edit("OscFlags").Text(), "1F");

    edit("FixedFreq").Type("5000");
    ASSERT_TRUE(PressAndAwait(f, "FixedFreqButton"));
    EXPECT_EQ(edit("FixedFreq").Text(), "5000");

    host_.answers.push_back(ui::Answer::Yes);
    edit("DacCalSet").Type("-5");
    ASSERT_TRUE(PressAndAwait(f, "SendButton"));
    EXPECT_EQ(edit("DacCalSet").Text(), "-5");
    EXPECT_EQ(f.Get<ui::Label>("InitDacCal").Caption(), "17");

    auto& prio2 = f.Get<ui::ComboBox>("Prio2");
    EXPECT_EQ(prio2.SelectedText(), "PPS in");
    prio2.SetIndex(5);  // "NTP"
    ASSERT_TRUE(PressAndAwait(f, "PrioSend"));
    EXPECT_EQ(prio2.SelectedText(), "NTP");
    EXPECT_EQ(f.Get<ui::ComboBox>("Prio3").Index(), -1);
    EXPECT_EQ(f.Get<ui::ComboBox>("Prio0").SelectedText(), "GPS");
  });
  EXPECT_EQ(ReadRecord(link::kCodeOscillatorType), (std::vector<uint8_t>{0x08, 0x1F}));
  EXPECT_EQ(ReadRecord(link::kCodeFixedFrequency), (std::vector<uint8_t>{0x88, 0x13, 0, 0}));
  EXPECT_EQ(ReadRecord(link::kCodeDacCalibration), (std::vector<uint8_t>{0xFB, 0x07}));
  const std::vector<uint8_t> prio = ReadRecord(link::kCodeReferencePriorityRead);
  ASSERT_GE(prio.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(prio.begin(), prio.begin() + 4),
            (std::vector<uint8_t>{0, 4, 5, 255}));
}

}  // namespace
}  // namespace quartell
