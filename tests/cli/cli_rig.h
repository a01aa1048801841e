// quartell-cli's commands in this process against the simulated clock's model, on simulated
// time: the command's session, host and core run as in the program, the link's bytes go to the
// model and its replies come back at once, and the clock's unasked traffic comes second by
// second without waiting for real seconds. A command that waits 10 s for an answer takes a few
// milliseconds here. The process itself (arguments, exit statuses, signals, standard output) is
// left to the few end-to-end runs of the binary.
//
//   CliRig rig({"--profile", "qlw"});          // the simulator's options
//   const CliRig::Result r = rig.Run({"status", "--json"});
//   EXPECT_EQ(r.status, 0);  r.out, r.err, rig.Sent(0x0008) ...
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "clocksim/clock_model.h"
#include "clocksim/options.h"
#include "core/app_context.h"
#include "link/bytes.h"
#include "link/terminal.h"
#include "link/transport.h"
#include "support/wire.h"

namespace quartell::test {

// What travels on the line, kept apart from the link objects (a link is replaced or closed
// while the command runs).
struct LineState {
  std::deque<uint8_t> incoming;   // from the clock, not yet read
  std::vector<uint8_t> partial;   // from the program, not yet a whole frame
  std::vector<wire::Frame> sent;  // every frame the program wrote, in order

  void Deliver(const std::vector<clocksim::Frame>& frames) {
    for (const clocksim::Frame& f : frames) {
      const wire::Bytes b = wire::Plain(f.cmd, f.payload);
      incoming.insert(incoming.end(), b.begin(), b.end());
    }
  }
};

// The clock at the far end of the line: frames written by the program go to the model, and
// what it answers is read back at once.
class ModelLine : public link::Transport {
 public:
  ModelLine(clocksim::ClockModel& model, const double& now, LineState& state)
      : model_(model), now_(now), state_(state) {
    state_.incoming.clear();
    state_.partial.clear();
  }

  int Read(uint8_t* buf, int max) override {
    int n = 0;
    while (n < max && !state_.incoming.empty()) {
      buf[n++] = state_.incoming.front();
      state_.incoming.pop_front();
    }
    return n;
  }
  int Write(const uint8_t* buf, int count) override {
    state_.partial.insert(state_.partial.end(), buf, buf + count);
    const wire::Parsed p = wire::Parse(state_.partial);
    if (p.frames.empty()) return count;
    state_.partial.clear();  // frames are written whole
    for (const wire::Frame& f : p.frames) {
      state_.sent.push_back(f);
      std::vector<clocksim::Frame> replies;
      try {
        model_.Handle(f.cmd, f.payload, now_, replies);
      } catch (const link::FieldOutOfRange&) {
      }
      state_.Deliver(replies);
    }
    return count;
  }
  int Descriptor() const override { return 1000; }  // never polled: the host delivers
  bool Failed() const override { return false; }

 private:
  clocksim::ClockModel& model_;
  const double& now_;
  LineState& state_;
};

// The command line's host on simulated time: a pass through the loop hands the link what the
// clock has sent, or else lets one timer interval pass (with the clock's traffic of every second
// begun) and runs the tick.
class SimCliHost : public cli::CliHost {
 public:
  SimCliHost(std::ostream& err, clocksim::ClockModel& model, double& now, LineState& line)
      : CliHost(err), model_(model), now_(now), line_(line) {}

  // As the command line's own host: the first tick at once (1 ms), then the interval the
  // tick sets.
  void StartTimer(int interval_ms, std::function<void()> tick) override {
    (void)interval_ms;
    tick_ = std::move(tick);
    interval_ms_ = 1;
    running_ = true;
  }
  void SetTimerInterval(int interval_ms) override { interval_ms_ = interval_ms; }
  void StopTimer() override { running_ = false; }
  void WatchDescriptor(int fd, std::function<void()> on_readable) override {
    (void)fd;
    on_readable_ = std::move(on_readable);
  }
  std::chrono::system_clock::time_point Now() override {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(now_)));
  }
  void ProcessMessages() override {
    if (!line_.incoming.empty() && on_readable_) {
      const auto call = on_readable_;
      call();
      return;
    }
    const double before = now_;
    now_ += interval_ms_ / 1000.0;
    if (std::floor(now_) > std::floor(before)) {
      std::vector<clocksim::Frame> frames;
      model_.Second(std::floor(now_), frames);
      line_.Deliver(frames);
    }
    if (running_ && !in_tick_ && tick_) {
      in_tick_ = true;
      const auto tick = tick_;
      tick();
      in_tick_ = false;
    }
  }

 private:
  clocksim::ClockModel& model_;
  double& now_;
  LineState& line_;
  std::function<void()> tick_;
  std::function<void()> on_readable_;
  int interval_ms_ = 200;
  bool running_ = false;
  bool in_tick_ = false;
};

class CliRig {
 public:
  static constexpr double kStart = 1'700'000'000.0;

  // `sim_args` as on the simulator's command line.
  explicit CliRig(const std::vector<std::string>& sim_args = {})
      : options_(ParseSim(sim_args)), model_(options_, kStart) {
    std::string templ =
        (std::filesystem::temp_directory_path() / "quartell-cli-rig-XXXXXX").string();
    if (::mkdtemp(templ.data())) dir_ = templ;
  }
  ~CliRig() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  CliRig(const CliRig&) = delete;
  CliRig& operator=(const CliRig&) = delete;

  struct Result {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;  // simulated time the command took
  };

  // Runs one command over a serial line to the model (--serial is added); relative file names
  // are taken in Dir().
  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--serial", "/dev/null"});
    std::ostringstream out, err;
    Result r;
    const cli::ParseResult parsed = cli::Parse(args);
    if (!parsed.invocation) {
      r.status = cli::kRefused;
      r.err = "quartell-cli: " + parsed.error + "\n";
      return r;
    }
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    line_ = LineState{};
    SimCliHost host(err, model_, now_, line_);
    cli::Session session(host, *parsed.invocation, dir_);
    session.on_context = [this](core::AppContext& ctx) {
      ctx.open_serial = [this](const link::SerialSettings&) {
        return std::make_unique<link::Terminal>(link::LinkKind::Serial,
                                                std::make_unique<ModelLine>(model_, now_, line_));
      };
    };
    const double start = now_;
    r.status = cli::RunCommand(*parsed.invocation, host, session, out);
    r.seconds = now_ - start;
    std::filesystem::current_path(was);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // The frames of the last run with this code (flag bits ignored).
  std::vector<wire::Frame> Sent(uint16_t code) const {
    std::vector<wire::Frame> out;
    for (const wire::Frame& f : line_.sent)
      if (f.code == code) out.push_back(f);
    return out;
  }
  // Every frame the last run wrote.
  size_t Frames() const { return line_.sent.size(); }
  // Frames the last run wrote that carry a record (writes), whatever their code.
  size_t Writes() const {
    size_t n = 0;
    for (const wire::Frame& f : line_.sent) n += f.payload.size() > 2 ? 1 : 0;
    return n;
  }

  const std::filesystem::path& Dir() const { return dir_; }
  clocksim::ClockModel& model() { return model_; }
  double now() const { return now_; }

 private:
  static clocksim::Options ParseSim(const std::vector<std::string>& args) {
    const clocksim::ParseResult r = clocksim::ParseOptions(args);
    EXPECT_TRUE(r.error.empty()) << r.error;
    clocksim::Options o = r.options;
    return o;
  }

  clocksim::Options options_;
  clocksim::ClockModel model_;
  double now_ = kStart;
  std::filesystem::path dir_;
  LineState line_;
};

}  // namespace quartell::test
