// The enforced connection against the simulated clock: every reset text reaches the clock's line
// at the settings of its step, and the clock's COM0 ends at 19200 "8N1" with the PC's port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "integration/clocksim_harness.h"
#include "link/comport.h"
#include "setup/force_connection_panel.h"

namespace quartell::setup {
namespace {

namespace fs = std::filesystem;

// The settings of every reset text the clock noted, in order.
std::vector<std::string> Heard(const std::string& log_text) {
  std::vector<std::string> heard;
  std::istringstream log(log_text);
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find("ev dfc-heard ");
    if (at != std::string::npos) heard.push_back(line.substr(at + 13));
  }
  return heard;
}

// The PC's port, counting the reset texts written to it.
class CountingPort : public link::Comport {
 public:
  CountingPort(const link::SerialSettings& s, int& texts) : Comport(s), texts_(texts) {}
  int Write(const uint8_t* buf, int count) override {
    if (std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(count)) == kSweepText)
      ++texts_;
    return Comport::Write(buf, count);
  }

 private:
  int& texts_;
};

TEST(ForceConnectionClocksim, EveryStepIsHeardAtItsSettings) {
  test::SimProcess sim({"--no-tcp", "--no-udp"});
  ASSERT_TRUE(sim.ready);
  ASSERT_FALSE(sim.serial.empty());
  test::CoreRig rig;
  test::TempDir dir;
  rig.ctx.working_dir = dir.Path();
  fs::current_path(dir.Path());
  fs::create_symlink(sim.serial, dir.Path() / "COM1");
  rig.ctx.setup.serial.port_name = "COM1";
  int sent = 0;
  rig.ctx.link = std::make_unique<link::Terminal>(
      link::LinkKind::Serial, std::make_unique<CountingPort>(rig.ctx.setup.serial, sent));
  // The clock reads its line on its own time: each tick of the sweep's waits lets it hear what
  // was sent before the next step changes the line.
  rig.host.StartTimer(core::kTimerIntervalMs, [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Heard(sim.Log()).size() < static_cast<size_t>(sent) &&
           std::chrono::steady_clock::now() < deadline)
      ::usleep(2000);
    rig.form.MyTimerHandler();
  });

  TForceConnectionPanel panel(rig.ctx);
  panel.Sweep();

  const std::vector<std::string> heard = Heard(sim.Log());
  std::vector<std::string> expected;
  for (const SweepStep& s : SweepOrder())
    expected.push_back("baud=" + std::to_string(s.baud) + " stop=" + s.framing.substr(2) +
                       " via=serial");
  EXPECT_EQ(heard, expected);
  // At 19200 the clock understood it and went back to 19200 "8N1".
  EXPECT_TRUE(sim.WaitForLog("ev com0-reset baud=19200 framing=8N1"));
  EXPECT_EQ(rig.ctx.setup.serial.baud, 19200u);
}

}  // namespace
}  // namespace quartell::setup
