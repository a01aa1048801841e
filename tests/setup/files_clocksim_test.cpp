// The file commands against the simulated clock, as the program runs them: over loopback TCP
// with the network login and over a pseudo-terminal. A clock's configuration and almanac are
// received, sent to a second clock with other contents, and received again from that one: the
// files are equal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "integration/clocksim_harness.h"
#include "setup/file_transfers.h"
#include "setup/setup_windows.h"
#include "support/loopback.h"
#include "support/require.h"
#include "support/scripted_host.h"

namespace quartell::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The desktop's pace: real time, so that the clock's answers and the transfers' time-out meet
// as they do for an operator. A test that waits for a time-out moves the desktop's clock on by
// `ahead` instead of waiting it out.
class RealTimeHost : public test::ScriptedHost {
 public:
  std::chrono::system_clock::time_point Now() override {
    return std::chrono::system_clock::now() + ahead;
  }
  std::chrono::milliseconds ahead{0};
  void ProcessMessages() override {
    std::this_thread::sleep_for(20ms);
    ScriptedHost::ProcessMessages();
  }
};

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FilesAgainstClocksim : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARTELL_REQUIRE(fs::exists(test::SimBinary()), "the simulated clock (clocksim)");
    dir_ = fs::path(QUARTELL_BINARY_DIR) / "test-tmp" /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    app_.reset();
    std::error_code ec;
    fs::current_path(old_cwd_, ec);
    fs::remove_all(dir_, ec);
  }

  // Starts the program on `setup` and waits until it knows the clock (receiver information and
  // string types, or the identification of an older clock).
  void Connect(const core::SetupRecord& setup, uint16_t udp_port = 0) {
    app_.reset();
    fs::current_path(old_cwd_);
    ASSERT_EQ(core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName), 0);
    host_.OnModal("TSecurityPanel", [](ui::Form& f) {
      f.Get<ui::Edit>("CurrentPassword").SetText("tarvenol");
      f.Get<ui::Button>("ConfirmButton").Click();
    });
    app_ = std::make_unique<core::Application>(host_, std::vector<std::string>{"alm"},
                                               dir_.string(), dir_.string());
    AddSetupWindows(Ctx());
    Ctx().address_check_options.udp_port = udp_port;
    app_->Start();
    ASSERT_TRUE(link::LinkIsOpen(Ctx().Link()))
        << (host_.messages.empty() ? std::string() : host_.messages.back().text);
    // All string types, not only the first: the file's head carries the whole table.
    ASSERT_TRUE(PumpUntil([this] {
      const link::ReceiverInfo& info = Ctx().receiver_info;
      if (info.model == 0 || !Ctx().port_settings_known) return false;
      for (size_t i = 0; i < info.n_str_types && i < Ctx().string_types.size(); ++i)
        if (Ctx().string_types[i].Name().empty()) return false;
      return true;
    })) << "the clock did not describe itself";
  }
  core::AppContext& Ctx() { return app_->Context(); }
  core::TMainForm& Main() { return static_cast<core::TMainForm&>(app_->MainForm()); }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.ProcessMessages();
    }
    return done();
  }
  bool Transferring() {
    return static_cast<bool>(Ctx().config_transfer) || static_cast<bool>(Ctx().almanac_transfer);
  }

  // Receives the configuration and the almanac into `stem`.cfg and `stem`.alm.
  void Receive(const std::string& stem) {
    for (const char* entry : {"ReceiveConfiguration1", "ReceiveAlmanac"}) {
      host_.messages.clear();
      host_.save_answers.push_back((dir_ / stem).string());
      Main().MenuEntry(entry).SetVisible(true);
      Main().MenuEntry(entry).Click();
      ASSERT_TRUE(PumpUntil([this] { return !Transferring(); })) << entry;
      for (const auto& m : host_.messages) EXPECT_EQ(m.text, "File exists, overwrite ?") << entry;
    }
  }
  // Sends `stem`.cfg and `stem`.alm to `clock` and waits until it has taken the last record of
  // each (the IRIG settings, the ionospheric correction), so that what is read back next is
  // what it stored.
  void Send(const std::string& stem, const test::SimProcess& clock) {
    for (const char* entry : {"SendConfiguration1", "SendAlmanac"}) {
      host_.messages.clear();
      host_.open_answers.push_back((dir_ / stem).string());
      Main().MenuEntry(entry).SetVisible(true);
      Main().MenuEntry(entry).Click();
      EXPECT_TRUE(host_.messages.empty()) << entry << ": " << host_.messages[0].text;
    }
    for (const char* last : {"rx cmd=0x0014 len=4 ", "rx cmd=0x0104 len=68 "}) {
      EXPECT_TRUE(PumpUntil([&] { return clock.Log().find(last) != std::string::npos; }))
          << "the clock never took " << last;
    }
  }

  void RoundTrip() {
    const Bytes a_cfg = ReadAll(dir_ / "a.cfg"), a_alm = ReadAll(dir_ / "a.alm");
    const Bytes b_cfg = ReadAll(dir_ / "b0.cfg"), b_alm = ReadAll(dir_ / "b0.alm");
    ASSERT_EQ(a_cfg.size(), 1370u + 92u + 2u * 38u + 3u * 82u + 8u);
    ASSERT_EQ(a_alm.size(), 3170u);
    EXPECT_NE(a_cfg, b_cfg) << "the second clock should start with other contents";
    EXPECT_NE(a_alm, b_alm);
    EXPECT_EQ(ReadAll(dir_ / "b1.cfg"), a_cfg);
    EXPECT_EQ(ReadAll(dir_ / "b1.alm"), a_alm);
  }

  RealTimeHost host_;
  std::unique_ptr<core::Application> app_;
  fs::path dir_;
  fs::path old_cwd_;
};

// The second clock: another place, another almanac.
const std::vector<std::string> kOtherContents = {"--seed", "2", "--position", "48.1,11.5,520"};

// The LAN module answers its query with the port 10001 it listens on: each simulated clock gets
// a loopback address of its own, held for the whole test.
test::LoopbackLease ModuleAddress() {
  return test::LoopbackLease::Take(10001);
}

std::vector<std::string> NetworkClock(const test::LoopbackLease& at,
                                      const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"--tcp", at.Address(), "--udp-port", "0", "--no-pty"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

core::SetupRecord NetworkSetup(const std::string& ip) {
  core::SetupRecord setup = core::SetupRecord::Defaults();
  setup.connection_mode = core::kModeNetwork;
  setup.network.ip = ip;
  return setup;
}

TEST_F(FilesAgainstClocksim, NetworkWithLogin) {
  const test::LoopbackLease at_a = ModuleAddress(), at_b = ModuleAddress();
  const std::string ip_a = at_a.Ip(), ip_b = at_b.Ip();
  test::SimProcess a(NetworkClock(at_a), false);
  test::SimProcess b(NetworkClock(at_b, kOtherContents), false);
  ASSERT_TRUE(a.ready && b.ready);

  ASSERT_NO_FATAL_FAILURE(Connect(NetworkSetup(ip_a), a.udp_port));
  ASSERT_TRUE(Ctx().Link().Encrypted());
  ASSERT_NO_FATAL_FAILURE(Receive("a"));

  ASSERT_NO_FATAL_FAILURE(Connect(NetworkSetup(ip_b), b.udp_port));
  ASSERT_NO_FATAL_FAILURE(Receive("b0"));
  Send("a", b);
  ASSERT_NO_FATAL_FAILURE(Receive("b1"));
  RoundTrip();
}

TEST_F(FilesAgainstClocksim, SerialOverPseudoTerminal) {
  test::SimProcess a({"--no-tcp", "--no-udp", "--link", (dir_ / "data" / "COM7").string()}, false);
  std::vector<std::string> b_args = {"--no-tcp", "--no-udp", "--link",
                                     (dir_ / "data" / "COM8").string()};
  b_args.insert(b_args.end(), kOtherContents.begin(), kOtherContents.end());
  test::SimProcess b(b_args, false);
  ASSERT_TRUE(a.ready && b.ready);

  core::SetupRecord setup = core::SetupRecord::Defaults();
  setup.connection_mode = core::kModeSerial;
  setup.serial.port_name = "COM7";
  ASSERT_NO_FATAL_FAILURE(Connect(setup));
  ASSERT_NO_FATAL_FAILURE(Receive("a"));

  setup.serial.port_name = "COM8";
  ASSERT_NO_FATAL_FAILURE(Connect(setup));
  ASSERT_NO_FATAL_FAILURE(Receive("b0"));
  Send("a", b);
  ASSERT_NO_FATAL_FAILURE(Receive("b1"));
  RoundTrip();
}

TEST_F(FilesAgainstClocksim, ClockThatStopsAnsweringIsGivenUp) {
  const test::LoopbackLease at = ModuleAddress();
  const std::string ip = at.Ip();
  test::SimProcess a(NetworkClock(at, {"--stall", "0x0101:12"}), false);
  ASSERT_TRUE(a.ready);
  ASSERT_NO_FATAL_FAILURE(Connect(NetworkSetup(ip), a.udp_port));
  host_.save_answers.push_back((dir_ / "a").string());
  Main().MenuEntry("ReceiveAlmanac").SetVisible(true);
  Main().MenuEntry("ReceiveAlmanac").Click();
  // Twelve almanac requests are answered; once the thirteenth has come, the clock is silent.
  ASSERT_TRUE(PumpUntil([&] { return test::Occurrences(a.Log(), "rx cmd=0x0101 ") >= 13; }));
  // Most of the time-out passes on the desktop's clock: the transfer still waits.
  host_.ahead = std::chrono::duration_cast<std::chrono::milliseconds>(kTransferTimeout) - 2s;
  const size_t ticks = host_.ticks_fired;
  ASSERT_TRUE(PumpUntil([&] { return host_.ticks_fired > ticks + 3; }));
  EXPECT_TRUE(Transferring()) << "given up before the time-out";
  // The rest of it: the transfer is given up.
  host_.ahead += 3s;
  ASSERT_TRUE(PumpUntil([this] { return !Transferring(); }));
  EXPECT_TRUE(host_.Asked("Almanac transfer failed: no reply from the clock"));
  EXPECT_FALSE(fs::exists(dir_ / "a.alm"));
  EXPECT_FALSE(Ctx().poll.exchange_pending);
  // The status display goes on.
  const size_t before = host_.ticks_fired;
  EXPECT_TRUE(PumpUntil([&] { return host_.ticks_fired > before + 15; }));
  EXPECT_NE(Main().StatusMain().Text(), "Almanac transfer failed: no reply from the clock");
}

}  // namespace
}  // namespace quartell::setup
