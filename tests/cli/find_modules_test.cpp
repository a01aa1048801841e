// find-modules broadcasts on every interface that is up: it runs only inside a network namespace
// this test makes, where simulated clocks answer from namespaces of their own behind veth pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "setup/netns.h"

namespace quartell::test {
namespace {

// A clock's LAN module in a namespace of its own, on 10.78.N.2/24, our end 10.78.N.1.
struct ModuleBehindPair {
  static int Next() {
    static int n = 0;
    return ++n;
  }
  explicit ModuleBehindPair(bool answers) {
    if (!peer.Error().empty()) return;
    std::vector<std::string> args = {"--tcp", address + ":10001", "--no-pty"};
    if (!answers) args.push_back("--no-udp");
    sim = peer.In([&args] { return std::make_unique<SimProcess>(args, false); });
  }
  int n = Next();
  std::string net = "10.78." + std::to_string(n) + ".";
  std::string address = net + "2";
  PeerNamespace peer{"qm" + std::to_string(n), net + "1/24", "qn" + std::to_string(n),
                     net + "2/24"};
  std::unique_ptr<SimProcess> sim;
};

#define NEED_MODULE(m, answers)                                                    \
  QUARTELL_NEED_NAMESPACE();                                                       \
  ModuleBehindPair m(answers);                                                     \
  if (!m.peer.Error().empty()) GTEST_SKIP() << "no veth pair: " << m.peer.Error(); \
  ASSERT_TRUE(m.sim&& m.sim->ready);                                               \
  ASSERT_TRUE(OnlyTestInterfaces("qm")) << "only loopback and our ends of the pairs are up"

TEST(CliFindModules, ListsEveryModuleThatAnswers) {
  NEED_MODULE(a, true);
  NEED_MODULE(b, true);
  NEED_MODULE(silent, false);
  TempDir dir;

  const CliRun text = RunCli(dir.path(), "find-modules");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(text.err.empty()) << text.err;
  // The order is the order of the answers: compare as sets.
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = text.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.out.substr(at, nl - at));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{a.address, b.address}));
  EXPECT_TRUE(a.sim->WaitForLog("ev udp-query"));
  EXPECT_TRUE(silent.sim->Log().find("ev udp-query") == std::string::npos);

  const CliRun json = RunCli(dir.path(), "find-modules --json");
  ASSERT_EQ(json.status, 0) << json.err;
  auto list = nlohmann::json::parse(json.out).get<std::vector<std::string>>();
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{a.address, b.address}));
}

TEST(CliFindModules, NoModuleIsStatusThree) {
  NEED_MODULE(silent, false);
  TempDir dir;
  const CliRun json = RunCli(dir.path(), "find-modules --json");
  EXPECT_EQ(json.status, 3);
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(json.err,
            "quartell-cli: No Connections Available: no LAN module answered the search\n");
  const CliRun text = RunCli(dir.path(), "find-modules");
  EXPECT_EQ(text.status, 3);
  EXPECT_TRUE(text.out.empty());
}

// In a network namespace of its own, where not even loopback is up, there is nothing to search:
// status 2, not the 3 of a search nobody answered.
TEST(CliFindModules, NoInterfaceUpIsStatusTwo) {
  TempDir dir;
  if (std::system("unshare -n true 2>/dev/null") != 0) {
    if (std::getenv("CI")) FAIL() << "unshare -n is not permitted";
    GTEST_SKIP() << "unshare -n is not permitted";
  }
  const CliRun r = RunCli(dir.path(), "find-modules", "unshare -n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quartell-cli: no network interface is up, so there is nothing to search; check the "
            "network interfaces\n");
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace quartell::test
