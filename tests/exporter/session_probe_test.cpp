// The probe against the simulated clock over loopback TCP with the login: what each kind of clock
// gives, and each way a probe fails. The exposition of a real probe is checked by promtool.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/wait.h>
#include "cli/cli_harness.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "exporter/exporter.h"
#include "exporter/loopback.h"
#include "exporter/probe.h"
#include "exporter/probe_metrics.h"
#include "exporter/shell.h"
#include "integration/clocksim_harness.h"
#include "link/ktrsockw.h"
#include "support/external_tool.h"

namespace quartell::exporter {
namespace {

using namespace std::chrono_literals;

class SessionProbeTest : public ::testing::Test {
 protected:
  // Ends the simulated clock process after each test.
  void TearDown() override { sim_.reset(); }
  // A simulated clock on clock address 1 with the module's password `password`.
  void Start(std::vector<std::string> args, const std::string& password = "s3cret") {
    // The probe reaches the clock on TCP port 10001 of ClockAddress(1); the busy case below
    // connects to that same port.
    args.insert(args.end(), {"--tcp", test::ClockAddress(1) + ":10001", "--no-udp", "--no-pty",
                             "--password", password});
    sim_ = std::make_unique<test::SimProcess>(args, false);
    // ready false means the simulator did not come up, and the test stops here.
    ASSERT_TRUE(sim_->ready);
  }
  ClockTarget Target(const std::string& password = "s3cret") {
    ClockTarget t;
    t.name = "lab1";
    t.net = test::ClockAddress(1);
    t.address_check = false;
    // Each call rewrites the same password file, so Target("wrong") replaces the good password
    // until the next Target() call.
    t.password_file = (dir_ / "pw").string();
    std::ofstream(t.password_file) << password << "\n";
    return t;
  }
  static ProbeResult Probe(const ClockTarget& t, std::chrono::seconds budget = 9s) {
    // The budget becomes an absolute steady-clock deadline counted from this call.
    return SessionProbe(t, std::chrono::steady_clock::now() + budget);
  }

  test::TempDir tmp_;
  std::filesystem::path dir_ = tmp_.path();
  std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(SessionProbeTest, SynchronisedGpsClock) {
  // --sync-after 0 gives a clock synchronised from the start, so the synchronised fields below can
  // be expected.
  Start({"--profile", "gps", "--sync-after", "0"});
  const ProbeResult r = Probe(Target());
  ASSERT_TRUE(r.Up()) << CauseName(r.cause) << ": " << r.message;
  const ClockStatus& s = r.status;
  EXPECT_TRUE(s.synchronised);
  EXPECT_TRUE(s.antenna_ok);
  EXPECT_FALSE(s.long_wave);
  ASSERT_TRUE(s.sats_in_view && s.sats_good);
  // Satellites in good state are a subset of those in view, and at least one is good.
  EXPECT_GE(*s.sats_in_view, *s.sats_good);
  EXPECT_GT(*s.sats_good, 0);
  ASSERT_TRUE(s.latitude_deg && s.longitude_deg && s.altitude_m);
  EXPECT_NEAR(*s.latitude_deg, 47.0707, 0.01);
  EXPECT_NEAR(*s.longitude_deg, 15.4395, 0.01);
  // The tolerances are loose, 50 m for altitude, around the position the gps profile reports.
  EXPECT_NEAR(*s.altitude_m, 365, 50);
  // The simulated clock keeps the host's time: what is left is the link's delay and the
  // record's resolution, not a time zone or a date.
  ASSERT_TRUE(s.clock_offset_s);
  EXPECT_LT(std::fabs(*s.clock_offset_s), 2.0);
  EXPECT_EQ(s.identification, "ZRT705");
  EXPECT_EQ(s.serial_number, "314000012345");
  EXPECT_FALSE(s.revision.empty());
  // The link was released at the end.
  EXPECT_TRUE(sim_->WaitForLog("cmd=0x0001"));
}

TEST_F(SessionProbeTest, ClockNotSynchronisedWithAntennaFault) {
  // 86400 s to synchronise keeps the clock unsynchronised through the whole test.
  Start({"--profile", "gps", "--sync-after", "86400", "--antenna-fault"});
  const ProbeResult r = Probe(Target());
  ASSERT_TRUE(r.Up()) << r.message;
  EXPECT_FALSE(r.status.synchronised);
  EXPECT_FALSE(r.status.antenna_ok);
}

TEST_F(SessionProbeTest, LongWaveClockGivesSignalAndCorrelation) {
  Start({"--profile", "qlw"});
  const ProbeResult r = Probe(Target());
  ASSERT_TRUE(r.Up()) << r.message;
  EXPECT_TRUE(r.status.long_wave);
  EXPECT_TRUE(r.status.longwave_signal);
  EXPECT_TRUE(r.status.longwave_correlation);
  // A long-wave clock leaves the satellite and position fields empty rather than zero.
  EXPECT_FALSE(r.status.sats_in_view);
  EXPECT_FALSE(r.status.latitude_deg);
  EXPECT_NE(r.status.mode.find("QLW"), std::string::npos) << r.status.mode;
}

TEST_F(SessionProbeTest, OlderClockWithoutReceiverInformation) {
  Start({"--profile", "zrt714"});
  const ProbeResult r = Probe(Target());
  ASSERT_TRUE(r.Up()) << CauseName(r.cause) << ": " << r.message;
  EXPECT_FALSE(r.status.long_wave);
  EXPECT_FALSE(r.status.identification.empty());
  EXPECT_FALSE(r.status.revision.empty());
  // Even without receiver information, the older profile still yields satellites and a position.
  EXPECT_TRUE(r.status.sats_in_view);
  EXPECT_TRUE(r.status.latitude_deg);
}

TEST_F(SessionProbeTest, MultiReferenceClockGivesEverySlot) {
  Start({"--profile", "gps", "--multiref", "4,2"});
  const ProbeResult r = Probe(Target());
  ASSERT_TRUE(r.Up()) << r.message;
  // Four slots come back, in slot order from 0 to 3.
  ASSERT_EQ(r.status.references.size(), 4u);
  int active = 0;
  for (const ReferenceSlot& ref : r.status.references) {
    EXPECT_TRUE(ref.status_known) << ref.slot;
    EXPECT_NE(ref.source.find(" ( "), std::string::npos) << ref.source;
    active += ref.active ? 1 : 0;
  }
  // At most one reference may be active at a time.
  EXPECT_LE(active, 1);
  EXPECT_EQ(r.status.references[0].slot, 0);
  EXPECT_EQ(r.status.references[3].slot, 3);
}

TEST_F(SessionProbeTest, FailuresNamedByCause) {
  // Nothing listens on the address.
  EXPECT_EQ(Probe(Target()).cause, ProbeCause::kRefused);

  Start({"--profile", "gps"});
  // A wrong password is a password failure, told apart from a refused connection.
  const ProbeResult wrong = Probe(Target("wrong"));
  EXPECT_EQ(wrong.cause, ProbeCause::kPassword) << wrong.message;

  ClockTarget unreadable = Target();
  // A missing password file is reported as a configuration fault, not as a login failure.
  unreadable.password_file = (dir_ / "gone").string();
  EXPECT_EQ(Probe(unreadable).cause, ProbeCause::kConfig);

  // Every session the module takes is held by others.
  sockaddr_in a{};
  ASSERT_TRUE(link::ParsePeerAddress(test::ClockAddress(1), 10001, a));
  std::vector<int> held;
  // Eight plain TCP connections take up the sessions; each must connect, or the setup fails.
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    held.push_back(fd);
  }
  // The probe starts only after the simulator logs via=tcp8, so it meets the sessions already
  // taken.
  ASSERT_TRUE(sim_->WaitForLog("via=tcp8"));
  const ProbeResult busy = Probe(Target());
  EXPECT_EQ(busy.cause, ProbeCause::kBusy) << CauseName(busy.cause) << ": " << busy.message;
  for (int fd : held) ::close(fd);
}

TEST_F(SessionProbeTest, ClockThatHangsUpIsLostAtOnce) {
  // With --close-after 3 the simulator hangs up, and the probe must report the link lost rather
  // than wait out its 9 s.
  Start({"--profile", "gps", "--close-after", "3"});
  const ProbeResult r = Probe(Target(), 9s);
  EXPECT_EQ(r.cause, ProbeCause::kLost) << CauseName(r.cause) << ": " << r.message;
  // Found as it happens, not at the deadline.
  EXPECT_LT(r.duration_s, 8.0);
}

TEST_F(SessionProbeTest, ClockThatNeverSendsItsPositionEndsByTheDeadline) {
  Start({"--profile", "gps", "--stall", "0x0005:0"});
  // With the stall set, the probe must end as a timeout within a second of its 3 s budget.
  const ProbeResult r = Probe(Target(), 3s);
  EXPECT_EQ(r.cause, ProbeCause::kTimeout);
  EXPECT_LT(r.duration_s, 4.0);
}

TEST_F(SessionProbeTest, PromtoolAcceptsARealProbeAnswer) {
  QUARTELL_NEEDS_TOOL(test::HaveCommand("promtool"), "promtool (Debian package prometheus)");
  Start({"--profile", "gps", "--multiref", "3,2"});
  std::ostringstream log_text;
  Log log(log_text);
  Config config;
  config.clocks.push_back(Target());
  // The real SessionProbe serves the exporter here, so the answer comes from the simulated clock.
  Exporter exporter(config, "exporter.yml", SessionProbe, log);
  const int port = exporter.Bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread server([&] { exporter.Serve(); });
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30s);
  auto r = c.Get("/probe?target=lab1");
  auto m = c.Get("/metrics");
  // Stop and join come before the assertions: an ASSERT returning early would otherwise destroy a
  // joinable thread, which ends the program.
  exporter.Stop();
  server.join();
  ASSERT_TRUE(r && m);
  // The newline makes this match quartell_up with a value of exactly 1.
  ASSERT_NE(r->body.find("quartell_up 1\n"), std::string::npos) << r->body;
  // Starting with --multiref 3,2 makes reference-state samples appear, so promtool checks them
  // too.
  ASSERT_NE(r->body.find("quartell_reference_state{"), std::string::npos) << r->body;
  // The probe answer and /metrics are each written to a file and fed to promtool on standard
  // input.
  for (const auto* text : {&r->body, &m->body}) {
    const auto file = dir_ / "answer.prom";
    std::ofstream(file) << *text;
    const test::ShellRun checked = test::Shell("promtool check metrics <'" + file.string() + "'");
    EXPECT_EQ(checked.status, 0) << checked.out << "\n" << *text;
    // promtool's lint finds nothing to say either.
    EXPECT_EQ(checked.out, "") << *text;
  }
}

}  // namespace
}  // namespace quartell::exporter
