// A nightly backup script of three clocks on 127.0.0.2, 127.0.0.3 and 127.0.0.4 runs
// quartell-cli for each; its files equal those the desktop program's menu entries write for the
// same clocks. The test moves into a network namespace of its own where it can, so that the
// three fixed addresses are its alone; without one it uses the machine's loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_harness.h"
#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "setup/netns.h"
#include "setup/setup_windows.h"
#include "support/scripted_host.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The desktop program's pace: real time, as the clocks run in it.
class RealTimeHost : public ScriptedHost {
 public:
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
  void ProcessMessages() override {
    std::this_thread::sleep_for(20ms);
    ScriptedHost::ProcessMessages();
  }
};

// What an operator of the desktop program does for one clock: connect with the password, wait
// until the main window knows the clock, and choose "Receive Configuration" and "Receive
// Almanac" with the file names given.
class DesktopBackup {
 public:
  explicit DesktopBackup(fs::path dir) : dir_(std::move(dir)) {}

  void Receive(const std::string& ip, uint16_t udp_port, const fs::path& cfg, const fs::path& alm) {
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir_ / "data");
    core::SetupRecord setup = core::SetupRecord::Defaults();
    setup.connection_mode = core::kModeNetwork;
    setup.network.ip = ip;
    ASSERT_EQ(core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName), 0);
    host_.OnModal("TSecurityPanel", [](ui::Form& f) {
      f.Get<ui::Edit>("CurrentPassword").SetText("nightly-7");
      f.Get<ui::Button>("ConfirmButton").Click();
    });
    auto app = std::make_unique<core::Application>(host_, std::vector<std::string>{"alm"},
                                                   dir_.string(), dir_.string());
    core::AppContext& ctx = app->Context();
    setup::AddSetupWindows(ctx);
    ctx.address_check_options.udp_port = udp_port;
    app->Start();
    ASSERT_TRUE(link::LinkIsOpen(ctx.Link()));
    ASSERT_TRUE(PumpUntil([&ctx] {
      const link::ReceiverInfo& info = ctx.receiver_info;
      if (info.model == 0 || !ctx.port_settings_known) return false;
      for (size_t i = 0; i < info.n_str_types && i < ctx.string_types.size(); ++i)
        if (ctx.string_types[i].Name().empty()) return false;
      return true;
    })) << "the clock did not describe itself";
    auto& main = static_cast<core::TMainForm&>(app->MainForm());
    for (const auto& [entry, file] :
         {std::pair{"ReceiveConfiguration1", cfg}, std::pair{"ReceiveAlmanac", alm}}) {
      host_.save_answers.push_back(file.string());
      main.MenuEntry(entry).Click();
      ASSERT_TRUE(PumpUntil([&ctx] { return !ctx.config_transfer && !ctx.almanac_transfer; }))
          << entry;
    }
    app->Exit();
    app.reset();
    fs::current_path(cwd);
  }

 private:
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.ProcessMessages();
    }
    return done();
  }

  fs::path dir_;
  RealTimeHost host_;
};

// The script an operator puts into cron (the README's example with the addresses of the test):
// one dated folder per clock, both files, a line for every clock that failed.
constexpr const char* kScript = R"(#!/bin/sh
out=$1
shift
failed=0
for ip in "$@"; do
  d=$out/$ip/$(date +%F)
  mkdir -p "$d" &&
  quartell-cli --net "$ip" --no-address-check --password-file "$PASSWORD_FILE" receive-config "$d/clock.cfg" &&
  quartell-cli --net "$ip" --no-address-check --password-file "$PASSWORD_FILE" receive-almanac "$d/clock.alm" ||
  { echo "backup of $ip failed: $?" >&2; failed=1; }
done
exit $failed
)";

TEST(CliBackup, NightlyScriptWritesWhatTheDesktopWrites) {
  const bool own_namespace = PrivateNamespace().empty();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<std::string> ips = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<std::unique_ptr<SimProcess>> clocks;
  for (size_t i = 0; i < ips.size(); ++i) {
    // Each clock its own sky and place: three different almanacs and configurations.
    clocks.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--tcp", ips[i] + ":10001", "--udp-port", "0", "--no-pty",
                                 "--password", "nightly-7", "--seed", std::to_string(i + 3),
                                 "--position",
                                 std::to_string(46 + i) + ".5,1" + std::to_string(i) + ".25,4" +
                                     std::to_string(i) + "0"},
        false));
    ASSERT_TRUE(clocks.back()->ready)
        << ips[i] << (own_namespace ? "" : " (in the machine's namespace: address in use?)");
  }

  std::ofstream(dir.path() / "pw") << "nightly-7\n";
  std::ofstream(dir.path() / "backup.sh") << kScript;
  const fs::path out = dir.path() / "clocks";
  const std::string cmd = "cd '" + dir.path().string() + "' && PATH='" +
                          fs::path(CliBinary()).parent_path().string() +
                          "':\"$PATH\" PASSWORD_FILE='" + (dir.path() / "pw").string() +
                          "' sh backup.sh '" + out.string() + "' " + ips[0] + " " + ips[1] + " " +
                          ips[2] + " 2>'" + (dir.path() / "err.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir.path() / "err.txt");
  EXPECT_EQ(ReadFile(dir.path() / "err.txt"), "");

  DesktopBackup desktop(dir.path() / "desktop");
  std::vector<std::string> configs;
  for (size_t i = 0; i < ips.size(); ++i) {
    SCOPED_TRACE(ips[i]);
    std::vector<fs::path> dated;
    for (const auto& e : fs::directory_iterator(out / ips[i])) dated.push_back(e.path());
    ASSERT_EQ(dated.size(), 1u);
    const fs::path cfg = dir.path() / ("desktop-" + ips[i] + ".cfg");
    const fs::path alm = dir.path() / ("desktop-" + ips[i] + ".alm");
    ASSERT_NO_FATAL_FAILURE(desktop.Receive(ips[i], clocks[i]->udp_port, cfg, alm));
    const std::string script_cfg = ReadFile(dated[0] / "clock.cfg");
    EXPECT_EQ(script_cfg.size(), 1370u + 92u + 2u * 38u + 3u * 82u + 8u);
    EXPECT_EQ(ReadFile(dated[0] / "clock.alm").size(), 3170u);
    EXPECT_EQ(script_cfg, ReadFile(cfg));
    EXPECT_EQ(ReadFile(dated[0] / "clock.alm"), ReadFile(alm));
    configs.push_back(script_cfg);
  }
  // Three clocks, three different files: each backup came from its own clock.
  EXPECT_NE(configs[0], configs[1]);
  EXPECT_NE(configs[1], configs[2]);
}

}  // namespace
}  // namespace quartell::test
