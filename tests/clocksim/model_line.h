// A line to the simulated clock's model in this process: frames the program writes go to the
// model, and what it answers is queued for the program to read at once. Shared by the rigs that
// run the program's side (the command line, the headless program) on simulated time.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "clocksim/clock_model.h"
#include "clocksim/wire.h"
#include "link/transport.h"
#include "support/wire.h"

namespace quartell::test {

// What travels on the line, kept apart from the link objects (a link is replaced or closed
// while the program runs).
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

// The clock at the far end of the line.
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
      // A write too short for its record is ignored, as the simulator does.
      try {
        model_.Handle(f.cmd, f.payload, now_, replies);
      } catch (const clocksim::WireShort&) {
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

}  // namespace quartell::test
