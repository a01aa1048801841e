/*
 * Tests how a Terminal frames and writes what it sends over an in-memory transport: a lone start
 * byte, then an 8-byte header of command, length, payload checksum and header checksum, all
 * little-endian, followed by the payload. Wired hands a MemoryTransport to the Terminal and keeps
 * a raw pointer to it, so each test can inspect the separate writes and their concatenation.
 * Further cases cover closed links, raw text, the frame size limit, and the encrypted wrapping,
 * which is read back with the tests' own parser and decryption. The last test checks when the
 * session vector changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/terminal.h"
#include "support/memory_transport.h"
#include "support/wire.h"

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;
using test::MemoryTransport;

// The raw pointer is taken before the transport is moved into the Terminal, which then owns it, so
// the pointer stays valid only while `link` lives.
struct Wired {
  Wired() {
    auto t = std::make_unique<MemoryTransport>();
    wire = t.get();
    link = std::make_unique<Terminal>(LinkKind::Serial, std::move(t));
  }
  MemoryTransport* wire;
  std::unique_ptr<Terminal> link;
};

TEST(FrameChecksumTest, SumsBytesModulo65536) {
  const Bytes three = {1, 2, 3};
  const Bytes ff300(300, 0xFF);  // 76500 keeps only its low 16 bits
  struct Case {
    const Bytes* bytes;
    int16_t count;
    uint16_t expected;
  } cases[] = {{&three, 3, 6}, {&three, 0, 0}, {&three, -1, 0}, {&ff300, 300, 76500 - 65536}};
  // Zero and negative counts sum nothing, so both give 0; 300 bytes of 0xFF sum to 76500, which
  // wraps to 76500 − 65536 = 10964.
  for (const auto& c : cases) {
    EXPECT_EQ(FrameChecksum(c.bytes->data(), c.count), c.expected) << "count " << c.count;
  }
}

TEST(TerminalSendTest, StartByteAloneThenHeaderAndPayload) {
  struct Case {
    const char* what;
    std::function<void(Terminal&)> send;
    Bytes header_and_payload;
  } cases[] = {
      {"bare request 0x0015",
       [](Terminal& t) { LinkRequest(t, 0x0015); },
       {0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00}},
      {"word 3 on 0x001A",
       [](Terminal& t) { LinkSendWord(t, 0x001A, 3); },
       {0x1A, 0x00, 0x02, 0x00, 0x03, 0x00, 0x1F, 0x00, 0x03, 0x00}},
      {"LAN address write keeps bit 15",
       [](Terminal& t) {
         t.SendRecord(0x8800, Bytes{0xAA, 0x55});
       },
       {0x00, 0x88, 0x02, 0x00, 0xFF, 0x00, 0x89, 0x01, 0xAA, 0x55}},
  };
  // The header checksum is the sum of the six header bytes before it: in the second case 0x1A +
  // 0x02 + 0x03 = 0x1F, in the third 0x88 + 0x02 + 0xFF = 0x189, written 0x89, 0x01, with the
  // command keeping its top bit.
  for (const auto& c : cases) {
    Wired w;
    c.send(*w.link);
    // Each send makes two writes: the start byte by itself, then header and payload together.
    ASSERT_EQ(w.wire->writes.size(), 2u) << c.what;
    EXPECT_EQ(w.wire->writes[0], Bytes{0x01}) << c.what;
    EXPECT_EQ(w.wire->writes[1], c.header_and_payload) << c.what;
  }
}

TEST(TerminalSendTest, PayloadChecksumKeepsLow16Bits) {
  Wired w;
  const Bytes record(388, 0xFF);  // 98940 = 0x1827C
  w.link->SendRecord(0x0100, record);
  ASSERT_EQ(w.wire->writes.size(), 2u);
  const Bytes& f = w.wire->writes[1];
  // The eight header bytes come before the 388 payload bytes.
  ASSERT_EQ(f.size(), 8u + 388u);
  // 388 × 0xFF = 98940 = 0x1827C, of which 0x827C is kept; the header checksum then adds the
  // command bytes 0x00, 0x01, the length bytes 0x84, 0x01 (388) and these two checksum bytes.
  EXPECT_EQ(f[4] | (f[5] << 8), 0x827C);
  EXPECT_EQ(f[6] | (f[7] << 8), 0x00 + 0x01 + 0x84 + 0x01 + 0x7C + 0x82);
}

TEST(TerminalSendTest, SendFrameFillsChecksumsOfWhatTheCallerLaid) {
  Wired w;
  Terminal& t = *w.link;
  // The payload comes right after the 8-byte header in what is written, so these three bytes
  // become the payload that SendFrame checksums.
  t.TxPayload()[0] = 0x10;
  t.TxPayload()[1] = 0x20;
  t.TxPayload()[2] = 0x30;
  t.TxFrame()[4] = 0xEE;  // stale checksums are overwritten
  t.TxFrame()[6] = 0xEE;
  t.SetTxHeader(0x0009, 3);
  LinkSendFrame(t);
  // Payload checksum 0x10 + 0x20 + 0x30 = 0x60; header checksum 0x09 + 0x03 + 0x60 = 0x6C,
  // replacing the 0xEE bytes laid earlier.
  EXPECT_EQ(w.wire->written,
            (Bytes{0x01, 0x09, 0x00, 0x03, 0x00, 0x60, 0x00, 0x6C, 0x00, 0x10, 0x20, 0x30}));
}

TEST(TerminalSendTest, ClosedLinkSendsNothing) {
  Terminal idle;
  Terminal no_transport(LinkKind::Serial, nullptr);
  // A default-constructed Terminal and one given a null transport both count as closed; the frame
  // sends must return quietly, and text and poll return −1.
  for (Terminal* t : {&idle, &no_transport}) {
    EXPECT_FALSE(LinkIsOpen(*t));
    LinkRequest(*t, 0x0015);
    LinkSendWord(*t, 0x001A, 3);
    LinkSendFrame(*t);
    EXPECT_EQ(LinkSendText(*t, "\nDFC\n"), -1);
    EXPECT_EQ(LinkPoll(*t, 400), -1);
  }
}

TEST(TerminalSendTest, SendTextIsRawAndStopsAtZero) {
  Wired w;
  // Text goes out without a start byte or header, and the call returns how many bytes it wrote.
  EXPECT_EQ(LinkSendText(*w.link, "\nDFC\n"), 5);
  EXPECT_EQ(w.wire->written, (Bytes{'\n', 'D', 'F', 'C', '\n'}));
  w.wire->ClearWritten();
  // An embedded zero ends the text, so only the two bytes before it are written.
  EXPECT_EQ(LinkSendText(*w.link, std::string("AB\0CD", 5)), 2);
  EXPECT_EQ(w.wire->written, (Bytes{'A', 'B'}));
}

TEST(TerminalSendTest, LengthBeyondTheTransmitFrameIsNotSent) {
  Wired w;
  // A 389-byte record exceeds the transmit frame, and so does a header claiming 0xFFFF bytes;
  // neither writes even the start byte.
  w.link->SendRecord(0x0100, Bytes(389, 0));
  w.link->SetTxHeader(0x0100, 0xFFFF);
  w.link->SendFrame();
  EXPECT_TRUE(w.wire->written.empty());
  w.link->SendRecord(0x0100, Bytes(388, 0));  // the largest plain frame still goes
  EXPECT_EQ(w.wire->written.size(), 1u + 8u + 388u);
}

// The vector carried at the start of the one encrypted frame written.
Bytes VectorOf(const MemoryTransport& wire) {
  // A parse fault, a frame count other than one, or a payload under 16 bytes counts as a failure,
  // and the result is then an empty vector.
  const test::wire::Parsed p = test::wire::Parse(wire.written);
  EXPECT_TRUE(p.faults.empty());
  if (p.frames.size() != 1 || p.frames[0].payload.size() < 16) {
    ADD_FAILURE() << "not one encrypted frame";
    return {};
  }
  return Bytes(p.frames[0].payload.begin(), p.frames[0].payload.begin() + 16);
}

// Read back with the tests' own parser: both checksums of the outer frame and of the decrypted
// inner frame must hold.
TEST(TerminalSendTest, EncryptedWrappingPadsToWholeBlocks) {
  const uint8_t key[16] = {'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'};
  struct Case {
    size_t record;
    uint16_t outer_len;
  } cases[] = {{0, 32}, {8, 32}, {9, 48}, {162, 192}, {376, 400}};
  // The outer payload is the 16-byte vector plus the inner frame (8 header bytes + record),
  // rounded up to whole 16-byte blocks: 9 bytes give 17 → 32, + 16 = 48; 8 give exactly 16, + 16 =
  // 32; 376 give 384, + 16 = 400.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    Wired w;
    w.link->SetSessionKey(key);
    Bytes record(c.record);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7);
    // A zero-length record goes through LinkRequest, so the bare request is the inner frame.
    if (c.record == 0) {
      LinkRequest(*w.link, 0x0015);
    } else {
      w.link->SendRecord(0x0100, record);
    }
    // The start byte alone, then the rest in a second write.
    ASSERT_EQ(w.wire->writes.size(), 2u);
    EXPECT_EQ(w.wire->writes[0], Bytes{0x01});

    const test::wire::Parsed p = test::wire::Parse(w.wire->written);
    EXPECT_TRUE(p.faults.empty());
    EXPECT_EQ(p.stray, 0u);
    ASSERT_EQ(p.frames.size(), 1u);
    // The encrypted frame travels under command 0x0880, whatever the inner command is.
    EXPECT_EQ(p.frames[0].cmd, 0x0880);
    ASSERT_EQ(p.frames[0].payload.size(), c.outer_len);
    // The outer payload starts with the vector the Terminal reports.
    EXPECT_EQ(Bytes(p.frames[0].payload.begin(), p.frames[0].payload.begin() + 16),
              Bytes(w.link->Vector().begin(), w.link->Vector().end()));

    std::vector<std::string> faults;
    // Unseal decrypts with the same key and parses the inner frames, whose own checksums must also
    // hold.
    const std::vector<test::wire::Frame> inner = test::wire::Unseal(p.frames, key, &faults);
    EXPECT_TRUE(faults.empty());
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].cmd, c.record == 0 ? 0x0015 : 0x0100);
    EXPECT_EQ(inner[0].payload, record);
  }
}

TEST(TerminalSendTest, EncryptedRecordTooLargeForPaddingIsNotSent) {
  Wired w;
  const uint8_t key[16] = {1};
  w.link->SetSessionKey(key);
  // The record is one byte more than the 376-byte case above, whose outer payload already came to
  // 400.
  w.link->SendRecord(0x0100, Bytes(377, 0));
  EXPECT_TRUE(w.wire->written.empty());
}

TEST(TerminalSendTest, OneVectorPerKeySetting) {
  Wired w;
  const uint8_t key[16] = {'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'};
  EXPECT_FALSE(w.link->Encrypted());
  w.link->SetSessionKey(key);
  EXPECT_TRUE(w.link->Encrypted());
  EXPECT_EQ(Bytes(w.link->Key().begin(), w.link->Key().end()), Bytes(key, key + 16));
  LinkRequest(*w.link, 0x0015);
  // Two sends under one key setting carry the same vector.
  const Bytes first = VectorOf(*w.wire);
  w.wire->ClearWritten();
  LinkSendWord(*w.link, 0x001A, 3);
  const Bytes second = VectorOf(*w.wire);
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first, second);

  w.link->SetSessionKey(key);  // a new key setting draws a new vector
  EXPECT_NE(Bytes(w.link->Vector().begin(), w.link->Vector().end()), first);
}

}  // namespace
}  // namespace quartell::link
