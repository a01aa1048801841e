// The simulated clock's model in this process, on simulated time: the program's side asks and
// writes as the link would deliver it, and the clock's unasked traffic comes second by second
// without waiting for real seconds. Only what the model does is tested here; the sockets, the
// pseudo-terminal, the login and the faults are left to the end-to-end runs of the binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clocksim/clock_model.h"
#include "clocksim/options.h"
#include "clocksim/wire.h"

namespace quartell::test {

class ModelRig {
 public:
  // Any moment will do; a fixed one keeps every run the same.
  static constexpr double kStart = 1'700'000'000.0;

  // `args` as on the simulator's command line.
  explicit ModelRig(const std::vector<std::string>& args = {})
      : options_(Parse(args)), model_(options_, kStart) {}

  clocksim::ClockModel& model() { return model_; }
  double now() const { return now_; }

  // A bare request, a request with a 16-bit argument, a record: what the clock answers lands
  // in `frames`. A record too short for its layout is ignored, as the simulator does.
  void Request(uint16_t code) { Send(code, {}); }
  void SendWord(uint16_t code, uint16_t value) {
    Send(code, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
  }
  void Send(uint16_t cmd, const std::vector<uint8_t>& payload) {
    try {
      model_.Handle(cmd, payload, now_, frames);
    } catch (const clocksim::WireShort&) {
    }
  }

  // Lets `n` seconds pass, with the traffic the clock sends at the start of each.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += 1.0;
      model_.Second(now_, frames);
    }
  }

  // The first frame with `code` at or after `from`, or null: check it with ASSERT_NE.
  const clocksim::Frame* Find(uint16_t code, size_t from = 0) const {
    for (size_t i = from; i < frames.size(); ++i)
      if ((frames[i].cmd & 0x0FFF) == code) return &frames[i];
    return nullptr;
  }
  // The last frame with `code`, or null.
  const clocksim::Frame* Last(uint16_t code) const {
    for (size_t i = frames.size(); i-- > 0;)
      if ((frames[i].cmd & 0x0FFF) == code) return &frames[i];
    return nullptr;
  }
  size_t Count(uint16_t code) const {
    size_t n = 0;
    for (const clocksim::Frame& f : frames) n += (f.cmd & 0x0FFF) == code ? 1 : 0;
    return n;
  }

  std::vector<clocksim::Frame> frames;

 private:
  static clocksim::Options Parse(const std::vector<std::string>& args) {
    const clocksim::ParseResult r = clocksim::ParseOptions(args);
    EXPECT_TRUE(r.error.empty()) << r.error;
    return r.options;
  }

  clocksim::Options options_;
  clocksim::ClockModel model_;
  double now_ = kStart;
};

// Little-endian fields of a reply, read at the offsets of its layout.
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline int16_t I16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(U16At(b, at));
}
// A zero-terminated text in a field of `size` bytes.
inline std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t size) {
  std::string s;
  for (size_t i = at; i < at + size && i < b.size() && b[i] != 0; ++i)
    s.push_back(static_cast<char>(b[i]));
  return s;
}

}  // namespace quartell::test
