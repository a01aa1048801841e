/*
 * Runs Terminal over an in-memory transport with a session key and checks the encrypted receive
 * path. Frames one link sends are decoded by another link with the same key, using the vector
 * carried in each frame. Any failure to unwrap an encrypted frame makes LinkPoll return -1 and
 * drops the rest of that read. Plain frames still arrive alongside encrypted ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/codes.h"
#include "link/frame_builder.h"
#include "link/terminal.h"
#include "support/memory_transport.h"

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;
using test::MemoryTransport;
using namespace test::frames;

// Only 8 of the 16 key bytes are listed; aggregate initialisation makes the rest zero.
const uint8_t kKey[16] = {'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'};
const uint8_t kVector[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                             0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// code is the handler's second argument and cmd is the frame's own command; they differ when flag
// bits are set.
struct Received {
  uint16_t code;
  uint16_t cmd;
  Bytes payload;
  bool operator==(const Received&) const = default;
};

// The transport is owned by the Terminal; wire is a raw pointer into it for feeding and inspecting
// bytes, valid while link lives.
struct Rig {
  Rig() {
    auto t = std::make_unique<MemoryTransport>();
    wire = t.get();
    link = std::make_unique<Terminal>(LinkKind::Network, std::move(t));
    link->SetSessionKey(kKey);
    link->OnFrame = [this](const LinkFrame& f, uint16_t code) {
      frames.push_back({code, f.cmd, Bytes(f.payload.begin(), f.payload.end())});
    };
  }
  MemoryTransport* wire;
  std::unique_ptr<Terminal> link;
  std::vector<Received> frames;
};

TEST(TerminalEncryptedTest, WhatOneLinkEncryptsAnotherDecrypts) {
  Rig sender, receiver;
  Bytes record(162);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i);
  sender.link->SendRecord(0x0100, record);
  LinkSendWord(*sender.link, 0x001A, 3);
  LinkRequest(*sender.link, 0x0015);                // empty, no flag: not delivered
  LinkRequest(*sender.link, 0x0901 | kCmdFlagAck);  // empty with bit 14: delivered
  receiver.wire->Feed(sender.wire->written);
  while (receiver.wire->Pending() > 0) EXPECT_EQ(LinkPoll(*receiver.link, 400), 0);
  // The word 3 arrives as the two little-endian bytes {3, 0}. For the flagged request, code has
  // the flag cleared to 0x0901 while cmd keeps 0x4901.
  const std::vector<Received> expected = {
      {0x0100, 0x0100, record}, {0x001A, 0x001A, {3, 0}}, {0x0901, 0x4901, {}}};
  EXPECT_EQ(receiver.frames, expected);
}

TEST(TerminalEncryptedTest, ReceivedFramesCarryTheSendersVector) {
  Rig r;  // its own vector is random; the frame's vector is kVector
  r.wire->Feed(EncryptedFrame(kKey, kVector, PadTo16(InnerFrame(0x0007, {1, 2, 3}))));
  EXPECT_EQ(LinkPoll(*r.link, 400), 0);
  EXPECT_EQ(r.frames, (std::vector<Received>{{0x0007, 0x0007, {1, 2, 3}}}));
}

TEST(TerminalEncryptedTest, FailedUnwrappingEndsThePoll) {
  Bytes bad_header = InnerFrame(0x0007, {1, 2, 3});
  // One bit is flipped in an otherwise valid inner frame before it is encrypted. The outer frame
  // therefore stays intact and only the unwrap finds the fault.
  bad_header[6] ^= 1;
  Bytes bad_data = InnerFrame(0x0007, {1, 2, 3});
  bad_data[4] ^= 1;
  Bytes too_long = InnerFrame(0x0007, Bytes(9, 1));  // inner len 8 + 9 > 16 decrypted bytes
  // Cutting to 16 bytes leaves one whole cipher block, so encryption works, but the inner header
  // asks for more than those 16 bytes.
  too_long.resize(16);
  Bytes short_outer = PlainFrame(0x0880, Bytes(10, 0));  // less than a vector
  struct Case {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"inner header checksum", EncryptedFrame(kKey, kVector, PadTo16(bad_header))},
      {"inner data checksum", EncryptedFrame(kKey, kVector, PadTo16(bad_data))},
      {"cipher text not whole blocks", EncryptedFrame(kKey, kVector, Bytes(20, 0))},
      {"inner frame beyond the decrypted bytes", EncryptedFrame(kKey, kVector, too_long)},
      {"no cipher text", EncryptedFrame(kKey, kVector, {})},
      {"shorter than the vector", short_outer},
  };
  for (const auto& c : cases) {
    Rig r;
    // The tick makes Silence nonzero first, so the check below shows that the complete outer frame
    // reset it even though unwrapping failed.
    LinkAliveTick(*r.link, 20);
    const Bytes good = EncryptedFrame(kKey, kVector, PadTo16(InnerFrame(0x0005, {7})));
    r.wire->Feed(c.frame);
    r.wire->Feed(good);  // same read: discarded with the failing frame's poll
    EXPECT_EQ(LinkPoll(*r.link, 400), -1) << c.what;
    EXPECT_TRUE(r.frames.empty()) << c.what;
    EXPECT_EQ(r.link->Silence(), 0u) << c.what;  // the outer frame itself was complete
    // A good frame in a fresh read is delivered, so a failed unwrap leaves no state behind that
    // blocks later frames.
    r.wire->Feed(good);
    EXPECT_EQ(LinkPoll(*r.link, 400), 0) << c.what;
    EXPECT_EQ(r.frames.size(), 1u) << c.what;
  }
}

TEST(TerminalEncryptedTest, PlainFramesStillArriveOnAnEncryptedLink) {
  Rig r;
  r.wire->Feed(PlainFrame(0x0004, Bytes(32, 9)));
  EXPECT_EQ(LinkPoll(*r.link, 400), 0);
  EXPECT_EQ(r.frames, (std::vector<Received>{{0x0004, 0x0004, Bytes(32, 9)}}));
}

}  // namespace
}  // namespace quartell::link
