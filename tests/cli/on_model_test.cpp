// quartell-cli's commands against the simulated clock's model in this process, on simulated
// time (cli_rig.h): the files a command uses, the bad inputs it refuses, the checked send, the
// status of each kind of clock and the monitoring check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_rig.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file below `dir` with its contents: what a command left or changed.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? Slurp(e.path()) : "<dir>";
  return files;
}

// Whether `s` is well-formed UTF-8 without control characters other than the line break: a
// checker of its own, written from the encoding's definition.
bool CleanUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    for (size_t k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

size_t Lines(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

TEST(CliOnModel, FilesAreUsedExactlyAsNamed) {
  CliRig rig;
  const struct {
    std::vector<std::string> args;
    const char* written;
  } cases[] = {
      {{"receive-config", "out.txt"}, "out.txt"},
      {{"receive-almanac", "weird name"}, "weird name"},
      {{"receive-config", "clock.cfg"}, "clock.cfg"},
      {{"receive-almanac", "clock.alm"}, "clock.alm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const CliRig::Result r = rig.Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(rig.Dir() / c.written));
  }
  // Only the names given: no .cfg or .alm was put on.
  for (const char* never : {"out.cfg", "weird name.alm", "out.txt.cfg"})
    EXPECT_FALSE(fs::exists(rig.Dir() / never)) << never;
  EXPECT_EQ(Slurp(rig.Dir() / "out.txt"), Slurp(rig.Dir() / "clock.cfg"));

  // A configuration is one by its contents, whatever its name: sent as it is.
  fs::copy_file(rig.Dir() / "clock.cfg", rig.Dir() / "really-a-config.alm");
  const CliRig::Result sent = rig.Run({"send-config", "really-a-config.alm"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_FALSE(rig.Sent(0x0007).empty());
}

// Every bad input: its status, its one line, nothing sent to the clock and no file left or
// changed.
TEST(CliOnModel, BadInputsAreRefusedWithOneLineAndNothingSent) {
  CliRig rig;
  ASSERT_EQ(rig.Run({"receive-config", "clock.cfg"}).status, 0);
  ASSERT_EQ(rig.Run({"receive-almanac", "clock.alm"}).status, 0);
  std::ofstream(rig.Dir() / "empty.cfg").flush();
  std::ofstream(rig.Dir() / "short.cfg") << "twelve bytes";
  fs::create_directory(rig.Dir() / "folder");
  const std::string cfg_size = std::to_string(fs::file_size(rig.Dir() / "clock.cfg"));
  const std::string as_config = "clock.cfg is a configuration of a ZRT705 (" + cfg_size +
                                " bytes), not an almanac (3170 bytes); nothing was sent";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* line;  // the one line on standard error
    bool connected;    // the refusal comes after connecting (nothing written even so)
  } cases[] = {
      {{"send-config", "clock.alm"},
       1,
       "clock.alm is an almanac (3170 bytes), not a configuration; nothing was sent",
       false},
      {{"diff-config", "clock.alm"},
       1,
       "clock.alm is an almanac (3170 bytes), not a configuration; nothing was sent",
       false},
      {{"send-almanac", "clock.cfg"}, 1, as_config.c_str(), false},
      {{"send-config", "empty.cfg"},
       1,
       "empty.cfg is an empty file, not a configuration; nothing was sent",
       false},
      {{"send-almanac", "short.cfg"},
       1,
       "short.cfg is a file of 12 bytes that is neither configuration nor almanac, not an almanac "
       "(3170 bytes); nothing was sent",
       false},
      {{"send-config", "missing.cfg"},
       4,
       "cannot read missing.cfg: No such file or directory",
       false},
      {{"send-config", "folder"}, 4, "folder is a folder; name the file to send", false},
      {{"receive-config", "folder"},
       4,
       "cannot write folder: it is a folder; name a file in it",
       false},
      {{"receive-almanac", "no/such/a.alm"},
       4,
       "cannot write no/such/a.alm: its folder does not exist",
       false},
      {{"status", "--net", "999.1.1.1"}, 1, nullptr, false},
      {{"status", "--timeout", "0"}, 1, nullptr, false},
      {{"send-config", "clock.cfg", "--only", "bogus"}, 1, nullptr, true},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto before = Snapshot(rig.Dir());
    const CliRig::Result r = rig.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    if (c.line) {
      EXPECT_EQ(r.err, std::string("quartell-cli: ") + c.line + "\n");
    }
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(rig.Writes(), 0u);
    if (!c.connected) {
      EXPECT_EQ(rig.Frames(), 0u);
    }
    EXPECT_EQ(Snapshot(rig.Dir()), before);
  }
}

// A clock whose texts hold bytes 0x80-0xFF and control bytes, and a file whose string type name
// does: every output is clean UTF-8, the bytes read as Latin-1 and the controls as \xNN.
TEST(CliOnModel, EightBitTextsReachStandardOutputAsUtf8) {
  const std::string ident = std::string("ZRT\xE9\x01\x9F") + "\xFF";
  CliRig rig({"--model-name", ident, "--sync-after", "0"});
  const std::string shown = "ZRT\xC3\xA9\\x01\\x9F\xC3\xBF";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status"}, {"status", "--json"}, {"info"}, {"info", "--json"}}) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const CliRig::Result r = rig.Run(args);
    EXPECT_TRUE(CleanUtf8(r.out)) << r.out;
    if (args.size() == 1) {
      EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    } else {
      const nlohmann::json j = nlohmann::json::parse(r.out);
      EXPECT_EQ(j.at(args.front() == "status" ? "identification" : "model"), shown);
    }
  }

  ASSERT_EQ(rig.Run({"receive-config", "clock.cfg"}).status, 0);
  std::string file = Slurp(rig.Dir() / "clock.cfg");
  // String type 0 of the head's table: its mode mask (4 bytes) at 90, its name at 94.
  file.replace(94, 6, std::string("\xE4\x02x\x80\xFE\0", 6));
  std::ofstream(rig.Dir() / "odd.cfg", std::ios::binary) << file;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diff-config", "odd.cfg"}, {"diff-config", "odd.cfg", "--json"}}) {
    SCOPED_TRACE(args.back());
    const CliRig::Result r = rig.Run(args);
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_TRUE(CleanUtf8(r.out)) << r.out;
    const std::string name = "\xC3\xA4\\x02x\\x80\xC3\xBE";
    if (args.back() == "--json") {
      EXPECT_EQ(Lines(r.out), 1u);
      const nlohmann::json j = nlohmann::json::parse(r.out);
      EXPECT_EQ(j.at(0).at("file"), name) << r.out;
    } else {
      EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
    }
  }
}

// The check after a send: a clock that takes everything gives 0 and prints nothing; one that
// keeps its serial ports as they were (it acknowledges the write and stores nothing) gives 5
// and names exactly the fields it did not keep.
TEST(CliOnModel, ASendIsReadBackAndCompared) {
  {
    CliRig rig;
    ASSERT_EQ(rig.Run({"receive-config", "clock.cfg"}).status, 0);
    const CliRig::Result r = rig.Run({"send-config", "clock.cfg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(rig.Sent(0x0018).empty());
    ASSERT_EQ(rig.Run({"receive-almanac", "clock.alm"}).status, 0);
    const CliRig::Result a = rig.Run({"send-almanac", "clock.alm"});
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_TRUE(a.out.empty()) << a.out;
  }
  CliRig rig({"--ignore-write", "0x0018"});
  ASSERT_EQ(rig.Run({"receive-config", "clock.cfg"}).status, 0);
  std::string file = Slurp(rig.Dir() / "clock.cfg");
  // Serial port COM1: after the 1370-byte head the initial position (24), the time zone (60) and
  // the enable flags (8), then the ports, 38 bytes each: index u16, baud rate u32.
  const size_t com1 = 1370 + 24 + 60 + 8 + 38;
  ASSERT_EQ(file.substr(com1 + 2, 4), std::string("\x80\x25\x00\x00", 4));  // 9600
  file.replace(com1 + 2, 4, std::string("\x00\x4B\x00\x00", 4));            // 19200
  std::ofstream(rig.Dir() / "slow.cfg", std::ios::binary) << file;
  const CliRig::Result r = rig.Run({"send-config", "slow.cfg"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "serial port COM1: baud rate sent 19200, the clock kept 9600\n");
  EXPECT_EQ(r.err,
            "quartell-cli: the clock did not keep 1 field as sent (listed on standard "
            "output)\n");
  const CliRig::Result skipped = rig.Run({"send-config", "slow.cfg", "--no-verify"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_TRUE(skipped.out.empty());
}

// Right after connecting every key the status shows is filled, for each kind of clock, and it
// is printed within a fraction of a second of the clock's time (no wait for the poll cycle's
// first burst); a long-wave clock waits for its status record, which comes every second.
TEST(CliOnModel, StatusHasEveryKeyOfItsKindRightAfterConnecting) {
  const struct {
    std::vector<std::string> sim;
    const char* kind;
    std::vector<const char*> keys;
    std::vector<const char*> absent;
    double within;  // simulated seconds
  } cases[] = {
      {{"--sync-after", "0"},
       "satellite",
       {"serial_number", "sats_in_view", "sats_good", "latitude", "longitude", "altitude_m"},
       {"signal", "correlation"},
       0.4},
      {{"--sync-after", "0", "--profile", "qlw"},
       "long-wave",
       {"signal", "correlation"},
       {"sats_in_view", "sats_good", "latitude", "longitude", "altitude_m", "serial_number"},
       1.2},
      {{"--sync-after", "0", "--profile", "zrt714"},
       "without receiver information",
       {"sats_in_view", "sats_good", "latitude", "longitude", "altitude_m"},
       {"signal", "correlation"},
       1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CliRig rig(c.sim);
    const CliRig::Result r = rig.Run({"status", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_LT(r.seconds, c.within);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("clock_kind"), c.kind);
    for (const char* key :
         {"synchronised", "date", "time", "antenna_ok", "identification", "revision", "mode"})
      EXPECT_FALSE(j.at(key).is_null()) << key;
    for (const char* key : c.keys) EXPECT_FALSE(j.at(key).is_null()) << key;
    for (const char* key : c.absent) EXPECT_FALSE(j.contains(key)) << key;
    if (std::string(c.kind) == "without receiver information") {
      EXPECT_TRUE(j.at("serial_number").is_null());
      EXPECT_EQ(j.at("identification"), "ZRT714");
    }
    if (std::string(c.kind) == "long-wave") {
      EXPECT_NE(j.at("mode").get<std::string>().find("QLW"), std::string::npos) << j.dump();
    }
  }
}

TEST(CliOnModel, StatusOfAClockNotSynchronisedOrWithAnAntennaFaultIsSix) {
  for (const std::vector<std::string>& sim : {std::vector<std::string>{"--sync-after", "600"},
                                              {"--sync-after", "0", "--antenna-fault"}}) {
    SCOPED_TRACE(sim[1]);
    CliRig rig(sim);
    const CliRig::Result r = rig.Run({"status"});
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
}

// The monitoring check: one line with performance data, the plugins' statuses.
TEST(CliOnModel, CheckAnswersInTheMonitoringPluginsWay) {
  const struct {
    std::vector<std::string> sim;
    std::vector<std::string> args;
    int status;
    const char* head;
  } cases[] = {
      {{"--sync-after", "0"}, {"check"}, 0, "QUARTELL OK - synchronised, "},
      {{"--sync-after", "0"},
       {"check", "--warn-sats", "99"},
       1,
       "QUARTELL WARNING - synchronised, only "},
      {{"--sync-after", "0"},
       {"check", "--warn-sats", "99", "--crit-sats", "98"},
       2,
       "QUARTELL CRITICAL - only "},
      {{"--sync-after", "600"}, {"check"}, 2, "QUARTELL CRITICAL - not synchronised"},
      {{"--sync-after", "0", "--antenna-fault"},
       {"check"},
       2,
       "QUARTELL CRITICAL - not synchronised, antenna fault"},
      {{"--sync-after", "0", "--profile", "qlw"}, {"check"}, 0, "QUARTELL OK - synchronised, QLW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    CliRig rig(c.sim);
    const CliRig::Result r = rig.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.head, 0), 0u) << r.out;
    EXPECT_EQ(Lines(r.out), 1u);
  }
  // The performance data of a satellite clock: good satellites with their thresholds.
  CliRig rig({"--sync-after", "0"});
  const CliRig::Result r = rig.Run({"check", "--warn-sats", "3", "--crit-sats", "1"});
  const std::regex line(
      "QUARTELL OK - synchronised, (\\d+) of (\\d+) satellites \\| sats_good=\\1;3:;1: "
      "sats_in_view=\\2\n");
  EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
}

// `info` prints what came; a clock that does not answer the ROM checksum request still gets
// the rest, with the checksum null.
TEST(CliOnModel, InfoWithoutRomChecksumPrintsTheRest) {
  CliRig rig({"--stall", "0x001E:0"});
  const CliRig::Result r = rig.Run({"info", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "quartell-cli: the clock did not answer the ROM checksum request; the rest is shown\n");
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_TRUE(j.at("rom_checksum").is_null());
  EXPECT_EQ(j.at("model"), "ZRT705");
  EXPECT_FALSE(rig.Sent(0x001E).empty());
}

}  // namespace
}  // namespace quartell::test
