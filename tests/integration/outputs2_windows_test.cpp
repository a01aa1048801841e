// The synthesizer, IRIG output, GPIO, HaveQuick and time code zone windows of the headless
// program against the simulated clock over its pseudo-terminal: each window is opened from its
// menu entry, shows what the clock has, sends a change and shows what the clock stored. The
// simulator runs in real time, so timer ticks pass with short real pauses between them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "outputs/output_windows.h"
#include "support/scripted_host.h"

namespace quartell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kSimulator = QUARTELL_BINARY_DIR "/tools/clocksim/clocksim";

// The simulator as a child process; its start-up lines are read until "ready".
class Simulator {
 public:
  bool Start(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv{const_cast<char*>(kSimulator)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kSimulator, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) return false;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == "ready") return true;
      line.clear();
    }
    return false;
  }
  ~Simulator() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Modal waits of the program take real time here, as on the desktop.
class PacedHost : public test::ScriptedHost {
 public:
  void ProcessMessages() override {
    std::this_thread::sleep_for(20ms);
    ScriptedHost::ProcessMessages();
  }
};

class Outputs2Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSimulator)) GTEST_SKIP() << "clocksim is not built: " << kSimulator;
    old_cwd_ = fs::current_path();
    dir_ = fs::path(QUARTELL_BINARY_DIR) / "test-tmp" /
           (std::string("outputs2-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override {
    app_.reset();
    sim_.reset();
    std::error_code ec;
    fs::current_path(old_cwd_, ec);
    fs::remove_all(dir_, ec);
  }

  // The simulated clock on a COM name in the working directory, and the program connected to it
  // over the serial link; returns once the clock's description has arrived.
  void Connect(std::vector<std::string> sim_args, uint16_t help_language = 0) {
    const fs::path com = dir_ / "data" / "COM7";
    sim_args.insert(sim_args.end(), {"--no-tcp", "--no-udp", "--link", com.string(), "--log",
                                     (dir_ / "sim.log").string()});
    ASSERT_TRUE(sim_->Start(sim_args)) << "the simulator did not start";
    core::SetupRecord setup = core::SetupRecord::Defaults();
    setup.connection_mode = core::kModeSerial;
    setup.serial.port_name = "COM7";
    setup.help_language = help_language;
    ASSERT_EQ(core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName), 0);
    app_ = std::make_unique<core::Application>(host_, std::vector<std::string>{}, dir_.string(),
                                               dir_.string());
    outputs::AddOutputWindows(app_->Context());
    app_->Start();
    ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link()));
    ASSERT_TRUE(PumpUntil([this] { return Main().Ctx().receiver_info.model != 0; }))
        << "no receiver information";
  }
  core::TMainForm& Main() { return static_cast<core::TMainForm&>(app_->MainForm()); }

  // Lets timer ticks pass (in real time) until `done` or the time is up.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 8000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.Tick();
      std::this_thread::sleep_for(40ms);
    }
    return done();
  }
  // The lamp green with "Updated": what is shown came from the clock.
  static bool Updated(ui::Form& f) {
    return f.Get<ui::Label>("State").Caption() == "Updated" &&
           f.Get<ui::Lamp>("Led1").GetColour() == ui::kClGreen;
  }
  // Waits for the lamp to go red (the request is out) and then green again.
  bool ReadBack(ui::Form& f) {
    return f.Get<ui::Label>("State").Caption() == "Receive" &&
           PumpUntil([&] { return Updated(f); });
  }
  // Opens the window of a menu entry and runs `script` in it; false when it did not open.
  bool Open(const char* entry, const char* window, const std::function<void(ui::Form&)>& script) {
    const size_t shown = host_.modal_log.size();
    host_.OnModal(window, [&](ui::Form& f) {
      script(f);
      f.Close(ui::ModalResult::Ok);
    });
    Main().MenuEntry(entry).Click();
    return host_.modal_log.size() == shown + 1 && host_.modal_log.back() == window;
  }
  static void Select(ui::Form& f, const char* list, const std::string& text) {
    auto& l = f.Get<ui::ComboBox>(list);
    for (size_t i = 0; i < l.Items().size(); ++i)
      if (l.Items()[i] == text) return l.SetIndex(static_cast<int>(i));
    ADD_FAILURE() << text << " is not offered in " << list;
  }
  static std::string Selected(ui::Form& f, const char* list) {
    return f.Get<ui::ComboBox>(list).SelectedText();
  }
  static std::string Text(ui::Form& f, const char* edit) { return f.Get<ui::Edit>(edit).Text(); }

  PacedHost host_;
  std::unique_ptr<Simulator> sim_ = std::make_unique<Simulator>();
  std::unique_ptr<core::Application> app_;
  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(Outputs2Windows, SynthesizerSendsAndReadsBackWhatTheClockStored) {
  Connect({});
  ASSERT_TRUE(Main().MenuEntry("Synthesizer").Enabled());
  auto frequency = [](ui::Form& f) {
    return Text(f, "freq_hi") + Text(f, "freq_hi_m") + Text(f, "freq_lo_m") + Text(f, "freq_lo") +
           " " + Selected(f, "FreqRange");
  };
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
    f.Get<ui::ComboBox>("PhaseDir").SetIndex(1);
    f.Get<ui::Button>("Send").Click();
    sent = ReadBack(f);
  }));
  EXPECT_TRUE(read);
  EXPECT_EQ(first, "1000 MHz");
  EXPECT_TRUE(sent);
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
  ASSERT_TRUE(Open("IRIG", "TIRIGPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    first = Selected(f, "IrigCode");
    offered = f.Get<ui::ComboBox>("IrigCode").Items().size();
    Select(f, "IrigCode", "C37.118");
    f.Get<ui::CheckBox>("DisableTFOM").SetChecked(true);
    f.Get<ui::CheckBox>("CodeLocal").SetChecked(true);
    f.Get<ui::Button>("Send").Click();
    ASSERT_TRUE(ReadBack(f));
    stored = Selected(f, "IrigCode");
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
    Select(f, "FreqRange", "kHz");
    Select(f, "SlipCycles", "2,75");
    f.Get<ui::Button>("BitBtn1").Click();
    ASSERT_TRUE(ReadBack(f));
    freq = Text(f, "Freq");
    unit = Selected(f, "FreqRange");
    slip = Selected(f, "SlipCycles");

    ASSERT_TRUE(tab.RequestIndex(4));  // saved: no question
    ASSERT_TRUE(PumpUntil([&] { return Updated(f) && Selected(f, "GPIO_Mode") == "BITS out"; }));
    formats = f.Get<ui::ComboBox>("FixedFreqVal").Items();
    Select(f, "FixedFreqVal", "E1 framed");
    Select(f, "SaBits", "Sa6");
    Select(f, "maxSSM", "0011");
    f.Get<ui::Button>("BitBtn1").Click();
    ASSERT_TRUE(ReadBack(f));
    format = Selected(f, "FixedFreqVal");
    sa = Selected(f, "SaBits");
    ssm = Selected(f, "maxSSM");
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
    Select(f, "HaveQuickFormat", "SATURN II");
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
  Connect({"--profile", "qlw", "--sync-after", "0"}, 1);
  std::vector<std::string> names;
  std::string first, stored;
  ASSERT_TRUE(Open("SetTimezone1", "TTZcodePanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return Updated(f); }));
    names = f.Get<ui::ComboBox>("Timezone").Items();
    first = Selected(f, "Timezone");
    f.Get<ui::ComboBox>("Timezone").SetIndex(2);
    f.Get<ui::Button>("Send").Click();
    ASSERT_TRUE(ReadBack(f));
    stored = Selected(f, "Timezone");
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"MEZ/MESZ", "MEZ", "UTC", "OEZ/OESZ"}));
  EXPECT_EQ(first, "MEZ/MESZ");
  EXPECT_EQ(stored, "UTC");
  EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
}

}  // namespace
}  // namespace quartell
