// The simulated clock on its serial line (a pseudo-terminal): plain frames, text between frames,
// the satellites, and what each profile identifies itself as.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "integration/clocksim_harness.h"
#include "link/codes.h"
#include "link/receiver_info.h"

namespace quartell::test {
namespace {

using namespace quartell::link;

TEST(ClocksimSerial, ServesPlainFramesAndTextLinesOnThePseudoTerminal) {
  SimProcess sim({"--no-tcp", "--no-udp", "--text-every", "1"});
  ASSERT_TRUE(sim.ready);
  ASSERT_FALSE(sim.serial.empty());
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  ASSERT_TRUE(
      c->PumpUntil([&] { return c->Count(kCodeTimeRecord) >= 2 && !c->lines.empty(); }, 3500));
  EXPECT_FALSE(c->link().Encrypted());
  EXPECT_FALSE(c->lines.front().empty());

  c->link().Request(kCodeTimeZone);
  const size_t from = c->frames.size();
  const Received* tz = c->Await(kCodeTimeZone, 1500, from);
  ASSERT_TRUE(tz);
  EXPECT_EQ(tz->payload.size(), 60u);
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0007 len=0 via=serial\n"));

  // The enforced connection's text is seen between frames and resets COM0.
  c->link().SendText("\nDFC\n");
  EXPECT_TRUE(sim.WaitForLog("rx-text \"DFC\" via=serial"));
}

TEST(ClocksimSerial, LinkOptionMakesTheDeviceFoundByName) {
  const std::string link = TempPath("COM1");
  {
    SimProcess sim({"--no-tcp", "--no-udp", "--quiet", "--link", link});
    ASSERT_TRUE(sim.ready);
    EXPECT_EQ(sim.link, link);
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.serial);
    auto c = Client::Serial(link);
    ASSERT_TRUE(c);
    c->link().Request(kCodeReceiverInfo);
    EXPECT_TRUE(c->Await(kCodeReceiverInfo));
  }
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is removed at exit";
}

TEST(ClocksimSerial, StatusAndSatellitesComeEverySecondAndTheSatellitesMove) {
  SimProcess sim({"--no-tcp", "--no-udp", "--sync-after", "0", "--sky-speed", "200"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  // satellite -> the (elevation, azimuth) pairs seen for it
  std::map<uint16_t, std::vector<std::pair<int, int>>> track;
  size_t looked_at = 0;
  auto moved = [&] {
    for (; looked_at < c->frames.size(); ++looked_at) {
      const Received& f = c->frames[looked_at];
      if (f.code == 0x020B && f.payload.size() == 18)
        track[GetU16(f.payload, 0)].push_back({GetI16(f.payload, 4), GetI16(f.payload, 6)});
    }
    for (auto& [sv, seen] : track)
      if (seen.size() > 1 && seen.front() != seen.back()) return true;
    return false;
  };
  EXPECT_TRUE(c->PumpUntil(moved, 9000)) << "a satellite seen twice in the same place only";
  c->PumpUntil([&] { return c->Count(kCodeReceiverStatus) >= 3; }, 3500);
  EXPECT_GE(c->Count(kCodeReceiverStatus), 3u);
  EXPECT_GE(c->Count(kCodeAntennaState), 3u);
  for (auto& f : c->frames) {
    if (f.code == kCodeReceiverStatus) {
      EXPECT_EQ(f.payload.size(), 372u);
    }
    if (f.code == kCodeAntennaState) {
      EXPECT_EQ(GetU16(f.payload, 0), 0);
    }
    if (f.code == kCodeTimeRecord) {
      EXPECT_EQ(GetU16(f.payload, 30) & 0xA000, 0) << "synchronised, position solved";
    }
    if (f.code == 0x020B) {
      ASSERT_EQ(f.payload.size(), 18u);
      const int el = GetI16(f.payload, 4), az = GetI16(f.payload, 6);
      EXPECT_GT(el, 0);
      EXPECT_LE(el, 90);
      EXPECT_GE(az, 0);
      EXPECT_LT(az, 360);
      EXPECT_EQ(GetU16(f.payload, 2) & 0x0102, 0x0102);
    }
    if (f.code == 0x0209) {
      ASSERT_EQ(f.payload.size(), 8u);
      EXPECT_LT(f.payload[0], 12);
    }
  }
  EXPECT_GE(track.size(), 4u);

  // The counts asked for after each status record add up.
  c->link().Request(kCodeSatelliteCounts);
  const Received* n = c->Await(kCodeSatelliteCounts);
  ASSERT_TRUE(n);
  EXPECT_LE(GetU16(n->payload, 2), GetU16(n->payload, 4));
  EXPECT_GT(GetU16(n->payload, 4), 0);
}

TEST(ClocksimSerial, AntennaFaultShowsInTheStatusAndTheAntennaRecord) {
  SimProcess sim({"--no-tcp", "--no-udp", "--antenna-fault"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  const Received* ant = c->Await(kCodeAntennaState, 2500);
  ASSERT_TRUE(ant);
  EXPECT_EQ(GetU16(ant->payload, 0), 1);
  const Received* t = c->Await(kCodeTimeRecord, 2500);
  ASSERT_TRUE(t);
  EXPECT_TRUE(GetU16(t->payload, 30) & (1u << 12));
  EXPECT_TRUE(GetU16(t->payload, 30) & (1u << 13));
}

// Reverses each 4-byte group, as the older clocks store their identification text.
std::string IdentText(const std::vector<uint8_t>& p) {
  std::string s;
  for (size_t g = 0; g < 16; g += 4)
    for (size_t i = 0; i < 4; ++i) s.push_back(static_cast<char>(p[g + 3 - i]));
  return s.substr(0, s.find('\0'));
}

struct ProfileCase {
  const char* profile;
  bool receiver_info;    // model word non-zero
  const char* ident;     // identification text
  uint16_t unasked;      // a code that comes every second for this profile (0: none)
  size_t status_length;  // 0: no receiver status record
};

TEST(ClocksimSerial, EachProfileIdentifiesItself) {
  const ProfileCase cases[] = {
      {"gps", true, "ZRT705", 0, 372},
      {"gnss", true, "ZRT709G", kCodeGlonassCounts, 372},
      {"zrt714", false, "ZRT714", 0, 350},
      {"zrt718", false, "ZRT718", 0, 350},
      {"qlw", true, "QLW511", kCodeLongWaveStatus, 0},
  };
  for (const ProfileCase& pc : cases) {
    SCOPED_TRACE(pc.profile);
    SimProcess sim({"--no-tcp", "--no-udp", "--profile", pc.profile});
    ASSERT_TRUE(sim.ready);
    auto c = Client::Serial(sim.serial);
    ASSERT_TRUE(c);
    c->link().Request(kCodeIdentText);
    c->link().Request(kCodeSoftwareRevision);
    c->link().Request(kCodeReceiverInfo);
    const Received* id = c->Await(kCodeIdentText);
    const Received* rev = c->Await(kCodeSoftwareRevision);
    ASSERT_TRUE(id && rev);
    // Clocks without receiver information do not answer its request.
    const Received* ri = c->Await(kCodeReceiverInfo, pc.receiver_info ? 1500 : 400);
    ASSERT_EQ(ri != nullptr, pc.receiver_info);
    if (ri) {
      ASSERT_EQ(ri->payload.size(), 86u);
      ReceiverInfo info = ReceiverInfo::Decode(ri->payload);
      EXPECT_NE(info.model, 0);
      EXPECT_EQ(info.ModelName(), pc.ident);
    }
    ASSERT_EQ(id->payload.size(), 16u);
    EXPECT_EQ(IdentText(id->payload), pc.ident);
    EXPECT_NE(rev->payload[1], 0) << "major revision";
    EXPECT_EQ(GetText(rev->payload, 2, 17).rfind(pc.ident, 0), 0u);

    c->Pump(1300);
    if (pc.unasked != 0) {
      EXPECT_GE(c->Count(pc.unasked), 1u);
    }
    if (pc.status_length == 0) {
      EXPECT_EQ(c->Count(kCodeReceiverStatus), 0u);
    } else {
      const Received* st = c->Await(kCodeReceiverStatus, 1500);
      ASSERT_TRUE(st);
      EXPECT_EQ(st->payload.size(), pc.status_length);
    }
  }
}

TEST(ClocksimSerial, OlderClockCanAnswerWithAnEmptyReceiverInformation) {
  SimProcess sim(
      {"--no-tcp", "--no-udp", "--quiet", "--profile", "zrt718", "--zero-receiver-info"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  c->link().Request(kCodeReceiverInfo);
  const Received* ri = c->Await(kCodeReceiverInfo);
  ASSERT_TRUE(ri);
  ASSERT_EQ(ri->payload.size(), 86u);
  EXPECT_EQ(GetU16(ri->payload, 0), 0);
}

TEST(ClocksimSerial, LongWaveReceiverAnswersDistanceAndTimeCodeZone) {
  SimProcess sim({"--no-tcp", "--no-udp", "--profile", "qlw", "--sync-after", "0"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  const Received* lw = c->Await(kCodeLongWaveStatus, 2500);
  ASSERT_TRUE(lw);
  ASSERT_EQ(lw->payload.size(), 4u);
  EXPECT_EQ(lw->payload[1], 2) << "correlation fine once synchronised";
  c->link().SendWord(kCodeTimeCodeZone, 3);
  c->link().Request(kCodeTimeCodeZone);
  const Received* zone = c->Await(kCodeTimeCodeZone);
  ASSERT_TRUE(zone);
  EXPECT_EQ(GetU16(zone->payload, 0), 3);
  c->link().Request(kCodeTxDistance);
  const Received* dist = c->Await(kCodeTxDistance);
  ASSERT_TRUE(dist);
  EXPECT_GT(GetU16(dist->payload, 0), 0);
}

TEST(ClocksimSerial, ChangeoverUnitSendsItsStatusAndTakesControl) {
  SimProcess sim({"--no-tcp", "--no-udp", "--scu"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  const Received* st = c->Await(kCodeScu, 2500);
  ASSERT_TRUE(st);
  ASSERT_EQ(st->payload.size(), 16u);
  EXPECT_TRUE(GetU16(st->payload, 12) & 0x8000) << "watchdog OK";
  // "Clk2->Master": mask 0x3800, value 0x2800.
  const std::vector<uint8_t> control = {0x00, 0x38, 0x00, 0x28, 0, 0, 0, 0};
  c->link().SendRecord(kCodeScu, control);
  ASSERT_TRUE(c->PumpUntil(
      [&] {
        for (auto& f : c->frames)
          if (f.code == kCodeScu && (GetU16(f.payload, 14) & 0x3800) == 0x2800 &&
              (GetU16(f.payload, 12) & 0x0040))
            return true;
        return false;
      },
      2500));
}

TEST(ClocksimSerial, OlderClocksKeepTheirPulseTimerProgramsByChannel) {
  SimProcess sim({"--no-tcp", "--no-udp", "--quiet", "--profile", "zrt714"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  std::vector<uint8_t> prog(56, 0);
  PutU16(prog, 0, 2);
  PutU16(prog, 2, 0x0C02);  // cyclic, inverted
  PutU16(prog, 4, 7);
  c->link().SendRecord(kCodeTimerProgram, prog);
  for (uint8_t ch = 0; ch < 3; ++ch) {
    const uint8_t request[1] = {ch};
    c->link().SendRecord(kCodeTimerProgram, request);
  }
  ASSERT_TRUE(c->PumpUntil([&] { return c->Count(kCodeTimerProgram) == 3; }, 2000));
  std::set<uint16_t> channels;
  for (auto& f : c->frames) {
    if (f.code != kCodeTimerProgram) continue;
    ASSERT_EQ(f.payload.size(), 56u);
    channels.insert(GetU16(f.payload, 0));
    if (GetU16(f.payload, 0) == 2) {
      EXPECT_EQ(f.payload, prog);
    }
  }
  EXPECT_EQ(channels, (std::set<uint16_t>{0, 1, 2}));
}

}  // namespace
}  // namespace quartell::test
