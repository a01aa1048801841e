/*
 * Serves the exporter's three HTTP paths and keeps its own counters. Probe takes the configuration
 * pointer and the clock's timed mutex under m_, runs the probe function on a detached thread
 * bounded by the deadline, and waits for its result until 200 ms past it; Count then folds the
 * result into the counters Metrics reports. Reload swaps the configuration pointer while started
 * probes keep their copy. running_ and all_done_ let the destructor wait for detached threads.
 */
#include "exporter/exporter.h"

#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "exporter/exposition.h"
#include "exporter/probe_metrics.h"
#include "exporter/process_metrics.h"

namespace quartell::exporter {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Upper bounds of the probe-duration histogram in seconds, ascending; duration_buckets_ holds one
// cumulative count per entry.
const std::vector<double> kDurationBounds = {0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What an operator typed, fit for one log or answer line.
std::string OneLine(const std::string& text) {
  std::string out;
  // Keeps the first 80 characters and turns control characters into '?', so a target cannot split
  // or lengthen a log or answer line.
  for (char c : text.substr(0, 80)) out += (c < 32 || c == 127) ? '?' : c;
  return out;
}

}  // namespace

void Log::Line(int priority, const std::string& text) {
  std::lock_guard<std::mutex> g(m_);
  out_ << '<' << priority << ">quartell-exporter: " << text << '\n' << std::flush;
}

std::chrono::duration<double> ProbeBudget(std::optional<double> scrape_timeout_s) {
  double t = scrape_timeout_s && *scrape_timeout_s > 0 ? *scrape_timeout_s : kDefaultScrapeTimeout;
  // Above one second, half a second of margin; at or below, half the time-out. Examples: 10 s
  // gives 9.5 s, 0.8 s gives 0.4 s, and a missing or non-positive value falls back to 10 s, giving
  // 9.5 s.
  t = t > 1.0 ? t - 0.5 : t * 0.5;
  return std::chrono::duration<double>(t);
}

struct Exporter::Running {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  ProbeResult result;
};

Exporter::Exporter(Config config, std::string config_file, ProbeFn probe, Log& log)
    : config_file_(std::move(config_file)),
      probe_(std::move(probe)),
      log_(log),
      config_(std::make_shared<const Config>(std::move(config))),
      duration_buckets_(kDurationBounds.size(), 0),
      last_reload_time_(Now()) {
  // Every cause starts at 0 so each appears in the failure metric before it first happens.
  for (ProbeCause c : kFailureCauses) failures_[c] = 0;
}

Exporter::~Exporter() {
  Stop();
  std::unique_lock<std::mutex> g(m_);
  // Waits at most 30 seconds for detached probe threads to report their end; they capture this and
  // decrement running_ under m_.
  all_done_.wait_for(g, std::chrono::seconds(30), [this] { return running_ == 0; });
}

bool Exporter::Reload() {
  ConfigResult loaded = LoadConfig(config_file_);
  std::lock_guard<std::mutex> g(m_);
  // A failed reload shows as 0 in the reload gauge but leaves the configuration and its timestamp
  // as they were.
  last_reload_ok_ = loaded.config.has_value();
  if (!loaded.config) {
    log_.Error(loaded.error + "; the configuration in use stays");
    return false;
  }
  last_reload_time_ = Now();
  log_.Info("configuration reloaded from " + config_file_ + ": " +
            std::to_string(loaded.config->clocks.size()) + " clocks");
  // Probes started earlier hold their own shared_ptr to the old Config, so replacing it here does
  // not pull their entry out from under them.
  config_ = std::make_shared<const Config>(std::move(*loaded.config));
  return true;
}

std::shared_ptr<std::timed_mutex> Exporter::ClockLock(const std::string& name) {
  // Caller holds m_. One mutex per clock name, created on first use and kept in the map; the
  // shared_ptr lets a probe thread keep it alive on its own.
  auto& lock = clock_locks_[name];
  if (!lock) lock = std::make_shared<std::timed_mutex>();
  return lock;
}

void Exporter::Count(const std::string& name, const ProbeResult& r) {
  std::lock_guard<std::mutex> g(m_);
  ++probes_;
  if (!r.Up()) ++failures_[r.cause];
  // Cumulative buckets: a 0.3 s probe counts in every bound from 0.5 up, six of the eight; one
  // over 30 s counts in none, only in the total.
  for (size_t i = 0; i < kDurationBounds.size(); ++i)
    if (r.duration_s <= kDurationBounds[i]) ++duration_buckets_[i];
  duration_sum_ += r.duration_s;
  // A clock's failures are logged when they start and when they end, not on every scrape.
  const auto before = last_cause_.find(name);
  // A clock seen for the first time counts as answering, so a first successful probe is not logged
  // and a first failure is; any later change of cause is logged too.
  const ProbeCause was = before == last_cause_.end() ? ProbeCause::kNone : before->second;
  if (r.cause != was) {
    if (r.Up())
      log_.Info("clock " + name + " answers again");
    else
      log_.Warning("clock " + name + ": probe failed (" + CauseName(r.cause) + "): " + r.message);
  }
  last_cause_[name] = r.cause;
}

HttpAnswer Exporter::Probe(const std::string& target, std::optional<double> scrape_timeout_s) {
  const auto started = SteadyClock::now();
  const Deadline deadline =
      started + std::chrono::duration_cast<SteadyClock::duration>(ProbeBudget(scrape_timeout_s));
  std::shared_ptr<const Config> config;
  std::shared_ptr<std::timed_mutex> lock;
  const ClockTarget* found = nullptr;
  {
    std::lock_guard<std::mutex> g(m_);
    config = config_;
    found = config->Find(target);
    if (found) {
      lock = ClockLock(target);
      ++running_;
    }
  }
  if (target.empty())
    return {400, "text/plain; charset=utf-8",
            "the probe needs ?target=NAME, a clock named in " + config_file_ + "\n"};
  if (!found)
    return {400, "text/plain; charset=utf-8",
            "unknown target \"" + OneLine(target) + "\"; name a clock of " + config_file_ + "\n"};

  // The probe runs on a thread of its own, so that this answer leaves by the deadline even if a
  // connection attempt blocks past it; that thread still holds the clock until it ends.
  auto running = std::make_shared<Running>();
  // The clock entry is copied into the thread, and the lock and running are shared, so the thread
  // has all it uses after this function returns.
  std::thread([this, running, lock, clock = *found, deadline] {
    ProbeResult r;
    // Probes of one clock run one after another; waiting for the lock uses up the same deadline as
    // the probe itself.
    if (lock->try_lock_until(deadline)) {
      r = probe_(clock, deadline);
      lock->unlock();
    } else {
      r.cause = ProbeCause::kTimeout;
      r.message = "another probe of this clock did not end in time";
    }
    {
      std::lock_guard<std::mutex> g(running->m);
      running->result = std::move(r);
      running->done = true;
    }
    running->cv.notify_all();
    std::lock_guard<std::mutex> g(m_);
    --running_;
    all_done_.notify_all();
  }).detach();

  ProbeResult result;
  {
    std::unique_lock<std::mutex> g(running->m);
    // 200 ms beyond the probe's deadline allows for a probe that returns just after it; past that,
    // the answer reports a time-out while the thread runs on.
    if (running->cv.wait_until(g, deadline + std::chrono::milliseconds(200),
                               [&] { return running->done; })) {
      result = running->result;
    } else {
      result.cause = ProbeCause::kTimeout;
      result.message = "the probe did not end before the scrape's time-out";
    }
  }
  // Measured here from the request, so the duration includes waiting for the clock's lock and for
  // the thread.
  result.duration_s = std::chrono::duration<double>(SteadyClock::now() - started).count();
  Count(target, result);
  return {200, kExpositionContentType, WriteExposition(ProbeFamilies(result))};
}

HttpAnswer Exporter::Metrics() {
  std::vector<Family> f;
  {
    std::lock_guard<std::mutex> g(m_);
    f.push_back(Family{
        "quartell_exporter_probes_total",
        "Probes made since the start",
        MetricType::kCounter,
        {}}.Add(static_cast<double>(probes_)));
    Family failures{"quartell_exporter_probe_failures_total",
                    "Failed probes by cause",
                    MetricType::kCounter,
                    {}};
    for (ProbeCause c : kFailureCauses)
      failures.Add(static_cast<double>(failures_[c]), {{"cause", CauseName(c)}});
    f.push_back(std::move(failures));
    // probes_ serves as the histogram's count and +Inf bucket, since every probe is counted there.
    f.push_back(Histogram("quartell_exporter_probe_duration_seconds",
                          "How long probes took, from the request to the answer", kDurationBounds,
                          duration_buckets_, probes_, duration_sum_));
    f.push_back(Family{
        "quartell_exporter_probes_in_flight",
        "Probes running now",
        MetricType::kGauge,
        {}}.Add(running_));
    f.push_back(Family{
        "quartell_exporter_clocks",
        "Clocks named in the configuration",
        MetricType::kGauge,
        {}}.Add(static_cast<double>(config_->clocks.size())));
    f.push_back(Family{
        "quartell_exporter_config_last_reload_successful",
        "1 when the last reading of the configuration file succeeded",
        MetricType::kGauge,
        {}}.Add(last_reload_ok_ ? 1 : 0));
    f.push_back(Family{
        "quartell_exporter_config_last_reload_success_timestamp_seconds",
        "When the configuration in use was read",
        MetricType::kGauge,
        {}}.Add(last_reload_time_));
  }
  f.push_back(Family{
      "quartell_exporter_build_info",
      "The exporter's version, as a label of 1",
      MetricType::kGauge,
      {}}.Add(1, {{"version", QUARTELL_VERSION}}));
  for (Family& p : ProcessFamilies()) f.push_back(std::move(p));
  return {200, kExpositionContentType, WriteExposition(f)};
}

HttpAnswer Exporter::Index() const {
  return {200, "text/html; charset=utf-8",
          "<!DOCTYPE html>\n<html><head><title>QUARTELL exporter</title></head><body>\n"
          "<h1>QUARTELL exporter</h1>\n"
          "<p>Probes ZRT70x reference clocks for Prometheus.</p>\n<ul>\n"
          "<li><a href=\"/probe?target=NAME\">/probe?target=NAME</a>: the status of the clock "
          "NAME of the configuration file</li>\n"
          "<li><a href=\"/metrics\">/metrics</a>: the exporter's own metrics</li>\n"
          "</ul>\n</body></html>\n"};
}

int Exporter::Bind(const std::string& host, int port) {
  http_ = std::make_unique<httplib::Server>();
  // One thread per waiting scrape: a probe waits on its clock, not on other clocks' probes.
  http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  const auto send = [](httplib::Response& res, const HttpAnswer& a) {
    res.status = a.status;
    res.set_content(a.body, a.content_type.c_str());
  };
  http_->Get("/probe", [this, send](const httplib::Request& req, httplib::Response& res) {
    std::optional<double> timeout;
    if (req.has_header("X-Prometheus-Scrape-Timeout-Seconds")) {
      const std::string h = req.get_header_value("X-Prometheus-Scrape-Timeout-Seconds");
      char* end = nullptr;
      // A header with no leading number leaves the time-out unset, and ProbeBudget then uses the
      // default.
      const double v = std::strtod(h.c_str(), &end);
      if (end != h.c_str()) timeout = v;
    }
    send(res, Probe(req.get_param_value("target"), timeout));
  });
  http_->Get("/metrics", [this, send](const httplib::Request&, httplib::Response& res) {
    send(res, Metrics());
  });
  http_->Get("/",
             [this, send](const httplib::Request&, httplib::Response& res) { send(res, Index()); });
  if (port == 0) return http_->bind_to_any_port(host);
  return http_->bind_to_port(host, port) ? port : -1;
}

void Exporter::Serve() {
  if (http_) http_->listen_after_bind();
}

void Exporter::Stop() {
  if (http_) http_->stop();
}

bool ParseListenAddress(const std::string& text, std::string& host, int& port) {
  // The last colon splits host from port, so IPv6 hosts work: "[::1]:9630" gives host "[::1]",
  // stripped below to "::1".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  const std::string p = text.substr(colon + 1);
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(p);
  if (port > 65535) return false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "0.0.0.0";
  return true;
}

}  // namespace quartell::exporter
