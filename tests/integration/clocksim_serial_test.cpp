// The simulated clock binary on its serial line (a pseudo-terminal): plain frames, text between
// frames, the line speed of COM0 and the --link device. What the clock says and sends is tested
// in-process on simulated time (tests/clocksim).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "integration/clocksim_harness.h"
#include "link/codes.h"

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

// A request for COM0 at a line speed the clock does not run at: the simulator drops its bytes,
// and once it has said so, nothing has come back.
void ExpectCom0NotHeard(Client& c, const SimProcess& sim) {
  const size_t mark = sim.LogSize();
  const size_t from = c.frames.size();
  c.link().Request(kCodeLegacyPort);
  EXPECT_TRUE(sim.WaitForLog("rx-drop reason=baud via=serial", 3000, mark));
  c.TakeQueued();
  for (size_t i = from; i < c.frames.size(); ++i)
    EXPECT_NE(c.frames[i].code, kCodeLegacyPort) << "a request at the wrong speed is not heard";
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
  SimProcess sim({"--no-tcp", "--no-udp", "--text-every", "0", "--log-tx"});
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
  ASSERT_TRUE(sim.WaitForLog("ev com0-speed baud=4800"));
  c->TakeQueued();
  c->frames.clear();
  ExpectCom0NotHeard(*c, sim);
  // The next second's time record is sent at 4800 baud, which a port at 19200 cannot read.
  EXPECT_TRUE(sim.WaitForLog("tx-drop reason=baud cmd=0x0004 via=serial", 3000));
  c->TakeQueued();
  EXPECT_EQ(c->Count(kCodeTimeRecord), 0u) << "nor is the clock heard";

  // At the clock's new speed it is heard and answers again.
  ASSERT_TRUE(c->SetLineSpeed(B4800));
  record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 4800u);
  EXPECT_TRUE(c->Await(kCodeTimeRecord, 1500, c->frames.size()));

  // "DFC" sent at another speed than the clock's arrives as garbage and changes nothing.
  ASSERT_TRUE(c->SetLineSpeed(B19200));
  size_t mark = sim.LogSize();
  c->link().SendText("\nDFC\n");
  ASSERT_TRUE(sim.WaitForLog("ev dfc-heard baud=19200", 3000, mark));
  ASSERT_TRUE(c->SetLineSpeed(B4800));
  record = ReadCom0(*c);
  ASSERT_TRUE(record);
  EXPECT_EQ(GetU32(*record, 0), 4800u);

  // The enforced connection: "DFC" at every speed the PC offers, then back to 19200 "8N1".
  // Each speed is kept until the simulator has heard the text at it.
  const std::pair<speed_t, const char*> speeds[] = {
      {B300, "300"},   {B600, "600"},   {B1200, "1200"},  {B2400, "2400"},
      {B4800, "4800"}, {B9600, "9600"}, {B19200, "19200"}};
  for (auto [speed, baud] : speeds) {
    ASSERT_TRUE(c->SetLineSpeed(speed));
    mark = sim.LogSize();
    c->link().SendText("\nDFC\n");
    ASSERT_TRUE(sim.WaitForLog(std::string("ev dfc-heard baud=") + baud + " ", 3000, mark));
  }
  EXPECT_TRUE(sim.WaitForLog("rx-text \"DFC\" via=serial"));
  EXPECT_TRUE(sim.WaitForLog("ev com0-reset baud=19200 framing=8N1"));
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
  ASSERT_TRUE(sim.WaitForLog("ev com0-speed baud=9600"));
  ExpectCom0NotHeard(*c, sim);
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
  ASSERT_TRUE(sim.WaitForLog("ev com0-speed baud=2400"));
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

std::string LinkTargetOf(const std::string& path) {
  char target[256] = {};
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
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
