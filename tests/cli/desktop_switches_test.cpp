// The desktop program's own switches: --help and --version answer without a display, and a word
// it does not know is named on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/cli_harness.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

std::string Desktop() {
  return std::string(QUARTELL_BINARY_DIR) + "/src/gui/quartell";
}

// Runs the desktop program in `dir` without a display.
CliRun RunDesktop(const fs::path& dir, const std::string& args) {
  return RunCli(dir, args, "env -u DISPLAY -u WAYLAND_DISPLAY", Desktop());
}

TEST(DesktopSwitches, HelpVersionAndUnknownWords) {
  if (!fs::exists(Desktop())) {
    if (std::getenv("CI")) FAIL() << Desktop() << " is not built";
    GTEST_SKIP() << "the desktop program is not built (QUARTELL_GUI off)";
  }
  TempDir dir;
  for (const char* help : {"--help", "-h"}) {
    const CliRun r = RunDesktop(dir.path(), help);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Usage: quartell [WORD ...]\n", 0), 0u) << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  }
  const CliRun v = RunDesktop(dir.path(), "--version");
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, "quartell 2.28\n");
  // The connection check needs no display; the unknown word is named and the rest goes on.
  const CliRun u = RunDesktop(dir.path(), "-platform offscreen bogusword chkxptconn");
  EXPECT_NE(u.err.find("quartell: unknown switch bogusword ignored (see quartell --help)\n"),
            std::string::npos)
      << u.err;
  EXPECT_EQ(u.err.find("chkxptconn"), std::string::npos) << u.err;
  EXPECT_EQ(u.err.find("offscreen"), std::string::npos) << u.err;
}

}  // namespace
}  // namespace quartell::test
