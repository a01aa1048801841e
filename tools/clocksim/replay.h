// Plays a recording of a session back as the clock: the program's recordings (pcapng, link type
// 147, one frame per packet in the clear, the direction in the packet flags) read by a reader of
// the simulator's own, and a clock that answers each request with what the recorded clock
// answered to the same request.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clocksim/clock_model.h"

namespace quartell::clocksim {

struct RecordedFrame {
  double time = 0;          // seconds since 1970
  bool from_clock = false;  // received by the program (else sent by it)
  uint16_t cmd = 0;
  std::vector<uint8_t> payload;
};

// The frames of a recording in file order. Throws std::runtime_error naming the cause when the
// file cannot be read or is no recording of the clock link. Packets that hold no whole frame with
// good checksums, or have no direction, are left out.
std::vector<RecordedFrame> ReadRecording(const std::string& path);

class Replay {
 public:
  explicit Replay(const std::vector<RecordedFrame>& frames);

  // A frame from the program: appends what the recorded clock answered to the same frame (code
  // and payload; nothing for a write or a command). False when the recording does not hold it.
  bool Handle(uint16_t cmd, std::span<const uint8_t> payload, double now, std::vector<Frame>& out);

  // What the recorded clock sent unasked in one second, the recorded seconds in turn.
  void Second(double now, std::vector<Frame>& out);

  size_t Requests() const { return replies_.size(); }
  size_t UnaskedSeconds() const { return unasked_.size(); }

 private:
  using Key = std::pair<uint16_t, std::vector<uint8_t>>;  // code and payload of a request
  struct Reply {
    double time = 0;
    Frame frame;
  };
  // The frame as it goes out now: a current-time record with its clock time moved on by the
  // time that has passed since it was recorded.
  Frame Replayed(const Reply& reply, double now) const;

  std::map<Key, std::vector<std::vector<Reply>>> replies_;  // per request, per time it was asked
  std::map<Key, size_t> asked_;                             // how often each was asked here
  std::vector<std::vector<Reply>> unasked_;                 // per recorded second
  size_t next_second_ = 0;
};

}  // namespace quartell::clocksim
