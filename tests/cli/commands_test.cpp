// quartell-cli as a separate process against the simulated clock over TCP with login, on a
// loopback address of this test process's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_harness.h"
#include "support/loopback.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own made with mkdtemp and a loopback address leased for port
// 10001. The simulated clock is a separate process that StartClock starts when a test asks for it,
// and each program run is a separate process that RunCli starts in that folder.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quartell-cli-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    lease_.emplace(LoopbackLease::Take(10001));
    address_ = lease_->Ip();
  }
  void TearDown() override {
    // The clock process is ended before its folder is removed; errors from remove_all are ignored
    // through ec.
    sim_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void StartClock(std::vector<std::string> extra = {}) {
    // The clock talks TCP on the leased address, with no UDP and no pseudo-terminal. The tests
    // below expect "synchronised" to be true on the first status, which goes with --sync-after 0.
    // A test's own options are appended after these.
    std::vector<std::string> args = {"--tcp",    address_ + ":10001", "--no-udp",
                                     "--no-pty", "--sync-after",      "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<SimProcess>(args, false);
    ASSERT_TRUE(sim_->ready);
  }
  // Runs the program in the test's folder with the clock's address; `env` before the command.
  CliRun Cli(const std::string& args, const std::string& env = "") {
    // Every run puts --net and --no-address-check before the command. env stands before the
    // program on the shell line, as in "QUARTELL_PASSWORD=wrong".
    return RunCli(dir_, "--net " + address_ + " --no-address-check " + args, env);
  }

  fs::path dir_;
  std::optional<LoopbackLease> lease_;  // the simulated module's address, ours alone
  std::string address_;
  std::unique_ptr<SimProcess> sim_;
};

TEST_F(CliTest, StatusJsonHasTheKeysOfTheMainWindow) {
  StartClock({"--position", "47.5,-15.25,400"});
  const CliRun r = Cli("status --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j.at("synchronised"), true);
  EXPECT_EQ(j.at("identification"), "ZRT705");
  EXPECT_EQ(j.at("serial_number"), "314000012345");
  // The simulated receiver's solution wanders up to 8 m around its antenna.
  EXPECT_NEAR(j.at("latitude").get<double>(), 47.5, 1.5e-4);
  EXPECT_NEAR(j.at("longitude").get<double>(), -15.25, 1.5e-4);
  EXPECT_NEAR(j.at("altitude_m").get<double>(), 400, 1.0);
  EXPECT_EQ(j.at("antenna_ok"), true);
  EXPECT_TRUE(j.at("sats_in_view").is_number());
  EXPECT_TRUE(j.at("sats_good").is_number());
  EXPECT_FALSE(j.at("mode").get<std::string>().empty());
  EXPECT_FALSE(j.at("revision").get<std::string>().empty());
  const std::string date = j.at("date");
  const std::string time = j.at("time");
  // Only the shape is checked, since the value follows the clock: the date as YYYY-MM-DD (10
  // characters, '-' at index 4) and the time as HH:MM:SS (8 characters, ':' at index 2).
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
}

TEST_F(CliTest, WrongPasswordIsTwo) {
  StartClock({"--password", "secret99"});
  fs::path pw = dir_ / "pw";
  std::ofstream(pw) << "wrongpass\n";
  // Both ways of giving the password are tried: the file, and, for the empty entry, the
  // environment variable. Either wrong one gives status 2, the module's own message and nothing on
  // standard output.
  for (const std::string& how : {"--password-file '" + pw.string() + "'", std::string()}) {
    SCOPED_TRACE(how);
    const CliRun r = Cli("status " + how, how.empty() ? "QUARTELL_PASSWORD=wrong" : "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quartell-cli: Incorrect Password, access denied !\n");
    EXPECT_TRUE(r.out.empty());
  }
  // ofstream truncates, so the same file now holds only the right password, and the run succeeding
  // shows the refusals came from the password alone.
  std::ofstream(pw) << "secret99\n";
  EXPECT_EQ(Cli("status --password-file '" + pw.string() + "'").status, 0);
}

TEST_F(CliTest, ReceivesConfigurationAndAlmanacIntoFiles) {
  StartClock();
  // --yes stands before the operand here and after it in send-config below; both places are
  // accepted.
  for (const char* cmd : {"receive-config backup.cfg", "receive-almanac --yes backup.alm"}) {
    const CliRun r = Cli(cmd);
    EXPECT_EQ(r.status, 0) << cmd << ": " << r.err;
  }
  EXPECT_GT(fs::file_size(dir_ / "backup.cfg"), 0u);
  EXPECT_GT(fs::file_size(dir_ / "backup.alm"), 0u);
  // And back into the clock.
  EXPECT_EQ(Cli("send-config backup.cfg --yes").status, 0);
  EXPECT_EQ(Cli("send-almanac backup.alm").status, 0);
}

TEST_F(CliTest, AClockFallingSilentLeavesNoFile) {
  StartClock({"--mute-after", "15"});
  // Once the clock falls silent, --timeout 2 makes the receive give up with status 3.
  const CliRun r = Cli("receive-config silent.cfg --timeout 2");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "silent.cfg"));
  // RunCli has already removed its stdout.txt and stderr.txt, so any other entry, such as a
  // partial silent.cfg, fails this loop.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension(), ".txt") << e.path();
}

TEST_F(CliTest, FileRefusalsBeforeTheClockIsAsked) {
  StartClock();
  // Status 4 is a local file problem: the output goes to a folder that does not exist, or the
  // input file is missing.
  EXPECT_EQ(Cli("receive-config no/such/folder/a.cfg").status, 4);
  EXPECT_EQ(Cli("send-config missing.cfg").status, 4);
  // The simulator logs "ev connect" for each connection; its absence shows both refusals came
  // before any connection.
  EXPECT_EQ(sim_->Log().find("ev connect"), std::string::npos);
}

TEST_F(CliTest, NoClockThereIsTwo) {
  // There is no StartClock here: nothing listens on the leased address, so the connection is
  // refused and the run gives status 2.
  const CliRun r = Cli("status --timeout 2");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quartell-cli: connection refused by " + address_ +
                       " port 10001: nothing listens there; check the address and that the LAN "
                       "module is on\n");
  // The monitoring check says the same on standard output, as UNKNOWN.
  const CliRun check = Cli("check");
  // The check command reports the same cause in monitoring style: on standard output, prefixed
  // "QUARTELL UNKNOWN", with status 3.
  EXPECT_EQ(check.status, 3);
  EXPECT_EQ(check.out, "QUARTELL UNKNOWN - connection refused by " + address_ +
                           " port 10001: nothing listens there; check the address and that the "
                           "LAN module is on\n");
}

// Passwords the module cannot take and serial devices that cannot be used: one line naming the
// cause, before anything reaches the clock.
TEST_F(CliTest, BadPasswordsAndDevicesAreRefusedBeforeConnecting) {
  StartClock();
  fs::create_directory(dir_ / "pwdir");
  std::ofstream(dir_ / "empty").flush();
  // "seventeen-chars-x" has 17 characters (9 + 1 + 5 + 1 + 1), one above the module's 16. In "two
  // words" the blank is character 4, as the expected message says.
  std::ofstream(dir_ / "long") << "seventeen-chars-x\n";
  std::ofstream(dir_ / "blank") << "two words\n";
  const struct {
    std::string args;
    std::string env;
    int status;
    std::string line;
  } cases[] = {
      {"status --password-file empty", "", 1,
       "the password file empty is empty; the module needs its password (at most 16 characters); "
       "nothing was sent"},
      {"status --password-file pwdir", "", 1,
       "pwdir is a folder, not a password file; give the file that holds it"},
      {"status --password-file nofile", "", 1,
       "cannot read the password file nofile: No such file or directory; check its name and "
       "rights"},
      {"status", "QUARTELL_PASSWORD=", 1,
       "QUARTELL_PASSWORD is empty; the module needs its password (at most 16 characters); "
       "nothing was sent"},
      {"status --password-file long", "", 1,
       "the password from the password file long has 17 characters; the module takes at most 16; "
       "nothing was sent"},
      {"status --password-file blank", "", 1,
       "the password from the password file blank holds a blank at character 4; the module takes "
       "only printable characters without blanks; nothing was sent"},
  };
  // Each case must end with its status, exactly one line on standard error and nothing on standard
  // output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " " + c.env);
    const CliRun r = Cli(c.args, c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "quartell-cli: " + c.line + "\n");
    EXPECT_TRUE(r.out.empty());
  }
  // Checked once after all six cases: none of them connected.
  EXPECT_EQ(sim_->Log().find("ev connect"), std::string::npos) << sim_->Log();

  // A COM name without an entry in the working directory names the device it stands for.
  const CliRun usb = RunCli(dir_, "--serial USB7 status");
  // RunCli is called directly, without --net, so the serial path is taken. USB7 has no entry in
  // the data folder and is mapped to /dev/ttyUSB7.
  EXPECT_EQ(usb.status, 2);
  EXPECT_EQ(usb.err,
            "quartell-cli: no such serial device /dev/ttyUSB7 (USB7, which has no entry "
            "in " +
                (dir_ / "data").string() +
                "); check the port name or give a device "
                "path\n");
  // A device another program holds.
  const int held = ::open("/dev/ptmx", O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::grantpt(held), 0);
  ASSERT_EQ(::unlockpt(held), 0);
  const std::string pts = ::ptsname(held);
  // held is the master end of a pseudo-terminal and pts the name of its slave. holder opens that
  // slave and takes an exclusive flock, so the program's run finds the device busy.
  const int holder = ::open(pts.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const CliRun busy = RunCli(dir_, "--serial " + pts + " status");
  EXPECT_EQ(busy.status, 2);
  EXPECT_EQ(busy.err, "quartell-cli: " + pts +
                          " is busy: another program holds it; end that program and try again\n");
  ::close(holder);
  // A line on which nothing answers: the time-out names the device and its speed.
  const CliRun silent = RunCli(dir_, "--serial " + pts + " --timeout 1 status");
  // Once holder is closed its lock is gone, but nothing writes to the master, so the device is
  // free yet silent. The time-out message names the default 19200 baud.
  EXPECT_EQ(silent.status, 3);
  EXPECT_EQ(silent.err, "quartell-cli: the clock did not send its status within 1 s over " + pts +
                            " at 19200 baud; check that it is switched on and connected\n");
  ::close(held);
}

// The receiver information as its window shows it: the rows with their captions, the feature
// lines, below them the ROM checksum the window asks for as it opens, the two flag words.
TEST_F(CliTest, InfoShowsTheReceiverInformationWindow) {
  // The options set the values the expected rows show: 8 channels, 3 serial ports and 5
  // programmable outputs.
  StartClock({"--channels", "8", "--com-ports", "3", "--prog-outputs", "5", "--features", "0x5",
              "--oscillator", "7"});
  const CliRun text = Cli("info");
  ASSERT_EQ(text.status, 0) << text.err;
  // The text is compared whole, so captions, padding and row order all count, including the ROM
  // checksum row between the feature lines and the flag words.
  EXPECT_EQ(text.out,
            "Receiver Model :        ZRT705\n"
            "Serial Number :         314000012345\n"
            "Epld Name :             EPLD14\n"
            "Oscillator :            RUBIDIUM\n"
            "Channels :              8\n"
            "User Captures :         2\n"
            "Serial Ports :          3\n"
            "Ticks Per Sec :         10000000\n"
            "Programmable Outputs :  5\n"
            "GPS Features\n"
            "  Pulse Per Second\n"
            "  Programmable Synth.\n"
            "ROM-Checksum : 0x0a5c3\n"
            "Oscillator Flags :      0x000\n"
            "Receiver Info Flags :   0x00001\n");
  EXPECT_TRUE(text.err.empty()) << text.err;

  // --json before the command gives the same values as keys: numbers as numbers, features as an
  // array and fixed_frequency as null.
  const CliRun json = Cli("--json info");
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j.at("model"), "ZRT705");
  EXPECT_EQ(j.at("serial_number"), "314000012345");
  EXPECT_EQ(j.at("epld"), "EPLD14");
  EXPECT_EQ(j.at("oscillator"), "RUBIDIUM");
  EXPECT_EQ(j.at("channels"), 8);
  EXPECT_EQ(j.at("user_captures"), 2);
  EXPECT_EQ(j.at("serial_ports"), 3);
  EXPECT_EQ(j.at("ticks_per_sec"), 10000000);
  EXPECT_EQ(j.at("programmable_outputs"), 5);
  EXPECT_EQ(j.at("features"), nlohmann::json({"Pulse Per Second", "Programmable Synth."}));
  EXPECT_EQ(j.at("fixed_frequency"), nullptr);
  EXPECT_EQ(j.at("rom_checksum"), "0x0a5c3");
  EXPECT_EQ(j.at("oscillator_flags"), "0x000");
  EXPECT_EQ(j.at("flags"), "0x00001");
}

TEST_F(CliTest, InfoOfAClockWithoutReceiverInformationIsRefused) {
  // This profile gives no receiver information, so info is refused with status 1 and the model is
  // named.
  StartClock({"--profile", "zrt714"});
  const CliRun r = Cli("info");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quartell-cli: this clock gives no receiver information (ZRT714)\n");
  EXPECT_TRUE(r.out.empty());
}

// The three confirmed commands send their bare request with --yes, and without it nothing: not
// even a connection is made.
TEST_F(CliTest, ConfirmedCommandsNeedYes) {
  StartClock();
  const struct {
    const char* command;
    const char* caption;
    const char* sent;
  } cases[] = {
      {"init-user", "Init User Parameter", "rx cmd=0x0403 len=0"},
      {"init-system", "Init System Parameter", "rx cmd=0x040B len=0"},
      {"force-boot", "Force Boot Mode", "rx cmd=0x040A len=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CliRun refused = Cli(c.command);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("quartell-cli: ") + c.command +
                               " changes the clock and needs --yes; nothing was sent\n");
    // The log is cumulative, so each check covers every refused run so far.
    EXPECT_EQ(sim_->Log().find("ev connect"), std::string::npos);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CliRun done = Cli(std::string(c.command) + " --yes");
    EXPECT_EQ(done.status, 0) << done.err;
    // With --yes the question is still written to standard error, together with the answer taken.
    EXPECT_EQ(done.err,
              std::string("quartell-cli: ") + c.caption + ": Are you sure ? yes (--yes)\n");
    EXPECT_TRUE(sim_->WaitForLog(c.sent)) << sim_->Log();
  }
  // Each run ended with the link release.
  EXPECT_TRUE(WaitForCount(*sim_, "rx cmd=0x0001 len=0", std::size(cases)));
}

// "Set Time from PC": the PC's local time twice, channel 0xFFFF, fraction 0, the zone's
// standard offset in whole hours west of UTC.
TEST_F(CliTest, SetTimeSendsThePcTimeTwice) {
  StartClock();
  EXPECT_EQ(Cli("set-time").status, 1);
  const std::time_t before = std::time(nullptr);
  // TZ=EST5 is 5 hours west of UTC with no summer time, so the offset written is 5 whatever the
  // date.
  const CliRun r = Cli("set-time --yes", "TZ=EST5");
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quartell-cli: Set initial time: Are you sure ? yes (--yes)\n");
  ASSERT_TRUE(sim_->WaitForLog("rx cmd=0x0001 len=0"));
  const std::string log = sim_->Log();
  // The first hex digit of the code is left open so that flag bits in the high nibble still match;
  // the 32-byte payload is 64 hex digits.
  const std::regex write("rx cmd=0x[0-9A-F]004 len=32 data=([0-9A-F]{64})");
  std::vector<std::string> sent;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), write); it != std::sregex_iterator();
       ++it)
    sent.push_back((*it)[1]);
  // Exactly two writes, and they are identical: the same record sent twice.
  ASSERT_EQ(sent.size(), 2u) << log;
  EXPECT_EQ(sent[0], sent[1]);
  std::vector<uint8_t> b;
  for (size_t i = 0; i < sent[0].size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(sent[0].substr(i, 2), nullptr, 16)));
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(b[16], 0);  // day of year
  for (int i = 22; i < 26; ++i) EXPECT_EQ(b[i], 0) << "fraction byte " << i;
  // Bytes 26 to 29 hold the offset little-endian: 5 comes as 05 00 00 00.
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 26, b.begin() + 30)),
            (std::vector<uint8_t>{5, 0, 0, 0}));
  std::tm local{};
  // The year is little-endian in bytes 12 and 13; month, day, hour, minute and second are single
  // bytes.
  local.tm_year = (b[12] | b[13] << 8) - 1900;
  local.tm_mon = b[14] - 1;
  local.tm_mday = b[15];
  local.tm_hour = b[19];
  local.tm_min = b[20];
  local.tm_sec = b[21];
  // timegm reads the local fields as if they were UTC, and adding 5 hours turns EST5 local time
  // into UTC: 07:00:00 local gives 12:00:00 UTC.
  const std::time_t utc = ::timegm(&local) + 5 * 3600;
  EXPECT_GE(utc, before - 1);
  // One second of slack on each side covers the truncation to whole seconds at either end of the
  // run.
  EXPECT_LE(utc, after + 1);
}

// SIGINT and SIGTERM in the middle of a receive: the link release goes out as at the desktop
// program's end, and the file the receive was writing is gone.
TEST_F(CliTest, SignalsReleaseTheLinkAndLeaveNoFile) {
  // Each exit status is 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15) gives
  // 143. Each signal gets a fresh clock, which is reset at the loop's end.
  for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(sig);
    StartClock({"--stall", "0x0101:3"});
    CliProcess cli(dir_, {"--net", address_, "--no-address-check", "receive-almanac", "--yes",
                          "b.alm", "--timeout", "60"});
    // The fourth satellite request is the one left unanswered.
    ASSERT_TRUE(WaitForCount(*sim_, "rx cmd=0x0101 ", 4)) << sim_->Log();
    // A file must exist while the receive is stalled, so an empty folder after the signal shows
    // that the file was removed, not that it was never made.
    EXPECT_FALSE(LeftBehind(dir_).empty()) << "the receive should be writing its file";
    cli.Signal(sig);
    const CliRun r = cli.Wait(std::chrono::seconds(20));
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.err, "quartell-cli: interrupted; the link was released\n");
    EXPECT_TRUE(sim_->WaitForLog("rx cmd=0x0001 len=0")) << sim_->Log();
    EXPECT_TRUE(LeftBehind(dir_).empty());
    sim_.reset();
  }
}

// --follow: one JSON object a line on every update of the clock's time, until interrupted; the
// interruption releases the link.
TEST_F(CliTest, StatusFollowPrintsEveryUpdateUntilInterrupted) {
  StartClock();
  CliProcess cli(dir_, {"--net", address_, "--no-address-check", "status", "--json", "--follow"});
  const auto lines = [this] {
    const std::string out = ReadFile(dir_ / "stdout.txt");
    return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  };
  // Polls stdout.txt for up to 10 s (1000 × 10 ms) until three lines are written.
  for (int i = 0; i < 1000 && lines() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(lines(), 3u);
  cli.Signal(SIGINT);
  const CliRun r = cli.Wait(std::chrono::seconds(20));
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, "quartell-cli: interrupted; the link was released\n");
  EXPECT_TRUE(sim_->WaitForLog("rx cmd=0x0001 len=0"));
  std::istringstream in(r.out);
  std::vector<std::string> times;
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j.at("synchronised"), true);
    times.push_back(j.at("date").get<std::string>() + " " + j.at("time").get<std::string>());
  }
  // Date and time are fixed width, so string order is time order.
  ASSERT_GE(times.size(), 3u);
  // Each line is a later record of the clock: the seconds move on.
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  // Differing first and last lines show the clock's time advanced.
  EXPECT_NE(times.front(), times.back());
}

// "File exists, overwrite ?" of the desktop's receive: answered by --yes or --no, and without
// either the file stays as it was.
TEST_F(CliTest, AnExistingFileIsReplacedOnlyWithYes) {
  StartClock();
  const struct {
    const char* answer;
    int status;
    const char* said;
    bool replaced;
  } cases[] = {
      {"", 1,
       "quartell-cli: Read Configuration: File exists, overwrite ?\n"
       "quartell-cli: this question needs --yes or --no; nothing was done\n",
       false},
      {"--no", 1, "quartell-cli: Read Configuration: File exists, overwrite ? no (--no)\n", false},
      {"--yes", 0, "quartell-cli: Read Configuration: File exists, overwrite ? yes (--yes)\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The file is rewritten before each case, so every case starts from an existing file holding
    // "kept".
    std::ofstream(dir_ / "old.cfg") << "kept";
    const CliRun r = Cli(std::string("receive-config old.cfg ") + c.answer);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.said);
    // The file is unchanged without --yes and replaced with it; with no answer at all the question
    // is followed by the refusal line.
    EXPECT_EQ(ReadFile(dir_ / "old.cfg") == "kept", !c.replaced);
    // Only old.cfg is left in any case: no partial or temporary file remains.
    EXPECT_EQ(LeftBehind(dir_), std::vector<std::string>{"old.cfg"});
  }
}

}  // namespace
}  // namespace quartell::test
