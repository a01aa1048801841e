// The alert rules that ship with the exporter, checked and unit-tested by Prometheus's promtool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/external_tool.h"

namespace {

struct ShellRun {
  int status = -1;
  std::string out;
};

ShellRun Shell(const std::string& cmd) {
  ShellRun r;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool HavePromtool() {
  return Shell("command -v promtool").status == 0;
}

const std::string kMonitoring = std::string(QUARTELL_SOURCE_DIR) + "/monitoring";

TEST(AlertRules, PromtoolChecksThem) {
  QUARTELL_NEEDS_TOOL(HavePromtool(), "promtool (Debian package prometheus)");
  const ShellRun r = Shell("promtool check rules '" + kMonitoring + "/quartell-rules.yml'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SUCCESS: 6 rules found"), std::string::npos) << r.out;
}

TEST(AlertRules, EachRuleFiresOnItsSeriesAndOnlyThere) {
  QUARTELL_NEEDS_TOOL(HavePromtool(), "promtool (Debian package prometheus)");
  const ShellRun r =
      Shell("cd '" + kMonitoring + "' && promtool test rules quartell-rules.test.yml");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SUCCESS"), std::string::npos) << r.out;
}

}  // namespace
