// Sessions recorded by quartell-cli --record against the simulated clock over TCP with login, read
// with tshark and the Wireshark dissector, played back with clocksim --replay, and recorded onto
// a file system that runs full.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "link/codes.h"
#include "link/pcapng.h"
#include "support/loopback.h"
#include "support/require.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!line.empty() && line.back() == sep) parts.emplace_back();
  return parts;
}

bool HaveTshark() {
  return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

// tshark with the dissector over `file`: one line per frame, the fields separated by '|'.
std::vector<std::vector<std::string>> Tshark(const fs::path& file,
                                             const std::vector<std::string>& fields,
                                             const std::string& filter = "") {
  std::string cmd = "tshark -X lua_script:" + std::string(QUARTELL_SOURCE_DIR) +
                    "/tools/wireshark/quartell.lua -r '" + file.string() +
                    "' -T fields -E separator='|' -E occurrence=f";
  for (const std::string& f : fields) cmd += " -e " + f;
  if (!filter.empty()) cmd += " -Y '" + filter + "'";
  cmd += " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(out)) rows.push_back(Split(line, '|'));
  return rows;
}

// A frame as the simulated clock's log has it: cmd (with its flag bits) and payload length.
struct Logged {
  unsigned cmd = 0;
  unsigned len = 0;
  bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Logged& f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%04X/%u", f.cmd, f.len);
  return os << buf;
}

// The frames one connection of the log received ("rx") or sent ("tx").
std::vector<Logged> LoggedFrames(const std::string& log, const std::string& way,
                                 const std::string& via) {
  static const std::regex line("^(rx|tx) cmd=0x([0-9A-F]{4}) len=([0-9]+) .*via=(\\S+)");
  std::vector<Logged> frames;
  for (const std::string& l : Lines(log)) {
    std::smatch m;
    if (!std::regex_search(l, m, line) || m[1] != way || m[4] != via) continue;
    frames.push_back({static_cast<unsigned>(std::stoul(m[2], nullptr, 16)),
                      static_cast<unsigned>(std::stoul(m[3]))});
  }
  return frames;
}

std::string StatusWithoutTime(const std::string& out) {
  std::string kept;
  for (const std::string& l : Lines(out))
    if (l.rfind("Time:", 0) != 0 && l.rfind("Date:", 0) != 0) kept += l + "\n";
  return kept;
}

// The dissector's names of the codes are the register's, every one of them.
TEST(DissectorCodes, NamesAsTheRegisterHasThem) {
  const std::string lua =
      ReadFile(std::string(QUARTELL_SOURCE_DIR) + "/tools/wireshark/quartell.lua");
  static const std::regex entry("\\[0x([0-9A-F]{4})\\] = \"([^\"]*)\",");
  std::map<uint16_t, std::string> named;
  for (auto it = std::sregex_iterator(lua.begin(), lua.end(), entry); it != std::sregex_iterator();
       ++it)
    named[static_cast<uint16_t>(std::stoul((*it)[1], nullptr, 16))] = (*it)[2];
  std::map<uint16_t, std::string> registered;
  for (const link::CodeInfo& c : link::CodeRegister()) registered[c.code] = c.name;
  EXPECT_EQ(named, registered);
}

// Records the desktop and the command line seldom meet, decoded from frames written out by hand.
TEST(DissectorRecords, PositionSatellitesAndLanSettings) {
  QUARTELL_REQUIRE(HaveTshark(), "tshark (the Debian package tshark)");
  TempDir dir;
  const std::vector<std::vector<uint8_t>> frames = {
      // 0x0005: X 1.0, Y -2.5, Z 6378137.0, each double's 16-bit words most significant first
      {0x01, 0x05, 0x00, 0x18, 0x00, 0xC6, 0x03, 0xE6, 0x00, 0xF0, 0x3F,
       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x58, 0x41, 0xA6, 0x54, 0x00, 0x40, 0x00, 0x00},
      // 0x000D: 7 good satellites of 11 in view
      {0x01, 0x0D, 0x00, 0x06, 0x00, 0x12, 0x00, 0x25, 0x00, 0x00, 0x00, 0x07, 0x00, 0x0B, 0x00},
      // 0x0800: 192.168.10.20, mask 255.255.255.0, gateway 192.168.10.1
      {0x01, 0x00, 0x08, 0x14, 0x00, 0xF6, 0x05, 0x17, 0x01, 0x14, 0x0A, 0xA8, 0xC0, 0x00, 0xFF,
       0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0A, 0xA8, 0xC0, 0x00, 0x00, 0x00, 0x00},
  };
  {
    std::ofstream out(dir.path() / "records.pcapng", std::ios::binary);
    const auto put = [&out](const std::vector<uint8_t>& b) {
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    put(link::pcapng::SectionHeader("test"));
    put(link::pcapng::InterfaceDescription("test"));
    for (const auto& f : frames)
      put(link::pcapng::EnhancedPacket(0, link::pcapng::Direction::kInbound, f));
  }
  const auto rows = Tshark(
      dir.path() / "records.pcapng",
      {"quartell.pos.x", "quartell.pos.y", "quartell.pos.z", "quartell.sats.good",
       "quartell.sats.in_view", "quartell.lan.ip", "quartell.lan.mask", "quartell.lan.gateway"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(std::stod(rows[0][0]), 1.0);
  EXPECT_EQ(std::stod(rows[0][1]), -2.5);
  EXPECT_EQ(std::stod(rows[0][2]), 6378137.0);
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 3, rows[1].begin() + 5),
            (std::vector<std::string>{"7", "11"}));
  EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 5, rows[2].end()),
            (std::vector<std::string>{"192.168.10.20", "255.255.255.0", "192.168.10.1"}));
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    lease_.emplace(LoopbackLease::Take(10001));
    address_ = lease_->Ip();
  }
  void StartClock(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--tcp",    address_ + ":10001", "--no-udp",
                                     "--no-pty", "--sync-after",      "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_.reset();
    sim_ = std::make_unique<SimProcess>(args, false);
    ASSERT_TRUE(sim_->ready);
  }
  CliRun Cli(const std::string& args, const std::string& env = "") {
    return RunCli(dir_, "--net " + address_ + " --no-address-check " + args, env);
  }

  TempDir temp_;
  fs::path dir_;
  std::optional<LoopbackLease> lease_;
  std::string address_;
  std::unique_ptr<SimProcess> sim_;
};

TEST_F(RecordTest, SessionsReadWithTheDissectorAndPlayedBack) {
  QUARTELL_REQUIRE(HaveTshark(), "tshark (the Debian package tshark)");
  StartClock({"--log-tx", "--serial-number", "314000077777", "--channels", "8", "--com-ports", "3",
              "--prog-outputs", "4", "--oscillator", "7"});

  const CliRun status = Cli("status --record status.pcapng");
  ASSERT_EQ(status.status, 0) << status.err;
  const CliRun receive = Cli("receive-config original.cfg --record receive.pcapng");
  ASSERT_EQ(receive.status, 0) << receive.err;
  const CliRun send = Cli("send-config original.cfg --yes --record send.pcapng");
  ASSERT_EQ(send.status, 0) << send.err;
  const CliRun diff = Cli("diff-config original.cfg");
  for (const char* via : {"tcp1", "tcp2", "tcp3"})
    ASSERT_TRUE(sim_->WaitForLog(std::string("ev disconnect via=") + via));
  const std::string log = sim_->Log();

  // Every frame as the clock's log has it: what the program sent is every frame the clock
  // received, in order; what it received is what the clock sent, up to the program's end.
  const std::map<std::string, std::string> recordings = {
      {"status.pcapng", "tcp1"}, {"receive.pcapng", "tcp2"}, {"send.pcapng", "tcp3"}};
  for (const auto& [file, via] : recordings) {
    SCOPED_TRACE(file);
    const auto rows =
        Tshark(dir_ / file, {"frame.p2p_dir", "quartell.cmd", "quartell.name", "quartell.len",
                             "quartell.hdr_csum.status", "quartell.data_csum.status"});
    ASSERT_FALSE(rows.empty());
    std::vector<Logged> sent, received;
    for (const auto& r : rows) {
      ASSERT_EQ(r.size(), 6u);
      const Logged f{static_cast<unsigned>(std::stoul(r[1], nullptr, 16)),
                     static_cast<unsigned>(std::stoul(r[3]))};
      (r[0] == "0" ? sent : received).push_back(f);
      const link::CodeInfo* info = link::FindCode(static_cast<uint16_t>(f.cmd));
      if (!info) info = link::FindCode(static_cast<uint16_t>(f.cmd & link::kCodeMask));
      ASSERT_NE(info, nullptr) << f;
      EXPECT_EQ(r[2], info->name) << f;
      EXPECT_EQ(r[4], "1") << "header checksum of " << f;
      EXPECT_EQ(r[5], "1") << "data checksum of " << f;
    }
    EXPECT_EQ(sent, LoggedFrames(log, "rx", via));
    const auto clock_sent = LoggedFrames(log, "tx", via);
    ASSERT_LE(received.size(), clock_sent.size());
    EXPECT_FALSE(received.empty());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), clock_sent.begin()));
  }

  // The receiver information's fields as the clock was told to describe itself.
  const auto info =
      Tshark(dir_ / "status.pcapng",
             {"quartell.ri.model_name", "quartell.ri.serial_number", "quartell.ri.channels",
              "quartell.ri.serial_ports", "quartell.ri.prog_outputs", "quartell.ri.oscillator"},
             "quartell.ri.model && frame.p2p_dir == 1");
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info[0], (std::vector<std::string>{"ZRT705", "314000077777", "8", "3", "4", "7"}));

  // The last current-time record is the time the status command printed.
  const auto times = Tshark(dir_ / "status.pcapng",
                            {"quartell.time.year", "quartell.time.month", "quartell.time.mday",
                             "quartell.time.hour", "quartell.time.minute", "quartell.time.second"},
                            "quartell.time.channel == 0xffff && frame.p2p_dir == 1");
  ASSERT_FALSE(times.empty());
  const auto& t = times.back();
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", std::stoi(t[0]), std::stoi(t[1]),
                std::stoi(t[2]));
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", std::stoi(t[3]), std::stoi(t[4]),
                std::stoi(t[5]));
  EXPECT_NE(status.out.find(std::string("Date:           ") + date), std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find(std::string("Time:           ") + time), std::string::npos)
      << status.out;

  // The login is there, its password not.
  const auto login = Tshark(dir_ / "status.pcapng",
                            {"quartell.len", "quartell.password.current", "quartell.payload"},
                            "quartell.code == 0x0901 && frame.p2p_dir == 0");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0][0], "102");
  EXPECT_EQ(login[0][1], "");
  EXPECT_EQ(login[0][2], std::string(204, '0'));
  for (const auto& [file, via] : recordings)
    EXPECT_EQ(ReadFile(dir_ / file).find("tarvenol"), std::string::npos) << file;

  // One byte of a payload changed: that frame's data checksum is bad, with expert info.
  std::string bytes = ReadFile(dir_ / "status.pcapng");
  const size_t serial = bytes.find("314000077777");
  ASSERT_NE(serial, std::string::npos);
  bytes[serial] = '9';
  {
    std::ofstream out(dir_ / "damaged.pcapng", std::ios::binary);
    out << bytes;
  }
  const auto bad = Tshark(dir_ / "damaged.pcapng",
                          {"quartell.code", "quartell.data_csum.status", "quartell.hdr_csum.status",
                           "_ws.expert.message"},
                          "quartell.data_csum.status == 0");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0][0], "0x0015");
  EXPECT_EQ(bad[0][2], "1");
  EXPECT_NE(bad[0][3].find("Bad data checksum"), std::string::npos) << bad[0][3];

  // Played back, the clock gives the program what the recorded one gave.
  StartClock({"--replay", (dir_ / "status.pcapng").string(), "--replay",
              (dir_ / "receive.pcapng").string(), "--replay", (dir_ / "send.pcapng").string()});
  const CliRun replayed_status = Cli("status");
  EXPECT_EQ(replayed_status.status, status.status) << replayed_status.err;
  EXPECT_EQ(StatusWithoutTime(replayed_status.out), StatusWithoutTime(status.out));
  const CliRun replayed_receive = Cli("receive-config replayed.cfg");
  EXPECT_EQ(replayed_receive.status, 0) << replayed_receive.err;
  EXPECT_EQ(ReadFile(dir_ / "replayed.cfg"), ReadFile(dir_ / "original.cfg"));
  // The backup compared with the played-back clock, as with the recorded one.
  const CliRun replayed_diff = Cli("diff-config original.cfg");
  EXPECT_EQ(replayed_diff.status, diff.status) << replayed_diff.err;
  EXPECT_EQ(replayed_diff.out, diff.out);
}

TEST_F(RecordTest, FullDiskEndsTheRecordingNotTheSession) {
  StartClock({});
  // The recording may grow to 512 bytes (dash counts 512-byte blocks); the connection's first
  // second records more than that. SIGXFSZ ignored, as a full disk sends none.
  const CliRun run = Cli("status --json --follow --record full.pcapng",
                         "trap '' XFSZ; ulimit -f 1; timeout -s INT --preserve-status 3");
  EXPECT_EQ(run.status, 130) << run.err;
  // One line about the recording (the other is the interruption's).
  std::vector<std::string> said;
  for (const std::string& l : Lines(run.err))
    if (l.find("recording") != std::string::npos) said.push_back(l);
  ASSERT_EQ(said.size(), 1u) << run.err;
  EXPECT_NE(said[0].find("the recording " + (dir_ / "full.pcapng").string() + " stopped"),
            std::string::npos)
      << said[0];
  EXPECT_NE(said[0].find("session goes on"), std::string::npos) << said[0];
  EXPECT_LE(fs::file_size(dir_ / "full.pcapng"), 512u);
  // The status went on being printed, once a second, to the end.
  EXPECT_GE(Lines(run.out).size(), 2u) << run.out;
}

TEST_F(RecordTest, FileThatCannotBeMadeIsRefusedBeforeConnecting) {
  StartClock({});
  const CliRun run = Cli("status --record no-such-folder/x.pcapng");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("cannot record to"), std::string::npos) << run.err;
  EXPECT_EQ(sim_->Log().find("ev connect"), std::string::npos);
}

}  // namespace
}  // namespace quartell::test
