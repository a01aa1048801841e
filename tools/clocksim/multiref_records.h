// The multi-reference side of the simulated clock: source slots with priorities and path delays,
// sources whose status changes over time (they lock one after another, their offsets wander, one
// jumps now and then, one fails and comes back), the clock following the first good source of
// its priority slots. Time is passed in, so tests drive it without waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quartell::clocksim {

class MultiRefSources {
 public:
  static constexpr int kSlots = 32;
  static constexpr int kSlotSize = 34;
  static constexpr int kStatusSize = 18;

  // `n` slots (1..32), the first `p` of them priority slots; `period` seconds is the cycle of
  // the jumps and the failures; `start` is the clock's start; `sync_after` seconds pass before
  // the first source locks.
  MultiRefSources(int n, int p, double period, double start, double sync_after,
                  bool have_quick_input);

  int Count() const { return n_; }
  int Priorities() const { return p_; }

  // The slot record (code 0x0027) of `index` (0..31); slots from n on are empty (type 255).
  std::optional<std::vector<uint8_t>> Slot(uint16_t index) const;
  // A slot written back (code 0x0026, 26 bytes): bytes 2..25 of the slot; the index 0xFFFF
  // ends a series and changes nothing.
  void Write(std::span<const uint8_t> record);
  // The status record (code 0x0028) of slot `index` at time `now`.
  std::optional<std::vector<uint8_t>> Status(uint16_t index, double now) const;

  // What a source does at time `now`: its flags and its measured offset in ns. Sources are
  // known by their type and instance number, so a source moved to another slot keeps behaving
  // as it did.
  struct SourceState {
    bool available = false;
    bool good = false;
    bool phase_fault = false;
    int32_t offset_ns = 0;
  };
  SourceState Source(uint8_t type, uint8_t number, double now) const;
  // The slot the clock follows: the first priority slot with a good source, or -1.
  int ActiveSlot(double now) const;

 private:
  int n_;
  int p_;
  double period_;
  double start_;
  double sync_after_;
  std::vector<std::vector<uint8_t>> slots_;
  std::vector<std::pair<uint8_t, uint8_t>> sources_;  // by ordinal: type, instance number
};

}  // namespace quartell::clocksim
