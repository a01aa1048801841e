// clocksim: a simulated ZRT70x clock with its LAN module, for demos and integration tests.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "clocksim/options.h"
#include "clocksim/simulator.h"

int main(int argc, char** argv) {
  using namespace quartell::clocksim;
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseResult parsed = ParseOptions(args);
  if (parsed.help) {
    std::cout << HelpText();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "clocksim: " << parsed.error << "\n(clocksim --help lists the options)\n";
    return 2;
  }

  // SIGINT and SIGTERM arrive as readable data on a descriptor, so the loop ends in order.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  int stop_fd = signalfd(-1, &stop, SFD_CLOEXEC);
  if (stop_fd < 0) {
    std::cerr << "clocksim: signalfd failed\n";
    return 1;
  }
  try {
    Simulator sim(parsed.options, std::cout);
    sim.Start();
    int rc = sim.Run(stop_fd);
    close(stop_fd);
    return rc;
  } catch (const std::exception& e) {
    std::cerr << "clocksim: " << e.what() << '\n';
    close(stop_fd);
    return 1;
  }
}
