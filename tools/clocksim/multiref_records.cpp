#include "clocksim/multiref_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "clocksim/wire.h"

namespace quartell::clocksim {

namespace {

constexpr uint8_t kEmptyType = 255;
constexpr uint16_t kEndIndex = 0xFFFF;
constexpr uint16_t kNotAvailable = 0x0004;
constexpr uint16_t kActive = 0x0008;
constexpr uint16_t kGood = 0x0020;
constexpr uint16_t kPhaseFault = 0x0080;
constexpr int32_t kJumpNs = 400;

// The sources a lab clock might have, in slot order: GPS first, then inputs of several kinds.
constexpr std::array<uint8_t, 12> kTypes = {0, 4, 2, 1, 5, 6, 3, 9, 15, 13, 2, 5};
constexpr std::array<int32_t, 4> kDelays = {0, 150, 0, 25};

}  // namespace

MultiRefSources::MultiRefSources(int n, int p, double period, double start, double sync_after,
                                 bool have_quick_input)
    : n_(std::clamp(n, 1, kSlots)),
      p_(std::clamp(p, 0, n_)),
      period_(period > 0 ? period : 60.0),
      start_(start),
      sync_after_(sync_after) {
  std::array<int, 16> per_type{};
  for (int i = 0; i < kSlots; ++i) {
    std::vector<uint8_t> s(kSlotSize, 0);
    PutU16(s, 0, static_cast<uint16_t>(i));
    if (i < n_) {
      const uint8_t type = kTypes[static_cast<size_t>(i) % kTypes.size()];
      // The instance number counts the sources of a type in its low nibble.
      const uint8_t number = static_cast<uint8_t>(per_type[type]++ & 0x0F);
      s[2] = type;
      s[3] = number;
      PutI32(s, 6, kDelays[static_cast<size_t>(i) % kDelays.size()]);
      sources_.push_back({type, number});
    } else {
      s[2] = kEmptyType;
    }
    if (i == 0 && have_quick_input) s[27] = 0x80;
    s[30] = static_cast<uint8_t>(n_);
    s[31] = static_cast<uint8_t>(p_);
    slots_.push_back(std::move(s));
  }
}

std::optional<std::vector<uint8_t>> MultiRefSources::Slot(uint16_t index) const {
  if (index >= kSlots) return std::nullopt;
  return slots_[index];
}

void MultiRefSources::Write(std::span<const uint8_t> record) {
  if (record.size() != 26) return;
  const uint16_t index = GetU16(record, 0);
  if (index == kEndIndex || index >= kSlots) return;
  std::copy(record.begin() + 2, record.end(), slots_[index].begin() + 2);
}

MultiRefSources::SourceState MultiRefSources::Source(uint8_t type, uint8_t number,
                                                     double now) const {
  SourceState st;
  const auto it = std::find(sources_.begin(), sources_.end(), std::make_pair(type, number));
  if (it == sources_.end()) return st;  // nothing is connected for it
  const int ordinal = static_cast<int>(it - sources_.begin());
  const double up = now - start_;
  const double cycle = std::fmod(std::max(0.0, up), period_);
  st.available = true;
  // The last source of several fails for the second half of every cycle.
  if (sources_.size() > 1 && ordinal == static_cast<int>(sources_.size()) - 1 &&
      cycle >= period_ / 2)
    st.available = false;
  // They lock one after another, a second apart.
  st.good = st.available && up >= sync_after_ + ordinal;
  if (!st.available) return st;
  // Each wanders around an offset of its own; the second one jumps for a quarter of the cycle
  // and shows a phase fault in the jump's first second.
  const double wander = (30.0 + 15.0 * ordinal) *
                        std::sin(2 * std::numbers::pi * up / (period_ * (1.5 + 0.25 * ordinal)));
  double offset = 20.0 * ordinal - 40.0 + wander;
  if (ordinal == 1 && cycle >= period_ / 4 && cycle < period_ / 2) {
    offset += kJumpNs;
    st.phase_fault = cycle < period_ / 4 + 1.0;
  }
  st.offset_ns = static_cast<int32_t>(std::lround(offset));
  return st;
}

int MultiRefSources::ActiveSlot(double now) const {
  for (int i = 0; i < p_; ++i) {
    const auto& s = slots_[static_cast<size_t>(i)];
    if (s[2] != kEmptyType && Source(s[2], s[3], now).good) return i;
  }
  return -1;
}

std::optional<std::vector<uint8_t>> MultiRefSources::Status(uint16_t index, double now) const {
  if (index >= kSlots) return std::nullopt;
  const auto& slot = slots_[index];
  std::vector<uint8_t> r(kStatusSize, 0);
  PutU16(r, 0, index);
  r[2] = slot[2];
  r[3] = slot[3];
  uint16_t flags = kNotAvailable;
  if (slot[2] != kEmptyType) {
    const SourceState st = Source(slot[2], slot[3], now);
    flags = 0;
    if (!st.available) flags |= kNotAvailable;
    if (st.good) flags |= kGood;
    if (st.phase_fault) flags |= kPhaseFault;
    if (ActiveSlot(now) == index) flags |= kActive;
    PutI32(r, 6, st.offset_ns);
  }
  PutU16(r, 4, flags);
  return r;
}

}  // namespace quartell::clocksim
