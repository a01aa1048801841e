// The tests' frame builder and parser against frames written out by hand from the frame layout.
#include "support/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quartell::test::wire {
namespace {

// One case of building: what the builders made and the bytes written out by hand.
struct BuildCase {
  std::string name;
  Bytes built;
  Bytes expected;
};

TEST(Wire, BuildsFramesByteForByte) {
  const Bytes ff258(258, 0xFF);  // sums to 65790, which keeps 0x00FE
  // Header checksums by hand: 0x15 for the bare request; 0x1A+2+3 = 0x1F; 0x00+0x88+1+0x10 = 0x99;
  // and 7+2+3 = 0x0C for the inner frame.
  const std::vector<BuildCase> cases = {
      {"bare request", Plain(0x0015, {}), {0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00}},
      {"one word",
       Plain(0x001A, {0x03, 0x00}),
       {0x01, 0x1A, 0x00, 0x02, 0x00, 0x03, 0x00, 0x1F, 0x00, 0x03, 0x00}},
      {"flag bit kept in cmd",
       Plain(0x8800, {0x10}),
       {0x01, 0x00, 0x88, 0x01, 0x00, 0x10, 0x00, 0x99, 0x00, 0x10}},
      {"inner frame has no start byte",
       Inner(0x0007, {1, 2}),
       {0x07, 0x00, 0x02, 0x00, 0x03, 0x00, 0x0C, 0x00, 0x01, 0x02}},
  };
  for (const BuildCase& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;

  // Both sums wrap at 65536: data 0x00FE, header 03+03+02+01+FE = 0x0107.
  const Bytes big = Plain(0x0303, ff258);
  // Start byte and 8 header bytes, then the 258 payload bytes.
  ASSERT_EQ(big.size(), 9u + 258u);
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 9),
            (Bytes{0x01, 0x03, 0x03, 0x02, 0x01, 0xFE, 0x00, 0x07, 0x01}));
}

TEST(Wire, EncryptsWithCipherFeedbackOverWholeBlocks) {
  // Two blocks of the CFB-128 example of the block cipher's mode standard, carried in a wrapper.
  const Bytes key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                     0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  const Bytes vector = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                        0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
  const Bytes plain = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9, 0x3d, 0x7e,
                       0x11, 0x73, 0x93, 0x17, 0x2a, 0xae, 0x2d, 0x8a, 0x57, 0x1e, 0x03,
                       0xac, 0x9c, 0x9e, 0xb7, 0x6f, 0xac, 0x45, 0xaf, 0x8e, 0x51};
  const Bytes cipher = {0x3b, 0x3f, 0xd9, 0x2e, 0xb7, 0x2d, 0xad, 0x20, 0x33, 0x34, 0x49,
                        0xf8, 0xe8, 0x3c, 0xfb, 0x4a, 0xc8, 0xa6, 0x45, 0x37, 0xa0, 0xb3,
                        0xa9, 0x3f, 0xcd, 0xe3, 0xcd, 0xad, 0x9f, 0x1c, 0xe5, 0x8b};
  // 32 bytes of input become a payload of 16 + 32 = 48, which is 0x30.
  const Bytes f = Encrypted(key.data(), vector.data(), plain);
  // 0x0880, len 48.
  ASSERT_EQ(f.size(), 9u + 48u);
  // Start byte, cmd 0x0880 low byte first, then len 0x30.
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{0x01, 0x80, 0x08, 0x30, 0x00}));
  // Bytes 9 to 24 are the vector, carried unencrypted right after the header.
  EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 25), vector);
  EXPECT_EQ(Bytes(f.begin() + 25, f.end()), cipher);

  // Not whole blocks: carried as it is.
  const Bytes odd = Encrypted(key.data(), vector.data(), {1, 2, 3});
  // The vector is still prepended; only the encryption is skipped.
  EXPECT_EQ(Bytes(odd.begin() + 25, odd.end()), (Bytes{1, 2, 3}));
}

TEST(Wire, SealedFramesPadToBlocksAndUnsealToTheInnerFrame) {
  // A password shorter than 16 characters is zero-padded to a 16-byte key.
  const Bytes key = KeyOf("tarvenol");
  const Bytes vector(16, 0x5A);
  struct Case {
    Bytes payload;
    size_t outer_len;
  };
  // Inner length 8 + len, padded to a multiple of 16, plus the 16-byte vector.
  for (const Case& c :
       std::vector<Case>{{{}, 32}, {Bytes(8, 1), 32}, {Bytes(9, 1), 48}, {Bytes(162, 7), 192}}) {
    const Bytes f = Sealed(key.data(), vector.data(), 0x0100, c.payload);
    const Parsed p = Parse(f);
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(p.frames[0].payload.size(), c.outer_len) << c.payload.size();
    std::vector<std::string> faults;
    const std::vector<Frame> inner = Unseal(p.frames, key.data(), &faults);
    EXPECT_TRUE(faults.empty());
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].code, 0x0100);
    // The padding must not show up in the payload that comes back.
    EXPECT_EQ(inner[0].payload, c.payload);
  }

  // Under another key the inner frame does not hold together, and the wrapper is reported.
  std::vector<std::string> faults;
  const Bytes other = KeyOf("other");
  // Under a wrong key the decrypted header checksum is expected to fail, so the wrapper is dropped
  // and reported once.
  EXPECT_TRUE(Unseal(Parse(Sealed(key.data(), vector.data(), 0x0007, Bytes(60, 3))).frames,
                     other.data(), &faults)
                  .empty());
  EXPECT_EQ(faults.size(), 1u);
}

TEST(Wire, ParsesHandWrittenStreams) {
  // good: data 5+6 = 0x0B, header 7+2+0x0B = 0x14. flagged: 0x15+0x40+1+5 = 0x5B. bad_header
  // carries 0x15 instead of 0x14. bad_payload's last byte makes the data sum 12, not 0x0B.
  const Bytes good = {0x01, 0x07, 0x00, 0x02, 0x00, 0x0B, 0x00, 0x14, 0x00, 0x05, 0x06};
  const Bytes flagged = {0x01, 0x15, 0x40, 0x01, 0x00, 0x05, 0x00, 0x5B, 0x00, 0x05};
  const Bytes bad_header = {0x01, 0x07, 0x00, 0x02, 0x00, 0x0B, 0x00, 0x15, 0x00, 0x05, 0x06};
  const Bytes bad_payload = {0x01, 0x07, 0x00, 0x02, 0x00, 0x0B, 0x00, 0x14, 0x00, 0x05, 0x07};
  struct Case {
    std::string name;
    Bytes stream;
    std::vector<uint16_t> cmds;
    size_t stray;
    size_t faults;
  };
  // Stray counts: 'A', '\n' and 0x00 make 3. A bad frame's 11 bytes are all stray because none
  // after its start is 0x01. A 3-byte header tail gives 3. A 10-byte cut frame gives 10.
  const std::vector<Case> cases = {
      {"one frame", good, {0x0007}, 0, 0},
      {"flag bits stay in cmd", flagged, {0x4015}, 0, 0},
      {"text between frames", Cat({{'A', '\n'}, good, {0x00}, flagged}), {0x0007, 0x4015}, 3, 0},
      {"bad header checksum", Cat({bad_header, good}), {0x0007}, 11, 1},
      {"bad payload checksum", Cat({bad_payload, good}), {0x0007}, 11, 1},
      {"cut off in the header", Cat({good, {0x01, 0x07, 0x00}}), {0x0007}, 3, 1},
      {"cut off in the payload", Cat({good, Bytes(good.begin(), good.end() - 1)}), {0x0007}, 10, 1},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.stream);
    std::vector<uint16_t> cmds;
    // Comparing cmd rather than code checks that the flag bits survive parsing.
    for (const Frame& f : p.frames) cmds.push_back(f.cmd);
    EXPECT_EQ(cmds, c.cmds) << c.name;
    EXPECT_EQ(p.stray, c.stray) << c.name;
    EXPECT_EQ(p.faults.size(), c.faults) << c.name;
  }
  const Parsed p = Parse(flagged);
  ASSERT_EQ(p.frames.size(), 1u);
  EXPECT_EQ(p.frames[0].code, 0x0015);
  EXPECT_EQ(p.frames[0].payload, Bytes{0x05});
  EXPECT_EQ(Find(p.frames, 0x0015), &p.frames[0]);
  // Find matches on code, so the full cmd with flag bits finds nothing.
  EXPECT_EQ(Find(p.frames, 0x4015), nullptr);
}

}  // namespace
}  // namespace quartell::test::wire
