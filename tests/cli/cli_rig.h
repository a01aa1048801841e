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

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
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
#include "cli/cli_harness.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "clocksim/clock_model.h"
#include "clocksim/model_line.h"
#include "clocksim/options.h"
#include "core/app_context.h"
#include "link/bytes.h"
#include "link/terminal.h"
#include "link/transport.h"
#include "support/wire.h"

namespace quartell::test {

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

// A serial device of the rig's own: the session checks and locks the device it is named before
// the link goes to the model, and two test processes naming one shared device (/dev/null) would
// find it held by each other. A pseudo-terminal is a character device no other process names.
class RigDevice {
 public:
  RigDevice() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
      if (const char* name = ::ptsname(master_)) path_ = name;
    EXPECT_FALSE(path_.empty()) << "no pseudo-terminal for the rig's device";
  }
  ~RigDevice() {
    if (master_ >= 0) ::close(master_);
  }
  RigDevice(const RigDevice&) = delete;
  RigDevice& operator=(const RigDevice&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

class CliRig {
 public:
  static constexpr double kStart = 1'700'000'000.0;

  // `sim_args` as on the simulator's command line.
  explicit CliRig(const std::vector<std::string>& sim_args = {})
      : options_(ParseSim(sim_args)), model_(options_, kStart) {}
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
    args.insert(args.begin(), {"--serial", device_.Path()});
    std::ostringstream out, err;
    Result r;
    const cli::ParseResult parsed = cli::Parse(args);
    if (!parsed.invocation) {
      r.status = cli::kRefused;
      r.err = "quartell-cli: " + parsed.error + "\n";
      return r;
    }
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(Dir());
    line_ = LineState{};
    SimCliHost host(err, model_, now_, line_);
    cli::Session session(host, *parsed.invocation, Dir());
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

  const std::filesystem::path& Dir() const { return dir_.path(); }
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
  RigDevice device_;
  TempDir dir_;
  LineState line_;
};

}  // namespace quartell::test
