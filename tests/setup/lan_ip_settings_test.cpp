/*
 * Checks four pieces of the LAN setup: the 20-byte layout of the IP settings record, and the text
 * forms of addresses, subnet masks and MAC addresses. Each test feeds text or bytes into its
 * parser and compares the result with known values. Where a formatter exists, the test also checks
 * that the value's text comes back out.
 */
#include "setup/lan_ip_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quartell::setup {
namespace {

TEST(LanIpSettings, TwentyBytesAsLaidOut) {
  // 192.168.1.50, mask 255.255.255.0, gateway 192.168.1.1: each address low byte first.
  const std::array<uint8_t, 20> bytes = {0x32, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
                                         0,    0,    0x01, 0x01, 0xA8, 0xC0, 0,    0,    0, 0};
  LanIpSettings s;
  s.ip = 0xC0A80132;
  s.subnet_mask = 0xFFFFFF00;
  s.gateway = 0xC0A80101;
  EXPECT_EQ(s.Bytes(), bytes);
  EXPECT_EQ(LanIpSettings::Decode(bytes), s);
  // The unused words are not read.
  std::array<uint8_t, 20> noisy = bytes;
  // Offset 8 lies in the word between the mask and the gateway, and offset 19 lies in the last
  // word, so an equal Decode shows that neither word reaches a field.
  noisy[8] = noisy[19] = 0x77;
  EXPECT_EQ(LanIpSettings::Decode(noisy), s);
}

TEST(DottedAddress, BothWays) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"192.168.1.50", 0xC0A80132u},    {" 10.0.0.1 ", 0x0A000001u},  {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu}, {"256.1.1.1", std::nullopt},  {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},      {"a.b.c.d", std::nullopt},    {"", std::nullopt},
      {"1..2.3", std::nullopt},         {"0001.2.3.4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Surrounding spaces are accepted. A part above 255, three or five parts, letters, an empty
    // part or a four-digit part all give nullopt.
    EXPECT_EQ(ParseDottedAddress(c.text), c.value);
  }
  EXPECT_EQ(DottedAddress(0xC0A80132u), "192.168.1.50");
  EXPECT_EQ(DottedAddress(0u), "0.0.0.0");
}

TEST(SubnetMask, ZerosMustBeOneRunFromBitZero) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"255.255.255.0", true},  {"0.0.0.0", true},         {"255.255.255.255", true},
      {"255.255.0.255", false}, {"255.255.255.252", true}, {"255.0.255.0", false},
      {"not a mask", true},  // unreadable counts as all ones
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SubnetMaskValid(MaskForCheck(c.text)), c.valid);
  }
}

TEST(MacId, ThreeSpellingsOneAddress) {
  const MacAddress expected = {0x02, 0x00, 0x5E, 0x01, 0x02, 0x03};
  for (const char* text : {"02-00-5E-01-02-03", "02:00:5e:01:02:03", "02005E010203", "2-0-5e-1-2-3",
                           "102-00-5E-01-02-03"}) {
    SCOPED_TRACE(text);
    // Dashes, colons, lower case, twelve bare hex digits and one-digit groups all give the same
    // bytes. The test also expects 102 in the first group to give 0x02.
    EXPECT_EQ(ParseMacId(text), expected);
  }
  for (const char* text : {"", "02-00-5E-01-02", "02005E0102", "02005E01020G", "zz:00:5e:01:02:03",
                           "02-00-5E-01-02-03-04"}) {
    SCOPED_TRACE(text);
    // Refused: empty text, five groups, ten digits, a non-hex character, and seven groups.
    EXPECT_EQ(ParseMacId(text), std::nullopt);
  }
  // MacText writes two upper-case hex digits per byte, joined by dashes.
  EXPECT_EQ(MacText(expected), "02-00-5E-01-02-03");
}

}  // namespace
}  // namespace quartell::setup
