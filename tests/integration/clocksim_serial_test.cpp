// The simulated clock on its serial line (a pseudo-terminal): plain frames, text between frames,
// the satellites, and what each profile identifies itself as.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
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
}

// The COM0 record (0x0008) as the clock answers it now, or nothing when it does not answer.
std::optional<std::vector<uint8_t>> ReadCom0(Client& c, int timeout_ms = 1000) {
  const size_t from = c.frames.size();
  c.link().Request(kCodeLegacyPort);
  const Received* r = c.Await(kCodeLegacyPort, timeout_ms, from);
  if (!r) return std::nullopt;
  return r->payload;
}

// Port 0 of the clock's serial port records (0x0017).
std::optional<std::vector<uint8_t>> ReadPort0(Client& c) {
  const size_t from = c.frames.size();
  c.link().SendWord(kCodeSerialPortInfo, 0);
  const Received* r = c.Await(kCodeSerialPortInfo, 1000, from);
  if (!r) return std::nullopt;
  return r->payload;
}

TEST(ClocksimSerial, LineSpeedMustMatchComZeroAndTheEnforcedConnectionBringsItBack) {
  SimProcess sim({"--no-tcp", "--no-udp", "--text-every", "0"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);
  auto record = ReadCom0(*c);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), 22u);
  EXPECT_EQ(GetU32(*record, 0), 19200u);

  // The program sets COM0 to 4800 baud; its own port stays at 19200: the link is gone.
  PutU32(*record, 0, 4800);
  c->link().SendRecord(kCodeLegacyPort, *record);
  c->Pump(300);
  c->frames.clear();
  EXPECT_FALSE(ReadCom0(*c, 1300)) << "a request at the wrong speed is not heard";
  EXPECT_EQ(c->Count(kCodeTimeRecord), 0u) << "nor is the clock heard";
  EXPECT_TRUE(sim.WaitForLog("rx-drop reason=baud via=serial"));

  // At the clock's new speed it is heard and answers again.
  ASSERT_TRUE(c->SetLineSpeed(B4800));
  record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 4800u);
  EXPECT_TRUE(c->Await(kCodeTimeRecord, 1500, c->frames.size()));

  // "DFC" sent at another speed than the clock's arrives as garbage and changes nothing.
  ASSERT_TRUE(c->SetLineSpeed(B19200));
  c->link().SendText("\nDFC\n");
  c->Pump(300);
  ASSERT_TRUE(c->SetLineSpeed(B4800));
  record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 4800u);

  // The enforced connection: "DFC" at every speed the PC offers, then back to 19200 "8N1".
  for (speed_t speed : {B300, B600, B1200, B2400, B4800, B9600, B19200}) {
    ASSERT_TRUE(c->SetLineSpeed(speed));
    c->link().SendText("\nDFC\n");
    c->Pump(150);
  }
  ASSERT_TRUE(c->SetLineSpeed(B19200));
  EXPECT_TRUE(sim.WaitForLog("rx-text \"DFC\" via=serial"));
  record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 19200u);
  EXPECT_EQ(GetText(*record, 4, 4), "8N1");
  auto port0 = ReadPort0(*c);
  ASSERT_TRUE(port0);
  EXPECT_EQ(GetU32(*port0, 2), 19200u);
  EXPECT_EQ(GetText(*port0, 6, 4), "8N1");
}

TEST(ClocksimSerial, BothComZeroRecordsCarryOneRateAndAnImpossibleRateIsRefused) {
  SimProcess sim({"--no-tcp", "--no-udp", "--quiet"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  ASSERT_TRUE(c);

  // The serial ports window writes port 0 (0x0018): 9600 baud "8E1".
  std::vector<uint8_t> write(18, 0);
  PutU16(write, 0, 0);
  PutU32(write, 2, 9600);
  PutText(write, 6, 4, "8E1");
  write[12] = 1;
  c->link().SendRecord(kCodeSerialPortWrite, write);
  c->Pump(200);
  EXPECT_FALSE(ReadCom0(*c, 600));
  ASSERT_TRUE(c->SetLineSpeed(B9600));
  auto record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 9600u);
  EXPECT_EQ(GetText(*record, 4, 4), "8E1");

  // A rate no port can run at would leave the clock unreachable for good: it keeps 9600.
  PutU32(*record, 0, 12345);
  record->at(20) = 2;
  c->link().SendRecord(kCodeLegacyPort, *record);
  record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 9600u);
  EXPECT_EQ(record->at(20), 2) << "the rest of the record is taken";

  // The older window's record (0x0008) moves port 0 of the newer one as well.
  PutU32(*record, 0, 2400);
  c->link().SendRecord(kCodeLegacyPort, *record);
  c->Pump(200);
  ASSERT_TRUE(c->SetLineSpeed(B2400));
  auto port0 = ReadPort0(*c);
  ASSERT_TRUE(port0);
  EXPECT_EQ(GetU32(*port0, 2), 2400u);
  EXPECT_EQ(GetText(*port0, 6, 4), "8E1");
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

std::string LinkTargetOf(const std::string& path) {
  char target[256] = {};
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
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
  // A control command too short for its record is ignored: the next status still shows the
  // control word as it was.
  const uint16_t control_before = GetU16(st->payload, 14) & 0x3800;
  const std::vector<uint8_t> cut = {0x00, 0x38, 0x00, 0x28};
  c->link().SendRecord(kCodeScu, cut);
  ASSERT_TRUE(sim.WaitForLog("rx cmd=0x0820 len=4"));
  const Received* after = c->Await(kCodeScu, 2500, c->frames.size());
  ASSERT_TRUE(after);
  EXPECT_EQ(GetU16(after->payload, 14) & 0x3800, control_before);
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

// Where a channel state (0x0209) carries its synchronised flag depends on the receiver status
// kind: at offset 6 next to Doppler and elevation with the 372-byte kind, at offset 2 otherwise.
TEST(ClocksimSerial, ChannelStatesCarryTheSyncFlagWhereTheStatusKindPutsIt) {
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
    std::vector<std::string> args = {"--no-tcp", "--no-udp", "--text-every", "0"};
    args.insert(args.end(), tc.args.begin(), tc.args.end());
    std::string trace;
    for (const std::string& a : tc.args) trace += a + " ";
    SCOPED_TRACE(trace);
    SimProcess sim(args);
    ASSERT_TRUE(sim.ready);
    auto c = Client::Serial(sim.serial);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->PumpUntil([&] { return c->Count(0x0209) >= 4; }, 3500));
    size_t with_satellite = 0, in_sync = 0;
    for (const Received& f : c->frames) {
      if (f.code != 0x0209 || f.payload[1] == 0) continue;
      ++with_satellite;
      const uint16_t flag = GetU16(f.payload, tc.flag_at);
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

// What is at the --link path before the simulator starts, and whether it may take the place.
TEST(ClocksimSerial, LinkReplacesOnlyWhatNobodyNeeds) {
  int other_pty = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(other_pty, 0);
  ASSERT_EQ(grantpt(other_pty), 0);
  ASSERT_EQ(unlockpt(other_pty), 0);
  const std::string earlier_run = ptsname(other_pty);
  const std::string file = TempPath("plain_file");
  std::ofstream(file) << "x";

  struct Case {
    const char* what;
    std::string target;  // "" = nothing there; "file" = a plain file at the path
    bool replaced;
  };
  const Case cases[] = {
      {"nothing there", "", true},
      {"dangling link", "/nonexistent/ttyS9", true},
      {"link to a pty of an earlier run", earlier_run, true},
      {"link to a real device", "/dev/null", false},
      {"link to a plain file", file, false},
      {"a plain file", "file", false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string link = TempPath("COM1");
    if (tc.target == "file") {
      std::ofstream(link) << "keep";
    } else if (!tc.target.empty()) {
      ASSERT_EQ(symlink(tc.target.c_str(), link.c_str()), 0);
    }
    {
      SimProcess sim({"--no-tcp", "--no-udp", "--quiet", "--link", link}, false);
      EXPECT_EQ(sim.ready, tc.replaced);
      if (sim.ready) {
        EXPECT_EQ(LinkTargetOf(link), sim.serial);
      } else {
        EXPECT_EQ(sim.Stop(), 1);
      }
    }
    struct stat st {};
    if (tc.replaced) {
      EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link it made is removed at exit";
    } else if (tc.target == "file") {
      EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    } else {
      EXPECT_EQ(LinkTargetOf(link), tc.target) << "left as it was";
    }
    std::remove(link.c_str());
  }
  std::remove(file.c_str());
  close(other_pty);
}

TEST(ClocksimSerial, LinkTakenOverWhileRunningIsLeftAtExit) {
  const std::string link = TempPath("COM1");
  {
    SimProcess sim({"--no-tcp", "--no-udp", "--quiet", "--link", link}, false);
    ASSERT_TRUE(sim.ready);
    // The user points the name at a real port while the simulator runs.
    ASSERT_EQ(std::remove(link.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  }
  EXPECT_EQ(LinkTargetOf(link), "/dev/null");
  std::remove(link.c_str());
}

}  // namespace
}  // namespace quartell::test
