/*
 * Tests the almanac transfer in both directions. AlmanacReceiver is a request/reply stepper: First
 * gives the opening request, and each OnReply consumes a reply, fills in the next request and a
 * status line, and returns Next, Done or Ignored while writing into a 3170-byte image exposed by
 * Bytes. The image is 162 config bytes, 33 slots of 88 (162+33·88=3066), then 36 and 68 bytes.
 * PlanAlmanacSend turns an image of exactly that size back into 35 frames. AlmanacSatelliteRecord
 * decodes and encodes one 90-byte satellite reply.
 */
#include "setup/almanac_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/codes.h"

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;

// An almanac reply: satellite number, then 88 bytes of `fill`.
Bytes SatelliteReply(uint16_t sv, uint8_t fill) {
  // 90 bytes: a two-byte satellite number followed by its 88 almanac bytes.
  Bytes b(90, fill);
  b[0] = static_cast<uint8_t>(sv);
  b[1] = static_cast<uint8_t>(sv >> 8);
  return b;
}

TEST(AlmanacReceive, ThirtyFiveRequestsAndAFileOf3170Bytes) {
  AlmanacReceiver rx;
  std::vector<OutFrame> requests = {rx.First()};
  std::vector<std::string> statuses;
  // The loop plays the clock: it answers whatever request came last. The 50-round guard stops a
  // stepper that never reports Done.
  for (int guard = 0; guard < 50; ++guard) {
    const OutFrame& req = requests.back();
    Bytes reply;
    switch (req.code) {
      case 0x0101: {
        // The requested number is read low byte first, and the reply is filled with that number's
        // low byte, so each slot shows which satellite landed there.
        const uint16_t sv = static_cast<uint16_t>(req.payload[0] | req.payload[1] << 8);
        reply = SatelliteReply(sv, static_cast<uint8_t>(sv));
        break;
      }
      case 0x0100:
        reply = Bytes(162, 0xA0);
        break;
      case 0x0103:
        reply = Bytes(36, 0xB0);
        break;
      case 0x0104:
        reply = Bytes(68, 0xC0);
        break;
      // Any other code gets an empty reply.
      default:
        break;
    }
    OutFrame next;
    std::string status;
    const auto step = rx.OnReply(req.code, reply, next, status);
    statuses.push_back(status);
    if (step == AlmanacReceiver::Step::Done) break;
    ASSERT_EQ(step, AlmanacReceiver::Step::Next);
    requests.push_back(next);
  }
  // 35 requests: satellites 1 to 32, then 0x0100, 0x0103 and 0x0104.
  ASSERT_EQ(requests.size(), 35u);
  for (uint16_t sv = 1; sv <= 32; ++sv)
    EXPECT_EQ(requests[sv - 1], (OutFrame{0x0101, {static_cast<uint8_t>(sv), 0}}));
  EXPECT_EQ(requests[32], (OutFrame{0x0100, {}}));
  EXPECT_EQ(requests[33], (OutFrame{0x0103, {}}));
  EXPECT_EQ(requests[34], (OutFrame{0x0104, {}}));
  // Each status names the request that follows the reply. The reply for SV 1 yields "SV 2", and
  // the reply for SV 32 yields the config/health status.
  EXPECT_EQ(statuses[0], "reading Almanac for SV 2");
  EXPECT_EQ(statuses[30], "reading Almanac for SV 32");
  EXPECT_EQ(statuses[31], "reading config/health");
  EXPECT_EQ(statuses[32], "reading UTC parameter");
  EXPECT_EQ(statuses[33], "reading ionospheric corrections");
  EXPECT_EQ(statuses[34], "...done");

  // Satellite k+1 lands at 162+88k; for example, SV 1 fills 162..249. Slot 33 (2978..3065) is
  // never requested and stays zero, followed by UTC at 3066 and the ionospheric data at
  // 3102..3169.
  const auto& f = rx.Bytes();
  ASSERT_EQ(f.size(), 3170u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 162), Bytes(162, 0xA0));
  for (size_t k = 0; k < 32; ++k)
    EXPECT_EQ(Bytes(f.begin() + 162 + 88 * static_cast<long>(k),
                    f.begin() + 250 + 88 * static_cast<long>(k)),
              Bytes(88, static_cast<uint8_t>(k + 1)))
        << k;
  EXPECT_EQ(Bytes(f.begin() + 2978, f.begin() + 3066), Bytes(88, 0));
  EXPECT_EQ(Bytes(f.begin() + 3066, f.begin() + 3102), Bytes(36, 0xB0));
  EXPECT_EQ(Bytes(f.begin() + 3102, f.end()), Bytes(68, 0xC0));
}

// The request counter advances on every accepted almanac reply. The slot comes from the number
// inside the reply, and numbers 0 and 33 have no slot.
TEST(AlmanacReceive, SatelliteZeroAndThirtyThreeCountButAreNotStored) {
  AlmanacReceiver rx;
  OutFrame next;
  std::string status;
  EXPECT_EQ(rx.OnReply(0x0101, SatelliteReply(0, 0x55), next, status), AlmanacReceiver::Step::Next);
  EXPECT_EQ(next, (OutFrame{0x0101, {2, 0}}));  // the count moves on regardless
  EXPECT_EQ(rx.OnReply(0x0101, SatelliteReply(33, 0x66), next, status),
            AlmanacReceiver::Step::Next);
  EXPECT_EQ(next, (OutFrame{0x0101, {3, 0}}));
  // An almanac reply may come as 0x0201, and its own number decides the slot.
  EXPECT_EQ(rx.OnReply(0x0201, SatelliteReply(7, 0x77), next, status), AlmanacReceiver::Step::Next);
  EXPECT_EQ(next, (OutFrame{0x0101, {4, 0}}));
  for (uint8_t b : rx.Bytes())
    if (b == 0x55 || b == 0x66) FAIL() << "satellite 0 or 33 stored";
  // SV 7 fills slot index 6, bytes 162+88·6 through 162+88·7-1.
  EXPECT_EQ(rx.Bytes()[162 + 88 * 6], 0x77);
  EXPECT_EQ(rx.Bytes()[162 + 88 * 7 - 1], 0x77);
}

// Ignored replies neither advance the request nor touch the image. A six-byte 0x0201 is passed
// over while a 90-byte one is stored, so length decides. Out-of-order 0x0100 is passed over too.
TEST(AlmanacReceive, OtherRepliesArePassedOver) {
  AlmanacReceiver rx;
  OutFrame next;
  std::string status;
  struct Case {
    uint16_t code;
    Bytes payload;
  };
  const Case cases[] = {
      {0x0201, Bytes{0, 0, 5, 0, 9, 0}},  // the GLONASS satellite counts of every second
      {0x0101, Bytes(89, 1)},             // too short for an almanac record
      {0x0100, Bytes(162, 1)},            // not asked for yet
      {0x0004, Bytes(32, 1)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rx.OnReply(c.code, c.payload, next, status), AlmanacReceiver::Step::Ignored)
        << c.code;
  EXPECT_EQ(rx.Awaited(), 0x0101);
  EXPECT_EQ(rx.Bytes(), (std::array<uint8_t, 3170>{}));
}

// The 0xEE bytes in slot 33 must appear in no frame. Satellite frames carry the number k+1 low
// byte first, then that slot's 88 bytes.
TEST(AlmanacSend, ThirtyFiveFramesFromAFileOfExactly3170Bytes) {
  Bytes file(3170, 0);
  for (size_t i = 0; i < 162; ++i) file[i] = 0xA0;
  for (size_t k = 0; k < 32; ++k)
    for (size_t i = 0; i < 88; ++i) file[162 + 88 * k + i] = static_cast<uint8_t>(k + 1);
  for (size_t i = 2978; i < 3066; ++i) file[i] = 0xEE;  // the spare slot is never sent
  for (size_t i = 3066; i < 3102; ++i) file[i] = 0xB0;
  for (size_t i = 3102; i < 3170; ++i) file[i] = 0xC0;
  const auto frames = PlanAlmanacSend(file);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 35u);
  for (uint16_t k = 0; k < 32; ++k) {
    Bytes want(90, static_cast<uint8_t>(k + 1));
    want[0] = static_cast<uint8_t>(k + 1);
    want[1] = 0;
    EXPECT_EQ((*frames)[k], (OutFrame{0x0101, want})) << k;
  }
  EXPECT_EQ((*frames)[32], (OutFrame{0x0100, Bytes(162, 0xA0)}));
  EXPECT_EQ((*frames)[33], (OutFrame{0x0103, Bytes(36, 0xB0)}));
  EXPECT_EQ((*frames)[34], (OutFrame{0x0104, Bytes(68, 0xC0)}));

  // Any size other than 3170, including empty, gives no plan at all rather than a partial one.
  for (size_t size : {size_t{0}, size_t{3169}, size_t{3171}})
    EXPECT_FALSE(PlanAlmanacSend(Bytes(size, 0))) << size;
}

// The bytes 02 01 decode to satellite 0x0102, and Encode writes the same 90 bytes back.
TEST(AlmanacSatelliteRecord, NumberThenAlmanac) {
  Bytes wire = SatelliteReply(0x0102, 0x3C);
  const auto r = AlmanacSatelliteRecord::Decode(wire);
  EXPECT_EQ(r.satellite, 0x0102);
  EXPECT_EQ(r.almanac[0], 0x3C);
  Bytes back(90, 0);
  r.Encode(back);
  EXPECT_EQ(back, wire);
}

}  // namespace
}  // namespace quartell::setup
