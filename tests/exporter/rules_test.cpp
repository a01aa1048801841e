// The alert rules that ship with the exporter, checked and unit-tested by Prometheus's promtool.
#include <gtest/gtest.h>

#include <string>

#include "exporter/shell.h"
#include "support/external_tool.h"

namespace quartell::test {
namespace {

// QUARTELL_SOURCE_DIR must expand to something std::string can be built from.
const std::string kMonitoring = std::string(QUARTELL_SOURCE_DIR) + "/monitoring";

TEST(AlertRules, PromtoolChecksThem) {
  QUARTELL_NEEDS_TOOL(HaveCommand("promtool"), "promtool (Debian package prometheus)");
  const ShellRun r = Shell("promtool check rules '" + kMonitoring + "/quartell-rules.yml'");
  EXPECT_EQ(r.status, 0) << r.out;
  // The count ties this test to the rule file: adding or dropping a rule there means changing the
  // 6 here.
  EXPECT_NE(r.out.find("SUCCESS: 6 rules found"), std::string::npos) << r.out;
}

TEST(AlertRules, EachRuleFiresOnItsSeriesAndOnlyThere) {
  QUARTELL_NEEDS_TOOL(HaveCommand("promtool"), "promtool (Debian package prometheus)");
  // The test file is named without a directory, so the shell first changes into the monitoring
  // directory.
  const ShellRun r =
      Shell("cd '" + kMonitoring + "' && promtool test rules quartell-rules.test.yml");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SUCCESS"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quartell::test
