// The HTTP side with a stand-in probe: answers, errors, time-outs, per-clock serialisation and
// the configuration reload.
#include <gtest/gtest.h>

#include <httplib.h>
#include <unistd.h>
#include "cli/cli_harness.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "exporter/exporter.h"
#include "exporter/exposition.h"

namespace quartell::exporter {
namespace {

using namespace std::chrono_literals;

// A probe that reports which clocks it is in and, for the clocks told to, waits to be let go.
class StandInProbe {
 public:
  // Counts the caller in for its clock and in total and keeps the peaks, then blocks while the
  // clock is held and Release has not come. The wait ends by itself at deadline plus 5 s, so a
  // held call finishes even without Release. The clock named refusing answers a password failure;
  // every other clock answers a synchronised status.
  ProbeResult operator()(const ClockTarget& clock, Deadline deadline) {
    std::unique_lock<std::mutex> g(m_);
    ++inside_[clock.name];
    // most_ keeps each clock's peak of concurrent calls, which Most reports to show that one clock
    // is probed one call at a time.
    most_[clock.name] = std::max(most_[clock.name], inside_[clock.name]);
    ++total_inside_;
    most_total_ = std::max(most_total_, total_inside_);
    last_deadline_ = deadline;
    cv_.notify_all();
    cv_.wait_until(g, deadline + 5s, [&] { return !held_.count(clock.name) || released_; });
    --inside_[clock.name];
    --total_inside_;
    ProbeResult r;
    if (clock.name == "refusing") {
      r.cause = ProbeCause::kPassword;
      r.message = "the module refused the password";
    } else {
      r.status.synchronised = true;
      r.status.identification = "ZRT705";
    }
    return r;
  }
  void Hold(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    // Only whether a name is in held_ matters; Release frees every held clock at once and is never
    // undone.
    held_.insert({name, true});
  }
  void Release() {
    std::lock_guard<std::mutex> g(m_);
    released_ = true;
    cv_.notify_all();
  }
  bool WaitInside(int total) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, 10s, [&] { return total_inside_ >= total; });
  }
  int Most(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    return most_[name];
  }
  int MostTotal() {
    std::lock_guard<std::mutex> g(m_);
    return most_total_;
  }
  int Inside(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    return inside_[name];
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, int> inside_, most_;
  std::map<std::string, bool> held_;
  int total_inside_ = 0, most_total_ = 0;
  bool released_ = false;
  Deadline last_deadline_{};
};

class ServerTest : public ::testing::Test {
 protected:
  // Builds a real Exporter over a three-clock file whose probe calls go to probe_, and serves it
  // on its own thread.
  void SetUp() override {
    file_ = (dir_ / "exporter.yml").string();
    Write(
        "clocks:\n"
        "  - {name: a, net: 127.0.0.1}\n"
        "  - {name: b, net: 127.0.0.2}\n"
        "  - {name: refusing, net: 127.0.0.3}\n");
    ConfigResult c = LoadConfig(file_);
    ASSERT_TRUE(c.config) << c.error;
    exporter_ = std::make_unique<Exporter>(
        std::move(*c.config), file_,
        [this](const ClockTarget& t, Deadline d) { return probe_(t, d); }, log_);
    // Port 0 lets the kernel pick a free port; Bind returns the one taken, and a non-positive
    // value counts as failure.
    port_ = exporter_->Bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    server_ = std::thread([this] { exporter_->Serve(); });
  }
  void TearDown() override {
    // Release comes first so any call blocked on a held clock returns at once instead of at its
    // deadline plus 5 s; the server thread is joined before exporter_ is destroyed.
    probe_.Release();
    exporter_->Stop();
    server_.join();
    exporter_.reset();
  }
  void Write(const std::string& text) { std::ofstream(file_) << text; }
  httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client c("127.0.0.1", port_);
    // 30 s is longer than the 9.5 s budget a probe gets without a scrape-timeout header, so a slow
    // probe shows up as an answer, not as a failed request.
    c.set_read_timeout(30s);
    return c.Get(path.c_str(), headers);
  }
  // The value of a sample line "NAME VALUE" in an exposition text; -1 when absent.
  static double Value(const std::string& text, const std::string& sample) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(sample + " ", 0) == 0) return std::stod(line.substr(sample.size() + 1));
    return -1;
  }

  test::TempDir tmp_;
  std::filesystem::path dir_ = tmp_.path();
  std::string file_;
  std::ostringstream log_text_;
  Log log_{log_text_};
  // Declared before exporter_, so it outlives the exporter whose probe lambda refers to it.
  StandInProbe probe_;
  std::unique_ptr<Exporter> exporter_;
  int port_ = 0;
  std::thread server_;
};

TEST_F(ServerTest, ProbeAnswersTheClocksMetrics) {
  auto r = Get("/probe?target=a");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), kExpositionContentType);
  EXPECT_EQ(Value(r->body, "quartell_up"), 1);
  EXPECT_EQ(Value(r->body, "quartell_synchronised"), 1);
}

TEST_F(ServerTest, AFailedProbeIsStillAnAnswerAndTheExporterGoesOn) {
  auto r = Get("/probe?target=refusing");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(Value(r->body, "quartell_up"), 0);
  EXPECT_EQ(Value(r->body, "quartell_probe_failure{cause=\"password\"}"), 1);
  EXPECT_EQ(Value(r->body, "quartell_probe_failure{cause=\"timeout\"}"), 0);
  // A failed probe leaves the status samples out altogether rather than reporting them as 0.
  EXPECT_EQ(Value(r->body, "quartell_synchronised"), -1);
  EXPECT_NE(log_text_.str().find("<4>quartell-exporter: clock refusing: probe failed (password)"),
            std::string::npos)
      << log_text_.str();
  auto next = Get("/probe?target=a");
  ASSERT_TRUE(next);
  EXPECT_EQ(Value(next->body, "quartell_up"), 1);
  auto m = Get("/metrics");
  ASSERT_TRUE(m);
  // Both probes count, the failed one included, and each adds one duration observation.
  EXPECT_EQ(Value(m->body, "quartell_exporter_probes_total"), 2);
  EXPECT_EQ(Value(m->body, "quartell_exporter_probe_failures_total{cause=\"password\"}"), 1);
  EXPECT_EQ(Value(m->body, "quartell_exporter_probe_duration_seconds_count"), 2);
  EXPECT_GT(Value(m->body, "process_resident_memory_bytes"), 0);
}

TEST_F(ServerTest, RequestsThatMakeNoSenseAreRefused) {
  struct Case {
    const char* path;
    int status;
    const char* says;
  };
  // The decoded newline in the third target comes back as ?, which keeps the error body to one
  // line; the empty expectation for 404 matches any body.
  const Case cases[] = {
      {"/probe?target=nope", 400, "unknown target \"nope\""},
      {"/probe", 400, "needs ?target=NAME"},
      {"/probe?target=%0Aevil", 400, "unknown target \"?evil\""},
      {"/nothing", 404, ""},
  };
  for (const Case& c : cases) {
    auto r = Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << r->body;
    if (c.status == 400) {
      // One line, ending the body.
      EXPECT_EQ(r->body.find('\n'), r->body.size() - 1) << r->body;
    }
  }
}

TEST_F(ServerTest, IndexLinksProbeAndMetrics) {
  auto r = Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("href=\"/metrics\""), std::string::npos);
  EXPECT_NE(r->body.find("href=\"/probe?target="), std::string::npos);
}

TEST(ProbeBudget, FollowsTheScrapeTimeout) {
  struct Case {
    std::optional<double> header;
    double budget;
  };
  // The budget is the header less half a second (15 gives 14.5, 2 gives 1.5), but 0.8 gives 0.4,
  // half of it; an absent, negative or zero header gives 9.5.
  const Case cases[] = {{std::nullopt, 9.5}, {15, 14.5}, {2, 1.5}, {0.8, 0.4}, {-1, 9.5}, {0, 9.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ProbeBudget(c.header).count(), c.budget);
}

TEST_F(ServerTest, AProbePastTheScrapeTimeoutAnswersDown) {
  probe_.Hold("a");
  auto r = Get("/probe?target=a", {{"X-Prometheus-Scrape-Timeout-Seconds", "0.6"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(Value(r->body, "quartell_up"), 0);
  EXPECT_EQ(Value(r->body, "quartell_probe_failure{cause=\"timeout\"}"), 1);
}

TEST_F(ServerTest, DifferentClocksSideBySideOneClockOneAtATime) {
  probe_.Hold("a");
  probe_.Hold("b");
  std::thread a1([this] { Get("/probe?target=a"); });
  std::thread b1([this] { Get("/probe?target=b"); });
  // Both clocks' probes are inside at once.
  ASSERT_TRUE(probe_.WaitInside(2));
  std::thread a2([this] { Get("/probe?target=a"); });
  // The second probe of a is running and waits for the first.
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    auto m = Get("/metrics");
    waiting = m && Value(m->body, "quartell_exporter_probes_in_flight") == 3;
    if (!waiting) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(waiting);
  EXPECT_EQ(probe_.Inside("a"), 1);
  probe_.Release();
  a1.join();
  b1.join();
  a2.join();
  // After the release a2 ran, but never alongside a1, and never more than two calls were inside at
  // once.
  EXPECT_EQ(probe_.Most("a"), 1);
  EXPECT_EQ(probe_.MostTotal(), 2);
}

TEST_F(ServerTest, ReloadTakesAGoodFileAndKeepsTheOldOneForABadOne) {
  Write("clocks:\n  - {name: c, net: 127.0.0.4}\n  - {name: c, net: 127.0.0.5}\n");
  EXPECT_FALSE(exporter_->Reload());
  EXPECT_NE(
      log_text_.str().find("<3>quartell-exporter: " + file_ + ":3: clock name c is used twice"),
      std::string::npos)
      << log_text_.str();
  // The rejected file left the old configuration in force, so a still answers.
  auto old = Get("/probe?target=a");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 200);
  auto m = Get("/metrics");
  EXPECT_EQ(Value(m->body, "quartell_exporter_config_last_reload_successful"), 0);

  Write("clocks:\n  - {name: c, net: 127.0.0.4}\n");
  EXPECT_TRUE(exporter_->Reload());
  EXPECT_EQ(Get("/probe?target=c")->status, 200);
  // After a good reload a is no longer known and is refused with 400.
  EXPECT_EQ(Get("/probe?target=a")->status, 400);
  m = Get("/metrics");
  EXPECT_EQ(Value(m->body, "quartell_exporter_config_last_reload_successful"), 1);
  EXPECT_EQ(Value(m->body, "quartell_exporter_clocks"), 1);
}

}  // namespace
}  // namespace quartell::exporter
