// The headless program against the simulated clock as a child process that dies and comes back:
// on the same address, the program logs in again by itself and the status display moves on; with
// another password, it asks for it once; on a pseudo-terminal linked under the same COM name, the
// port is opened again. The simulator runs in real time, so ticks pass with short real pauses
// between them.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clocksim_harness.h"
#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "support/loopback.h"
#include "support/scripted_host.h"

namespace quartell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Modal waits of the program take real time here, as on the desktop, and data arriving on the
// watched descriptor is handed over meanwhile, as the desktop's event loop does.
class PacedHost : public test::ScriptedHost {
 public:
  PacedHost() { arrive_while_waiting = true; }
  void ProcessMessages() override {
    std::this_thread::sleep_for(20ms);
    ScriptedHost::ProcessMessages();
  }
};

class ReconnectIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = fs::path(QUARTELL_BINARY_DIR) / "test-tmp" / ("reconnect-" + std::to_string(::getpid()));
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
  // The simulated module on this test's own loopback address, at the module's port.
  void StartModule(const std::string& password = "tarvenol") {
    sim_ = std::make_unique<test::SimProcess>(
        std::vector<std::string>{"--tcp", address_.Address(), "--udp-port", "0", "--no-pty",
                                 "--password", password},
        false);
  }
  // The simulated clock on a pseudo-terminal that the working directory calls COM1.
  void StartSerialClock() {
    sim_ = std::make_unique<test::SimProcess>(
        std::vector<std::string>{"--no-tcp", "--no-udp", "--link",
                                 (dir_ / "data" / "COM1").string()},
        false);
  }
  // The program, logged in to the module with the default password.
  void StartNetworkProgram() {
    core::SetupRecord setup = core::SetupRecord::Defaults();
    setup.connection_mode = core::kModeNetwork;
    setup.network.ip = ip_;
    ASSERT_EQ(core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName), 0);
    host_.OnModal("TSecurityPanel", [](ui::Form& f) {
      f.Get<ui::Edit>("CurrentPassword").SetText("tarvenol");
      f.Get<ui::Button>("ConfirmButton").Click();
    });
    app_ = std::make_unique<core::Application>(host_, std::vector<std::string>{}, dir_.string(),
                                               dir_.string());
    app_->Context().address_check_options.udp_port = sim_->udp_port;
    app_->Start();
    ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link())) << "login failed";
    ASSERT_TRUE(PumpUntil([this] { return Text("LocalTime") != "?"; })) << "no status";
  }
  core::TMainForm& Main() { return static_cast<core::TMainForm&>(app_->MainForm()); }
  std::string Text(const char* name) { return Main().Find(name)->Caption(); }
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.Tick();
      std::this_thread::sleep_for(40ms);
    }
    return done();
  }

  // The module's port 10001 is fixed: the address is this test's own.
  const test::LoopbackLease address_ = test::LoopbackLease::Take(10001);
  const std::string ip_ = address_.Ip();
  PacedHost host_;
  std::unique_ptr<test::SimProcess> sim_;
  std::unique_ptr<core::Application> app_;
  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(ReconnectIntegration, ModuleRestartIsRecoveredWithoutTheOperator) {
  StartModule();
  ASSERT_NE(sim_->tcp_port, 0) << "the simulator did not start";
  StartNetworkProgram();
  if (HasFatalFailure()) return;

  sim_.reset();  // the module goes away
  ASSERT_TRUE(PumpUntil([this] {
    return Text("StatusMain").rfind("reconnecting to " + ip_, 0) == 0;
  })) << Text("StatusMain");
  const std::string frozen = Text("LocalTime");

  StartModule();  // and comes back on the same address
  app_->Context().address_check_options.udp_port = sim_->udp_port;
  ASSERT_TRUE(PumpUntil([&] {
    return Text("StatusMain") == "connected to " + ip_ && Text("LocalTime") != frozen;
  })) << Text("StatusMain")
      << " / " << Text("LocalTime");
  EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
  EXPECT_TRUE(Main().Ctx().Link().Encrypted());
  // The only dialog was the operator's first login.
  EXPECT_EQ(host_.modal_log, std::vector<std::string>{"TSecurityPanel"});
  EXPECT_TRUE(host_.messages.empty());
}

// The module comes back with a password changed meanwhile: the login with the old one is refused,
// the attempts end, and the operator is asked once; with the new password the link is back.
TEST_F(ReconnectIntegration, ModuleWithANewPasswordIsAskedForItOnce) {
  StartModule();
  ASSERT_NE(sim_->tcp_port, 0) << "the simulator did not start";
  StartNetworkProgram();
  if (HasFatalFailure()) return;

  sim_.reset();
  StartModule("ordovician");
  app_->Context().address_check_options.udp_port = sim_->udp_port;
  host_.OnModal("TSecurityPanel", [](ui::Form& f) {
    f.Get<ui::Edit>("CurrentPassword").SetText("ordovician");
    f.Get<ui::Button>("ConfirmButton").Click();
  });
  // The attempts made while the new module was starting were refused, and their pauses double
  // (1, 2, 4, 8 s ...): on a loaded machine the one that reaches it may come after 15 s.
  ASSERT_TRUE(PumpUntil([this] { return host_.modal_log.size() == 2; }, 40000ms))
      << Text("StatusMain");
  const std::string frozen = Text("LocalTime");
  ASSERT_TRUE(PumpUntil([&] {
    return Text("StatusMain") == "connected to " + ip_ && Text("LocalTime") != frozen;
  })) << Text("StatusMain");
  EXPECT_EQ(Main().Ctx().session_password, "ordovician");
  EXPECT_EQ(host_.Count("Incorrect Password, access denied !"), 1u);
  EXPECT_EQ(host_.modal_log.size(), 2u);
}

// The clock on a pseudo-terminal goes (its side of the line closes, as a pulled USB adapter's
// does) and a new one is linked under the same COM name: the port is opened again by itself.
TEST_F(ReconnectIntegration, SerialPortThatComesBackUnderItsNameIsReopened) {
  StartSerialClock();
  ASSERT_TRUE(sim_->ready && !sim_->link.empty()) << "the simulator did not start";
  core::SetupRecord setup = core::SetupRecord::Defaults();
  setup.connection_mode = core::kModeSerial;
  setup.serial.port_name = "COM1";
  ASSERT_EQ(core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName), 0);
  app_ = std::make_unique<core::Application>(host_, std::vector<std::string>{}, dir_.string(),
                                             dir_.string());
  app_->Start();
  ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link())) << "COM1 not opened";
  ASSERT_TRUE(PumpUntil([this] { return Text("LocalTime") != "?"; })) << "no status";

  sim_.reset();  // the line hangs up, and COM1 leads nowhere
  ASSERT_TRUE(PumpUntil([this] { return Text("StatusMain") == "waiting for COM1 to come back"; }))
      << Text("StatusMain");
  EXPECT_FALSE(link::LinkIsOpen(Main().Ctx().Link()));
  const std::string frozen = Text("LocalTime");

  StartSerialClock();  // a new pseudo-terminal under the same name
  ASSERT_TRUE(sim_->ready);
  ASSERT_TRUE(PumpUntil([&] {
    return Text("StatusMain") == "connected to COM1" && Text("LocalTime") != frozen;
  })) << Text("StatusMain")
      << " / " << Text("LocalTime");
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_TRUE(host_.modal_log.empty());
}

}  // namespace
}  // namespace quartell
