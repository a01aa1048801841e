// quartell-cli watch as a separate process, as a systemd service runs it, against the simulated
// clock over TCP: the event lines reach standard output as they happen (not when the program
// ends), and SIGTERM ends it with the link released.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_harness.h"
#include "support/loopback.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

// Waits (at most 20 s) until standard output holds `text`; what it holds then.
std::string WaitForOutput(const fs::path& dir, const std::string& text) {
  std::string out;
  for (int i = 0; i < 2000 && out.find(text) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out = ReadFile(dir / "stdout.txt");
  }
  return out;
}

TEST(WatchProcess, LinesComeAsTheyHappenThroughARestartAndSigtermReleasesTheLink) {
  TempDir dir;
  LoopbackLease lease = LoopbackLease::Take(10001);
  const std::string address = lease.Ip();
  // Synchronised a few seconds after the program connected: the first reading is not, the
  // change is an event.
  const std::vector<std::string> clock = {"--tcp",    address + ":10001", "--no-udp",
                                          "--no-pty", "--sync-after",     "4"};
  auto sim = std::make_unique<SimProcess>(clock, false);
  ASSERT_TRUE(sim->ready);
  CliProcess cli(dir.path(), {"--net", address, "--no-address-check", "watch"});
  std::string out = WaitForOutput(dir.path(), "sync info: synchronised again");
  ASSERT_NE(out.find("sync info: synchronised again"), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, 3), "<6>");

  // The simulator killed: the link is lost; started again: the link is made again, and the
  // restarted clock is not synchronised at first.
  sim.reset();
  out = WaitForOutput(dir.path(), "link alarm: link to " + address + " lost");
  ASSERT_NE(out.find("link alarm: link to " + address + " lost"), std::string::npos) << out;
  sim = std::make_unique<SimProcess>(clock, false);
  ASSERT_TRUE(sim->ready);
  out = WaitForOutput(dir.path(), "sync alarm: not synchronised");
  ASSERT_NE(out.find("sync alarm: not synchronised"), std::string::npos) << out;
  const size_t at_lost = out.find("link alarm: link to " + address + " lost");
  const size_t at_back = out.find("link info: link to " + address + " back after ");
  const size_t at_unsynced = out.find("sync alarm: not synchronised");
  ASSERT_NE(at_back, std::string::npos) << out;
  EXPECT_LT(at_lost, at_back);
  EXPECT_LT(at_back, at_unsynced);
  EXPECT_EQ(out.substr(out.rfind('\n', at_lost) + 1, 3), "<3>");
  EXPECT_EQ(out.substr(out.rfind('\n', at_back) + 1, 3), "<6>");
  EXPECT_EQ(out.substr(out.rfind('\n', at_unsynced) + 1, 3), "<3>");

  cli.Signal(SIGTERM);
  const CliRun r = cli.Wait(std::chrono::seconds(20));
  EXPECT_EQ(r.status, 143);
  EXPECT_EQ(r.err, "quartell-cli: interrupted; the link was released\n");
  EXPECT_TRUE(sim->WaitForLog("rx cmd=0x0001 len=0")) << sim->Log();
}

}  // namespace
}  // namespace quartell::test
