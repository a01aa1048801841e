// The simulated clock as a partner of the file commands: the records of both configuration
// layouts and of the almanac, writes that read back, and the clock that stops answering.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "clocksim/clock_model.h"
#include "clocksim/options.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::clocksim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kNow = 1.7e9;

// The replies of one frame from the program.
std::vector<Frame> Ask(ClockModel& m, uint16_t code, const Bytes& payload = {}) {
  std::vector<Frame> out;
  m.Handle(code, payload, kNow, out);
  return out;
}
Bytes Index(uint16_t i) {
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
}
// The one reply's payload, or nothing.
Bytes ReplyTo(ClockModel& m, uint16_t code, const Bytes& payload = {}) {
  auto r = Ask(m, code, payload);
  return r.size() == 1 ? r[0].payload : Bytes{};
}

TEST(ClocksimFiles, AlmanacOfThirtyTwoDistinctSatellites) {
  Options o;
  ClockModel m(o, kNow);
  std::set<Bytes> seen;
  for (uint16_t sv = 1; sv <= 32; ++sv) {
    const Bytes r = ReplyTo(m, link::kCodeAlmanacSatellite, Index(sv));
    ASSERT_EQ(r.size(), 90u) << sv;
    EXPECT_EQ(link::GetU16(r, 0), sv);
    seen.insert(Bytes(r.begin() + 2, r.end()));
  }
  EXPECT_EQ(seen.size(), 32u);
  EXPECT_TRUE(ReplyTo(m, link::kCodeAlmanacSatellite, Index(33)).empty());
  EXPECT_EQ(ReplyTo(m, link::kCodeAlmanacConfig).size(), 162u);
  const Bytes utc = ReplyTo(m, link::kCodeUtcParameters);
  ASSERT_EQ(utc.size(), 36u);
  // 1e-9 in the clock's word order: the PC's most significant word first.
  EXPECT_EQ(Bytes(utc.begin(), utc.begin() + 8),
            (Bytes{0x11, 0x3E, 0x0B, 0x2E, 0x26, 0xE8, 0x95, 0xD6}));
  EXPECT_EQ(ReplyTo(m, link::kCodeIonoCorrection).size(), 68u);

  // Another seed, another almanac: a file sent to it changes something.
  o.seed = 2;
  ClockModel other(o, kNow);
  for (uint16_t code :
       {link::kCodeAlmanacConfig, link::kCodeUtcParameters, link::kCodeIonoCorrection})
    EXPECT_NE(ReplyTo(other, code), ReplyTo(m, code)) << code;
  EXPECT_NE(ReplyTo(other, link::kCodeAlmanacSatellite, Index(5)),
            ReplyTo(m, link::kCodeAlmanacSatellite, Index(5)));
}

TEST(ClocksimFiles, ConfigurationRecordsFollowTheReceiverInformation) {
  Options o;
  o.com_ports = 3;
  o.prog_outputs = 2;
  ClockModel m(o, kNow);
  const Bytes info = ReplyTo(m, link::kCodeReceiverInfo);
  ASSERT_EQ(info.size(), 86u);
  EXPECT_EQ(info[81], 3);
  EXPECT_EQ(info[83], 2);
  EXPECT_NE(info[70] & 0x10, 0);  // IRIG
  for (uint16_t p = 0; p < 3; ++p) EXPECT_EQ(ReplyTo(m, 0x0017, Index(p)).size(), 38u) << p;
  EXPECT_TRUE(ReplyTo(m, 0x0017, Index(3)).empty());
  for (uint16_t p = 0; p < 2; ++p) EXPECT_EQ(ReplyTo(m, 0x0019, Index(p)).size(), 82u) << p;
  EXPECT_TRUE(ReplyTo(m, 0x0019, Index(2)).empty());
  EXPECT_EQ(ReplyTo(m, 0x001B).size(), 8u);
  EXPECT_EQ(ReplyTo(m, 0x0006).size(), 24u);
  EXPECT_EQ(ReplyTo(m, 0x0007).size(), 60u);
  EXPECT_EQ(ReplyTo(m, 0x000C).size(), 8u);
}

TEST(ClocksimFiles, LegacyProfilesKeepTheLegacyRecords) {
  Options o;
  o.profile = ProfileKind::kZrt714;
  ClockModel m(o, kNow);
  EXPECT_TRUE(Ask(m, link::kCodeReceiverInfo).empty());
  EXPECT_EQ(ReplyTo(m, 0x0008).size(), 22u);
  EXPECT_EQ(ReplyTo(m, 0x000F).size(), 8u);
  for (uint8_t p = 0; p < 3; ++p) {
    const Bytes prog = ReplyTo(m, 0x000E, {p});
    ASSERT_EQ(prog.size(), 56u);
    EXPECT_EQ(prog[0], p);
  }
}

TEST(ClocksimFiles, WritesReadBackAsTheFileSendsThem) {
  Options o;
  ClockModel m(o, kNow);
  struct Case {
    const char* name;
    uint16_t write_code;
    Bytes record;
    uint16_t read_code;
    Bytes read_index;
    size_t at;  // where the written bytes show in the record read back
  };
  // Ports, outputs and enable flags take only what the clock supports (their windows' tests
  // change them within that); a file carries records the clock reported, so those go back as
  // they were read.
  const Bytes enable = ReplyTo(m, 0x000C, {});
  const Bytes port_info = ReplyTo(m, 0x0017, Index(1));
  const Bytes out_info = ReplyTo(m, 0x0019, Index(1));
  ASSERT_GE(enable.size(), 8u);
  ASSERT_GE(port_info.size(), 18u);
  ASSERT_GE(out_info.size(), 70u);
  const Bytes port(port_info.begin(), port_info.begin() + 18);
  const Bytes out(out_info.begin(), out_info.begin() + 70);
  Bytes alm(90, 0x7C);
  alm[0] = 9;
  alm[1] = 0;
  const Case cases[] = {
      {"position", 0x0006, Bytes(24, 0x11), 0x0006, {}, 0},
      {"time zone", 0x0007, Bytes(60, 0x12), 0x0007, {}, 0},
      {"enable flags", 0x000C, Bytes(enable.begin(), enable.begin() + 8), 0x000C, {}, 0},
      {"serial port 1", 0x0018, port, 0x0017, Index(1), 0},
      {"pulse output 1", 0x001A, out, 0x0019, Index(1), 0},
      {"irig", 0x0014, Bytes{0x03, 0x00, 0x01, 0x00}, 0x001B, {}, 0},  // code 3, flags 1
      {"almanac 9", 0x0101, alm, 0x0101, Index(9), 0},
      {"health", 0x0100, Bytes(162, 0x15), 0x0100, {}, 0},
      {"utc", 0x0103, Bytes(36, 0x16), 0x0103, {}, 0},
      {"iono", 0x0104, Bytes(68, 0x17), 0x0104, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Ask(m, c.write_code, c.record).empty()) << c.name;
    const Bytes back = ReplyTo(m, c.read_code, c.read_index);
    ASSERT_GE(back.size(), c.at + c.record.size()) << c.name;
    EXPECT_EQ(Bytes(back.begin() + static_cast<long>(c.at),
                    back.begin() + static_cast<long>(c.at + c.record.size())),
              c.record)
        << c.name;
  }
}

TEST(ClocksimFiles, StallStopsAnsweringOneCodeAfterNRequests) {
  const ParseResult p = ParseOptions({"--stall", "0x0101:3"});
  ASSERT_TRUE(p.error.empty()) << p.error;
  EXPECT_EQ(p.options.stall_code, 0x0101);
  EXPECT_EQ(p.options.stall_after, 3);
  for (const char* bad : {"0x0101", "zz:3", "0x0101:-1", "0:3", "0x1000:1", "0x0101:"})
    EXPECT_FALSE(ParseOptions({"--stall", bad}).error.empty()) << bad;

  ClockModel m(p.options, kNow);
  for (uint16_t sv = 1; sv <= 3; ++sv)
    EXPECT_EQ(Ask(m, link::kCodeAlmanacSatellite, Index(sv)).size(), 1u) << sv;
  for (uint16_t sv = 4; sv <= 6; ++sv)
    EXPECT_TRUE(Ask(m, link::kCodeAlmanacSatellite, Index(sv)).empty()) << sv;
  // Other requests are still answered.
  EXPECT_EQ(Ask(m, link::kCodeAlmanacConfig).size(), 1u);
}

}  // namespace
}  // namespace quartell::clocksim
