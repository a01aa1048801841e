// The exporter as it runs in a site: the program probing three simulated clocks, scraped by a
// real Prometheus server with the shipped rules; the test reads what Prometheus stored through
// its HTTP API. Everything listens on 127.0.0.0/8.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "cli/cli_harness.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "exporter/loopback.h"
#include "integration/clocksim_harness.h"
#include "support/external_tool.h"
#include "support/sockets.h"

namespace quartell::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program in the background with its standard error in a file; ended with SIGTERM.
class Program {
 public:
  Program(const std::string& bin, std::vector<std::string> args, const fs::path& err) : err_(err) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
        ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(bin.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Program() { Stop(); }
  // The exit status, -1 when it did not end within `limit`.
  int Wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(10ms);
    }
    return status_;
  }
  int Stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    if (Wait(20s) < 0 && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return status_;
  }
  std::string Err() const { return Slurp(err_); }
  void Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

 private:
  fs::path err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// Where the exporter listens, from its first log line; empty when it does not say so in time.
std::string ListenAddress(const Program& exporter) {
  std::string listen;
  WaitUntil(
      [&] {
        const std::string err = exporter.Err();
        const size_t at = err.find("listening on ");
        if (at == std::string::npos) return false;
        listen = err.substr(at + 13, err.find(' ', at + 13) - at - 13);
        return true;
      },
      20s);
  return listen;
}

const std::string kExporter = std::string(QUARTELL_BINARY_DIR) + "/src/exporter/quartell-exporter";

class ExporterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "pw") << "s3cret\n"; }
  TempDir tmp_;
  fs::path dir_ = tmp_.path();
};

TEST_F(ExporterProgramTest, RefusesABadFileAtStartWithLineAndKey) {
  struct Case {
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    colour: red\n",
       "exporter.yml:4: unknown key \"colour\""},
      {"clocks:\n  - name: a\n    net: 127.0.0.1\n    password_file: /nonexistent/pw\n",
       "exporter.yml:2: clock a: cannot read the password file /nonexistent/pw"},
      {"clocks:\n  - name: a\n  net: [\n", "exporter.yml:"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "exporter.yml") << c.text;
    Program p(
        kExporter,
        {"--config.file=" + (dir_ / "exporter.yml").string(), "--web.listen-address=127.0.0.1:0"},
        dir_ / "err.txt");
    EXPECT_EQ(p.Wait(20s), 1) << c.text;
    const std::string err = p.Err();
    EXPECT_EQ(err.rfind("<3>quartell-exporter: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
  }
}

TEST_F(ExporterProgramTest, WrongPasswordReloadAndNoSecretAnywhere) {
  SimProcess sim(
      {"--tcp", ClockAddress(1) + ":10001", "--no-udp", "--no-pty", "--password", "right-one"},
      false);
  ASSERT_TRUE(sim.ready);
  std::ofstream(dir_ / "wrong") << "wrong-one\n";
  std::ofstream(dir_ / "right") << "right-one\n";
  const auto entry = [&](const std::string& name, const char* pw) {
    return "  - {name: " + name + ", net: " + ClockAddress(1) +
           ", address_check: false, password_file: " + (dir_ / pw).string() + "}\n";
  };
  const fs::path file = dir_ / "exporter.yml";
  std::ofstream(file) << "clocks:\n" << entry("lab1", "wrong");
  Program exporter(kExporter,
                   {"--config.file=" + file.string(), "--web.listen-address=127.0.0.1:0"},
                   dir_ / "exporter.txt");
  const std::string listen = ListenAddress(exporter);
  ASSERT_FALSE(listen.empty()) << exporter.Err();
  httplib::Client c(listen.substr(0, listen.rfind(':')),
                    std::stoi(listen.substr(listen.rfind(':') + 1)));
  c.set_read_timeout(30s);
  std::string answers;

  auto wrong = c.Get("/probe?target=lab1");
  ASSERT_TRUE(wrong);
  answers += wrong->body;
  EXPECT_EQ(wrong->status, 200);
  EXPECT_NE(wrong->body.find("quartell_up 0\n"), std::string::npos) << wrong->body;
  EXPECT_NE(wrong->body.find("quartell_probe_failure{cause=\"password\"} 1\n"), std::string::npos);

  // SIGHUP takes a file with a second entry for the same clock, with the right password.
  std::ofstream(file) << "clocks:\n" << entry("lab1", "wrong") << entry("lab2", "right");
  exporter.Signal(SIGHUP);
  ASSERT_TRUE(WaitUntil(
      [&] { return exporter.Err().find("configuration reloaded") != std::string::npos; }, 20s))
      << exporter.Err();
  auto right = c.Get("/probe?target=lab2");
  ASSERT_TRUE(right);
  answers += right->body;
  EXPECT_NE(right->body.find("quartell_up 1\n"), std::string::npos) << right->body;

  // A file with a fault is logged with its line and key, and the one in use stays.
  std::ofstream(file) << "clocks:\n  - name: lab3\n    net: " << ClockAddress(1)
                      << "\n    colour: red\n";
  exporter.Signal(SIGHUP);
  ASSERT_TRUE(WaitUntil(
      [&] { return exporter.Err().find(":4: unknown key \"colour\"") != std::string::npos; }, 20s))
      << exporter.Err();
  auto kept = c.Get("/probe?target=lab2");
  ASSERT_TRUE(kept);
  answers += kept->body;
  EXPECT_EQ(kept->status, 200);
  auto metrics = c.Get("/metrics");
  ASSERT_TRUE(metrics);
  answers += metrics->body;
  EXPECT_NE(metrics->body.find("quartell_exporter_probe_failures_total{cause=\"password\"} 1\n"),
            std::string::npos);
  EXPECT_NE(metrics->body.find("quartell_exporter_config_last_reload_successful 0\n"),
            std::string::npos);

  EXPECT_EQ(exporter.Stop(), 0);
  const std::string log = exporter.Err();
  for (const char* secret : {"wrong-one", "right-one"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(answers.find(secret), std::string::npos) << answers;
  }
}

// A port the system has just given out and taken back: free for the next program to listen on.
int FreePort() {
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  return BindLoopback(fd.get());
}

TEST_F(ExporterProgramTest, PrometheusScrapesThreeClocks) {
  QUARTELL_NEEDS_TOOL(std::system("command -v prometheus >/dev/null") == 0,
                      "prometheus (Debian package prometheus)");
  SimProcess synced({"--tcp", ClockAddress(1) + ":10001", "--no-udp", "--no-pty", "--password",
                     "s3cret", "--sync-after", "0"},
                    false);
  SimProcess unsynced({"--tcp", ClockAddress(2) + ":10001", "--no-udp", "--no-pty", "--password",
                       "s3cret", "--sync-after", "86400"},
                      false);
  auto doomed = std::make_unique<SimProcess>(
      std::vector<std::string>{"--tcp", ClockAddress(3) + ":10001", "--no-udp", "--no-pty",
                               "--password", "s3cret"},
      false);
  ASSERT_TRUE(synced.ready && unsynced.ready && doomed->ready);

  std::ofstream(dir_ / "exporter.yml")
      << "clocks:\n"
      << "  - {name: synced, net: " << ClockAddress(1)
      << ", address_check: false, password_file: " << (dir_ / "pw").string() << "}\n"
      << "  - {name: unsynced, net: " << ClockAddress(2)
      << ", address_check: false, password_file: " << (dir_ / "pw").string() << "}\n"
      << "  - {name: doomed, net: " << ClockAddress(3)
      << ", address_check: false, password_file: " << (dir_ / "pw").string() << "}\n";
  Program exporter(
      kExporter,
      {"--config.file=" + (dir_ / "exporter.yml").string(), "--web.listen-address=127.0.0.1:0"},
      dir_ / "exporter.txt");
  const std::string listen = ListenAddress(exporter);
  ASSERT_FALSE(listen.empty()) << exporter.Err();

  // The scrape job as the README gives it, scraped and evaluated every second so that the test
  // sees the clocks up, then one of them down, within a few scrapes; a probe of a simulated clock
  // on loopback takes a few tens of milliseconds, well inside the half second a one-second
  // scrape time-out leaves it.
  const int prom_port = FreePort();
  std::ofstream(dir_ / "prometheus.yml")
      << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
      << "rule_files:\n  - " << QUARTELL_SOURCE_DIR << "/monitoring/quartell-rules.yml\n"
      << "scrape_configs:\n"
      << "  - job_name: quartell\n    metrics_path: /probe\n"
      << "    static_configs:\n      - targets: [synced, unsynced, doomed]\n"
      << "    relabel_configs:\n"
      << "      - source_labels: [__address__]\n        target_label: __param_target\n"
      << "      - source_labels: [__param_target]\n        target_label: instance\n"
      << "      - target_label: __address__\n        replacement: " << listen << "\n"
      << "  - job_name: quartell-exporter\n    static_configs:\n      - targets: ['" << listen
      << "']\n";
  Program prometheus("/usr/bin/prometheus",
                     {"--config.file=" + (dir_ / "prometheus.yml").string(),
                      "--storage.tsdb.path=" + (dir_ / "data").string(),
                      "--web.listen-address=127.0.0.1:" + std::to_string(prom_port)},
                     dir_ / "prometheus.txt");

  httplib::Client api("127.0.0.1", prom_port);
  api.set_read_timeout(10s);
  // The value of each instance's sample of an instant query.
  const auto query = [&](const std::string& q) {
    std::map<std::string, double> values;
    auto r = api.Get("/api/v1/query", httplib::Params{{"query", q}}, httplib::Headers{});
    if (!r || r->status != 200) return values;
    const auto j = nlohmann::json::parse(r->body, nullptr, false);
    if (j.is_discarded() || !j.contains("data")) return values;
    for (const auto& s : j["data"]["result"]) {
      const std::string instance = s["metric"].value("instance", "");
      const std::string key = s["metric"].contains("state")
                                  ? instance + "/" + s["metric"]["state"].get<std::string>()
                                  : instance;
      values[key] = std::stod(s["value"][1].get<std::string>());
    }
    return values;
  };

  std::map<std::string, double> sync, up, sats;
  ASSERT_TRUE(WaitUntil(
      [&] {
        sync = query("quartell_synchronised");
        up = query("quartell_up");
        return sync.size() == 3 && up.size() == 3;
      },
      60s))
      << prometheus.Err() << exporter.Err();
  EXPECT_EQ(sync["synced"], 1);
  EXPECT_EQ(sync["unsynced"], 0);
  EXPECT_EQ(up["doomed"], 1);
  sats = query("quartell_satellites");
  EXPECT_GT(sats["synced/good"], 0);
  EXPECT_GE(sats["synced/in_view"], sats["synced/good"]);
  EXPECT_EQ(query("quartell_info")["synced"], 1);

  // The third clock dies in the middle: its probes fail, and the exporter says why.
  doomed.reset();
  ASSERT_TRUE(WaitUntil([&] { return query("quartell_up")["doomed"] == 0; }, 60s))
      << exporter.Err();
  // A probe under way when it died may have lost its connection; the next ones find nobody.
  EXPECT_TRUE(WaitUntil(
      [&] { return query("quartell_probe_failure{cause=\"refused\"}")["doomed"] == 1; }, 60s));
  EXPECT_EQ(query("quartell_up")["synced"], 1);
  // Prometheus holds both: up, then down.
  auto range =
      api.Get("/api/v1/query", httplib::Params{{"query", "quartell_up{instance=\"doomed\"}[10m]"}},
              httplib::Headers{});
  ASSERT_TRUE(range);
  const auto series = nlohmann::json::parse(range->body)["data"]["result"];
  ASSERT_EQ(series.size(), 1u);
  std::vector<std::string> seen;
  for (const auto& v : series[0]["values"]) seen.push_back(v[1].get<std::string>());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "1");
  EXPECT_EQ(seen.back(), "0");

  // The rules are loaded and evaluated.
  auto rules = api.Get("/api/v1/rules");
  ASSERT_TRUE(rules);
  const auto groups = nlohmann::json::parse(rules->body)["data"]["groups"];
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> names;
  for (const auto& rule : groups[0]["rules"]) {
    names.push_back(rule["name"]);
    EXPECT_EQ(rule["health"], "ok") << rule.dump();
  }
  for (const char* alert :
       {"QuartellClockUnreachable", "QuartellClockNotSynchronised", "QuartellAntennaFault",
        "QuartellFewSatellites", "QuartellClockOffsetHigh", "QuartellReferenceChangedOver"})
    EXPECT_NE(std::find(names.begin(), names.end(), alert), names.end()) << alert;

  // The exporter's own job: its probes counted.
  EXPECT_GT(query("quartell_exporter_probes_total")[listen], 0);
  EXPECT_EQ(prometheus.Stop(), 0) << prometheus.Err();
  EXPECT_EQ(exporter.Stop(), 0) << exporter.Err();
}

}  // namespace
}  // namespace quartell::test
