// The simulated clock's behaviour through its model, on simulated time: what each profile says
// it is, what it sends every second, and what it keeps. Replies are read at the offsets of their
// layouts, not with the program's decoders, so that a layout fault shared by the program and the
// simulated clock does not pass here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clocksim/model_rig.h"

namespace quartell::test {
namespace {

constexpr uint16_t kSoftwareRevision = 0x0002;
constexpr uint16_t kTimeRecord = 0x0004;
constexpr uint16_t kTimerProgram = 0x000E;
constexpr uint16_t kSatelliteCounts = 0x000D;
constexpr uint16_t kTxDistance = 0x0A01;
constexpr uint16_t kTimeCodeZone = 0x0A02;
constexpr uint16_t kLongWaveStatus = 0x0A03;
constexpr uint16_t kReceiverInfo = 0x0015;
constexpr uint16_t kGlonassCounts = 0x0201;
constexpr uint16_t kChannelState = 0x0209;
constexpr uint16_t kSatellite = 0x020B;
constexpr uint16_t kAntennaState = 0x020C;
constexpr uint16_t kIdentText = 0x020F;
constexpr uint16_t kReceiverStatus = 0x0303;
constexpr uint16_t kScu = 0x0820;

// Reverses each 4-byte group, as the older clocks store their identification text.
std::string IdentText(const std::vector<uint8_t>& p) {
  std::string s;
  for (size_t g = 0; g < 16; g += 4)
    for (size_t i = 0; i < 4; ++i) s.push_back(static_cast<char>(p[g + 3 - i]));
  return s.substr(0, s.find('\0'));
}

TEST(ClockModel, EachProfileIdentifiesItself) {
  struct Case {
    const char* profile;
    bool receiver_info;    // model word non-zero
    const char* ident;     // identification text
    uint16_t unasked;      // a code that comes every second for this profile (0: none)
    size_t status_length;  // 0: no receiver status record
  };
  const Case cases[] = {
      {"gps", true, "ZRT705", 0, 372},
      {"gnss", true, "ZRT709G", kGlonassCounts, 372},
      {"zrt714", false, "ZRT714", 0, 350},
      {"zrt718", false, "ZRT718", 0, 350},
      {"qlw", true, "QLW511", kLongWaveStatus, 0},
  };
  for (const Case& pc : cases) {
    SCOPED_TRACE(pc.profile);
    ModelRig rig({"--profile", pc.profile});
    rig.Request(kIdentText);
    rig.Request(kSoftwareRevision);
    rig.Request(kReceiverInfo);
    const auto* id = rig.Find(kIdentText);
    const auto* rev = rig.Find(kSoftwareRevision);
    ASSERT_NE(id, nullptr);
    ASSERT_NE(rev, nullptr);
    // Clocks without receiver information do not answer its request.
    const auto* ri = rig.Find(kReceiverInfo);
    ASSERT_EQ(ri != nullptr, pc.receiver_info);
    if (ri) {
      ASSERT_EQ(ri->payload.size(), 86u);
      EXPECT_NE(U16At(ri->payload, 0), 0) << "model word";
      EXPECT_EQ(TextAt(ri->payload, 22, 17), pc.ident) << "model name";
    }
    ASSERT_EQ(id->payload.size(), 16u);
    EXPECT_EQ(IdentText(id->payload), pc.ident);
    EXPECT_NE(rev->payload.at(1), 0) << "major revision";
    EXPECT_EQ(TextAt(rev->payload, 2, 17).rfind(pc.ident, 0), 0u);

    rig.Seconds(2);
    if (pc.unasked != 0) {
      EXPECT_EQ(rig.Count(pc.unasked), 2u);
    }
    if (pc.status_length == 0) {
      EXPECT_EQ(rig.Count(kReceiverStatus), 0u);
    } else {
      const auto* st = rig.Find(kReceiverStatus);
      ASSERT_NE(st, nullptr);
      EXPECT_EQ(st->payload.size(), pc.status_length);
    }
  }
}

TEST(ClockModel, OlderClockCanAnswerWithAnEmptyReceiverInformation) {
  ModelRig rig({"--profile", "zrt718", "--zero-receiver-info"});
  rig.Request(kReceiverInfo);
  const auto* ri = rig.Find(kReceiverInfo);
  ASSERT_NE(ri, nullptr);
  ASSERT_EQ(ri->payload.size(), 86u);
  EXPECT_EQ(U16At(ri->payload, 0), 0);
}

TEST(ClockModel, StatusAndSatellitesComeEverySecondAndTheSatellitesMove) {
  ModelRig rig({"--sync-after", "0", "--sky-speed", "200"});
  // satellite -> the (elevation, azimuth) pairs seen for it
  std::map<uint16_t, std::vector<std::pair<int, int>>> track;
  int seconds = 0;
  auto moved = [&] {
    for (auto& [sv, seen] : track)
      if (seen.size() > 1 && seen.front() != seen.back()) return true;
    return false;
  };
  for (; seconds < 30 && !moved(); ++seconds) {
    const size_t from = rig.frames.size();
    rig.Seconds(1);
    for (size_t i = from; i < rig.frames.size(); ++i) {
      const clocksim::Frame& f = rig.frames[i];
      if (f.cmd == kSatellite && f.payload.size() == 18)
        track[U16At(f.payload, 0)].push_back({I16At(f.payload, 4), I16At(f.payload, 6)});
    }
  }
  EXPECT_TRUE(moved()) << "a satellite seen twice in the same place only";
  rig.Seconds(3);
  const size_t total = static_cast<size_t>(seconds) + 3;
  EXPECT_EQ(rig.Count(kReceiverStatus), total);
  EXPECT_EQ(rig.Count(kAntennaState), total);
  EXPECT_EQ(rig.Count(kTimeRecord), total);
  for (const clocksim::Frame& f : rig.frames) {
    if (f.cmd == kReceiverStatus) {
      EXPECT_EQ(f.payload.size(), 372u);
    }
    if (f.cmd == kAntennaState) {
      EXPECT_EQ(U16At(f.payload, 0), 0);
    }
    if (f.cmd == kTimeRecord) {
      EXPECT_EQ(U16At(f.payload, 30) & 0xA000, 0) << "synchronised, position solved";
    }
    if (f.cmd == kSatellite) {
      ASSERT_EQ(f.payload.size(), 18u);
      const int el = I16At(f.payload, 4), az = I16At(f.payload, 6);
      EXPECT_GT(el, 0);
      EXPECT_LE(el, 90);
      EXPECT_GE(az, 0);
      EXPECT_LT(az, 360);
      EXPECT_EQ(U16At(f.payload, 2) & 0x0102, 0x0102);
    }
    if (f.cmd == kChannelState) {
      ASSERT_EQ(f.payload.size(), 8u);
      EXPECT_LT(f.payload[0], 12);
    }
  }
  EXPECT_GE(track.size(), 4u);

  // The counts asked for after each status record add up.
  rig.Request(kSatelliteCounts);
  const auto* n = rig.Find(kSatelliteCounts);
  ASSERT_NE(n, nullptr);
  EXPECT_LE(U16At(n->payload, 2), U16At(n->payload, 4));
  EXPECT_GT(U16At(n->payload, 4), 0);
}

TEST(ClockModel, AntennaFaultShowsInTheStatusAndTheAntennaRecord) {
  ModelRig rig({"--antenna-fault"});
  rig.Seconds(1);
  const auto* ant = rig.Find(kAntennaState);
  ASSERT_NE(ant, nullptr);
  EXPECT_EQ(U16At(ant->payload, 0), 1);
  const auto* t = rig.Find(kTimeRecord);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(U16At(t->payload, 30) & (1u << 12));
  EXPECT_TRUE(U16At(t->payload, 30) & (1u << 13));
}

TEST(ClockModel, LongWaveReceiverAnswersDistanceAndTimeCodeZone) {
  ModelRig rig({"--profile", "qlw", "--sync-after", "0"});
  rig.Seconds(1);
  const auto* lw = rig.Find(kLongWaveStatus);
  ASSERT_NE(lw, nullptr);
  ASSERT_EQ(lw->payload.size(), 4u);
  EXPECT_EQ(lw->payload[1], 2) << "correlation fine once synchronised";
  rig.SendWord(kTimeCodeZone, 3);
  rig.Request(kTimeCodeZone);
  const auto* zone = rig.Find(kTimeCodeZone);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(U16At(zone->payload, 0), 3);
  rig.Request(kTxDistance);
  const auto* dist = rig.Find(kTxDistance);
  ASSERT_NE(dist, nullptr);
  EXPECT_GT(U16At(dist->payload, 0), 0);
}

TEST(ClockModel, ChangeoverUnitSendsItsStatusAndTakesControl) {
  ModelRig rig({"--scu"});
  rig.Seconds(1);
  const auto* st = rig.Last(kScu);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->payload.size(), 16u);
  EXPECT_TRUE(U16At(st->payload, 12) & 0x8000) << "watchdog OK";
  const uint16_t control_before = U16At(st->payload, 14) & 0x3800;

  // A control command too short for its record is ignored: the next status still shows the
  // control word as it was. "Clk2->Master" is mask 0x3800, value 0x2800.
  rig.Send(kScu, {0x00, 0x38, 0x00, 0x28});
  rig.Seconds(1);
  ASSERT_NE(rig.Last(kScu), nullptr);
  EXPECT_EQ(U16At(rig.Last(kScu)->payload, 14) & 0x3800, control_before);

  rig.Send(kScu, {0x00, 0x38, 0x00, 0x28, 0, 0, 0, 0});
  rig.Seconds(1);
  const auto* after = rig.Last(kScu);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(U16At(after->payload, 14) & 0x3800, 0x2800);
  EXPECT_TRUE(U16At(after->payload, 12) & 0x0040) << "clock 2 is master";
}

TEST(ClockModel, OlderClocksKeepTheirPulseTimerProgramsByChannel) {
  ModelRig rig({"--profile", "zrt714"});
  std::vector<uint8_t> prog(56, 0);
  prog[0] = 2;     // channel 2
  prog[2] = 0x02;  // cyclic, inverted: 0x0C02
  prog[3] = 0x0C;
  prog[4] = 7;
  rig.Send(kTimerProgram, prog);
  for (uint8_t ch = 0; ch < 3; ++ch) rig.Send(kTimerProgram, {ch});
  ASSERT_EQ(rig.Count(kTimerProgram), 3u);
  std::set<uint16_t> channels;
  for (const clocksim::Frame& f : rig.frames) {
    ASSERT_EQ(f.payload.size(), 56u);
    channels.insert(U16At(f.payload, 0));
    if (U16At(f.payload, 0) == 2) {
      EXPECT_EQ(f.payload, prog);
    }
  }
  EXPECT_EQ(channels, (std::set<uint16_t>{0, 1, 2}));
}

// Where a channel state (0x0209) carries its synchronised flag depends on the receiver status
// kind: at offset 6 next to Doppler and elevation with the 372-byte kind, at offset 2 otherwise.
TEST(ClockModel, ChannelStatesCarryTheSyncFlagWhereTheStatusKindPutsIt) {
  struct Case {
    std::vector<std::string> args;
    size_t flag_at;
    bool tracking;  // --sync-after 0: satellites tracked at once; 600: still searching
  };
  const Case cases[] = {
      {{"--profile", "zrt714", "--sync-after", "600"}, 2, false},
      {{"--profile", "zrt718", "--sync-after", "0"}, 2, true},
      {{"--status-length", "942", "--sync-after", "600"}, 2, false},
      {{"--status-length", "942", "--sync-after", "0"}, 2, true},
      {{"--sync-after", "600"}, 6, false},
      {{"--sync-after", "0"}, 6, true},
  };
  for (const Case& tc : cases) {
    std::string trace;
    for (const std::string& a : tc.args) trace += a + " ";
    SCOPED_TRACE(trace);
    ModelRig rig(tc.args);
    rig.Seconds(3);
    ASSERT_GE(rig.Count(kChannelState), 4u);
    size_t with_satellite = 0, in_sync = 0;
    for (const clocksim::Frame& f : rig.frames) {
      if (f.cmd != kChannelState || f.payload[1] == 0) continue;
      ++with_satellite;
      const uint16_t flag = U16At(f.payload, tc.flag_at);
      EXPECT_LE(flag, 1u) << "channel " << int{f.payload[0]};
      in_sync += flag;
    }
    ASSERT_GT(with_satellite, 0u);
    if (tc.tracking)
      EXPECT_GT(in_sync, 0u);
    else
      EXPECT_EQ(in_sync, 0u) << "no channel in sync before the receiver tracks";
  }
}

}  // namespace
}  // namespace quartell::test
