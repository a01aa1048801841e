// The configuration file: what is taken, and every fault refused with its line and key.
#include "exporter/config.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "cli/cli_harness.h"

#include <filesystem>
#include <fstream>

namespace quartell::exporter {
namespace {

// Each test gets a fresh temporary directory holding a readable password file, so entries that
// name Password() pass the file check; the failing cases name /nonexistent/pw instead.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "lab1.password") << "secret\n"; }
  std::string Password() const { return (dir_ / "lab1.password").string(); }
  test::TempDir tmp_;
  // tmp_ is declared before dir_, so it is built first and dir_ can take its path; swapping the
  // two declarations would read tmp_ before it exists.
  std::filesystem::path dir_ = tmp_.path();
};

// One network and one serial entry in the same list; the network entry gives no address_check and
// is expected to read true.
TEST_F(ConfigTest, TakesNetworkAndSerialClocks) {
  const std::string text =
      "clocks:\n"
      "  - name: lab1\n"
      "    net: 127.0.0.1\n"
      "    password_file: " +
      Password() +
      "\n"
      "  - name: sub-2\n"
      "    serial: /dev/ttyUSB0\n"
      "    baud: 9600\n"
      "    framing: 8E1\n"
      "    address_check: false\n";
  const ConfigResult r = ParseConfig(text, "exporter.yml");
  ASSERT_TRUE(r.config) << r.error;
  ASSERT_EQ(r.config->clocks.size(), 2u);
  const ClockTarget& a = r.config->clocks[0];
  EXPECT_EQ(a.name, "lab1");
  EXPECT_EQ(a.net, "127.0.0.1");
  EXPECT_EQ(a.password_file, Password());
  EXPECT_TRUE(a.address_check);
  EXPECT_EQ(a.line, 2);
  // Find looks a clock up by name and gives nullptr for a name not in the file, as the last check
  // shows.
  const ClockTarget* b = r.config->Find("sub-2");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->serial, "/dev/ttyUSB0");
  EXPECT_EQ(b->baud, 9600);
  EXPECT_EQ(b->framing, "8E1");
  EXPECT_FALSE(b->address_check);
  EXPECT_EQ(r.config->Find("nope"), nullptr);
}

// An empty flow list and a key with no value both give a configuration, while an empty text and a
// scalar under clocks are refused below.
TEST_F(ConfigTest, AnEmptyListIsAConfiguration) {
  EXPECT_TRUE(ParseConfig("clocks: []\n", "f").config);
  EXPECT_TRUE(ParseConfig("clocks:\n", "f").config);
}

TEST_F(ConfigTest, RefusesFaultsWithLineAndKey) {
  struct Case {
    std::string text;
    const char* where;  // "FILE:LINE:"
    const char* says;
  };
  const Case cases[] = {
      {"clocks:\n  - name: a\n    net: [1, 2\n", "f.yml:4:", "not valid YAML"},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    pasword_file: x\n",
       "f.yml:4:", "unknown key \"pasword_file\""},
      {"clock:\n  - name: a\n", "f.yml:1:", "unknown key \"clock\""},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    password_file: /nonexistent/pw\n",
       "f.yml:2:", "cannot read the password file /nonexistent/pw"},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n  - name: a\n    net: 127.0.0.2\n",
       "f.yml:4:", "clock name a is used twice"},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    serial: /dev/ttyS0\n",
       "f.yml:2:", "exactly one of net: ADDRESS or serial: PORT"},
      {"clocks:\n  - name: a\n", "f.yml:2:", "exactly one of net"},
      {"clocks:\n  - net: 127.0.0.1\n", "f.yml:2:", "has no name"},
      {"clocks:\n  - name: a b\n    net: 127.0.0.1\n", "f.yml:2:", "name \"a b\""},
      {"clocks:\n  - name: a\n    serial: /dev/ttyS0\n    baud: 115200\n",
       "f.yml:4:", "baud 115200 is not offered"},
      {"clocks:\n  - name: a\n    serial: /dev/ttyS0\n    framing: 7N1\n",
       "f.yml:4:", "framing 7N1"},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    baud: 9600\n",
       "f.yml:2:", "belong to a serial clock"},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    address_check: maybe\n",
       "f.yml:4:", "address_check must be true or false"},
      {"clocks:\n  - name: a\n    net:\n      - 127.0.0.1\n", "f.yml:4:", "single value"},
      {"clocks: lab1\n", "f.yml:1:", "must be a list"},
      {"", "f.yml:1:", "empty"},
  };
  for (const Case& c : cases) {
    const ConfigResult r = ParseConfig(c.text, "f.yml");
    EXPECT_FALSE(r.config) << c.text;
    // rfind from position 0 succeeds only when the message starts with "FILE:LINE:".
    EXPECT_EQ(r.error.rfind(c.where, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // Each message must fit on one line.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// The path handed in ends in missing.yml, so the message is expected to carry the file's name
// before "cannot be read".
TEST_F(ConfigTest, AFileThatCannotBeReadIsNamed) {
  const ConfigResult r = LoadConfig(dir_ / "missing.yml");
  EXPECT_FALSE(r.config);
  EXPECT_NE(r.error.find("missing.yml: cannot be read"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace quartell::exporter
