// quartell-exporter: Prometheus probes of ZRT70x clocks over the program's core.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "exporter/config.h"
#include "exporter/exporter.h"
#include "exporter/probe.h"

namespace {

constexpr const char* kHelp = R"(usage: quartell-exporter [FLAGS]

Answers Prometheus's scrapes with the status of ZRT70x reference clocks: /probe?target=NAME
probes the clock NAME of the configuration file, /metrics tells about the exporter itself.

Flags:
  --web.listen-address=ADDRESS  where to listen for scrapes (default ":9630")
  --config.file=FILE            the clocks to probe (default "/etc/quartell/exporter.yml")
  --version                     the version, then exit
  --help                        this text, then exit

SIGHUP reads the configuration file again; a file with a fault keeps the one in use.
See quartell-exporter(1).
)";

struct Flags {
  std::string listen = ":9630";
  std::string config = "/etc/quartell/exporter.yml";
  bool help = false;
  bool version = false;
};

// Flags as Prometheus's own programs take them: "--name=value" or "--name value".
bool ParseFlags(const std::vector<std::string>& args, Flags& f, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // "--name=value" splits at the first '='; without '=', a flag that takes a value reads it from
    // the next argument.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    const auto take = [&](std::string& into) {
      if (!has_value) {
        if (i + 1 >= args.size()) {
          error = name + " needs a value";
          return false;
        }
        // Consumes the next argument so the loop does not read it again as a flag.
        value = args[++i];
      }
      into = value;
      return true;
    };
    if (name == "--web.listen-address") {
      if (!take(f.listen)) return false;
    } else if (name == "--config.file") {
      if (!take(f.config)) return false;
    } else if (name == "--help" || name == "-h") {
      // A value given with = to --help or --version is ignored.
      f.help = true;
    } else if (name == "--version") {
      f.version = true;
    } else {
      error = "unknown flag " + name + "; see --help";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quartell::exporter;
  Flags flags;
  std::string error;
  if (!ParseFlags(std::vector<std::string>(argv + 1, argv + argc), flags, error)) {
    std::cerr << "quartell-exporter: " << error << "\n";
    return 1;
  }
  if (flags.help) {
    std::cout << kHelp;
    return 0;
  }
  if (flags.version) {
    std::cout << "quartell-exporter " << QUARTELL_VERSION << "\n";
    return 0;
  }
  Log log(std::cerr);
  std::string host;
  int port = 0;
  if (!ParseListenAddress(flags.listen, host, port)) {
    log.Error("--web.listen-address " + flags.listen + " is no HOST:PORT; give e.g. :9630");
    return 1;
  }
  ConfigResult loaded = LoadConfig(flags.config);
  if (!loaded.config) {
    log.Error(loaded.error);
    return 1;
  }
  const size_t clocks = loaded.config->clocks.size();

  // The signals are taken by one thread of their own, never inside a probe.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before any other thread exists, so the server's and the probes' threads inherit the
  // mask and the three signals reach only sigwait in the signal thread; SIGPIPE is ignored next,
  // so writing to a closed scrape connection returns an error instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // SessionProbe is the probe function; the Exporter keeps a reference to log, which is declared
  // earlier and so outlives it.
  Exporter exporter(std::move(*loaded.config), flags.config, SessionProbe, log);
  const int bound = exporter.Bind(host, port);
  if (bound < 0) {
    log.Error("cannot listen on " + flags.listen +
              "; the port is in use or the address is not this host's (--web.listen-address)");
    // Exit code 2 sets a failed bind apart from the code 1 of bad flags, address or configuration.
    return 2;
  }
  // An IPv6 host gets its brackets back so the logged address reads like the flag's form.
  log.Info("listening on " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(bound) + " with " + std::to_string(clocks) + " clocks from " +
           flags.config);

  std::thread signal_thread([&] {
    for (;;) {
      int sig = 0;
      // A failed wait is retried rather than ending the thread.
      if (sigwait(&signals, &sig) != 0) continue;
      if (sig == SIGHUP) {
        // Reload logs its own failure; the configuration in use stays.
        exporter.Reload();
        continue;
      }
      log.Info("stopping on signal " + std::to_string(sig));
      exporter.Stop();
      return;
    }
  });
  // Blocks until Stop is called from the signal thread, or until listening fails.
  exporter.Serve();
  // Serve also ends when listening fails: the signal thread is woken to end too.
  pthread_kill(signal_thread.native_handle(), SIGTERM);
  // The SIGTERM sent just before is blocked in the signal thread, so it stays pending until
  // sigwait takes it; the thread then logs, calls Stop and returns, and join completes.
  signal_thread.join();
  return 0;
}
