// The simulated clock's own side of the link, pinned with bytes written out by hand: frames and
// their checksums, the encrypted wrapping and its cipher, the reader, the double word order and
// the records that describe the clock. The program is tested against the simulator, so these
// keep the simulator honest on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "clocksim/cfb.h"
#include "clocksim/device_records.h"
#include "clocksim/frame_reader.h"
#include "clocksim/wire.h"

namespace quartell::test {
namespace {

using Bytes = std::vector<uint8_t>;
using clocksim::Block;

Block Hex16(const char* hex) {
  Block b{};
  for (size_t i = 0; i < 16; ++i) {
    unsigned v = 0;
    std::sscanf(hex + 2 * i, "%2x", &v);
    b[i] = static_cast<uint8_t>(v);
  }
  return b;
}

TEST(SimWire, PlainFramesCarryBothChecksums) {
  struct Case {
    uint16_t cmd;
    Bytes payload;
    Bytes wire;
  };
  const Case cases[] = {
      {0x0015, {}, {0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00}},
      {0x001A, {0x03, 0x00}, {0x01, 0x1A, 0x00, 0x02, 0x00, 0x03, 0x00, 0x1F, 0x00, 0x03, 0x00}},
      // A payload sum past 65535 keeps its low 16 bits: 258 bytes of 0xFF sum to 0x100FE.
      {0x0004, Bytes(258, 0xFF), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const Bytes got = clocksim::FrameBytes(c.cmd, c.payload, nullptr);
    if (!c.wire.empty()) {
      EXPECT_EQ(got, c.wire);
      continue;
    }
    ASSERT_EQ(got.size(), 9u + 258u);
    EXPECT_EQ(got[5], 0xFE);
    EXPECT_EQ(got[6], 0x00);
    // Header sum: 04 00 02 01 FE 00 = 0x0105.
    EXPECT_EQ(got[7], 0x05);
    EXPECT_EQ(got[8], 0x01);
  }
}

// NIST SP 800-38A, F.3.13 (CFB128-AES128.Encrypt), the first two blocks.
TEST(SimWire, CipherFeedbackMatchesTheStandardVectors) {
  const clocksim::Cfb128 cfb(Hex16("2b7e151628aed2a6abf7158809cf4f3c"));
  const Block iv = Hex16("000102030405060708090a0b0c0d0e0f");
  const Block p1 = Hex16("6bc1bee22e409f96e93d7e117393172a");
  const Block p2 = Hex16("ae2d8a571e03ac9c9eb76fac45af8e51");
  const Block c1 = Hex16("3b3fd92eb72dad20333449f8e83cfb4a");
  const Block c2 = Hex16("c8a64537a0b3a93fcde3cdad9f1ce58b");
  Bytes data(p1.begin(), p1.end());
  data.insert(data.end(), p2.begin(), p2.end());
  ASSERT_TRUE(cfb.Encrypt(iv, data));
  Bytes want(c1.begin(), c1.end());
  want.insert(want.end(), c2.begin(), c2.end());
  EXPECT_EQ(data, want);
  ASSERT_TRUE(cfb.Decrypt(iv, data));
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), Bytes(p1.begin(), p1.end()));

  Bytes odd(17, 0x5A);
  EXPECT_FALSE(cfb.Encrypt(iv, odd));
  EXPECT_EQ(odd, Bytes(17, 0x5A));
}

TEST(SimWire, EncryptedFrameWrapsThePaddedFrameBehindTheVector) {
  const Block key = Hex16("74617276656e6f6c0000000000000000");  // "tarvenol"
  clocksim::SendKey send{clocksim::Cfb128(key), Hex16("00112233445566778899aabbccddeeff")};
  const Bytes wire = clocksim::FrameBytes(0x0015, {}, &send);
  // Outer header: 0x0880, length 16 + 16.
  ASSERT_EQ(wire.size(), 1u + 8u + 32u);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 5), (Bytes{0x01, 0x80, 0x08, 0x20, 0x00}));
  EXPECT_EQ(Bytes(wire.begin() + 9, wire.begin() + 25),
            Bytes(send.vector.begin(), send.vector.end()));
  // The cipher text is the inner frame (its header, then zero padding) under the vector.
  Bytes inner(wire.begin() + 25, wire.end());
  ASSERT_TRUE(send.cipher.Decrypt(send.vector, inner));
  EXPECT_EQ(inner, (Bytes{0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The reader under the same key gives the frame back, marked as encrypted.
  clocksim::FrameReader reader;
  reader.SetKey(key);
  std::vector<clocksim::RxEvent> events;
  reader.Feed(wire, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, clocksim::RxEvent::Kind::kFrame);
  EXPECT_EQ(events[0].cmd, 0x0015);
  EXPECT_TRUE(events[0].encrypted);
}

TEST(SimWire, ReaderSkipsABadHeaderAndFindsTheFrameBehindIt) {
  // A header whose sum is one off, then a good one-word frame.
  Bytes stream = {0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00};
  const Bytes good = {0x01, 0x1A, 0x00, 0x02, 0x00, 0x03, 0x00, 0x1F, 0x00, 0x03, 0x00};
  stream.insert(stream.end(), good.begin(), good.end());
  clocksim::FrameReader reader;
  std::vector<clocksim::RxEvent> events;
  reader.Feed(stream, events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, clocksim::RxEvent::Kind::kDrop);
  EXPECT_EQ(events[0].reason, "hdr-csum");
  EXPECT_EQ(events[1].kind, clocksim::RxEvent::Kind::kFrame);
  EXPECT_EQ(events[1].cmd, 0x001A);
  EXPECT_EQ(events[1].payload, (Bytes{0x03, 0x00}));
}

TEST(SimWire, DoublesTravelWithTheirWordsReversed) {
  Bytes b(8, 0);
  clocksim::PutWireF64(b, 0, 1.0);
  EXPECT_EQ(b, (Bytes{0xF0, 0x3F, 0, 0, 0, 0, 0, 0}));
  const Bytes pi_wire = {0x09, 0x40, 0xFB, 0x21, 0x44, 0x54, 0x18, 0x2D};
  EXPECT_EQ(clocksim::GetWireF64(pi_wire, 0), 3.141592653589793);
  EXPECT_THROW(clocksim::GetWireF64(pi_wire, 1), clocksim::WireShort);
}

TEST(SimWire, ReceiverInformationLaysEveryFieldAtItsOffset) {
  clocksim::ReceiverInfoFields ri;
  ri.model = 0x0105;
  ri.sw_revision = 0x0214;
  ri.sw_name = "FW";
  ri.model_name = "ZRT";
  ri.serial_number = "12";
  ri.epld_name = "E1";
  ri.channels = 12;
  ri.ticks_per_second = 0x00989680;
  ri.features = 0x02113AF7;
  ri.fixed_freq_mantissa = 0x2710;
  ri.fixed_freq_exponent = -3;
  ri.oscillator_type = 7;
  ri.oscillator_flags = 0x21;
  ri.capture_inputs = 2;
  ri.serial_ports = 4;
  ri.string_types = 5;
  ri.prog_outputs = 3;
  ri.flags = 0x0001;
  Bytes want(86, 0);
  const std::pair<size_t, Bytes> fields[] = {
      {0, {0x05, 0x01, 0x14, 0x02, 'F', 'W'}},
      {22, {'Z', 'R', 'T'}},
      {39, {'1', '2'}},
      {56, {'E', '1'}},
      {65, {12, 0x80, 0x96, 0x98, 0x00, 0xF7, 0x3A, 0x11, 0x02, 0x10, 0x27, 0xFD, 0xFF}},
      {78, {7, 0x21, 2, 4, 5, 3, 0x01, 0x00}},
  };
  for (const auto& [at, bytes] : fields)
    std::copy(bytes.begin(), bytes.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
  EXPECT_EQ(ri.Encode(), want);
}

TEST(SimWire, StringTypeReplyAndChangeoverUnitRecords) {
  Bytes entry(42, 0);
  const Bytes head = {0x03, 0x00, 0x1F, 0x00, 0x00, 0x00, 'S', 'A', 'T'};
  std::copy(head.begin(), head.end(), entry.begin());
  EXPECT_EQ(clocksim::StringTypeReply(3, 0x1F, "SAT"), entry);

  EXPECT_EQ(clocksim::scu::Status(0x80BB, 0x2800),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBB, 0x80, 0x00, 0x28}));
  // "Disable Outputs" as the program sends it.
  const auto control = clocksim::scu::DecodeControl(Bytes{0x00, 0x38, 0x00, 0x30, 0, 0, 0, 0});
  EXPECT_EQ(control.mask, 0x3800);
  EXPECT_EQ(control.value, 0x3000);
}

}  // namespace
}  // namespace quartell::test
