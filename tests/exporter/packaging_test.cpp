// What ships beside the program: the systemd unit, judged by systemd-analyze, and the manual page,
// read by man with its warnings on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli_harness.h"
#include "exporter/shell.h"
#include "support/external_tool.h"

namespace quartell::test {
namespace {

const std::string kSource = std::string(QUARTELL_SOURCE_DIR) + "/src/exporter";

TEST(Packaging, SystemdJudgesTheUnitHardened) {
  QUARTELL_NEEDS_TOOL(HaveCommand("systemd-analyze"), "systemd-analyze");
  // The unit as installed names /usr/bin; here it runs the program just built.
  TempDir dir;
  std::string unit = ReadFile(kSource + "/quartell-exporter.service");
  const std::string installed = "/usr/bin/quartell-exporter";
  ASSERT_NE(unit.find("ExecStart=" + installed), std::string::npos);
  unit.replace(unit.find(installed), installed.size(),
               std::string(QUARTELL_BINARY_DIR) + "/src/exporter/quartell-exporter");
  unit.replace(unit.find("man:quartell-exporter(1)"),
               std::string("man:quartell-exporter(1)").size(),
               "file://" + kSource + "/quartell-exporter.1");
  const std::string path = (dir.path() / "quartell-exporter.service").string();
  std::ofstream(path) << unit;
  const ShellRun verify = Shell("systemd-analyze verify '" + path + "'");
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(verify.out, "");
  // The exposure on systemd's scale of 0 to 10: at most 2.5 (given in tenths), well inside "OK".
  const ShellRun security =
      Shell("systemd-analyze security --offline=true --threshold=25 '" + path + "'");
  EXPECT_EQ(security.status, 0) << security.out;
}

TEST(Packaging, ManualPageReadsWithoutWarnings) {
  QUARTELL_NEEDS_TOOL(HaveCommand("man"), "man");
  const ShellRun r =
      Shell("MANWIDTH=80 man --warnings -l '" + kSource + "/quartell-exporter.1' >/dev/null");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quartell::test
