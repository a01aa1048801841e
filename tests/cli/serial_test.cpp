// quartell-cli over a serial line: the simulated clock on a pseudo-terminal, reached by a COM
// name resolved in the working directory or by a device path, every command in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_harness.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

TEST(CliSerial, EveryCommandOverAPseudoTerminal) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  SimProcess sim({"--no-tcp", "--no-udp", "--sync-after", "0", "--link", (data / "COM5").string()},
                 false);
  ASSERT_TRUE(sim.ready);

  const std::string by_name = "--serial COM5 --workdir '" + data.string() + "' ";
  const std::string by_path = "--serial '" + (data / "COM5").string() + "' ";
  const struct {
    std::string args;
    const char* output;  // a part of standard output; nullptr: none at all
    const char* sent;    // what the clock received for it; nullptr: nothing to look for
  } cases[] = {
      {by_name + "status --json", "\"synchronised\":true", nullptr},
      {by_path + "status", "Synchronised:   yes", nullptr},
      {by_name + "info", "ROM-Checksum : 0x0a5c3", "rx cmd=0x001E len=0 via=serial"},
      {by_name + "receive-config c.cfg", nullptr, nullptr},
      {by_path + "receive-almanac --yes c.alm", nullptr, nullptr},
      {by_name + "send-config c.cfg --yes", nullptr, nullptr},
      {by_path + "send-almanac c.alm", nullptr, nullptr},
      {by_name + "init-user --yes", nullptr, "rx cmd=0x0403 len=0 via=serial"},
      {by_path + "set-time --yes", nullptr, "len=32 data="},
  };
  size_t releases = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun r = RunCli(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.output) {
      EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
    } else {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
    if (c.sent) {
      EXPECT_TRUE(sim.WaitForLog(c.sent)) << sim.Log();
    }
    // Every run ends with the link release on the line, before the next one opens it.
    ++releases;
    EXPECT_TRUE(WaitForCount(sim, "rx cmd=0x0001 len=0 via=serial", releases)) << sim.Log();
  }
  EXPECT_EQ(fs::file_size(dir.path() / "c.cfg"), 1370u + 92u + 2u * 38u + 3u * 82u + 8u);
  EXPECT_EQ(fs::file_size(dir.path() / "c.alm"), 3170u);
  // The operator's working directory holds only the clock's line: the program wrote nothing there.
  std::vector<std::string> in_data;
  for (const auto& e : fs::directory_iterator(data)) in_data.push_back(e.path().filename());
  EXPECT_EQ(in_data, std::vector<std::string>{"COM5"});
}

}  // namespace
}  // namespace quartell::test
