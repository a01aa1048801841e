// Runs quartell-cli as a separate process, as a script would, and collects its exit status,
// standard output and standard error.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/clocksim_harness.h"

namespace quartell::test {

inline std::string CliBinary() {
  return std::string(QUARTELL_BINARY_DIR) + "/src/cli/quartell-cli";
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A private folder for one test, removed at its end.
class TempDir {
 public:
  TempDir() {
    std::string templ =
        (std::filesystem::temp_directory_path() / "quartell-cli-test-XXXXXX").string();
    if (::mkdtemp(templ.data())) path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every entry of `dir` but the run's own output files: what a command left behind.
inline std::vector<std::string> LeftBehind(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
  }
  return names;
}

// How often `text` stands in the simulated clock's log.
inline size_t CountInLog(const SimProcess& sim, const std::string& text) {
  const std::string log = sim.Log();
  size_t n = 0;
  for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size()) ++n;
  return n;
}

// Waits (at most a few seconds) until `text` stands in the log at least `n` times.
inline bool WaitForCount(const SimProcess& sim, const std::string& text, size_t n) {
  for (int i = 0; i < 500; ++i) {
    if (CountInLog(sim, text) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return CountInLog(sim, text) >= n;
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `sh -c` on "cd DIR && ENV quartell-cli ARGS" with the output in DIR (another program
// of the build when `program` is given).
inline CliRun RunCli(const std::filesystem::path& dir, const std::string& args,
                     const std::string& env = "", const std::string& program = CliBinary()) {
  const auto out = dir / "stdout.txt";
  const auto err = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && " + env + " '" + program + "' " + args +
                          " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
  const int raw = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// The program started in the background, for the tests that signal it.
class CliProcess {
 public:
  CliProcess(const std::filesystem::path& dir, std::vector<std::string> args) : dir_(dir) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const std::string out = (dir / "stdout.txt").string();
      const std::string err = (dir / "stderr.txt").string();
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
        ::_exit(126);
      std::string bin = CliBinary();
      std::vector<char*> argv{bin.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int sig) { ::kill(pid_, sig); }
  // Waits for the end (at most `limit`); the run's result, status -1 when it did not end.
  CliRun Wait(std::chrono::seconds limit) {
    CliRun r;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int st = 0;
    while (::waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = ReadFile(dir_ / "stdout.txt");
    r.err = ReadFile(dir_ / "stderr.txt");
    std::filesystem::remove(dir_ / "stdout.txt");
    std::filesystem::remove(dir_ / "stderr.txt");
    return r;
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

}  // namespace quartell::test
