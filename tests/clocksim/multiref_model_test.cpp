// The simulated clock's multi-reference sources and its changeover unit, driven in process on
// simulated time: what a status request answers at a given second is fixed, so every phase of
// the sources' cycle can be looked at without waiting for it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "clocksim/clock_model.h"
#include "clocksim/options.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::clocksim {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kStart = 1700000000.0;

Options MultiRef(int n, int p, double period) {
  Options o;
  o.multiref_slots = n;
  o.multiref_priorities = p;
  o.multiref_period = period;
  o.sync_after = 3;
  return o;
}

// One request with a slot index, or a write, answered at `now`.
std::optional<Bytes> Ask(ClockModel& m, uint16_t code, uint16_t index, double now) {
  std::vector<Frame> out;
  const Bytes arg = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
  m.Handle(code, arg, now, out);
  if (out.empty()) return std::nullopt;
  return out.back().payload;
}
void Write(ClockModel& m, uint16_t code, const Bytes& payload, double now) {
  std::vector<Frame> out;
  m.Handle(code, payload, now, out);
}
uint16_t Flags(const Bytes& status) {
  return static_cast<uint16_t>(status[4] | status[5] << 8);
}
int32_t OffsetNs(const Bytes& status) {
  return static_cast<int32_t>(link::GetU32(status, 6));
}

TEST(ClocksimMultiRef, SlotsCarryTypesNumbersDelaysAndTheCounts) {
  ClockModel m(MultiRef(6, 3, 60), kStart);
  const auto slot0 = Ask(m, link::kCodeQrfInstance, 0, kStart);
  ASSERT_TRUE(slot0);
  // GPS (0|0), no delay, HaveQuick input flag (the GPS profile has the feature), n 6, p 3.
  EXPECT_EQ(*slot0, (Bytes{0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0,
                           0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0x80, 0, 0, 6, 3, 0, 0}));
  const auto slot1 = Ask(m, link::kCodeQrfInstance, 1, kStart);
  EXPECT_EQ((*slot1)[2], 4);                 // IRIG
  EXPECT_EQ(link::GetU32(*slot1, 6), 150u);  // ns
  EXPECT_EQ((*slot1)[30], 6);
  EXPECT_EQ((*slot1)[31], 3);
  // A second source of a type counts up in the instance number.
  EXPECT_EQ((*Ask(m, link::kCodeQrfInstance, 4, kStart))[2], 5);  // NTP
  const auto empty = Ask(m, link::kCodeQrfInstance, 6, kStart);
  EXPECT_EQ((*empty)[2], 255);
  EXPECT_EQ((*empty)[30], 6);
  EXPECT_FALSE(Ask(m, link::kCodeQrfInstance, 32, kStart));
}

TEST(ClocksimMultiRef, SourcesLockOneAfterAnotherAndTheFirstGoodPrioritySlotIsActive) {
  ClockModel m(MultiRef(4, 2, 60), kStart);
  struct Case {
    double at;  // seconds after the start
    uint16_t slot;
    uint16_t flags;
  };
  const Case cases[] = {
      {1, 0, 0x0000},    // available, not locked yet
      {3.5, 0, 0x0028},  // GPS locked and followed
      {3.5, 1, 0x0000},
      {4.5, 1, 0x0020},  // IRIG locked a second later; not followed while GPS is good
      {10, 2, 0x0020},
      {10, 3, 0x0020},
  };
  for (const Case& c : cases) {
    const auto st = Ask(m, link::kCodeQrfStatus, c.slot, kStart + c.at);
    ASSERT_TRUE(st);
    EXPECT_EQ(Flags(*st), c.flags) << c.at << " s, slot " << c.slot;
    EXPECT_EQ(link::GetU16(*st, 0), c.slot);
  }
  EXPECT_EQ(Flags(*Ask(m, link::kCodeQrfStatus, 4, kStart + 10)), 0x0004) << "an empty slot";
}

TEST(ClocksimMultiRef, OffsetsWanderTheSecondSourceJumpsAndTheLastFailsAndComesBack) {
  constexpr double period = 40;
  ClockModel m(MultiRef(4, 2, period), kStart);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const double base = kStart + cycle * period;
    SCOPED_TRACE(cycle);
    // IRIG (slot 1): near its own offset, 400 ns higher for the second quarter, with a phase
    // fault in that quarter's first second.
    const auto calm = Ask(m, link::kCodeQrfStatus, 1, base + 1);
    const auto jump = Ask(m, link::kCodeQrfStatus, 1, base + period / 4 + 0.5);
    const auto later = Ask(m, link::kCodeQrfStatus, 1, base + period / 4 + 5);
    EXPECT_LT(std::abs(OffsetNs(*calm)), 100);
    EXPECT_GT(OffsetNs(*jump), 300);
    EXPECT_EQ(Flags(*jump) & 0x0080, 0x0080);
    EXPECT_EQ(Flags(*later) & 0x0080, 0);
    EXPECT_GT(OffsetNs(*later), 300);
    // 10 MHz (slot 3, the last source): gone for the second half, back afterwards.
    const auto gone = Ask(m, link::kCodeQrfStatus, 3, base + period * 0.75);
    const auto back = Ask(m, link::kCodeQrfStatus, 3, base + period + 1);
    EXPECT_EQ(Flags(*gone), 0x0004);
    EXPECT_EQ(OffsetNs(*gone), 0);
    EXPECT_EQ(Flags(*back), 0x0020);
  }
  // The wander moves the offset from second to second.
  std::vector<int32_t> seen;
  for (int s = 0; s < 10; ++s)
    seen.push_back(OffsetNs(*Ask(m, link::kCodeQrfStatus, 0, kStart + 100 + s)));
  EXPECT_NE(seen.front(), seen.back());
}

TEST(ClocksimMultiRef, PriorityWritesAreReadBackAndTheStatusFollowsTheMovedSource) {
  constexpr double period = 40;
  ClockModel m(MultiRef(4, 2, period), kStart);
  const double t = kStart + 10;
  // Set Prio on slot 0 with the 10 MHz source (slot 3): the two exchange, then the end record.
  Bytes s0 = *Ask(m, link::kCodeQrfInstance, 3, t);
  Bytes s3 = *Ask(m, link::kCodeQrfInstance, 0, t);
  s0.resize(26);
  s3.resize(26);
  s0[0] = 0;
  s3[0] = 3;
  s0[6] = 0x2A;  // 42 ns
  Write(m, link::kCodeQrfSettings, s0, t);
  Write(m, link::kCodeQrfSettings, s3, t);
  Bytes end(26, 0);
  end[0] = end[1] = 0xFF;
  Write(m, link::kCodeQrfSettings, end, t);

  const auto slot0 = Ask(m, link::kCodeQrfInstance, 0, t);
  EXPECT_EQ(Bytes(slot0->begin(), slot0->begin() + 26), s0);
  EXPECT_EQ((*slot0)[30], 4) << "the counts stay";
  EXPECT_EQ((*Ask(m, link::kCodeQrfInstance, 3, t))[2], 0);

  // Slot 0 now follows the 10 MHz source: active while it is there, and while it has failed
  // the clock falls back to the IRIG source in slot 1.
  const auto good = Ask(m, link::kCodeQrfStatus, 0, kStart + 2 * period + 1);
  EXPECT_EQ((*good)[2], 1);
  EXPECT_EQ(Flags(*good), 0x0028);
  const auto failed = Ask(m, link::kCodeQrfStatus, 0, kStart + 2 * period + 30);
  EXPECT_EQ(Flags(*failed), 0x0004);
  EXPECT_EQ(Flags(*Ask(m, link::kCodeQrfStatus, 1, kStart + 2 * period + 30)), 0x0028);
  // A short write is no slot record.
  Write(m, link::kCodeQrfSettings, Bytes(25, 0), t);
  EXPECT_EQ((*Ask(m, link::kCodeQrfInstance, 0, t))[2], 1);
}

TEST(ClocksimMultiRef, InputSettingsTakeOnlyOfferedFormats) {
  ClockModel m(MultiRef(2, 1, 60), kStart);
  struct Case {
    uint16_t write_code;
    Bytes record;
    uint16_t read_code;
    uint16_t format_after;
  };
  const Case cases[] = {
      {link::kCodeTimeCodeInputSettings,
       {0x13, 0x00, 0x00, 0x00},
       link::kCodeTimeCodeInputInfo,
       19},
      {link::kCodeTimeCodeInputSettings,
       {0x14, 0x00, 0x00, 0x00},
       link::kCodeTimeCodeInputInfo,
       19},  // no format 20
      {link::kCodeHaveQuickInputSettings,
       {0x05, 0x00, 0x06, 0x00, 0x10, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       link::kCodeHaveQuickInputInfo,
       5},
      {link::kCodeHaveQuickInputSettings,
       {0x06, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       link::kCodeHaveQuickInputInfo,
       5},  // no format 6
  };
  for (const Case& c : cases) {
    Write(m, c.write_code, c.record, kStart);
    std::vector<Frame> out;
    m.Handle(c.read_code, {}, kStart, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(link::GetU16(out[0].payload, 0), c.format_after) << std::hex << c.write_code;
  }
  // The time code offset is read back as written.
  Write(m, link::kCodeTimeCodeInputOffset, {0xD4, 0xFE}, kStart);
  std::vector<Frame> out;
  m.Handle(link::kCodeTimeCodeInputOffset, {}, kStart, out);
  EXPECT_EQ(out.at(0).payload, (Bytes{0xD4, 0xFE}));
}

TEST(ClocksimScu, ControlCommandsShowInTheNextStatus) {
  Options o;
  o.scu = true;
  o.sync_after = 0;
  ClockModel m(o, kStart);
  auto next_status = [&m](double now) {
    std::vector<Frame> out;
    m.Second(now, out);
    for (const Frame& f : out)
      if (f.cmd == link::kCodeScu) return f.payload;
    return Bytes{};
  };
  struct Case {
    Bytes command;
    uint16_t status;   // of the bits master (0x0040) and outputs enabled (0x0080)
    uint16_t control;  // the whole control word
  };
  const Case cases[] = {
      {{0x00, 0x38, 0x00, 0x28, 0, 0, 0, 0}, 0x00C0, 0x2800},  // clock 2 master
      {{0x00, 0x38, 0x00, 0x30, 0, 0, 0, 0}, 0x0000, 0x3000},  // outputs disabled
      {{0x00, 0xC0, 0x00, 0xC0, 0, 0, 0, 0}, 0x0000, 0x7000},  // messages from clock 2
      {{0x00, 0x38, 0x00, 0x20, 0, 0, 0, 0}, 0x0080, 0x6000},  // clock 1 master
      {{0x00, 0x38, 0x00, 0x00, 0, 0, 0, 0}, 0x0080, 0x4000},  // local mode
  };
  double t = kStart + 1;
  for (const Case& c : cases) {
    Write(m, link::kCodeScu, c.command, t);
    const Bytes st = next_status(t += 1);
    ASSERT_EQ(st.size(), 16u);
    EXPECT_EQ(link::GetU16(st, 12) & 0x00C0, c.status) << std::hex << c.control;
    EXPECT_EQ(link::GetU16(st, 14), c.control);
  }
}

}  // namespace
}  // namespace quartell::clocksim
