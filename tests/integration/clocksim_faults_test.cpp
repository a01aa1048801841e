// Each fault option of the simulated clock does what it says.
#include <gtest/gtest.h>

#include "integration/clocksim_harness.h"
#include "link/codes.h"

namespace quartell::test {
namespace {

using namespace quartell::link;

// Four requests, one after the other, on the serial line of a quiet clock: what comes back.
struct FourRequests {
  std::unique_ptr<SimProcess> sim;
  size_t replies = 0;
};

FourRequests AskFourTimes(const std::vector<std::string>& fault) {
  std::vector<std::string> args = {"--no-tcp", "--no-udp", "--quiet"};
  args.insert(args.end(), fault.begin(), fault.end());
  FourRequests run{std::make_unique<SimProcess>(args)};
  if (!run.sim->ready) return run;
  auto c = Client::Serial(run.sim->serial);
  for (int i = 0; i < 4; ++i) c->link().Request(kCodeReceiverInfo);
  // Text after the requests: once the simulator has logged it, it has answered (or not) all
  // four, and whatever it sent is waiting on the line.
  c->link().SendText("\nEND\n");
  if (!run.sim->WaitForLog("rx-text \"END\" via=serial")) return run;
  c->TakeQueued();
  run.replies = c->Count(kCodeReceiverInfo);
  return run;
}

TEST(ClocksimFaults, DropAndCorruptCostEveryNthFrame) {
  struct Case {
    std::vector<std::string> fault;
    size_t replies;
    const char* log;
  };
  const Case cases[] = {
      {{}, 4, "rx cmd=0x0015 len=0 via=serial"},
      {{"--drop-every", "2"}, 2, "ev fault=drop cmd=0x0015 via=serial"},
      // A damaged frame fails its checksum at the program and is thrown away there.
      {{"--corrupt-every", "2"}, 2, "ev fault=corrupt cmd=0x0015 via=serial"},
      {{"--mute-after", "3"}, 3, "ev fault=mute via=serial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    FourRequests run = AskFourTimes(c.fault);
    ASSERT_TRUE(run.sim->ready);
    EXPECT_EQ(run.replies, c.replies);
    EXPECT_TRUE(run.sim->WaitForLog(c.log));
  }
}

TEST(ClocksimFaults, DelayHoldsEveryReply) {
  SimProcess sim({"--no-tcp", "--no-udp", "--quiet", "--delay", "700"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Serial(sim.serial);
  const auto sent = Clock::now();
  c->link().Request(kCodeReceiverInfo);
  const Received* r = c->Await(kCodeReceiverInfo, 2500);
  ASSERT_TRUE(r);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(r->when - sent).count();
  EXPECT_GE(waited, 650);
  EXPECT_LT(waited, 1500);
}

TEST(ClocksimFaults, CloseAfterEndsTheConnection) {
  // The login is the first frame received, the request the second.
  SimProcess sim({"--no-pty", "--quiet", "--close-after", "2"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Tcp(sim.tcp_port);
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Login("tarvenol"));
  c->link().Request(kCodeReceiverInfo);
  EXPECT_TRUE(c->PumpUntil([&] { return c->Closed(); }, 2000));
  EXPECT_TRUE(sim.WaitForLog("ev disconnect via=tcp1 reason=fault"));
  // The module takes the next connection as usual.
  auto again = Client::Tcp(sim.tcp_port);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Login("tarvenol"));
}

TEST(ClocksimFaults, HelpExplainsEveryOption) {
  FILE* p = popen((SimBinary() + " --help").c_str(), "r");
  ASSERT_TRUE(p);
  std::string help;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) help.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  for (const char* opt : {"--tcp",
                          "--no-tcp",
                          "--udp-port",
                          "--no-udp",
                          "--password",
                          "--no-pty",
                          "--link",
                          "--profile",
                          "--com-ports",
                          "--prog-outputs",
                          "--string-types",
                          "--channels",
                          "--features",
                          "--oscillator",
                          "--model-name",
                          "--serial-number",
                          "--status-length",
                          "--scu",
                          "--zero-receiver-info",
                          "--sync-after",
                          "--antenna-fault",
                          "--position",
                          "--quiet",
                          "--text-every",
                          "--seed",
                          "--sky-speed",
                          "--drop-every",
                          "--corrupt-every",
                          "--delay",
                          "--mute-after",
                          "--close-after",
                          "--log",
                          "--log-tx",
                          "--help"})
    EXPECT_NE(help.find(std::string("  ") + opt + " "), std::string::npos) << opt;
}

TEST(ClocksimFaults, BadCommandLinesAreRefused) {
  // Passwords the program could never send: a blank, a character beyond ASCII, 17 characters.
  for (const char* bad :
       {"--drop-every=x", "--profile=gps2", "--status-length=100", "--bogus",
        "--password=two words", "--password=gr\xC3\xBC\xC3\x9F", "--password=seventeen-letters"}) {
    SCOPED_TRACE(bad);
    SimProcess sim({bad}, false);
    EXPECT_FALSE(sim.ready);
    EXPECT_EQ(sim.Stop(), 2);
  }
  FILE* p = popen(("timeout 5 " + SimBinary() + " --no-tcp '--password=a b' 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  std::string text;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  EXPECT_EQ(pclose(p) >> 8, 2);
  EXPECT_NE(text.find("--password: at most 16 characters, each with a code from 33 to 127"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace quartell::test
