// quartell-cli: the program without a window, for scripts, backups and monitoring.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/session.h"

namespace {

// The one piece of state a signal handler may touch: the signal (SIGINT / SIGTERM), read by the
// loop, which then ends the command as the desktop program ends (link release, no partial file).
volatile std::sig_atomic_t g_stop = 0;

void OnTerminate(int sig) {
  g_stop = sig;
}

std::filesystem::path ProgramDir(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quartell::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = Parse(args);
  if (!parsed.invocation) {
    std::cerr << "quartell-cli: " << parsed.error << "\n";
    // A monitoring system reads its plugin's standard output and status.
    if (std::find(args.begin(), args.end(), "check") != args.end()) {
      std::cout << "QUARTELL UNKNOWN - " << parsed.error << "\n";
      return 3;
    }
    return kRefused;
  }
  const Invocation& inv = *parsed.invocation;
  if (inv.help) {
    const CommandSpec* cmd = FindCommand(inv.command);
    std::cout << (cmd ? CommandHelp(*cmd) : ProgramHelp());
    return kDone;
  }
  if (inv.version) {
    std::cout << VersionText();
    return kDone;
  }

  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  // A closed pipe on standard output ends the output, not the program before its link release.
  ::signal(SIGPIPE, SIG_IGN);

  CliHost host(std::cerr);
  Session session(host, inv, ProgramDir(argv[0]));
  session.stop_requested = [] { return g_stop != 0; };
  const int status = RunCommand(inv, host, session, std::cout);
  if (g_stop) {
    host.Say("interrupted; the link was released");
    if (inv.command == "check") return status;
    return g_stop == SIGTERM ? kTerminated : kInterrupted;
  }
  return status;
}
