// quartell-cli as a separate process against the simulated clock over TCP with login, on a
// loopback address of this test process's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "integration/clocksim_harness.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

std::string CliBinary() {
  return std::string(QUARTELL_BINARY_DIR) + "/src/cli/quartell-cli";
}

// 127.33.x.y from the process id: no other test process listens there.
std::string OwnAddress() {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127.33." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string((pid & 0xFF) | 1);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quartell-cli-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    address_ = OwnAddress();
  }
  void TearDown() override {
    sim_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void StartClock(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--tcp",    address_ + ":10001", "--no-udp",
                                     "--no-pty", "--sync-after",      "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<SimProcess>(args, false);
    ASSERT_TRUE(sim_->ready);
  }
  // Runs the program in the test's folder with the clock's address; `env` before the command.
  CliRun Cli(const std::string& args, const std::string& env = "") {
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    const std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" + CliBinary() +
                            "' --net " + address_ + " --no-address-check " + args + " >'" +
                            out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }

  fs::path dir_;
  std::string address_;
  std::unique_ptr<SimProcess> sim_;
};

TEST_F(CliTest, StatusJsonHasTheKeysOfTheMainWindow) {
  StartClock({"--position", "47.5,-15.25,400"});
  const CliRun r = Cli("status --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j.at("synchronised"), true);
  EXPECT_EQ(j.at("identification"), "ZRT705");
  EXPECT_EQ(j.at("serial_number"), "314000012345");
  EXPECT_NEAR(j.at("latitude").get<double>(), 47.5, 1e-4);
  EXPECT_NEAR(j.at("longitude").get<double>(), -15.25, 1e-4);
  EXPECT_NEAR(j.at("altitude_m").get<double>(), 400, 1.0);
  EXPECT_EQ(j.at("antenna_ok"), true);
  EXPECT_TRUE(j.at("sats_in_view").is_number());
  EXPECT_TRUE(j.at("sats_good").is_number());
  EXPECT_FALSE(j.at("mode").get<std::string>().empty());
  EXPECT_FALSE(j.at("revision").get<std::string>().empty());
  const std::string date = j.at("date");
  const std::string time = j.at("time");
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
}

TEST_F(CliTest, StatusOfAClockNotSynchronisedIsThree) {
  StartClock({"--sync-after", "600", "--antenna-fault"});
  const CliRun r = Cli("status");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("Synchronised:   no"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Antenna:        fault"), std::string::npos) << r.out;
}

TEST_F(CliTest, WrongPasswordIsTwo) {
  StartClock({"--password", "secret99"});
  fs::path pw = dir_ / "pw";
  std::ofstream(pw) << "wrongpass\n";
  for (const std::string& how : {"--password-file '" + pw.string() + "'", std::string()}) {
    SCOPED_TRACE(how);
    const CliRun r = Cli("status " + how, how.empty() ? "QUARTELL_PASSWORD=wrong" : "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quartell-cli: Incorrect Password, access denied !\n");
    EXPECT_TRUE(r.out.empty());
  }
  std::ofstream(pw) << "secret99\n";
  EXPECT_EQ(Cli("status --password-file '" + pw.string() + "'").status, 0);
}

TEST_F(CliTest, ReceivesConfigurationAndAlmanacIntoFiles) {
  StartClock();
  for (const char* cmd : {"receive-config backup.cfg", "receive-almanac --yes backup.alm"}) {
    const CliRun r = Cli(cmd);
    EXPECT_EQ(r.status, 0) << cmd << ": " << r.err;
  }
  EXPECT_GT(fs::file_size(dir_ / "backup.cfg"), 0u);
  EXPECT_GT(fs::file_size(dir_ / "backup.alm"), 0u);
  // And back into the clock.
  EXPECT_EQ(Cli("send-config backup.cfg --yes").status, 0);
  EXPECT_EQ(Cli("send-almanac backup.alm").status, 0);
}

TEST_F(CliTest, AClockFallingSilentLeavesNoFile) {
  StartClock({"--mute-after", "15"});
  const CliRun r = Cli("receive-config silent.cfg --timeout 2");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "silent.cfg"));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension(), ".txt") << e.path();
}

TEST_F(CliTest, FileRefusalsBeforeTheClockIsAsked) {
  StartClock();
  EXPECT_EQ(Cli("receive-config no/such/folder/a.cfg").status, 4);
  EXPECT_EQ(Cli("send-config missing.cfg").status, 1);
}

TEST_F(CliTest, NoClockThereIsTwo) {
  const CliRun r = Cli("status --timeout 2");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(address_), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quartell::test
