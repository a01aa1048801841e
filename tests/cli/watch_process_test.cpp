// quartell-cli watch as a separate process, as a systemd service runs it, against the simulated
// clock over TCP: the event lines reach standard output as they happen (not when the program
// ends), and SIGTERM ends it with the link released.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli_harness.h"
#include "support/loopback.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

TEST(WatchProcess, LinesComeAsTheyHappenAndSigtermReleasesTheLink) {
  TempDir dir;
  LoopbackLease lease = LoopbackLease::Take(10001);
  const std::string address = lease.Ip();
  // Synchronised a few seconds after the program connected: the first reading is not, the
  // change is an event.
  SimProcess sim({"--tcp", address + ":10001", "--no-udp", "--no-pty", "--sync-after", "4"}, false);
  ASSERT_TRUE(sim.ready);
  CliProcess cli(dir.path(), {"--net", address, "--no-address-check", "watch"});
  std::string out;
  for (int i = 0; i < 2000 && out.find("sync info: synchronised again") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out = ReadFile(dir.path() / "stdout.txt");
  }
  ASSERT_NE(out.find("sync info: synchronised again"), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, 3), "<6>");
  cli.Signal(SIGTERM);
  const CliRun r = cli.Wait(std::chrono::seconds(20));
  EXPECT_EQ(r.status, 143);
  EXPECT_EQ(r.err, "quartell-cli: interrupted; the link was released\n");
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0001 len=0")) << sim.Log();
}

}  // namespace
}  // namespace quartell::test
