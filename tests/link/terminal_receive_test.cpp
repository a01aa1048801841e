/*
 * Checks how a serial Terminal turns a byte stream into frames and text lines. Each LinkPoll does
 * at most one read of up to the given limit. It resynchronises after noise and bad checksums,
 * assembles frames split across reads, and hands text between frames to OnTextLine. LinkAliveTick
 * counts ticks without a complete frame. A frame handler may send, or even destroy the link, in
 * the middle of a read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/frame_builder.h"
#include "link/terminal.h"
#include "support/memory_transport.h"

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;
using test::MemoryTransport;
using test::frames::PlainFrame;

struct Received {
  uint16_t code;
  uint16_t cmd;
  Bytes payload;
  bool operator==(const Received&) const = default;
};

// A serial link over memory with a recording frame handler.
struct Rig {
  Rig() {
    auto t = std::make_unique<MemoryTransport>();
    wire = t.get();
    link = std::make_unique<Terminal>(LinkKind::Serial, std::move(t));
    link->OnFrame = [this](const LinkFrame& f, uint16_t code) {
      // Every delivered frame is checked to have a payload span exactly as long as the header's
      // len.
      EXPECT_EQ(f.payload.size(), f.len);
      frames.push_back({code, f.cmd, Bytes(f.payload.begin(), f.payload.end())});
    };
  }
  void Feed(const Bytes& b) { wire->Feed(b); }
  void WithTextLines() {
    link->OnTextLine = [this](const char* line) { lines.emplace_back(line); };
  }
  MemoryTransport* wire;
  std::unique_ptr<Terminal> link;
  std::vector<Received> frames;
  std::vector<std::string> lines;
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(TerminalReceiveTest, StreamsBecomeFrames) {
  const Bytes a = PlainFrame(0x0007, {1, 2, 3});
  const Bytes b = PlainFrame(0x0015, Bytes(86, 0x41));
  Bytes bad_header = PlainFrame(0x0009, {9, 9});
  // Byte 7 is the low byte of the header checksum.
  bad_header[7] ^= 0x01;  // header checksum off by one
  Bytes bad_payload = PlainFrame(0x0009, {9, 9});
  bad_payload.back() ^= 0x01;
  // The header checksum is recomputed as the sum of the cmd and len bytes (0x09 + 0x9D + 0x01 =
  // 0xA7), so only the length makes this frame wrong.
  Bytes oversize = PlainFrame(0x0009, {});  // header announcing 413 payload bytes
  oversize[3] = 0x9D;
  oversize[4] = 0x01;
  oversize[7] = static_cast<uint8_t>(0x09 + 0x9D + 0x01);
  // Together with oversize this pins the limit: 412 payload bytes are accepted, 413 are dropped.
  const Bytes largest = PlainFrame(0x0303, Bytes(412, 0x01));

  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Received> expected;
  } cases[] = {
      {"one frame", a, {{0x0007, 0x0007, {1, 2, 3}}}},
      {"two frames in one read, in order",
       Cat({a, b}),
       {{0x0007, 0x0007, {1, 2, 3}}, {0x0015, 0x0015, Bytes(86, 0x41)}}},
      {"flag bits cleared from the code", PlainFrame(0x4015, {5}), {{0x0015, 0x4015, {5}}}},
      {"noise before a frame", Cat({{0x55, 0x00, 0xFF, 0x02}, a}), {{0x0007, 0x0007, {1, 2, 3}}}},
      // The 8 header bytes are not searched again; the good frame right behind is found.
      {"bad header checksum skipped",
       Cat({Bytes(bad_header.begin(), bad_header.begin() + 9), a}),
       {{0x0007, 0x0007, {1, 2, 3}}}},
      {"bad payload checksum dropped", Cat({bad_payload, a}), {{0x0007, 0x0007, {1, 2, 3}}}},
      {"zero length not delivered",
       Cat({PlainFrame(0x0015, {}), a}),
       {{0x0007, 0x0007, {1, 2, 3}}}},
      {"len beyond the receive frame dropped", Cat({oversize, a}), {{0x0007, 0x0007, {1, 2, 3}}}},
      {"412 payload bytes still fit", largest, {{0x0303, 0x0303, Bytes(412, 0x01)}}},
  };
  // Each case gets a fresh Rig, so no partial frame or counter carries over between cases.
  for (const auto& c : cases) {
    Rig r;
    r.Feed(c.stream);
    // Read in portions of 400, as the poll timer does.
    while (r.wire->Pending() > 0) EXPECT_EQ(LinkPoll(*r.link, 400), 0) << c.what;
    EXPECT_EQ(r.frames, c.expected) << c.what;
  }
}

TEST(TerminalReceiveTest, FrameSplitAcrossPollsIsAssembled) {
  // Whatever the split, the first poll must deliver nothing and the second must deliver exactly
  // one frame.
  for (int split : {1, 3, 9, 10}) {  // inside the header, at its end, inside the payload
    Rig r;
    const Bytes f = PlainFrame(0x0007, {1, 2, 3, 4});
    r.Feed(Bytes(f.begin(), f.begin() + split));
    EXPECT_EQ(LinkPoll(*r.link, 400), 0);
    EXPECT_TRUE(r.frames.empty());
    r.Feed(Bytes(f.begin() + split, f.end()));
    EXPECT_EQ(LinkPoll(*r.link, 400), 0);
    ASSERT_EQ(r.frames.size(), 1u) << split;
    EXPECT_EQ(r.frames[0].payload, (Bytes{1, 2, 3, 4}));
  }
}

// All three limits run on one Rig with 1000 bytes pending, so data is always available. 1000 is
// capped to a single 400-byte request, while 7 passes through unchanged.
TEST(TerminalReceiveTest, OneReadOfAtMost400BytesPerPoll) {
  Rig r;
  r.Feed(Bytes(1000, 0x55));
  struct Case {
    int limit;
    std::vector<int> requests;
  } cases[] = {{400, {400}}, {1000, {400}}, {7, {7}}};
  for (const auto& c : cases) {
    r.wire->read_requests.clear();
    LinkPoll(*r.link, c.limit);
    EXPECT_EQ(r.wire->read_requests, c.requests) << c.limit;
  }
  r.wire->read_requests.clear();
  // A limit of 0 returns 0 without any read request reaching the transport.
  EXPECT_EQ(LinkPoll(*r.link, 0), 0);  // nothing asked for, nothing read
  EXPECT_TRUE(r.wire->read_requests.empty());
}

TEST(TerminalReceiveTest, SilenceCountsTicksWithoutACompleteFrame) {
  Rig r;
  r.Feed(Bytes(50, 0x55));  // noise: no start byte, no text handler
  LinkPoll(*r.link, 400);
  // The tick adds one while the counter is at most the limit, then reports -1 and stays.
  const int expected_result[] = {0, 0, 0, -1, -1};
  // With limit 2 the counter rises to 3, one past the limit, and then stays there while every
  // further tick returns -1.
  const uint32_t expected_silence[] = {1, 2, 3, 3, 3};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LinkAliveTick(*r.link, 2), expected_result[i]) << i;
    EXPECT_EQ(r.link->Silence(), expected_silence[i]) << i;
  }
  Bytes bad = PlainFrame(0x0007, {1});
  bad.back() ^= 1;
  r.Feed(bad);
  LinkPoll(*r.link, 400);
  EXPECT_EQ(r.link->Silence(), 3u);  // a dropped frame is not a sign of life
  // A zero-length frame is not delivered to OnFrame, but as a complete frame it still resets the
  // silence count.
  r.Feed(PlainFrame(0x0400, {}));
  LinkPoll(*r.link, 400);
  EXPECT_EQ(r.link->Silence(), 0u);  // an undelivered empty frame is
  EXPECT_TRUE(r.frames.empty());
}

// With no handler set, a complete frame still resets Silence and the poll returns 0.
TEST(TerminalReceiveTest, FramesCompleteWithoutAHandler) {
  Rig r;
  r.link->OnFrame = nullptr;
  LinkAliveTick(*r.link, 20);
  r.Feed(PlainFrame(0x0007, {1, 2}));
  EXPECT_EQ(LinkPoll(*r.link, 400), 0);
  EXPECT_EQ(r.link->Silence(), 0u);
}

TEST(TerminalReceiveTest, TextLinesBetweenFrames) {
  const std::string ninety(90, 'x');
  std::string numbered;  // "0123456789" repeated, so the lost character is visible
  for (int i = 0; i < 90; ++i) numbered += static_cast<char>('0' + i % 10);
  // The line buffer holds 81 characters. The 82nd character ends that line and is itself lost, so
  // 90 characters plus a newline give lines of 81 and 8.
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "AB\r\n", {"AB"}},
      {"0x03 ends a line", "XY\x03Z\n", {"XY", "Z"}},
      {"0x0E ignored",
       "A\x0e"
       "B\n",
       {"AB"}},
      {"81 characters at most, the 82nd lost",
       numbered + "\n",
       {numbered.substr(0, 81), numbered.substr(82)}},
      {"empty line", "\n", {""}},
      {"NUL between frames is not text", std::string("A\0B\n", 4), {"AB"}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.WithTextLines();
    r.Feed(Bytes(c.stream.begin(), c.stream.end()));
    LinkPoll(*r.link, 400);
    EXPECT_EQ(r.lines, c.lines) << c.what;
  }
}

// The '\n' inside the frame's payload does not end a text line; the text on both sides of the
// frame joins into one line.
TEST(TerminalReceiveTest, FrameBytesAreNotText) {
  Rig r;
  r.WithTextLines();
  r.Feed(Cat({{'H', 'i'}, PlainFrame(0x0007, {'\n', 'Q'}), {'!', '\n'}}));
  LinkPoll(*r.link, 400);
  EXPECT_EQ(r.lines, std::vector<std::string>{"Hi!"});
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0].payload, (Bytes{'\n', 'Q'}));
}

// A default-constructed Terminal is Idle with no transport; polling it returns -1 and never
// reaches OnFrame.
TEST(TerminalReceiveTest, IdleLinkReadsAndSendsNothing) {
  Terminal idle;
  bool called = false;
  idle.OnFrame = [&](const LinkFrame&, uint16_t) { called = true; };
  EXPECT_EQ(LinkPoll(idle, 400), -1);
  EXPECT_EQ(idle.Kind(), LinkKind::Idle);
  EXPECT_EQ(idle.GetTransport(), nullptr);
  EXPECT_FALSE(called);
}

TEST(TerminalReceiveTest, HandlerMayReplaceTheLink) {
  // A failed login replaces the link object from inside the frame handler; the rest of the read
  // must then be left alone rather than run on the freed object.
  Rig r;
  int calls = 0;
  r.link->OnFrame = [&](const LinkFrame&, uint16_t) {
    ++calls;
    r.link.reset();
  };
  r.Feed(Cat({PlainFrame(0x0901, {1}), PlainFrame(0x0901, {2})}));
  // Poll is called on the member itself, so the object it runs on is destroyed during the call. It
  // still returns 0, and the second frame's handler never runs.
  EXPECT_EQ(r.link->Poll(400), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.link, nullptr);
}

TEST(TerminalReceiveTest, HandlerMaySendWhileTheFrameIsRead) {
  Rig r;
  r.link->OnFrame = [&](const LinkFrame& f, uint16_t code) {
    LinkRequest(*r.link, code);
    EXPECT_EQ(f.payload[0], 0x77);  // sending does not touch the receive frame
  };
  r.Feed(PlainFrame(0x000B, {0x77}));
  LinkPoll(*r.link, 400);
  // The request sent from the handler is a header-only frame with the received code.
  EXPECT_EQ(r.wire->written, PlainFrame(0x000B, {}));
}

}  // namespace
}  // namespace quartell::link
