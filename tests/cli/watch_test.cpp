// `quartell-cli watch` against the simulated clock on simulated time, with faults injected while
// it runs: the antenna cut and connected again, the clock gone silent (the simulator killed) and
// back after a restart. The lines come in order, each with its journal priority; the link is
// released at the end.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_rig.h"
#include "cli/watch.h"
#include "link/codes.h"

namespace quartell::test {
namespace {

// The line to the clock, which can be cut: a dead clock neither reads nor answers.
class CuttableLine : public link::Transport {
 public:
  CuttableLine(clocksim::ClockModel& model, const double& now, LineState& state, const bool& dead)
      : inner_(model, now, state), state_(state), dead_(dead) {}
  int Read(uint8_t* buf, int max) override {
    if (dead_) {
      state_.incoming.clear();
      return 0;
    }
    return inner_.Read(buf, max);
  }
  int Write(const uint8_t* buf, int count) override {
    return dead_ ? count : inner_.Write(buf, count);
  }
  int Descriptor() const override { return inner_.Descriptor(); }
  bool Failed() const override { return false; }

 private:
  ModelLine inner_;
  LineState& state_;
  const bool& dead_;
};

struct WatchRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;
};

// Runs `watch` with `args` from a clock that has been up for a minute; `script` maps seconds
// since the start of the command to what happens then; the command is stopped at `end`.
class WatchRig {
 public:
  explicit WatchRig(const std::vector<std::string>& sim_args = {})
      : options_(clocksim::ParseOptions(sim_args).options), model_(options_, CliRig::kStart) {}

  WatchRun Watch(std::vector<std::string> args, std::map<int, std::function<void()>> script,
                 int end) {
    args.insert(args.begin(), {"watch", "--serial", device_.Path()});
    const cli::ParseResult parsed = cli::Parse(args);
    EXPECT_TRUE(parsed.invocation) << parsed.error;
    std::ostringstream out, err;
    // The core works in a folder of its own, as the program does.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    SimCliHost host(err, model_, now_, line_);
    cli::Session session(host, *parsed.invocation, dir_.path());
    session.on_context = [this](core::AppContext& ctx) {
      ctx.open_serial = [this](const link::SerialSettings&) {
        return std::make_unique<link::Terminal>(
            link::LinkKind::Serial, std::make_unique<CuttableLine>(model_, now_, line_, dead_));
      };
    };
    const double start = now_;
    session.stop_requested = [&] {
      while (!script.empty() && now_ - start >= script.begin()->first) {
        script.begin()->second();
        script.erase(script.begin());
      }
      return now_ - start >= end;
    };
    WatchRun r;
    r.status = cli::RunCommand(*parsed.invocation, host, session, out);
    std::filesystem::current_path(was);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
    r.err = err.str();
    return r;
  }

  clocksim::ClockModel& model() { return model_; }
  bool& dead() { return dead_; }
  double now() const { return now_; }
  const std::string& Device() const { return device_.Path(); }
  const LineState& line() const { return line_; }

 private:
  clocksim::Options options_;
  clocksim::ClockModel model_;
  double now_ = CliRig::kStart + 60;
  bool dead_ = false;
  LineState line_;
  RigDevice device_;
  TempDir dir_;
};

// The line without its time: "<3>sync alarm: not synchronised".
std::string Timeless(const std::string& line) {
  const size_t blank = line.find(' ');
  const size_t tag = line.find('>');
  if (blank == std::string::npos || tag == std::string::npos) return line;
  std::string out = line.substr(0, tag + 1) + line.substr(blank + 1);
  if (const size_t clock = out.rfind(" ["); clock != std::string::npos) out.erase(clock);
  return out;
}

TEST(Watch, FaultsInjectedComeAsLinesWithTheirPrioritiesInOrder) {
  WatchRig rig;
  const WatchRun r =
      rig.Watch({},
                {{10, [&] { rig.model().SetAntennaFault(true); }},
                 {20, [&] { rig.model().SetAntennaFault(false); }},
                 {40, [&] { rig.dead() = true; }},
                 {70,
                  [&] {
                    rig.dead() = false;
                    // Started again: the receiver begins afresh.
                    std::vector<clocksim::Frame> ignored;
                    rig.model().Handle(link::kCodeReceiverRestart, {}, rig.now(), ignored);
                  }}},
                100);
  EXPECT_EQ(r.status, cli::kInterrupted);
  // The clock's user captures come every few seconds throughout: info, and not of interest here.
  std::vector<std::string> got;
  std::vector<std::string> times;
  for (const std::string& l : r.lines) {
    const std::string t = Timeless(l);
    if (t.find("capture") != std::string::npos) {
      EXPECT_EQ(t.substr(0, 3), "<6>") << l;
      continue;
    }
    EXPECT_NE(l.find(" [ZRT705 314000012345]"), std::string::npos) << l;
    got.push_back(t);
    times.push_back(l.substr(3, l.find(' ') - 3));
  }
  const std::vector<std::string> expected = {
      // The antenna cut at +10 s: no satellites, then the fault and the lock lost with it.
      "<4>satellites warning: too few satellites: 0 good satellites (threshold 4)",
      "<3>antenna alarm: antenna fault",
      "<3>sync alarm: not synchronised",
      // Connected again at +20 s.
      "<6>satellites info: enough satellites again: 18 good satellites (threshold 4)",
      "<6>antenna info: antenna fault cleared",
      "<6>sync info: synchronised again",
      // Silent from +40 s: lost after the 20 ticks of silence.
      "<3>link alarm: link to " + rig.Device() + " lost",
      // Back at +70 s, restarted: the receiver boots and finds its satellites and its lock.
      "<6>link info: link to " + rig.Device() + " back",
      "<6>mode info: receiver mode WARM BOOT (was NORMAL OPERATION)",
      "<3>sync alarm: not synchronised",
      "<4>satellites warning: too few satellites: 0 good satellites (threshold 4)",
      "<6>satellites info: enough satellites again: 15 good satellites (threshold 4)",
      "<6>sync info: synchronised again",
  };
  EXPECT_EQ(got, expected);
  // When: the start was 2023-11-14T22:14:20.
  ASSERT_EQ(times.size(), expected.size());
  EXPECT_EQ(times[1], "2023-11-14T22:14:31.001Z");  // antenna fault, the next second after +10
  EXPECT_EQ(times[6], "2023-11-14T22:15:04.201Z");  // +40 s, and 20 ticks of 200 ms
  EXPECT_EQ(times[7], "2023-11-14T22:15:30.401Z");  // +70 s: the first reply after the restart
  // The link is released last.
  ASSERT_FALSE(rig.line().sent.empty());
  EXPECT_EQ(rig.line().sent.back().code, link::kCodeLinkRelease);
}

// A multi-reference clock names the source it follows only in its source status records: watch
// asks for them slot by slot, as the reference window does, so that a changeover is an event
// without any window open.
TEST(Watch, ChangeoverOfTheActiveSourceIsAWarning) {
  // Two priority slots: GPS first, IRIG second; all three sources locked a minute after start.
  WatchRig rig({"--multiref", "3,2"});
  const WatchRun r =
      rig.Watch({},
                {{10,
                  [&] {
                    // Slot 0 written empty (type 255): the clock follows slot 1.
                    std::vector<uint8_t> empty(26, 0);
                    empty[2] = 255;
                    std::vector<clocksim::Frame> ignored;
                    rig.model().Handle(link::kCodeQrfSettings, empty, rig.now(), ignored);
                  }}},
                20);
  EXPECT_EQ(r.status, cli::kInterrupted);
  std::vector<std::string> reference;
  for (const std::string& l : r.lines)
    if (l.find(" reference ") != std::string::npos) reference.push_back(Timeless(l));
  EXPECT_EQ(reference,
            (std::vector<std::string>{
                "<4>reference warning: active reference now IRIG ( 0|0 ) (was GPS ( 0|0 ))"}))
      << r.err;
  // The slots were asked for round by round, never beyond the clock's three.
  bool asked = false;
  for (const auto& f : rig.line().sent)
    if (f.code == link::kCodeQrfStatus) {
      asked = true;
      ASSERT_EQ(f.payload.size(), 2u);
      EXPECT_LT(f.payload[0] | f.payload[1] << 8, 3);
    }
  EXPECT_TRUE(asked);
}

TEST(Watch, JsonGivesTheEventFilesLines) {
  WatchRig rig;
  const WatchRun r = rig.Watch({"--json", "--warn-sats", "20"},
                               {{5, [&] { rig.model().SetAntennaFault(true); }}}, 15);
  EXPECT_EQ(r.status, cli::kInterrupted);
  std::vector<std::string> seen;
  uint64_t last_id = 0;
  for (const std::string& l : r.lines) {
    const nlohmann::json j = nlohmann::json::parse(l);
    // The keys in the event file's order.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.size(), 7u) << l;
    EXPECT_GT(j["id"].get<uint64_t>(), last_id);
    last_id = j["id"].get<uint64_t>();
    EXPECT_EQ(j["clock"], "ZRT705 314000012345");
    if (j["kind"] != "capture")
      seen.push_back(j["kind"].get<std::string>() + " " + j["severity"].get<std::string>() + " " +
                     j["text"].get<std::string>());
  }
  // With 18 good satellites below the threshold of 20 from the start, the start is no event:
  // only the fault is.
  EXPECT_EQ(seen, (std::vector<std::string>{"antenna alarm antenna fault",
                                            "sync alarm not synchronised"}));
}

TEST(Watch, TextLinesBeginWithTheJournalPriority) {
  core::Event e;
  e.host_time = std::chrono::system_clock::from_time_t(1'797'172'625);
  e.clock = "ZRT701 \xB5";  // an 8-bit text from the clock
  for (auto [severity, prefix] :
       {std::pair{core::Severity::kAlarm, "<3>"}, std::pair{core::Severity::kWarning, "<4>"},
        std::pair{core::Severity::kInfo, "<6>"}}) {
    e.severity = severity;
    e.kind = core::EventKind::kLink;
    e.text = "link to 192.168.10.20 lost";
    EXPECT_EQ(cli::WatchLine(e, false), std::string(prefix) + "2026-12-13T14:37:05.000Z link " +
                                            core::SeverityName(severity) +
                                            ": link to 192.168.10.20 lost [ZRT701 \u00b5]");
  }
}

}  // namespace
}  // namespace quartell::test
