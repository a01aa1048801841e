// The exporter's HTTP side in the multi-target pattern: /probe?target=NAME probes one clock,
// /metrics tells about the exporter itself, / links both. Probes of different clocks run side by
// side; probes of one clock wait for each other, since its module takes one connection at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exporter/config.h"
#include "exporter/probe.h"

namespace httplib {
class Server;
}

namespace quartell::exporter {

inline constexpr double kDefaultScrapeTimeout = 10.0;

// Log lines to standard error with the journal's priority prefix.
class Log {
 public:
  explicit Log(std::ostream& out) : out_(out) {}
  void Error(const std::string& text) { Line(3, text); }
  void Warning(const std::string& text) { Line(4, text); }
  void Info(const std::string& text) { Line(6, text); }

 private:
  void Line(int priority, const std::string& text);
  std::mutex m_;
  std::ostream& out_;
};

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Time left for a probe from the scrape's time-out: a little less than Prometheus waits, so that
// the answer arrives before Prometheus gives up on it.
std::chrono::duration<double> ProbeBudget(std::optional<double> scrape_timeout_s);

class Exporter {
 public:
  Exporter(Config config, std::string config_file, ProbeFn probe, Log& log);
  ~Exporter();  // waits for the probes still running
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Reads the configuration file again: true when taken; a bad file keeps the old one (logged).
  bool Reload();

  HttpAnswer Probe(const std::string& target, std::optional<double> scrape_timeout_s);
  HttpAnswer Metrics();
  HttpAnswer Index() const;

  // Listens on HOST:PORT (port 0: one the system chooses); the port, or -1 when it cannot.
  int Bind(const std::string& host, int port);
  void Serve();  // until Stop
  void Stop();

 private:
  struct Running;
  std::shared_ptr<std::timed_mutex> ClockLock(const std::string& name);
  void Count(const std::string& name, const ProbeResult& r);

  std::string config_file_;
  ProbeFn probe_;
  Log& log_;

  std::mutex m_;  // guards everything below
  std::shared_ptr<const Config> config_;
  std::map<std::string, std::shared_ptr<std::timed_mutex>> clock_locks_;
  std::map<std::string, ProbeCause> last_cause_;
  unsigned long long probes_ = 0;
  std::map<ProbeCause, unsigned long long> failures_;
  std::vector<unsigned long long> duration_buckets_;
  double duration_sum_ = 0;
  bool last_reload_ok_ = true;
  double last_reload_time_ = 0;
  int running_ = 0;
  std::condition_variable all_done_;

  std::unique_ptr<httplib::Server> http_;
};

// Splits Prometheus's form of a listen address: ":9630", "127.0.0.1:9630", "[::1]:9630".
bool ParseListenAddress(const std::string& text, std::string& host, int& port);

}  // namespace quartell::exporter
