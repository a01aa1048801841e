/*
 * Tests the comparison of two clock configuration images. Config builds a receiver-info image byte
 * by byte at fixed offsets. SplitConfig cuts each image into records, CompareConfigs lists the
 * differences, and DifferenceLine renders each difference as one text line. Most cases copy a few
 * bytes into one image and expect exactly one line: named by field where a window shows those
 * bytes, or by record and offset where none does. Other tests cover refused images, the legacy
 * layout built by Zrt714, and the group names used to select frames.
 */
#include "setup/config_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;

// Positions are stored in radians, so Config writes 47.5 degrees as 47.5 * kRadPerDeg, about
// 0.82903 rad, which is the prefix the exact-angle test looks for.
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// Writes the low 16 bits of v little-endian and drops any higher bits, so 0x8000 becomes the bytes
// 0x00, 0x80.
void U16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Writes v as four little-endian bytes, so 19200 (0x4B00) becomes 00 4B 00 00, the same bytes the
// baud-rate case copies in.
void U32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the characters without a terminator; because the image is zero-filled, the name ends at
// the next zero as long as it fits its field.
void Text(Bytes& b, size_t at, const char* s) {
  std::memcpy(b.data() + at, s, std::strlen(s));
}
// A double as the clock sends it: IEEE 754 little-endian with its four 16-bit words reversed.
Bytes Wire(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  Bytes le(8);
  for (int i = 0; i < 8; ++i) le[i] = static_cast<uint8_t>(bits >> (8 * i));
  // le holds the double's bytes low first; returning words 3, 2, 1, 0 keeps each word's two bytes
  // in order but reverses the words, so le[6] and le[7] go out first.
  return {le[6], le[7], le[4], le[5], le[2], le[3], le[0], le[1]};
}

// A receiver-info configuration laid out by its offsets: a "ZRT705" with `ports` COM ports, two
// string types "NMEA" and "SAT", `outputs` programmable outputs and the IRIG output.
//  1370 position 47.5 N 15.25 E 400 m; 1394 time zone MEZ +1:00 / MESZ +2:00, 25 March 02:00 to
//  25 October 03:00; 1454 enable {3, 0, 7, 1}; 1462 the ports (COM0 19200 8N1 NMEA, others 9600
//  7E2 SAT, mode "per second"); then the outputs (Pulse Per Second, 200 ms); then IRIG (code 0,
//  codes 0 and 5 offered).
Bytes Config(uint8_t ports = 2, uint8_t outputs = 1) {
  // Record sizes after the 1370-byte head are position 24, time zone 60, enable 8, 38 per port, 82
  // per output and IRIG 8. The defaults give 1628 bytes, the size SplitConfig reports as needed
  // for a cut image.
  Bytes b(1370 + 24 + 60 + 8 + 38 * ports + 82 * outputs + 8, 0);
  Bytes info(86, 0);
  U16(info, 0, 5);
  Text(info, 22, "ZRT705");
  info[70] = 0x10;  // feature bit 4: IRIG output
  info[81] = ports;
  info[82] = 2;
  info[83] = outputs;
  // The sum starts at 0x1234 and adds info bytes from index 2 on, so the model word at info 0..1
  // (file 4..5) can change without breaking it; only the low 16 bits are stored.
  uint32_t sum = 0x1234;
  for (size_t i = 2; i < 86; ++i) sum += info[i];
  U32(b, 0, sum & 0xFFFF);
  // The info record sits at file offset 4, so info byte i is file byte 4 + i; flipping file byte
  // 10 later therefore breaks the checksum.
  std::copy(info.begin(), info.end(), b.begin() + 4);
  // String type entries start at 90 and are 40 bytes apart, each a mask word followed by a name at
  // +4: entry 0 is NMEA, entry 1 is SAT.
  U32(b, 90, 0x07);
  Text(b, 94, "NMEA");
  U32(b, 130, 0x03);
  Text(b, 134, "SAT");

  // Three wire doubles lie back to back: latitude at 1370, longitude at 1378, altitude in metres
  // at 1386.
  const Bytes lat = Wire(47.5 * kRadPerDeg), lon = Wire(15.25 * kRadPerDeg), alt = Wire(400.0);
  std::copy(lat.begin(), lat.end(), b.begin() + 1370);
  std::copy(lon.begin(), lon.end(), b.begin() + 1378);
  std::copy(alt.begin(), alt.end(), b.begin() + 1386);

  const size_t tz = 1394;
  // The second word is shown added to the first: 3600 + 3600 gives the summer offset +2:00, and
  // zeroing it shows +1:00.
  U32(b, tz, 3600);
  U32(b, tz + 4, 3600);
  // Two switching times lie 20 bytes apart, tz+8 shown as Daylight Saving On and tz+28 as Off.
  // Each has a year word, month at +2, day at +3 and hour at +7; byte +4, the day of year, stays
  // zero and no window shows it.
  for (size_t at : {tz + 8, tz + 28}) {
    U16(b, at, 0x8000);  // every year
    b[at + 2] = at == tz + 8 ? 3 : 10;
    b[at + 3] = 25;
    b[at + 7] = at == tz + 8 ? 2 : 3;
  }
  // The Off name MEZ sits at +48 and the On name MESZ at +54; bytes after a name's terminator are
  // compared only as raw bytes.
  Text(b, tz + 48, "MEZ");
  Text(b, tz + 54, "MESZ");

  // Enable words are set at record bytes 0, 4 and 6; the word at 4 is the fixed one that no window
  // shows.
  b[1454] = 3;
  b[1458] = 7;
  b[1460] = 1;

  for (size_t p = 0; p < ports; ++p) {
    // Port p starts at 1462 + 38 * p, so COM1 is at 1500; its last eight bytes, +30 to +37, stay
    // zero and are compared only as raw bytes.
    const size_t at = 1462 + 38 * p;
    U16(b, at, static_cast<unsigned>(p));
    U32(b, at + 2, p == 0 ? 19200 : 9600);
    Text(b, at + 6, p == 0 ? "8N1" : "7E2");
    b[at + 12] = 1;               // per second
    b[at + 13] = p == 0 ? 0 : 1;  // NMEA, SAT
    U32(b, at + 18, 0xFF);
    U32(b, at + 22, 0x3FF);
    U32(b, at + 26, 0x03);
  }
  for (size_t o = 0; o < outputs; ++o) {
    // Outputs follow the last port, so with two ports output 0 starts at 1538 and is named PORT 1.
    const size_t at = 1462 + 38 * ports + 82 * o;
    U16(b, at, static_cast<unsigned>(o));
    U16(b, at + 2, 4);  // Pulse Per Second
    U16(b, at + 4, 20);
    U32(b, at + 70, 0x1FFFF);
    b[at + 74] = 0x03;
    U16(b, at + 78, 0x0003);
  }
  // The IRIG record is the last eight bytes: the code word at +0 and the flags word at +2 stay 0,
  // and the word at +4 sets bits 0 and 5, the codes offered.
  U32(b, b.size() - 4, 0x21);
  return b;
}

// Both sides are split with the same arguments; a verdict other than Ok fails the current test,
// but the contents are still returned.
ConfigContents Contents(const Bytes& b) {
  const ConfigSplit s = SplitConfig(b, false, 0);
  EXPECT_EQ(s.verdict, ConfigSplit::Verdict::Ok);
  return s.contents;
}

// The file goes first and the clock second, which is why every line reads (file) / (clock); lines
// keep the order CompareConfigs returns.
std::vector<std::string> Lines(const Bytes& file, const Bytes& clock) {
  std::vector<std::string> lines;
  for (const auto& d : CompareConfigs(Contents(file), Contents(clock)))
    lines.push_back(DifferenceLine(d));
  return lines;
}

TEST(ConfigCompare, EqualConfigurationsHaveNoDifference) {
  EXPECT_TRUE(Lines(Config(), Config()).empty());
}

// The bytes to overwrite at an absolute offset of the file image, and the single line that change
// must give.
struct Change {
  size_t at;
  Bytes bytes;
  std::string line;
};

// One field changed in the file gives exactly its line, named as its window names it; bytes
// no window shows give their record and offset.
TEST(ConfigCompare, OneChangeGivesExactlyItsLine) {
  // Offsets are absolute for two ports and one output: 1500 is COM1, 1538 is the first output
  // shown as PORT 1, and 1620 is the IRIG record. The baud bytes 00 4B read as 19200.
  const std::vector<Change> cases = {
      {1370, Wire(48.0 * kRadPerDeg),
       "initial position: latitude 48\xC2\xB0 00' 00.000\" N (file) / 47\xC2\xB0 30' 00.000\" N "
       "(clock)"},
      {1386, Wire(412.5), "initial position: altitude 412.50 m (file) / 400.00 m (clock)"},
      {1378, Wire(1e300),
       "initial position: longitude 1.0000000000000001e+300 rad (file) / 15\xC2\xB0 15' "
       "00.000\" E (clock)"},
      {1394 + 48,
       {'C', 'E', 'T', 0},
       "time zone: Daylight Saving Off name CET (file) / MEZ (clock)"},
      {1394 + 4,
       {0, 0, 0, 0},
       "time zone: Daylight Saving On offset from UTC +1:00 (file) / +2:00 (clock)"},
      {1394 + 15, {1}, "time zone: Daylight Saving On time 01:00:00 (file) / 02:00:00 (clock)"},
      {1394 + 30, {11}, "time zone: Daylight Saving Off month November (file) / October (clock)"},
      {1454, {0, 0}, "output enable: Serial if Sync. (file) / always (clock)"},
      {1500 + 2, {0x00, 0x4B, 0, 0}, "serial port COM1: baud rate 19200 (file) / 9600 (clock)"},
      {1500 + 13, {0}, "serial port COM1: string NMEA (file) / SAT (clock)"},
      {1538 + 2,
       {1, 0},
       "programmable output PORT 1: mode Timer (file) / Pulse Per Second (clock)"},
      {1538 + 8, {1, 0}, "programmable output PORT 1: polarity Inverted (file) / Normal (clock)"},
      {1538 + 14, {6}, "programmable output PORT 1: On Time 1 06:00:00 (file) / 00:00:00 (clock)"},
      {1620, {5, 0}, "IRIG output: Code IEEE1344 (file) / B002+B122 (clock)"},
      {1622, {2, 0}, "IRIG output: output local time checked (file) / not checked (clock)"},
      // Not shown by any window: day of year, a name's bytes behind its end, the fixed enable
      // word, a port's last eight bytes, a flag bit without a name, a switching time's head.
      {1394 + 12, {0x50}, "time zone: byte 12 0x50 (file) / 0x00 (clock)"},
      {1394 + 59, {'X'}, "time zone: byte 59 0x58 (file) / 0x00 (clock)"},
      {1454 + 4, {9}, "output enable: byte 4 0x09 (file) / 0x07 (clock)"},
      {1500 + 33, {5}, "serial port COM1: byte 33 0x05 (file) / 0x00 (clock)"},
      {1538 + 8, {8}, "programmable output PORT 1: byte 8 0x08 (file) / 0x00 (clock)"},
      {1538 + 10, {0x11}, "programmable output PORT 1: byte 10 0x11 (file) / 0x00 (clock)"},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts from a fresh image, so each comparison sees exactly one change against an
    // untouched clock image.
    Bytes file = Config();
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(Lines(file, Config()), std::vector<std::string>{c.line});
  }
}

TEST(ConfigCompare, AnAngleTheTextRoundsIsShownExactly) {
  Bytes file = Config();
  // 1e-12 rad is far below the thousandth of an arc second the degree text shows, so both sides
  // would print alike; the line must therefore fall back to radians with enough digits to differ.
  const Bytes lat = Wire(47.5 * kRadPerDeg + 1e-12);
  std::copy(lat.begin(), lat.end(), file.begin() + 1370);
  const auto lines = Lines(file, Config());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("initial position: latitude 0.82903", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" rad (file) / 0.82903"), std::string::npos) << lines[0];
}

TEST(ConfigCompare, AFileOfAnotherKindSaysSoFirst) {
  // Three ports and no output against two ports and one: the counts first, then the records
  // one side has alone.
  EXPECT_EQ(Lines(Config(3, 0), Config(2, 1)),
            (std::vector<std::string>{
                "clock kind: number of COM ports 3 (file) / 2 (clock)",
                "clock kind: number of programmable outputs 0 (file) / 1 (clock)",
                "serial port COM2: only in the file",
                "programmable output PORT 1: only in the clock",
            }));

  Bytes types = Config();
  // String type 1's name lives at 134, so XYZ replaces SAT and only that clock-kind line differs.
  Text(types, 134, "XYZ");
  EXPECT_EQ(Lines(types, Config()),
            std::vector<std::string>{"clock kind: serial string type 1 XYZ (file) / SAT (clock)"});

  Bytes model = Config();
  model[4] = 6;  // the model word is outside the checksum
  // The receiver name is printed together with the model word; both sides read ZRT705 and differ
  // only in 6 against 5.
  EXPECT_EQ(Lines(model, Config()),
            std::vector<std::string>{"clock kind: receiver model ZRT705 (model 6) (file) / "
                                     "ZRT705 (model 5) (clock)"});
}

TEST(ConfigCompare, JsonFieldsCarryGroupAndOffset) {
  Bytes file = Config();
  file[1500 + 33] = 5;
  file[1500 + 2] = 0x00;
  file[1500 + 3] = 0x4B;
  const auto d = CompareConfigs(Contents(file), Contents(Config()));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].kind, ConfigDifference::Kind::Field);
  EXPECT_EQ(d[0].group, "serial:1");
  EXPECT_EQ(d[0].field, "baud rate");
  EXPECT_EQ(d[1].kind, ConfigDifference::Kind::Byte);
  EXPECT_EQ(d[1].offset, 33u);
}

TEST(ConfigCompare, FilesThatCannotBeComparedAreRefused) {
  Bytes bad = Config();
  bad[10] ^= 1;  // inside the receiver information: the checksum no longer fits
  EXPECT_EQ(SplitConfig(bad, false, 0).verdict, ConfigSplit::Verdict::NotValid);
  // Dropping one byte leaves the image one short; needed is the full 1628 bytes that the counts in
  // the info call for.
  Bytes cut = Config();
  cut.resize(cut.size() - 1);
  const ConfigSplit s = SplitConfig(cut, false, 0);
  EXPECT_EQ(s.verdict, ConfigSplit::Verdict::TooShort);
  EXPECT_EQ(s.needed, 1628u);
  // Legacy images must match their variant's size exactly: variant 1 needs 266 bytes, so 265 is
  // refused, and 114 bytes suit variant 2 but not variant 3.
  EXPECT_EQ(SplitConfig(Bytes(265), true, 1).verdict, ConfigSplit::Verdict::NotSuited);
  EXPECT_EQ(SplitConfig(Bytes(114), true, 3).verdict, ConfigSplit::Verdict::NotSuited);
  EXPECT_EQ(SplitConfig(Bytes(114), true, 2).verdict, ConfigSplit::Verdict::Ok);
}

// The ZRT714's 266 bytes: time zone, three timer programs at 60, 116 and 172, enable flags at
// 228, string types at 236, the two ports at 244.
Bytes Zrt714() {
  Bytes b(266, 0);
  // Each timer program is 56 bytes, with its index word first and the word at +4 set to 1.
  for (unsigned ch = 0; ch < 3; ++ch) {
    U16(b, 60 + 56 * ch, ch);
    U16(b, 60 + 56 * ch + 4, 1);
  }
  // Enable words sit at 228 and 232; the string types at 236 stay zero.
  U16(b, 228, 3);
  U16(b, 232, 7);
  // The 22-byte port record at 244 holds COM0 at +0 (19200 8N1) and COM1's baud at +10 (4800 8E1).
  U32(b, 244, 19200);
  Text(b, 248, "8N1");
  U32(b, 254, 4800);
  Text(b, 258, "8E1");
  return b;
}

TEST(ConfigCompare, LegacyLayoutsByTheirWindows) {
  // {0x80, 0x25} is 0x2580 = 9600, against the 4800 that Zrt714 writes; the timers at 60, 116 and
  // 172 are named OC 1 to OC 3.
  const std::vector<Change> cases = {
      {116 + 2, {0x00, 0x0C}, "pulse timer OC 2: Mode Cyclic (file) / Timer (clock)"},
      {172 + 8 + 2, {6}, "pulse timer OC 3: On Time 1 06:00:00 (file) / 00:00:00 (clock)"},
      {254, {0x80, 0x25}, "serial ports: COM1 baud rate 9600 (file) / 4800 (clock)"},
      {236 + 2, {2}, "serial strings: COM1 string 2 (file) / 0 (clock)"},
      {236 + 5, {1}, "serial strings: byte 5 0x01 (file) / 0x00 (clock)"},
  };
  // Legacy images are split with the legacy flag and variant 1, whose layout is 266 bytes.
  const auto split = [](const Bytes& b) {
    const ConfigSplit s = SplitConfig(b, true, 1);
    EXPECT_EQ(s.verdict, ConfigSplit::Verdict::Ok);
    return s.contents;
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.line);
    Bytes file = Zrt714();
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    std::vector<std::string> lines;
    for (const auto& d : CompareConfigs(split(file), split(Zrt714())))
      lines.push_back(DifferenceLine(d));
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }
}

// Indexed groups take their index from the payload's first word: serial code 0x0018 with 3 gives
// serial:3, while output codes 0x001A and 0x000E show the index plus one. Legacy codes 0x0008 and
// 0x000F map to plain serial.
TEST(ConfigGroups, FramesBelongToTheGroupsTheirRecordsName) {
  const struct {
    OutFrame frame;
    const char* group;
  } cases[] = {
      {{0x0006, Bytes(24)}, "position"},
      {{0x0007, Bytes(60)}, "timezone"},
      {{0x000C, Bytes(8)}, "enable"},
      {{0x0018, {0x03, 0x00, 0x80, 0x25}}, "serial:3"},
      {{0x001A, {0x01, 0x00, 0x04}}, "output:2"},
      {{0x000E, {0x02, 0x00, 0x04}}, "output:3"},
      {{0x0014, {0x05, 0x00, 0x00, 0x00}}, "irig"},
      {{0x0008, Bytes(22)}, "serial"},
      {{0x000F, Bytes(8)}, "serial"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameGroup(c.frame), c.group) << c.group;

  // A plain name selects every index of its group, while an indexed name matches only itself, so
  // serial:1 does not select serial:10.
  EXPECT_TRUE(GroupSelected({"serial"}, "serial:3"));
  EXPECT_TRUE(GroupSelected({"output"}, "output:1"));
  EXPECT_TRUE(GroupSelected({"timezone", "serial:1"}, "serial:1"));
  EXPECT_FALSE(GroupSelected({"serial:1"}, "serial:10"));
  EXPECT_FALSE(GroupSelected({"timezone"}, "position"));
}

TEST(ConfigGroups, NamesAreCheckedAgainstTheFile) {
  const ConfigContents file = Contents(Config());
  // Spaces around the commas are dropped.
  EXPECT_EQ(ParseGroupList("timezone, serial:1,irig"),
            (std::vector<std::string>{"timezone", "serial:1", "irig"}));
  // CheckGroups returns no message when the file holds every name, and otherwise a message that
  // starts with the reason.
  EXPECT_FALSE(
      CheckGroups(ParseGroupList("timezone,serial:1,output:1,irig,position,enable"), file));
  EXPECT_FALSE(CheckGroups({"serial", "output"}, file));

  const struct {
    const char* names;
    const char* says;
  } refused[] = {
      {"clock", "unknown group \"clock\""},
      {"serial:x", "unknown group \"serial:x\""},
      {"timezone,", "an empty group name"},
      {"serial:2",
       "the file holds no \"serial:2\"; it holds position, timezone, enable, "
       "serial:0, serial:1, output:1, irig"},
      {"output:0", "the file holds no \"output:0\""},
  };
  for (const auto& r : refused) {
    const auto why = CheckGroups(ParseGroupList(r.names), file);
    ASSERT_TRUE(why) << r.names;
    EXPECT_EQ(why->rfind(r.says, 0), 0u) << *why;
  }
  // A plain group name of which the file holds no record is refused too.
  const ConfigContents no_outputs = Contents(Config(2, 0));
  EXPECT_TRUE(CheckGroups({"output"}, no_outputs));
}

}  // namespace
}  // namespace quartell::setup
