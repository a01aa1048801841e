// The synthesizer, IRIG output, GPIO, HaveQuick and time code zone windows of the headless
// program against the simulated clock's model on the serial link: each window is opened from its
// menu entry, shows what the clock has, sends a change and shows what the clock stored. The model
// runs in this process on simulated time, so timer ticks pass without real pauses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/program_rig.h"

namespace quartell {
namespace {

// Connect starts the model and waits for its receiver description; ReadBack confirms a send by
// watching the window's State caption.
class Outputs2Windows : public test::ProgramTest {
 protected:
  // The simulated clock on a COM name in the working directory, and the program connected to it
  // over the serial link; returns once the clock's description has arrived.
  void Connect(const std::vector<std::string>& sim_args, uint16_t help_language = 0) {
    StartModelSerial(sim_args);
    // Set before StartProgram so the program starts with it; every test here keeps 0 except the
    // long-wave one, which passes 1.
    setup_.help_language = help_language;
    StartProgram();
    ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link()));
    // A model of 0 means the receiver information has not arrived, and the tests check menu
    // entries straight after Connect, so they wait for it here.
    ASSERT_TRUE(PumpUntil([this] { return Main().Ctx().receiver_info.model != 0; }))
        << "no receiver information";
  }
  // Waits for the lamp to go red (the request is out) and then green again.
  bool ReadBack(ui::Form& f) {
    // Must be called right after a send: the caption has to read "Receive" already, so a stale
    // "Updated" from before the click cannot pass, and the call returns false at once otherwise.
    return f.Get<ui::Label>("State").Caption() == "Receive" && AwaitUpdated(f);
  }
};

TEST_F(Outputs2Windows, SynthesizerSendsAndReadsBackWhatTheClockStored) {
  Connect({});
  ASSERT_TRUE(Main().MenuEntry("Synthesizer").Enabled());
  // The four digit edits and the range joined, so the first read of "1","0","0","0" with MHz gives
  // "1000 MHz".
  auto frequency = [](ui::Form& f) {
    return Text(f, "freq_hi") + Text(f, "freq_hi_m") + Text(f, "freq_lo_m") + Text(f, "freq_lo") +
           " " + Selected(f, "FreqRange");
  };
  // Same joining for the phase: the digits 1,2,3,4 with the negative direction give "1234 -", that
  // is -123,4 degrees.
  auto phase = [](ui::Form& f) {
    return Text(f, "phase_hi") + Text(f, "phase_hi_m") + Text(f, "phase_lo_m") +
           Text(f, "phase_lo") + " " + Selected(f, "PhaseDir");
  };
  std::string first, stored, stored_phase;
  bool read = false, sent = false;
  ASSERT_TRUE(Open("Synthesizer", "TSynthForm", [&](ui::Form& f) {
    read = PumpUntil([&] { return Updated(f); });
    first = frequency(f);
    // 0,750 kHz with a phase of -123,4 degrees.
    f.Get<ui::ComboBox>("FreqRange").SetIndex(1);
    for (auto [edit, digit] : {std::pair{"freq_hi", "0"},
                               {"freq_hi_m", "7"},
                               {"freq_lo_m", "5"},
                               {"freq_lo", "0"},
                               {"phase_hi", "1"},
                               {"phase_hi_m", "2"},
                               {"phase_lo_m", "3"},
                               {"phase_lo", "4"}})
      f.Get<ui::Edit>(edit).Type(digit);
    // Index 1 is the direction that reads back as "-".
    f.Get<ui::ComboBox>("PhaseDir").SetIndex(1);
    f.Get<ui::Button>("Send").Click();
    sent = ReadBack(f);
  }));
  EXPECT_TRUE(read);
  EXPECT_EQ(first, "1000 MHz");
  EXPECT_TRUE(sent);
  // A second window reads the clock afresh, so what it shows is what the clock kept, not what was
  // typed.
  ASSERT_TRUE(Open("Synthesizer", "TSynthForm", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    stored = frequency(f);
    stored_phase = phase(f);
  }));
  EXPECT_EQ(stored, "0750 kHz");
  EXPECT_EQ(stored_phase, "1234 -");
  EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
}

TEST_F(Outputs2Windows, IrigOutputSendsAndReadsBackWhatTheClockStored) {
  Connect({});
  ASSERT_TRUE(Main().MenuEntry("IRIG").Visible());
  std::string first, stored;
  size_t offered = 0;
  bool tfom_enabled = false, tfom = false, local = false;
  // Everything is read inside one window: after ReadBack the controls show the clock's reply to
  // the send.
  ASSERT_TRUE(Open("IRIG", "TIRIGPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    first = Selected(f, "IrigCode");
    offered = f.Get<ui::ComboBox>("IrigCode").Items().size();
    Choose(f, "IrigCode", "C37.118");
    f.Get<ui::CheckBox>("DisableTFOM").SetChecked(true);
    f.Get<ui::CheckBox>("CodeLocal").SetChecked(true);
    f.Get<ui::Button>("Send").Click();
    ASSERT_TRUE(ReadBack(f));
    stored = Selected(f, "IrigCode");
    // Checked after the reply, so it tells whether the TFOM box stays usable with the code the
    // clock stored.
    tfom_enabled = f.Get<ui::CheckBox>("DisableTFOM").Enabled();
    tfom = f.Get<ui::CheckBox>("DisableTFOM").Checked();
    local = f.Get<ui::CheckBox>("CodeLocal").Checked();
  }));
  EXPECT_EQ(first, "IEEE1344");
  EXPECT_EQ(offered, 17u);
  EXPECT_EQ(stored, "C37.118");
  EXPECT_TRUE(tfom_enabled);
  EXPECT_TRUE(tfom);
  EXPECT_TRUE(local);
}

TEST_F(Outputs2Windows, GpioSendsAndReadsBackAFrequencyInputAndABitsOutput) {
  Connect({});
  ASSERT_TRUE(Main().MenuEntry("GPIOSettings").Visible());
  std::vector<std::string> tabs;
  std::string freq, unit, slip, format, sa, ssm, label;
  std::vector<std::string> formats;
  ASSERT_TRUE(Open("GPIOSettings", "TGPIOForm", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    auto& tab = f.Get<ui::TabControl>("TabControl");
    tabs = tab.Tabs();
    ASSERT_EQ(Selected(f, "GPIO_Mode"), "Freq. In");
    EXPECT_EQ(Text(f, "Freq"), "10");
    f.Get<ui::Edit>("Freq").Type("1544");
    Choose(f, "FreqRange", "kHz");
    // The slip value uses a decimal comma, matched as the exact item text.
    Choose(f, "SlipCycles", "2,75");
    f.Get<ui::Button>("BitBtn1").Click();
    ASSERT_TRUE(ReadBack(f));
    freq = Text(f, "Freq");
    unit = Selected(f, "FreqRange");
    slip = Selected(f, "SlipCycles");

    ASSERT_TRUE(tab.RequestIndex(4));  // saved: no question
    // Waiting for the mode as well as Updated ensures that the fields are those of GPIO 4, not of
    // the tab just left.
    ASSERT_TRUE(PumpUntil([&] { return Updated(f) && Selected(f, "GPIO_Mode") == "BITS out"; }));
    formats = f.Get<ui::ComboBox>("FixedFreqVal").Items();
    Choose(f, "FixedFreqVal", "E1 framed");
    Choose(f, "SaBits", "Sa6");
    Choose(f, "maxSSM", "0011");
    f.Get<ui::Button>("BitBtn1").Click();
    // The second send, from GPIO 4, must also come back before its choices are read.
    ASSERT_TRUE(ReadBack(f));
    format = Selected(f, "FixedFreqVal");
    sa = Selected(f, "SaBits");
    ssm = Selected(f, "maxSSM");
    // Read after the reply because the label depends on the format the clock stored.
    label = f.Get<ui::Label>("SaBitsLabel").Caption();
  }));
  EXPECT_EQ(tabs, (std::vector<std::string>{"GPIO 0", "GPIO 1", "GPIO 2", "GPIO 3", "GPIO 4"}));
  EXPECT_EQ(freq, "1544");
  EXPECT_EQ(unit, "kHz");
  EXPECT_EQ(slip, "2,75");
  EXPECT_EQ(formats, (std::vector<std::string>{"E1 framed", "T1 framed", "T1 timing"}));
  EXPECT_EQ(format, "E1 framed");
  EXPECT_EQ(sa, "Sa6");
  EXPECT_EQ(ssm, "0011");
  EXPECT_EQ(label, "SaBits");
}

TEST_F(Outputs2Windows, HaveQuickSendsAndReadsBackWhatTheClockStored) {
  Connect({});
  ASSERT_TRUE(Main().MenuEntry("HaveQuickSettings").Visible());
  std::string first, stored;
  size_t offered = 0;
  bool local = false, inverted = false;
  ASSERT_TRUE(Open("HaveQuickSettings", "THaveQuickPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    first = Selected(f, "HaveQuickFormat");
    offered = f.Get<ui::ComboBox>("HaveQuickFormat").Items().size();
    Choose(f, "HaveQuickFormat", "SATURN II");
    f.Get<ui::CheckBox>("cbLocalTime").SetChecked(true);
    f.Get<ui::CheckBox>("cbInverted").SetChecked(true);
    f.Get<ui::Button>("Send").Click();
    ASSERT_TRUE(ReadBack(f));
    stored = Selected(f, "HaveQuickFormat");
    local = f.Get<ui::CheckBox>("cbLocalTime").Checked();
    inverted = f.Get<ui::CheckBox>("cbInverted").Checked();
  }));
  EXPECT_EQ(first, "HaveQuick I");
  EXPECT_EQ(offered, 6u);
  EXPECT_EQ(stored, "SATURN II");
  EXPECT_TRUE(local);
  EXPECT_TRUE(inverted);
}

TEST_F(Outputs2Windows, LongWaveTimeCodeZoneSendsAndReadsBackInGerman) {
  // The long-wave profile with immediate sync and help language 1, so the zone names come in the
  // form the test expects.
  Connect({"--profile", "qlw", "--sync-after", "0"}, 1);
  std::vector<std::string> names;
  std::string first, stored;
  ASSERT_TRUE(Open("SetTimezone1", "TTZcodePanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    names = f.Get<ui::ComboBox>("Timezone").Items();
    first = Selected(f, "Timezone");
    // Index 2 of the four names read above is "UTC".
    f.Get<ui::ComboBox>("Timezone").SetIndex(2);
    f.Get<ui::Button>("Send").Click();
    ASSERT_TRUE(ReadBack(f));
    stored = Selected(f, "Timezone");
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"MEZ/MESZ", "MEZ", "UTC", "OEZ/OESZ"}));
  EXPECT_EQ(first, "MEZ/MESZ");
  EXPECT_EQ(stored, "UTC");
  // Closing the window must leave no exchange waiting on the link.
  EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
}

}  // namespace
}  // namespace quartell
