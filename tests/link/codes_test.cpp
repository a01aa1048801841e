#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "link/codes.h"

namespace quartell::link {
namespace {

TEST(CodesTest, FindCode) {
  struct Case {
    uint16_t code;
    const char* name;  // nullptr = not in the register
    int16_t reply_size;
  } cases[] = {
      {kCodeLinkRelease, "link release", -1},
      {kCodeReceiverInfo, "ReceiverInfo", 86},
      {kCodeStringTypeInfo, "StringTypeInfo entry", 42},
      {kCodeAlmanacConfig, "almanac configuration and health", 162},
      {kCodeLanIpSettings, "LanIpSettings", 20},
      {kCodeLanIpSettingsWrite, "LanIpSettings (write)", -1},
      {kCodeLongWaveStatus, "LongWaveStatus", 4},
      {0x0000, nullptr, 0},
      {0x0003, nullptr, 0},
      {0x0FFF, nullptr, 0},
      {0x4005, nullptr, 0},  // flags are cleared before looking a code up
  };
  for (const auto& c : cases) {
    const CodeInfo* info = FindCode(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(info, nullptr) << std::hex << c.code;
      continue;
    }
    ASSERT_NE(info, nullptr) << std::hex << c.code;
    EXPECT_EQ(info->code, c.code);
    EXPECT_STREQ(info->name, c.name);
    EXPECT_EQ(info->reply_size, c.reply_size);
  }
  // With its flag bits cleared, 0x4005 is the position reply of 24 bytes.
  const CodeInfo* position = FindCode(0x4005 & kCodeMask);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->code, 0x0005);
  EXPECT_STREQ(position->name, "PositionXYZ");
  EXPECT_EQ(position->reply_size, 24);
}

// The names the program uses stand for the codes the clock knows.
TEST(CodesTest, NamedCodesHaveTheirNumbers) {
  const std::pair<uint16_t, uint16_t> cases[] = {
      {kCodeLinkRelease, 0x0001},
      {kCodeTimeRecord, 0x0004},
      {kCodePositionXYZ, 0x0005},
      {kCodeTimeZone, 0x0007},
      {kCodeCaptureEvent, 0x000B},
      {kCodeReceiverInfo, 0x0015},
      {kCodeStringTypeInfo, 0x0016},
      {kCodeIdentText, 0x020F},
      {kCodeReceiverStatus, 0x0303},
      {kCodePollLead, 0x0400},
      {kCodeScu, 0x0820},
      {kCodeEncrypted, 0x0880},
      {kCodePassword, 0x0901},
      {kCodeLanIpSettingsWrite, 0x8800},
      {kCodeMask, 0x0FFF},
      {kCmdFlagAck, 0x4000},
  };
  for (const auto& [named, number] : cases) EXPECT_EQ(named, number) << std::hex << number;
}

// What every entry must satisfy for the simulated clock and the windows to rely on it.
TEST(CodesTest, RegisterIsConsistent) {
  std::set<std::string> names;
  for (const CodeInfo& c : CodeRegister()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "name used twice";
    EXPECT_NE(c.directions, 0);
    if (c.code != kCodeLanIpSettingsWrite) {
      EXPECT_EQ(c.code & ~kCodeMask, 0);
    }
    if (c.reply_size >= 0) {
      EXPECT_TRUE(c.directions & kDirReply);
    }
    if (c.directions & kDirWordWrite) {
      EXPECT_EQ(c.write_size, 2);
    }
    if (c.write_size >= 0) {
      EXPECT_TRUE(c.directions & (kDirWrite | kDirWordWrite));
    }
    if ((c.directions & kDirWrite) && c.code != kCodeEncrypted) {
      EXPECT_GT(c.write_size, 0);
    }
    // Every record fits the transmit frame, encrypted or not.
    EXPECT_LE(c.write_size, 376);
    EXPECT_LE(c.reply_size, 412);
    if (c.directions & kDirCommand) {
      EXPECT_EQ(c.directions, kDirCommand);
    }
  }
}

}  // namespace
}  // namespace quartell::link
