// How long quartell-cli takes end to end (process start to exit) for `status`,
// `receive-config` and `receive-almanac` against a simulated clock over loopback TCP with login,
// the clock served by a thread of this process. With a second binary (an earlier build) both
// are run side by side, round by round, and the ratio printed.
//   cli_times [rounds (5)] [reference quartell-cli]
// Exits 1 when this build misses 0.4 s for status or 0.5 s for a receive (medians).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/loop_rig.h"

using namespace quartell;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct Command {
  const char* name;
  std::vector<std::string> args;
  double target;  // seconds
};

// Seconds from fork to the end of the process; -1 when it did not end with status 0.
double Run(const std::string& binary, const std::string& address, const fs::path& dir,
           const std::vector<std::string>& args) {
  std::vector<std::string> all = {binary, "--net", address};
  all.insert(all.end(), args.begin(), args.end());
  std::fflush(stdout);  // the child must not print what the parent has buffered
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      ::_exit(126);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
  std::vector<std::string> binaries = {std::string(QUARTELL_BINARY_DIR) + "/src/cli/quartell-cli"};
  if (argc > 2) binaries.push_back(fs::absolute(argv[2]).string());

  clocksim::Options o;
  o.com_ports = 4;
  o.prog_outputs = 4;
  o.sync_after = 0;
  bench::SimThread sim(o, 150 + ::getpid() % 80);
  const fs::path dir =
      fs::temp_directory_path() / ("quartell-cli-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  const std::vector<Command> commands = {
      {"status", {"status"}, 0.4},
      {"receive-config", {"receive-config", "--yes", "bench.cfg"}, 0.5},
      {"receive-almanac", {"receive-almanac", "--yes", "bench.alm"}, 0.5},
  };
  bool met = true;
  bool failed = false;
  for (const Command& c : commands) {
    std::vector<std::vector<double>> times(binaries.size());
    for (int r = 0; r < rounds; ++r)
      for (size_t b = 0; b < binaries.size(); ++b) {
        const double t = Run(binaries[b], sim.address, dir, c.args);
        if (t < 0) {
          std::fprintf(stderr, "cli_times: %s failed with %s in round %d\n", c.name,
                       binaries[b].c_str(), r + 1);
          failed = true;
        }
        times[b].push_back(t);
      }
    const double now = Median(times[0]);
    std::printf("%-16s %.3f s (target %.1f s)", c.name, now, c.target);
    if (binaries.size() > 1) {
      const double ref = Median(times[1]);
      std::printf(", reference %.3f s, %.1f times faster", ref, ref / now);
    }
    std::printf("\n");
    met = met && now >= 0 && now < c.target;
  }
  std::printf("medians of %d runs, process start to exit: targets %s\n", rounds,
              met ? "met" : "missed");
  fs::remove_all(dir);
  if (failed) return 2;
  return met ? 0 : 1;
}
