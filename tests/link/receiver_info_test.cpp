/*
 * Checks the fixed-size receiver information record and the string-type replies. A hand-built
 * reply is decoded field by field and then encoded back byte for byte. The 17-byte text fields are
 * shown to end at their field width. Oscillator and feature name lookups are checked, including
 * values with no name. String-type replies are a 2-byte little-endian index followed by one entry.
 * ApplyStringTypeReply stores them in a table and reports two things separately: whether the entry
 * was stored, and whether the index could be read at all.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "link/receiver_info.h"

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;

// A receiver information reply as a ZRT-type clock might send it; the name fields carry stale
// bytes behind their terminating zero, as real firmware buffers do.
Bytes Fixture() {
  // The buffer starts all zero, so every byte not set below is zero. That includes the zero ends
  // of the shorter texts, and the round-trip test requires Encode to reproduce these bytes too.
  Bytes b(ReceiverInfo::kSize, 0);
  // Copies the raw characters without adding a terminator; the zero that ends a text comes from
  // the fill or from a NUL inside the string itself.
  auto text = [&](size_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) b[off + i] = static_cast<uint8_t>(s[i]);
  };
  // Multi-byte fields are little-endian: bytes 0x0B, 0x01 read as 0x010B.
  b[0] = 0x0B;  // model 0x010B
  b[1] = 0x01;
  b[2] = 0x07;  // revision 0x0207
  b[3] = 0x02;
  // The length 6 keeps the NUL of "V2.07" as a sixth character, so bytes 4 to 9 hold "V2.07" plus
  // zero and "XYZ" lands at 10 to 12.
  text(4, std::string("V2.07", 6) + "XYZ");  // stale "XYZ" behind the zero
  // Byte 21 lies between the revision name (bytes 4 to 20) and the model name at 22. No getter
  // checked below reads it, yet Encode must still give it back.
  b[21] = 0x5A;
  text(22, "ZRT714");
  text(39, "030112345678");
  text(56, "EPLD_A12");  // fills 8 of 9 bytes
  b[65] = 12;
  // Bytes 66 to 69 read little-endian as 0x00989680.
  b[66] = 0x80;  // 10'000'000 ticks
  b[67] = 0x96;
  b[68] = 0x98;
  b[69] = 0x00;
  b[70] = 0x15;  // features bits 0, 2, 4, and 27
  // Byte 73 is the top byte of the features word at 70 to 73; 0x08 there is its bit 3, which is
  // bit 24 + 3 = 27 overall.
  b[73] = 0x08;
  b[74] = 0x10;  // mantissa 10000
  b[75] = 0x27;
  // 0xFFFD read as a signed 16-bit value is -3.
  b[76] = 0xFD;  // exponent -3
  b[77] = 0xFF;
  b[78] = 7;
  b[79] = 0x21;
  b[80] = 2;
  b[81] = 3;
  b[82] = 5;
  b[83] = 4;
  // Bytes 84 and 85 give flags 0x8001.
  b[84] = 0x01;
  b[85] = 0x80;
  return b;
}

// Text getters stop at the first zero, so the stale "XYZ" never shows in SwName. HasFeature(40)
// asks past the 32-bit word and must simply report false.
TEST(ReceiverInfoTest, DecodesEveryField) {
  const Bytes b = Fixture();
  const ReceiverInfo r = ReceiverInfo::Decode(b);
  EXPECT_EQ(r.model, 0x010B);
  EXPECT_EQ(r.sw_revision, 0x0207);
  EXPECT_EQ(r.SwName(), "V2.07");
  EXPECT_EQ(r.ModelName(), "ZRT714");
  EXPECT_EQ(r.SerialNumber(), "030112345678");
  EXPECT_EQ(r.EpldName(), "EPLD_A12");
  EXPECT_EQ(r.channels, 12);
  EXPECT_EQ(r.ticks_per_sec, 10'000'000u);
  EXPECT_EQ(r.features, 0x08000015u);
  EXPECT_TRUE(r.HasFeature(4));
  EXPECT_FALSE(r.HasFeature(3));
  EXPECT_FALSE(r.HasFeature(40));
  EXPECT_EQ(r.fixed_freq_mantissa, 10000);
  EXPECT_EQ(r.fixed_freq_exponent, -3);
  EXPECT_EQ(r.osc_type, 7);
  EXPECT_EQ(r.osc_flags, 0x21);
  EXPECT_EQ(r.n_ucaps, 2);
  EXPECT_EQ(r.n_comports, 3);
  EXPECT_EQ(r.n_str_types, 5);
  EXPECT_EQ(r.n_prog_outs, 4);
  EXPECT_EQ(r.flags, 0x8001);
}

// The target is pre-filled with 0xEE, so any byte Encode skipped would break the comparison.
// Because the stale "XYZ" and byte 21 come back too, the decoded record must keep the raw field
// bytes, not only the text before the zero.
TEST(ReceiverInfoTest, EncodeGivesBackTheReceivedBytes) {
  const Bytes b = Fixture();
  Bytes again(ReceiverInfo::kSize, 0xEE);
  ReceiverInfo::Decode(b).Encode(again);
  EXPECT_EQ(again, b);
}

// A text that fills its whole 17-byte field has no terminating zero; it ends at the field, not
// in the next field or byte, which here are not zero either.
TEST(ReceiverInfoTest, TextFilling17BytesEndsAtTheField) {
  // A pointer to the getter member lets one loop check all three 17-byte fields.
  struct Case {
    const char* what;
    size_t offset;
    std::string (ReceiverInfo::*text)() const;
  } cases[] = {
      {"revision name", 4, &ReceiverInfo::SwName},
      {"model name", 22, &ReceiverInfo::ModelName},
      {"serial number", 39, &ReceiverInfo::SerialNumber},
  };
  for (const auto& c : cases) {
    // With no zero in the whole buffer, a getter that read past its 17 bytes would pick up extra
    // characters from the following bytes.
    Bytes b(ReceiverInfo::kSize, 0x5A);  // every byte something, no zero anywhere
    for (size_t i = c.offset; i < c.offset + 17; ++i) b[i] = 'M';
    EXPECT_EQ((ReceiverInfo::Decode(b).*c.text)(), std::string(17, 'M')) << c.what;
  }
}

// The named types checked run from 1 to 9. Type 0 and both 10 and 255 fall back to the same
// placeholder.
TEST(ReceiverInfoTest, OscillatorTypeNames) {
  struct Case {
    unsigned type;
    const char* name;
  } cases[] = {{0, "[unknown]"}, {1, "TCXO LQ"},    {7, "RUBIDIUM"},
               {9, "OCXO DHQ"},  {10, "[unknown]"}, {255, "[unknown]"}};
  for (const auto& c : cases) EXPECT_EQ(OscillatorTypeName(c.type), c.name) << c.type;
}

// Bit 25 still has a name; 26 and 31 get the fallback. Bit 27, set in the fixture, therefore has
// no name of its own.
TEST(ReceiverInfoTest, FeatureNames) {
  struct Case {
    unsigned bit;
    const char* name;
  } cases[] = {{0, "Pulse Per Second"},        {11, "Ext. Multiple Ref. Src. Cfg."},
               {22, "10 MHz Output Disabled"}, {25, "HaveQuick"},
               {26, "Unknown Feature"},        {31, "Unknown Feature"}};
  for (const auto& c : cases) EXPECT_EQ(FeatureName(c.bit), c.name) << c.bit;
}

// The payload is the 16-bit index, then modes as four little-endian bytes at 2 to 5, then the name
// from byte 6. Everything after the name stays zero.
Bytes StringTypeReply(uint16_t index, uint32_t modes, const std::string& name) {
  Bytes p(2 + StringTypeEntry::kSize, 0);
  p[0] = static_cast<uint8_t>(index);
  p[1] = static_cast<uint8_t>(index >> 8);
  for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<uint8_t>(modes >> (8 * i));
  for (size_t i = 0; i < name.size(); ++i) p[6 + i] = static_cast<uint8_t>(name[i]);
  return p;
}

// "known" needs only the two index bytes; "stored" also needs a whole entry and an index of at
// most 31. The 41-byte case shows that 39 entry bytes are not a whole entry.
TEST(StringTypeInfoTest, RepliesFillTheTable) {
  struct Case {
    const char* what;
    Bytes payload;
    bool stored;
    bool known;
    int slot;  // where the entry must be, -1 = nowhere
  } cases[] = {
      {"first entry", StringTypeReply(0, 0x0F, "Standard"), true, true, 0},
      {"last entry", StringTypeReply(31, 0x01, "Uni Erlangen"), true, true, 31},
      {"index 32 not stored, still known", StringTypeReply(32, 0x01, "X"), false, true, -1},
      {"index 0xFFFF not stored, still known", StringTypeReply(0xFFFF, 0x01, "X"), false, true, -1},
      {"index only: known, nothing stored", Bytes{3, 0}, false, true, -1},
      {"entry cut short: known, nothing stored", Bytes(41, 0), false, true, -1},
      {"large index without an entry: known", Bytes{40, 0, 1}, false, true, -1},
      {"half an index: nothing", Bytes{3}, false, false, -1},
      {"empty: nothing", Bytes{}, false, false, -1},
  };
  for (const auto& c : cases) {
    // Value-initialised, so every slot that the reply did not write must still equal
    // StringTypeEntry{}.
    StringTypeTable table{};
    bool known = false;
    EXPECT_EQ(ApplyStringTypeReply(c.payload, table, known), c.stored) << c.what;
    EXPECT_EQ(known, c.known) << c.what;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
      if (i == c.slot) {
        // The expected entry is decoded from the same payload after its 2 index bytes.
        EXPECT_EQ(table[i], StringTypeEntry::Decode(std::span(c.payload).subspan(2))) << c.what;
      } else {
        EXPECT_EQ(table[i], StringTypeEntry{}) << c.what << " slot " << i;
      }
    }
  }
}

// Modes 0x80000005 puts a bit in the highest byte, so all four mode bytes are checked. Encoding
// over 0xEE shows that the bytes after the name are written as zeros.
TEST(StringTypeInfoTest, EntryLayout) {
  const Bytes reply = StringTypeReply(3, 0x80000005, "Plain Standard");
  const StringTypeEntry e = StringTypeEntry::Decode(std::span(reply).subspan(2));
  EXPECT_EQ(e.modes, 0x80000005u);
  EXPECT_EQ(e.Name(), "Plain Standard");
  Bytes again(StringTypeEntry::kSize, 0xEE);
  e.Encode(again);
  EXPECT_EQ(again, Bytes(reply.begin() + 2, reply.end()));
}

}  // namespace
}  // namespace quartell::link
