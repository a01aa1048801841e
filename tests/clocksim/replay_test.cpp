// The simulated clock playing a recording back: its own pcapng reader pinned with a file written
// out by hand, and which recorded reply answers which request.
#include "clocksim/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quartell::test {
namespace {

using Bytes = std::vector<uint8_t>;
using clocksim::Frame;
using clocksim::ReadRecording;
using clocksim::RecordedFrame;
using clocksim::Replay;
namespace fs = std::filesystem;

const Bytes kSection = {
    0x0A, 0x0D, 0x0D, 0x0A, 0x1C, 0x00, 0x00, 0x00,  // section header, 28 bytes
    0x4D, 0x3C, 0x2B, 0x1A, 0x01, 0x00, 0x00, 0x00,  // byte-order magic, version 1.0
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // section length unknown
    0x1C, 0x00, 0x00, 0x00,                          // no options
};
Bytes Interface(uint8_t link_type) {
  return {0x01,      0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,  // interface, 20 bytes
          link_type, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,  // link type, snap length
          0x14,      0x00, 0x00, 0x00};                         // no options: microseconds
}
const Bytes kRequest = {
    0x06, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // packet, 56 bytes
    0x00, 0x00, 0x00, 0x00, 0x60, 0xE3, 0x16, 0x00,                          // 1.5 s
    0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,                          // 9 bytes
    0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00,  // request 0x0015
    0x02, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00,                          // outbound
    0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,
};
Bytes Reply(uint8_t hdr_csum) {
  return {0x06, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,     0x00, 0x00, 0x00, 0x00,  //
          0x00, 0x00, 0x00, 0x00, 0x80, 0x84, 0x1E, 0x00,                              // 2.0 s
          0x0B, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00,                              // 11 bytes
          0x01, 0x07, 0x02, 0x02, 0x00, 0x03, 0x00, hdr_csum, 0x00, 0x01, 0x02, 0x00,
          0x02, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,  // inbound
          0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00};
}

struct RecordingFile : ::testing::Test {
  fs::path Write(const std::vector<Bytes>& blocks) {
    path = fs::temp_directory_path() / ("quartell-replay-" + std::to_string(::getpid()));
    std::ofstream out(path, std::ios::binary);
    for (const Bytes& b : blocks) out.write(reinterpret_cast<const char*>(b.data()), b.size());
    return path;
  }
  void TearDown() override { fs::remove(path); }
  fs::path path;
};

TEST_F(RecordingFile, FramesWithTimeAndDirection) {
  // The second reply's header checksum is wrong (0x0C instead of 0x0E): left out.
  const auto frames =
      ReadRecording(Write({kSection, Interface(147), kRequest, Reply(0x0E), Reply(0x0C)}));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_DOUBLE_EQ(frames[0].time, 1.5);
  EXPECT_FALSE(frames[0].from_clock);
  EXPECT_EQ(frames[0].cmd, 0x0015);
  EXPECT_TRUE(frames[0].payload.empty());
  EXPECT_DOUBLE_EQ(frames[1].time, 2.0);
  EXPECT_TRUE(frames[1].from_clock);
  EXPECT_EQ(frames[1].cmd, 0x0207);
  EXPECT_EQ(frames[1].payload, (Bytes{0x01, 0x02}));
}

TEST_F(RecordingFile, RefusedWithItsCause) {
  struct Case {
    std::vector<Bytes> blocks;
    const char* cause;
  } cases[] = {
      {{Interface(147), kRequest}, "no pcapng recording"},
      {{kSection, Interface(1), kRequest}, "holds no frame of the clock link"},
      {{kSection, Interface(147), Bytes(kRequest.begin(), kRequest.begin() + 40)}, "cut short"},
  };
  for (const Case& c : cases) {
    try {
      ReadRecording(Write(c.blocks));
      ADD_FAILURE() << "accepted, expected: " << c.cause;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
    }
  }
}

RecordedFrame Sent(double t, uint16_t cmd, Bytes payload = {}) {
  return {t, false, cmd, std::move(payload)};
}
RecordedFrame Got(double t, uint16_t cmd, Bytes payload) {
  return {t, true, cmd, std::move(payload)};
}

std::vector<Bytes> Answer(Replay& r, uint16_t cmd, Bytes payload = {}, double now = 1000) {
  std::vector<Frame> out;
  r.Handle(cmd, payload, now, out);
  std::vector<Bytes> payloads;
  for (const Frame& f : out) payloads.push_back(f.payload);
  return payloads;
}

TEST(ReplayTest, RequestsGetTheirOwnReplies) {
  Replay r({
      // Two ports asked for at once; each reply names its port first.
      Sent(1.0, 0x0017, {0, 0}),
      Sent(1.0, 0x0017, {1, 0}),
      Got(1.1, 0x0017, {0, 0, 0xAA}),
      Got(1.2, 0x0017, {1, 0, 0xBB}),
      // A write, then the read-back: the reply is the read-back's.
      Sent(2.0, 0x0021, {1, 0}),
      Sent(2.0, 0x0021),
      Got(2.1, 0x0021, {1, 0}),
      // One request, one reply per entry.
      Sent(3.0, 0x0016, {0xFF, 0xFF}),
      Got(3.1, 0x0016, {0, 0, 0x11}),
      Got(3.2, 0x0016, {1, 0, 0x22}),
      // Asked twice: the second time gets the second answer, and then it stays.
      Sent(4.0, 0x0207),
      Got(4.1, 0x0207, {1, 0}),
      Sent(5.0, 0x0207),
      Got(5.1, 0x0207, {2, 0}),
  });
  EXPECT_EQ(Answer(r, 0x0017, {1, 0}), (std::vector<Bytes>{{1, 0, 0xBB}}));
  EXPECT_EQ(Answer(r, 0x0017, {0, 0}), (std::vector<Bytes>{{0, 0, 0xAA}}));
  EXPECT_EQ(Answer(r, 0x0021, {1, 0}), std::vector<Bytes>{});
  EXPECT_EQ(Answer(r, 0x0021), (std::vector<Bytes>{{1, 0}}));
  EXPECT_EQ(Answer(r, 0x0016, {0xFF, 0xFF}), (std::vector<Bytes>{{0, 0, 0x11}, {1, 0, 0x22}}));
  EXPECT_EQ(Answer(r, 0x0207), (std::vector<Bytes>{{1, 0}}));
  EXPECT_EQ(Answer(r, 0x0207), (std::vector<Bytes>{{2, 0}}));
  EXPECT_EQ(Answer(r, 0x0207), (std::vector<Bytes>{{2, 0}}));

  std::vector<Frame> out;
  EXPECT_FALSE(r.Handle(0x0017, Bytes{2, 0}, 1000, out)) << "port 2 was never asked for";
  EXPECT_TRUE(out.empty());
}

// A current-time record (channel 0xFFFF) of 2026-12-31 23:59:59.5 (a Thursday, day 365).
Bytes TimeRecord() {
  return {0xFF, 0xFF, 0,    0,    0,    0,    0, 0, 0, 0, 0, 0,  // channel, bytes not used
          0xEA, 0x07, 12,   31,   0x6D, 0x01, 4,  // 2026, December 31, day 365, Thursday
          23,   59,   59,                         // 23:59:59
          0x40, 0x4B, 0x4C, 0x00,                 // fraction 5000000 (0.5 s)
          0x10, 0x0E, 0x00, 0x00,                 // offset 3600
          0x41, 0x00};                            // status
}

TEST(ReplayTest, UnaskedFramesEverySecondWithTheClockTimeMovingOn) {
  Replay r({Got(100.2, 0x0004, TimeRecord()), Got(100.3, 0x020C, {0, 0}),
            Got(101.2, 0x0004, TimeRecord())});
  ASSERT_EQ(r.UnaskedSeconds(), 2u);
  std::vector<Frame> out;
  // Played 1.75 s after it was recorded: 2027-01-01 00:00:01.25, a Friday, day 1.
  r.Second(100.2 + 1.75, out);
  ASSERT_EQ(out.size(), 2u);
  Bytes expected = TimeRecord();
  const Bytes moved = {0xEB, 0x07, 1, 1, 0x01, 0x00, 5, 0, 0, 1, 0xA0, 0x25, 0x26, 0x00};
  std::copy(moved.begin(), moved.end(), expected.begin() + 12);
  EXPECT_EQ(out[0].cmd, 0x0004);
  EXPECT_EQ(out[0].payload, expected);
  EXPECT_EQ(out[1].cmd, 0x020C);
  // The next second plays the next recorded one, then the first again.
  out.clear();
  r.Second(200, out);
  EXPECT_EQ(out.size(), 1u);
  out.clear();
  r.Second(201, out);
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace quartell::test
