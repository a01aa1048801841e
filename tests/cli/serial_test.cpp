// quartell-cli over a serial line: the simulated clock on a pseudo-terminal, reached by a COM
// name resolved in the working directory or by a device path, every command in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// An older clock's configuration that sets COM0 to another speed: the desktop program asks after
// the send whether to reconnect. Without an answer nothing is sent; --no sends and leaves the
// line, which the check after the send cannot read back over. (--yes runs the enforced
// connection, whose sweep tests/setup/force_connection_clocksim_test.cpp witnesses on its own.)
TEST(CliSerial, ALegacySendThatMovesCom0IsAnsweredBeforeItStarts) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  SimProcess sim(
      {"--no-tcp", "--no-udp", "--profile", "zrt714", "--link", (data / "COM6").string()}, false);
  ASSERT_TRUE(sim.ready);
  const std::string line = "--serial '" + (data / "COM6").string() + "' ";

  CliRun r = RunCli(dir.path(), line + "receive-config old.cfg");
  ASSERT_EQ(r.status, 0) << r.err;
  // The last record of the file is the port record (0x0008, 22 bytes): COM0's baud rate first.
  std::string file = ReadFile(dir.path() / "old.cfg");
  ASSERT_GE(file.size(), 22u);
  const size_t com0 = file.size() - 22;
  ASSERT_EQ(file.substr(com0, 8), std::string("\x00\x4B\x00\x00"
                                              "8N1\x00",
                                              8));
  file.replace(com0, 4, std::string("\x80\x25\x00\x00", 4));  // 9600
  std::ofstream(dir.path() / "moved.cfg", std::ios::binary) << file;

  r = RunCli(dir.path(), line + "send-config moved.cfg");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "quartell-cli: this file changes the clock's COM0 settings, after which the program "
            "asks whether to reconnect; give --yes or --no; nothing was sent\n");
  EXPECT_EQ(CountInLog(sim, "rx cmd=0x0008 len=22"), 0u);

  r = RunCli(dir.path(), line + "send-config moved.cfg --no");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "quartell-cli: GPS-COM0 settings have changed, reconnect? no (--no)\n"
            "quartell-cli: COM0 now runs at the file's settings, which this line does not: the "
            "send was not read back; check it with diff-config at those settings\n");
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0008 len=22 data=80250000")) << sim.Log();
}

}  // namespace
}  // namespace quartell::test
