// Event detection from recorded sequences of the clock's replies and of the link's state, on
// simulated time: each kind with its severity, nothing for the first reading after connecting,
// nothing for a reading that repeats the last.
#include "core/event_detector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core_rig.h"
#include "link/codes.h"

namespace quartell::core {
namespace {

using Bytes = std::vector<uint8_t>;

// The time record, 32 bytes as the clock sends it: u16 channel, ten unused bytes, then u16 year,
// u8 month, u8 day, u16 day of year, u8 weekday, u8 hour, u8 minute, u8 second, i32 fraction,
// i32 offset, u16 status.
Bytes TimeRecordBytes(uint16_t channel, uint16_t status, uint8_t second, uint32_t fraction = 0) {
  // Little-endian throughout, with the time fixed at 2026-12-13 14:37. Only second, fraction and
  // status vary, so a second of 2 shows up as clock_time 2026-12-13T14:37:02.
  return {uint8_t(channel),
          uint8_t(channel >> 8),
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0xEA,
          0x07,  // 2026
          12,
          13,
          0x5F,
          0x01,
          0,
          14,
          37,
          second,
          uint8_t(fraction),
          uint8_t(fraction >> 8),
          uint8_t(fraction >> 16),
          uint8_t(fraction >> 24),
          0,
          0,
          0,
          0,
          uint8_t(status),
          uint8_t(status >> 8)};
}
// Bits of the status word at offset 30: kNotSynced drives the sync events and kAntennaFault drives
// the antenna ones.
constexpr uint16_t kNotSynced = 0x2000;
constexpr uint16_t kAntennaFault = 0x1000;

// The satellite counts (0x000D): u16 ?, u16 good, u16 in view.
Bytes Counts(uint16_t good) {
  // Only the low byte of the good count is set, at offset 2; the in-view count is fixed at 12.
  return {0, 0, uint8_t(good), 0, 12, 0};
}
// The signal changeover unit's status (0x0820), 16 bytes: status word at 12 (bit 6: clock 2 is
// master), control word at 14.
Bytes ScuStatus(bool clock2_master) {
  Bytes b(16, 0);
  // 0x41 is 0x01 with bit 6 set, which marks clock 2 as master; the control word at 14 stays 0.
  b[12] = clock2_master ? 0x41 : 0x01;
  return b;
}
// A multi-reference source status (0x0028), 18 bytes: u16 slot, u8 type, u8 number, u16 flags
// (bit 3: active).
Bytes SourceStatus(uint8_t slot, uint8_t type, bool active) {
  Bytes b(18, 0);
  b[0] = slot;
  b[2] = type;
  b[3] = 0x01;
  // Bit 3 of byte 4 is what the test's active_source reads; without it the source counts as
  // inactive.
  b[4] = active ? 0x08 : 0x00;
  return b;
}

// A reply of the clock as the dispatcher hands it on.
void Feed(EventDetector& d, uint16_t code, const Bytes& payload) {
  // Goes through ReplyTo, so the frame's cmd and the code passed on are the same value, with no
  // flag bits.
  test::ReplyTo(d, code, payload);
}

struct Step {
  uint16_t code = 0;  // 0: a tick with the link state below
  Bytes payload;
  // lost and attempt are read only for tick steps, where they are passed to OnLinkState.
  bool lost = false;
  int attempt = 0;
};
Step Reply(uint16_t code, Bytes p) {
  return Step{code, std::move(p)};
}
Step Tick(bool lost, int attempt = 0) {
  return Step{0, {}, lost, attempt};
}

struct Expected {
  int step;  // the step that makes it
  EventKind kind;
  Severity severity;
  std::string text;
  // Empty for the kinds that carry no clock time in these cases: mode, satellites, link, reference
  // and changeover.
  std::string clock_time;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Expected> events;
};

const std::vector<Case>& Cases() {
  using link::kCodeTimeRecord;
  // Built once and kept for the whole run, so ValuesIn and the name generator share it. Step
  // numbers are 0-based. Later cases show how each kind fires. The cleared antenna event keeps the
  // time of the last time record. A lost link is reported once and comes back on the next reply
  // with the last attempt count. Each capture input's first reading raises nothing.
  static const std::vector<Case> cases = {
      {"FirstReadingAfterConnectingIsNoEvent",
       {Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, kNotSynced | kAntennaFault, 1)),
        Reply(link::kCodeSatelliteCounts, Counts(1)), Reply(link::kCodeReceiverMode, {36, 0}),
        Reply(link::kCodeScu, ScuStatus(true)),
        Reply(link::kCodeQrfStatus, SourceStatus(0, 0, true)),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(0, 0, 5, 1234567)), Tick(false)},
       {}},
      {"UnchangedValuesAreNoEvent",
       {Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 1)),
        Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 2)),
        Reply(link::kCodeSatelliteCounts, Counts(8)), Reply(link::kCodeSatelliteCounts, Counts(9)),
        Reply(link::kCodeReceiverMode, {2, 0}), Reply(link::kCodeReceiverMode, {2, 0}),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(1, 0, 5)),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(1, 0, 5))},
       {}},
      {"SynchronisationLostIsAnAlarmAndBackIsInfo",
       {Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 1)),
        Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, kNotSynced, 2)),
        Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, kNotSynced, 3)),
        Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 4))},
       {{1, EventKind::kSync, Severity::kAlarm, "not synchronised", "2026-12-13T14:37:02"},
        {3, EventKind::kSync, Severity::kInfo, "synchronised again", "2026-12-13T14:37:04"}}},
      {"AntennaFaultFromTheTimeStatusAndFromItsOwnReply",
       {Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 1)),
        Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, kAntennaFault, 2)),
        Reply(link::kCodeAntennaState, {1, 0}), Reply(link::kCodeAntennaState, {0, 0})},
       {{1, EventKind::kAntenna, Severity::kAlarm, "antenna fault", "2026-12-13T14:37:02"},
        {3, EventKind::kAntenna, Severity::kInfo, "antenna fault cleared", "2026-12-13T14:37:02"}}},
      {"ReceiverModeChangedIsInfo",
       {Reply(link::kCodeReceiverMode, {2, 0}), Reply(link::kCodeReceiverMode, {35, 0}),
        Reply(link::kCodeLongWaveStatus, {5, 2, 'A', 1})},
       {{1, EventKind::kMode, Severity::kInfo, "receiver mode WARM BOOT (was NORMAL OPERATION)",
         ""},
        {2, EventKind::kMode, Severity::kInfo, "receiver mode QLW corr. fine (was WARM BOOT)",
         ""}}},
      {"GoodSatellitesBelowTheThresholdIsAWarning",
       {Reply(link::kCodeSatelliteCounts, Counts(6)), Reply(link::kCodeSatelliteCounts, Counts(4)),
        Reply(link::kCodeSatelliteCounts, Counts(3)), Reply(link::kCodeSatelliteCounts, Counts(2)),
        Reply(link::kCodeSatelliteCounts, Counts(4))},
       {{2, EventKind::kSatellites, Severity::kWarning,
         "too few satellites: 3 good satellites (threshold 4)", ""},
        {4, EventKind::kSatellites, Severity::kInfo,
         "enough satellites again: 4 good satellites (threshold 4)", ""}}},
      {"LinkLostIsAnAlarmAndBackCountsTheAttempts",
       {Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 1)), Tick(false), Tick(true, 1),
        Tick(true, 1), Tick(true, 2), Tick(true, 3),
        Reply(kCodeTimeRecord, TimeRecordBytes(0xFFFF, 0, 9)), Tick(false), Tick(false)},
       {{2, EventKind::kLink, Severity::kAlarm, "link to 127.0.0.9 lost", ""},
        {6, EventKind::kLink, Severity::kInfo, "link to 127.0.0.9 back after 3 attempts", ""}}},
      {"ALinkNeverHeardIsNotLost", {Tick(false), Tick(true, 1), Tick(true, 2), Tick(false)}, {}},
      {"ActiveReferenceChangedIsAWarning",
       {Reply(link::kCodeQrfStatus, SourceStatus(0, 0, true)),
        Reply(link::kCodeQrfStatus, SourceStatus(1, 2, false)),
        Reply(link::kCodeQrfStatus, SourceStatus(0, 0, false)),
        Reply(link::kCodeQrfStatus, SourceStatus(1, 2, true))},
       {{3, EventKind::kReference, Severity::kWarning,
         "active reference now PPS in ( 0|1 ) (was GPS ( 0|1 ))", ""}}},
      {"ChangeoverMasterChangedIsAWarning",
       {Reply(link::kCodeScu, ScuStatus(false)), Reply(link::kCodeScu, ScuStatus(true)),
        Reply(link::kCodeScu, ScuStatus(true))},
       {{1, EventKind::kChangeover, Severity::kWarning,
         "changeover unit: clock 2 is master now (was clock 1)", ""}}},
      {"EachNewCaptureIsInfoWithItsOwnTime",
       {Reply(link::kCodeCaptureEvent, TimeRecordBytes(0, 0, 5, 1)),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(0, 0, 7, 1234567)),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(0, 0, 7, 1234567)),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(1, 0, 8, 2)),
        Reply(link::kCodeCaptureEvent, TimeRecordBytes(1, 0, 9, 3))},
       {{1, EventKind::kCapture, Severity::kInfo, "capture input 0 at 2026-12-13T14:37:07.1234567",
         "2026-12-13T14:37:07"},
        {4, EventKind::kCapture, Severity::kInfo, "capture input 1 at 2026-12-13T14:37:09.0000003",
         "2026-12-13T14:37:09"}}},
  };
  return cases;
}

class Detection : public ::testing::TestWithParam<Case> {};

TEST_P(Detection, EventsOfTheSequence) {
  const Case& c = GetParam();
  // A fixed start, so every event's host_time can be checked exactly: step n is stamped start plus
  // 200 ms times n, and step 3 gets start plus 600 ms.
  const auto start = std::chrono::system_clock::from_time_t(1'797'000'000);
  auto sim = start;
  std::vector<std::pair<int, Event>> got;
  int step = 0;
  EventDetector d;
  d.now = [&sim] { return sim; };
  d.identity = [] { return std::string("ZRT701 026120012345"); };
  // The sink records the step that was running when the event was raised; the loop advances step
  // only after each step is done.
  d.sink = [&](Event e) { got.emplace_back(step, std::move(e)); };
  // Returns nothing for an inactive source. Otherwise the type byte indexes names, and the cases
  // use type 0, GPS, and type 2, PPS in.
  d.active_source = [](std::span<const uint8_t> p) -> std::optional<EventDetector::ActiveSource> {
    if (!(p[4] & 0x08)) return std::nullopt;
    static const char* names[] = {"GPS ( 0|1 )", "10 MHz freq in ( 0|1 )", "PPS in ( 0|1 )"};
    return EventDetector::ActiveSource{p[0], names[p[2]]};
  };
  for (; step < static_cast<int>(c.steps.size()); ++step) {
    const Step& s = c.steps[step];
    // Code 0 marks a tick, so no step can be a reply with code 0.
    if (s.code == 0) {
      d.OnLinkState(s.lost, s.attempt, "127.0.0.9");
    } else {
      Feed(d, s.code, s.payload);
    }
    // Time moves on after each step, so an event raised in step n is stamped 200 ms times n after
    // start.
    sim += std::chrono::milliseconds(200);
  }
  // Counts are compared first, so the loop below never indexes past the expected list.
  ASSERT_EQ(got.size(), c.events.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Expected& x = c.events[i];
    const Event& e = got[i].second;
    SCOPED_TRACE(e.text);
    EXPECT_EQ(got[i].first, x.step);
    EXPECT_EQ(e.kind, x.kind);
    EXPECT_EQ(e.severity, x.severity);
    EXPECT_EQ(e.text, x.text);
    EXPECT_EQ(e.clock_time, x.clock_time);
    EXPECT_EQ(e.clock, "ZRT701 026120012345");
    EXPECT_EQ(e.host_time, start + std::chrono::milliseconds(200) * x.step);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Detection, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A different address passed to OnLinkState drops the old readings. The new clock's unsynchronised
// first reading raises nothing, and only its return to synchronised is an event.
TEST(Detection, AnotherLinkStartsAfresh) {
  std::vector<Event> got;
  EventDetector d;
  d.sink = [&got](Event e) { got.push_back(std::move(e)); };
  auto feed = [&d](uint16_t status) {
    Feed(d, link::kCodeTimeRecord, TimeRecordBytes(0xFFFF, status, 1));
  };
  d.OnLinkState(false, 0, "COM1");
  feed(0);
  d.OnLinkState(false, 0, "192.168.10.20");
  feed(kNotSynced);  // the other clock's first reading
  EXPECT_TRUE(got.empty());
  feed(0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "synchronised again");
}

TEST(Detection, TheSameClockShownOtherwiseKeepsItsReadings) {
  // Without its receiver information for a while, a clock is named by its identification text.
  std::string ident = "ZRT705 314000012345";
  std::vector<Event> got;
  EventDetector d;
  d.identity = [&ident] { return ident; };
  d.sink = [&got](Event e) { got.push_back(std::move(e)); };
  auto feed = [&d](uint16_t status) {
    Feed(d, link::kCodeTimeRecord, TimeRecordBytes(0xFFFF, status, 1));
  };
  feed(0);
  // A shorter text that begins the stored name keeps the fuller name, so the event at this reading
  // is still credited to "ZRT705 314000012345".
  ident = "ZRT705";
  feed(kNotSynced);
  ident = "ZRT705 314000012345";
  feed(0);
  ident = "ZRT706 1";  // the same line, another name: taken as it is
  feed(kNotSynced);
  ASSERT_EQ(got.size(), 3u);
  // The fuller name is kept while only its beginning is shown.
  EXPECT_EQ(got[0].clock, "ZRT705 314000012345");
  EXPECT_EQ(got[1].clock, "ZRT705 314000012345");
  EXPECT_EQ(got[2].clock, "ZRT706 1");
}

TEST(Detection, TheThresholdIsTheOperatorsChoice) {
  std::vector<Event> got;
  EventDetector d;
  // With a threshold of 7, going from 9 to 6 good satellites crosses it once, and the text names
  // both numbers.
  d.min_good_satellites = 7;
  d.sink = [&got](Event e) { got.push_back(std::move(e)); };
  for (uint16_t good : {9, 6}) Feed(d, link::kCodeSatelliteCounts, Counts(good));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "too few satellites: 6 good satellites (threshold 7)");
}

}  // namespace
}  // namespace quartell::core
