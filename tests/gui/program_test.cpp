// The real quartell program, started offscreen as a separate process against the simulated
// clock: the unattended connection check over TCP, and a serial session on a pseudo-terminal
// that ends on SIGTERM with the link released and the setup file written.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/setup_file.h"
#include "integration/clocksim_harness.h"
#include "support/loopback.h"

namespace quartell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::SimProcess;

const char* const kProgram = QUARTELL_BINARY_DIR "/src/gui/quartell";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh start directory with its "data" working directory, removed afterwards.
class StartDir {
 public:
  StartDir() {
    std::string tmpl = (fs::temp_directory_path() / "quartell_program_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    fs::create_directories(Data());
  }
  ~StartDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  StartDir(const StartDir&) = delete;
  StartDir& operator=(const StartDir&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path Data() const { return path_ / "data"; }

 private:
  fs::path path_;
};

// How the program is started: on Qt's offscreen platform, or with no display of any kind (what
// it finds on a server, where the connection check must still run).
enum class Display { Offscreen, None };

// The program as a child process in `dir`, its output kept in dir/program.out.
class Program {
 public:
  Program(const fs::path& dir, const std::vector<std::string>& args,
          Display display = Display::Offscreen, const char* program = kProgram)
      : out_(dir / "program.out") {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
      }
      if (display == Display::Offscreen) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      } else {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
      }
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program, argv.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status once the program has ended by itself within `limit`; nothing when it is
  // still running then (it is killed and the test fails on the empty result).
  std::optional<int> WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int st = 0;
    while (::waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  std::string Output() const { return ReadFile(out_); }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

// The connection check: the address comes from data/xptchk.dat, the result goes to
// data/xptchrslt.txt, and the program ends by itself.
struct CheckCase {
  const char* name;
  std::optional<std::string> xptchk;  // nothing: the file is missing; '@' stands for the address
  bool module;                        // a simulated module listens there
  const char* password;               // the module's network password
  const char* expected;               // '@' stands for the address
};

std::string WithAddress(std::string text, const std::string& ip) {
  const size_t at = text.find('@');
  if (at != std::string::npos) text.replace(at, 1, ip);
  return text;
}

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class ConnectionCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ConnectionCheck, WritesTheResultFileAndEnds) {
  const CheckCase& c = GetParam();
  StartDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // An address of this test's own: several test programs run at once, and the module listens on
  // the fixed port 10001.
  const test::LoopbackLease address = test::LoopbackLease::Take(10001);
  if (c.xptchk) std::ofstream(dir.Data() / "xptchk.dat") << WithAddress(*c.xptchk, address.Ip());
  core::SetupRecord stored = core::SetupRecord::Defaults();
  stored.connection_mode = core::kModeNetwork;
  stored.network.ip = "10.1.2.3";
  ASSERT_EQ(core::WriteSetup(stored, dir.Data() / core::kSetupFileName), 0);

  std::optional<SimProcess> sim;
  if (c.module) {
    sim.emplace(std::vector<std::string>{"--tcp", address.Address(), "--no-udp", "--no-pty",
                                         "--password", c.password},
                false);
    ASSERT_TRUE(sim->ready);
  }

  // The check runs where there is no display at all, and the switch is found in any case.
  Program program(dir.Path(), {"ChkXptConn"}, Display::None);
  const std::optional<int> rc = program.WaitForExit(20s);
  ASSERT_TRUE(rc.has_value()) << "the connection check did not end by itself\n" << program.Output();
  EXPECT_EQ(*rc, 0) << program.Output();
  EXPECT_EQ(ReadFile(dir.Data() / "xptchrslt.txt"), WithAddress(c.expected, address.Ip()))
      << program.Output();
  if (sim && std::string(c.expected).ends_with("success")) {
    EXPECT_TRUE(sim->WaitForLog("rx cmd=0x0015")) << sim->Log();
    EXPECT_TRUE(sim->WaitForLog("rx cmd=0x0001")) << sim->Log();  // the link released at the end
  }
  // The operator's stored connection is not replaced by the address under test.
  core::SetupRecord back;
  EXPECT_EQ(core::ReadSetup(back, dir.Data() / core::kSetupFileName), 0);
  EXPECT_EQ(back.network.ip, "10.1.2.3");
}

INSTANTIATE_TEST_SUITE_P(
    Program, ConnectionCheck,
    ::testing::Values(CheckCase{"Success", "@\r\n", true, "tarvenol", "@success"},
                      CheckCase{"WrongPassword", "@", true, "other", "@failed"},
                      CheckCase{"NobodyListening", " @ ", false, nullptr, "@failed"},
                      CheckCase{"InputMissing", std::nullopt, false, nullptr, "xptchk.dat missing"},
                      CheckCase{"InputEmpty", "", false, nullptr, "xptchk.dat invalid"}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// Started from the desktop menu, the program works in a folder of its own below the user's data
// folder rather than in the home folder it is started in.
TEST(Program, DesktopStarterWorksInAFolderOfItsOwn) {
  StartDir home;
  ASSERT_FALSE(home.Path().empty());
  const char* const starter = QUARTELL_BINARY_DIR "/src/gui/quartell-desktop";
  // The child takes the environment at its start; this process's own is put back right after.
  const char* old_home = ::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  const char* old_xdg = ::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved_xdg =
      old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  ::setenv("HOME", home.Path().c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  Program program(home.Path(), {"chkxptconn"}, Display::None, starter);
  ::setenv("HOME", saved_home.c_str(), 1);
  if (saved_xdg) ::setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
  const std::optional<int> rc = program.WaitForExit(20s);
  ASSERT_TRUE(rc.has_value()) << program.Output();
  EXPECT_EQ(*rc, 0) << program.Output();
  EXPECT_EQ(ReadFile(home.Path() / ".local/share/quartell/data/xptchrslt.txt"),
            "xptchk.dat missing")
      << program.Output();
  EXPECT_FALSE(fs::exists(home.Data() / "xptchrslt.txt"));
}

// A check whose result cannot be stored has not been done as far as its caller can tell: the
// program says so and ends with a failure code instead of a clean one.
TEST(Program, ConnectionCheckWithoutItsResultFileFails) {
  StartDir dir;
  ASSERT_FALSE(dir.Path().empty());
  fs::create_directories(dir.Data() / "xptchrslt.txt");  // a folder where the file should go
  Program program(dir.Path(), {"chkxptconn"}, Display::None);
  const std::optional<int> rc = program.WaitForExit(20s);
  ASSERT_TRUE(rc.has_value()) << program.Output();
  EXPECT_NE(*rc, 0) << program.Output();
  EXPECT_NE(program.Output().find("xptchrslt.txt"), std::string::npos) << program.Output();
}

TEST(Program, SerialSessionEndsOnSigtermWithLinkReleaseAndSetupFile) {
  StartDir dir;
  ASSERT_FALSE(dir.Path().empty());
  core::SetupRecord rec = core::SetupRecord::Defaults();
  rec.connection_mode = core::kModeSerial;
  rec.serial.port_name = "COM1";
  rec.left = 33;
  ASSERT_EQ(core::WriteSetup(rec, dir.Data() / core::kSetupFileName), 0);

  SimProcess sim({"--no-tcp", "--no-udp", "--link", (dir.Data() / "COM1").string()}, false);
  ASSERT_TRUE(sim.ready);

  Program program(dir.Path(), {});
  // The periodic burst asks for the clock's identification among others.
  ASSERT_TRUE(sim.WaitForLog("rx cmd=0x0015", 15000)) << sim.Log() << program.Output();
  ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
  const std::optional<int> rc = program.WaitForExit(20s);
  ASSERT_TRUE(rc.has_value()) << "the program did not end on SIGTERM";
  EXPECT_EQ(*rc, 0) << program.Output();
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0001 len=0 via=serial")) << sim.Log();

  const std::string stp = ReadFile(dir.Data() / core::kSetupFileName);
  ASSERT_EQ(stp.size(), 154u);
  const std::vector<uint8_t> bytes(stp.begin(), stp.end());
  const uint16_t stored = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  EXPECT_EQ(stored, core::SetupChecksum(std::span(bytes).subspan(2)));
  core::SetupRecord back;
  EXPECT_EQ(core::ReadSetup(back, dir.Data() / core::kSetupFileName), 0);
  EXPECT_EQ(back.connection_mode, core::kModeSerial);
  EXPECT_EQ(back.serial.port_name, "COM1");
  // The main window was placed where the file said, and its place was stored again.
  EXPECT_EQ(back.left, 33);
}

}  // namespace
}  // namespace quartell
