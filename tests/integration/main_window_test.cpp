// The headless program against the simulated clock: over loopback TCP with the network login,
// and over a pseudo-terminal reached through a COM name in the working directory. The simulator
// runs in real time, so the test lets timer ticks pass with short real pauses between them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/main_menu.h"
#include "core/setup_file.h"
#include "outputs/output_windows.h"
#include "outputs/tz_panel.h"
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
      lines.push_back(line);
      if (line == "ready") return true;
      line.clear();
    }
    return false;
  }
  // The value of a start-up line "key value".
  std::string Value(const std::string& key) const {
    for (const std::string& l : lines)
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return {};
  }
  ~Simulator() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  std::vector<std::string> lines;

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

class MainWindowIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSimulator)) GTEST_SKIP() << "clocksim is not built: " << kSimulator;
    old_cwd_ = fs::current_path();
    dir_ = fs::path(QUARTELL_BINARY_DIR) / "test-tmp" /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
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

  void WriteSetup(const core::SetupRecord& r) {
    ASSERT_EQ(core::WriteSetup(r, dir_ / "data" / core::kSetupFileName), 0);
  }
  void StartApplication(const std::function<void(core::AppContext&)>& before_start = {}) {
    app_ = std::make_unique<core::Application>(host_, std::vector<std::string>{}, dir_.string(),
                                               dir_.string());
    // The program's own windows, as the program entry registers them.
    outputs::AddOutputWindows(app_->Context());
    if (before_start) before_start(app_->Context());
    app_->Start();
  }
  core::TMainForm& Main() { return static_cast<core::TMainForm&>(app_->MainForm()); }
  std::string Text(const char* name) { return Main().Find(name)->Caption(); }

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

  // "47° 04' 14 \" N": the degree sign in UTF-8, whole seconds; compared within a few seconds.
  static void ExpectAngle(const std::string& text, int deg, int min, double sec, char hemi) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex("(\\d+)\xC2\xB0 (\\d\\d)' (\\d\\d) \" (.)")))
        << text;
    const double shown = std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]);
    EXPECT_NEAR(shown, deg * 3600.0 + min * 60.0 + sec, 3.0) << text;
    EXPECT_EQ(m[4].str(), std::string(1, hemi));
  }

  bool StatusShown() {
    return Text("LocalTime") != "?" && Text("GpsMode") != "?" && Text("SvsInView") != "?" &&
           Text("UsrPosLat") != "?";
  }

  void ExpectStatus() {
    ASSERT_TRUE(PumpUntil([this] { return StatusShown(); })) << Text("LocalTime");
    EXPECT_TRUE(std::regex_match(Text("LocalTime"), std::regex(R"(\d\d:\d\d:\d\d [ S])")))
        << Text("LocalTime");
    EXPECT_TRUE(std::regex_match(Text("LocalDate"), std::regex(R"(\d\d\.\d\d\.\d{4} )")))
        << Text("LocalDate");
    EXPECT_NE(Text("GpsMode"), "???");
    EXPECT_TRUE(std::regex_match(Text("SvsInView"), std::regex(R"(\d+)")));
    EXPECT_TRUE(std::regex_match(Text("GoodSvs"), std::regex(R"(\d+)")));
    // The simulator's default position, 47.0707 N 15.4395 E 365 m (47 04' 14.5", 15 26' 22.2"),
    // with a little noise on it.
    ExpectAngle(Text("UsrPosLat"), 47, 4, 14.5, 'N');
    ExpectAngle(Text("UsrPosLon"), 15, 26, 22.2, 'E');
    std::smatch m;
    const std::string alt = Text("UsrPosAlt");
    ASSERT_TRUE(std::regex_match(alt, m, std::regex(R"((\d+\.\d)m)"))) << alt;
    EXPECT_NEAR(std::stod(m[1]), 365.0, 5.0);
    EXPECT_EQ(Text("GpsIdent"), "ZRT705");
    EXPECT_EQ(Main().MenuEntry("RecInfo").Visible(), true);
  }

  // Writes the MEZ/MESZ preset through the time zone window, then opens the window again and
  // checks what it reads back from the clock.
  void WriteAndReadBackTimeZone() {
    // Until the first reply the window shows "Updated" beside a red lamp: wait for green.
    auto updated = [](ui::Form& f) {
      return f.Get<ui::Label>("State").Caption() == "Updated" &&
             f.Get<ui::Lamp>("Led1").GetColour() == ui::kClGreen;
    };
    bool first_read = false, stored = false;
    host_.OnModal("TTzPanel", [&](ui::Form& f) {
      first_read = PumpUntil([&] { return updated(f); });
      host_.answers.push_back(ui::Answer::Yes);
      f.Get<ui::Button>("MEZButton").Click();
      stored = PumpUntil([&] { return updated(f); });
      f.Close(ui::ModalResult::Ok);
    });
    Main().MenuEntry("SetTimezone1").Click();
    EXPECT_TRUE(first_read);
    EXPECT_TRUE(stored);

    std::string on_name, off_name, on_hours, off_hours, on_time, on_month, off_month;
    host_.OnModal("TTzPanel", [&](ui::Form& f) {
      ASSERT_TRUE(PumpUntil([&] { return updated(f); }));
      on_name = f.Get<ui::Edit>("DlOnTzNam").Text();
      off_name = f.Get<ui::Edit>("DlOffTzName").Text();
      on_hours = f.Get<ui::Edit>("DlOnOffsHr").Text();
      off_hours = f.Get<ui::Edit>("DlOffOffsHr").Text();
      on_time = f.Get<ui::Edit>("DlOnTime").Text();
      on_month = f.Get<ui::ComboBox>("DlOnMonth").SelectedText();
      off_month = f.Get<ui::ComboBox>("DlOffMonth").SelectedText();
      f.Close(ui::ModalResult::Ok);
    });
    Main().MenuEntry("SetTimezone1").Click();
    EXPECT_EQ(on_name, "MESZ");
    EXPECT_EQ(off_name, "MEZ");
    EXPECT_EQ(on_hours, " 2");
    EXPECT_EQ(off_hours, " 1");
    EXPECT_EQ(on_time, " 2:00:00");
    EXPECT_EQ(on_month, "March");
    EXPECT_EQ(off_month, "October");
    EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
  }

  PacedHost host_;
  std::unique_ptr<Simulator> sim_ = std::make_unique<Simulator>();
  std::unique_ptr<core::Application> app_;
  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(MainWindowIntegration, NetworkLinkWithLogin) {
  // A loopback address of its own, so that the module's fixed port 10001 is free.
  const std::string ip = "127.77." + std::to_string(::getpid() % 250 + 1) + ".9";
  ASSERT_TRUE(sim_->Start({"--tcp", ip + ":10001", "--udp-port", "0", "--no-pty", "--log",
                           (dir_ / "sim.log").string()}))
      << "the simulator did not start";
  const int udp = std::stoi(sim_->Value("udp"));

  core::SetupRecord setup = core::SetupRecord::Defaults();
  setup.connection_mode = core::kModeNetwork;
  setup.network.ip = ip;
  WriteSetup(setup);
  host_.OnModal("TSecurityPanel", [](ui::Form& f) {
    f.Get<ui::Edit>("CurrentPassword").SetText("tarvenol");
    f.Get<ui::Button>("ConfirmButton").Click();
  });
  StartApplication([udp](core::AppContext& ctx) {
    ctx.address_check_options.udp_port = static_cast<uint16_t>(udp);
  });
  ASSERT_EQ(host_.modal_log, std::vector<std::string>{"TSecurityPanel"});
  ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link())) << "login failed";
  EXPECT_TRUE(Main().Ctx().Link().Encrypted());
  EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
  EXPECT_EQ(Text("SerialButton"), "Comm: active");

  ExpectStatus();
  EXPECT_EQ(Text("StatusMain"), "connected to " + ip);
  WriteAndReadBackTimeZone();
}

TEST_F(MainWindowIntegration, SerialLinkOverPseudoTerminal) {
  const fs::path com = dir_ / "data" / "COM7";
  ASSERT_TRUE(sim_->Start(
      {"--no-tcp", "--no-udp", "--link", com.string(), "--log", (dir_ / "sim.log").string()}))
      << "the simulator did not start";
  ASSERT_TRUE(fs::is_symlink(com));

  core::SetupRecord setup = core::SetupRecord::Defaults();
  setup.connection_mode = core::kModeSerial;
  setup.serial.port_name = "COM7";
  WriteSetup(setup);
  StartApplication();
  ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link()));
  EXPECT_TRUE(host_.modal_log.empty());

  ExpectStatus();
  EXPECT_EQ(Text("StatusMain"), "connected to COM7");
  WriteAndReadBackTimeZone();
}

}  // namespace
}  // namespace quartell
