// Configuration files to frames and back, byte for byte: every record holds a run of distinct
// bytes, so a record read from the wrong place of the file, the wrong part of a record sent, or
// the wrong part of a reply kept, changes a payload or the file. The transfers run as the menu
// entries run them, on an in-memory link, and the frames are read off the wire by the tests' own
// parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/core_rig.h"
#include "setup/file_transfers.h"

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;

// n bytes counting up from `first` (modulo 256).
Bytes Ascending(uint8_t first, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  return test::wire::Cat(parts);
}

// The receiver information of the file: model 5, features 0x10 (the IRIG record is in the file)
// at 70, two COM ports at 81, no string types at 82, two programmable outputs at 83.
Bytes SavedInfo() {
  Bytes b(86, 0);
  b[0] = 0x05;
  b[70] = 0x10;
  b[81] = 2;
  b[83] = 2;
  return b;
}

// The records of the file after its head, each a run of its own.
const Bytes kPosition = Ascending(0x10, 24);
const Bytes kTimeZone = Ascending(0x30, 60);
const Bytes kEnableFlags = Ascending(0x70, 8);
const Bytes kPort0 = Cat({{0x00, 0x00}, Ascending(0x80, 36)});  // port index 0 in its first word
const Bytes kPort1 = Cat({{0x01, 0x00}, Ascending(0xA8, 36)});
const Bytes kOutput0 = Ascending(0xD0, 82);
const Bytes kOutput1 = Ascending(0x28, 82);
const Bytes kIrig = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7};

Bytes ReceiverInfoFile() {
  // 0x1234 + 0x10 + 2 + 2: the sum of the info bytes 2..85 on top of 0x1234.
  const Bytes checksum = {0x48, 0x12, 0x00, 0x00};
  return Cat({checksum, SavedInfo(), Bytes(1280, 0), kPosition, kTimeZone, kEnableFlags, kPort0,
              kPort1, kOutput0, kOutput1, kIrig});
}

struct Expected {
  uint16_t cmd;
  Bytes payload;
};

class ConfigSendFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink(link::LinkKind::Serial);
    rig.ctx.working_dir = dir.Path();
  }
  // Sends `file` as the menu entry does and returns the frames that went out.
  std::vector<test::wire::Frame> Send(const Bytes& file) {
    const std::filesystem::path path = dir.Path() / "saved.cfg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    rig.wire->ClearWritten();
    FileTransfers transfers(rig.ctx);
    EXPECT_TRUE(transfers.SendConfiguration(path.string()));
    const test::wire::Parsed parsed = test::wire::Parse(rig.wire->written);
    for (const std::string& f : parsed.faults) ADD_FAILURE() << f;
    EXPECT_EQ(parsed.stray, 0u);
    return parsed.frames;
  }
  static void ExpectFrames(const std::vector<test::wire::Frame>& sent,
                           const std::vector<Expected>& want) {
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(sent[i].cmd, want[i].cmd);
      EXPECT_EQ(sent[i].payload, want[i].payload);
    }
  }

  test::TempDir dir;
  test::CoreRig rig;
};

// The connected clock is the one the file was saved from: no warnings in between.
void SameClock(core::AppContext& ctx) {
  ctx.receiver_info.model = 5;
  ctx.receiver_info.features = 0x10;
  ctx.receiver_info.n_comports = 2;
  ctx.receiver_info.n_prog_outs = 2;
}

TEST_F(ConfigSendFrames, ReceiverInfoLayoutOverASerialLine) {
  SameClock(rig.ctx);
  rig.ctx.setup.connection_mode = core::kModeSerial;
  ExpectFrames(Send(ReceiverInfoFile()), {
                                             {0x0006, Ascending(0x10, 24)},
                                             {0x0007, Ascending(0x30, 60)},
                                             {0x000C, Ascending(0x70, 8)},
                                             // The first 18 bytes of each port record.
                                             {0x0018, Cat({{0x00, 0x00}, Ascending(0x80, 16)})},
                                             {0x0018, Cat({{0x01, 0x00}, Ascending(0xA8, 16)})},
                                             // The first 70 bytes of each output record.
                                             {0x001A, Ascending(0xD0, 70)},
                                             {0x001A, Ascending(0x28, 70)},
                                             // The first 4 bytes of the IRIG record.
                                             {0x0014, Bytes{0xE0, 0xE1, 0xE2, 0xE3}},
                                         });
  EXPECT_TRUE(rig.host.messages.empty());
}

TEST_F(ConfigSendFrames, ReceiverInfoLayoutOverTheNetworkLeavesPortZeroOut) {
  SameClock(rig.ctx);
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  ExpectFrames(Send(ReceiverInfoFile()), {
                                             {0x0006, Ascending(0x10, 24)},
                                             {0x0007, Ascending(0x30, 60)},
                                             {0x000C, Ascending(0x70, 8)},
                                             {0x0018, Cat({{0x01, 0x00}, Ascending(0xA8, 16)})},
                                             {0x001A, Ascending(0xD0, 70)},
                                             {0x001A, Ascending(0x28, 70)},
                                             {0x0014, Bytes{0xE0, 0xE1, 0xE2, 0xE3}},
                                         });
}

// The clock of the file above answers each request with its record: the file it gives is the
// file above.
TEST_F(ConfigSendFrames, ReceiveKeepsEveryReplyWhole) {
  SameClock(rig.ctx);
  rig.StartTimer();
  FileTransfers transfers(rig.ctx);
  ASSERT_TRUE(transfers.ReceiveConfigurationToMemory());
  // The replies in the order they are asked for; the receive takes each when it awaits it.
  for (const auto& [code, record] : std::vector<std::pair<uint16_t, Bytes>>{{0x0006, kPosition},
                                                                            {0x0007, kTimeZone},
                                                                            {0x000C, kEnableFlags},
                                                                            {0x0017, kPort0},
                                                                            {0x0017, kPort1},
                                                                            {0x0019, kOutput0},
                                                                            {0x0019, kOutput1},
                                                                            {0x001B, kIrig}})
    rig.Feed(code, record);
  rig.host.Tick(10);
  ASSERT_EQ(transfers.LastResult(), FileTransfers::Result::Done);
  EXPECT_EQ(transfers.ReceivedConfiguration(), ReceiverInfoFile());
}

// COM0 4800 baud "7E2" (baud rate u32 at 0, framing text at 4), then the rest of the record.
const Bytes kLegacyPort = Cat({{0xC0, 0x12, 0x00, 0x00, '7', 'E', '2', 0x00}, Ascending(0xB0, 14)});
// The same over the network: COM0 19200 baud "8N1", the rest as it was.
const Bytes kLegacyPortOverNetwork =
    Cat({{0x00, 0x4B, 0x00, 0x00, '8', 'N', '1', 0x00}, Ascending(0xB0, 14)});

struct LegacyCase {
  const char* name;
  int variant;
  bool network;
  Bytes file;
  std::vector<Expected> frames;
};

class LegacySendFrames : public ConfigSendFrames,
                         public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacySendFrames, EveryRecordFromItsPlace) {
  const LegacyCase& c = GetParam();
  rig.ctx.receiver_info = link::ReceiverInfo{};
  rig.ctx.device_variant = c.variant;
  rig.ctx.setup.connection_mode = c.network ? core::kModeNetwork : core::kModeSerial;
  ASSERT_EQ(c.file.size(), c.variant == core::kVariantZRT718 ? 114u : 266u);
  ExpectFrames(Send(c.file), c.frames);
}

const Bytes kZrt718File =
    Cat({Ascending(0x10, 24), Ascending(0x30, 60), Ascending(0x70, 8), kLegacyPort});
// Time zone, three pulse timer programs, enable flags, string record, port record.
const Bytes kZrt714File =
    Cat({Ascending(0x30, 60), Ascending(0x80, 56), Ascending(0xB8, 56), Ascending(0xF0, 56),
         Ascending(0x70, 8), Ascending(0x20, 8), kLegacyPort});

INSTANTIATE_TEST_SUITE_P(Variants, LegacySendFrames,
                         ::testing::Values(LegacyCase{"Zrt718Serial",
                                                      core::kVariantZRT718,
                                                      false,
                                                      kZrt718File,
                                                      {{0x0006, Ascending(0x10, 24)},
                                                       {0x0007, Ascending(0x30, 60)},
                                                       {0x000C, Ascending(0x70, 8)},
                                                       {0x0008, kLegacyPort}}},
                                           LegacyCase{"Zrt718Network",
                                                      core::kVariantZRT718,
                                                      true,
                                                      kZrt718File,
                                                      {{0x0006, Ascending(0x10, 24)},
                                                       {0x0007, Ascending(0x30, 60)},
                                                       {0x000C, Ascending(0x70, 8)},
                                                       {0x0008, kLegacyPortOverNetwork}}},
                                           LegacyCase{"Zrt714Serial",
                                                      core::kVariantZRT714,
                                                      false,
                                                      kZrt714File,
                                                      {{0x0007, Ascending(0x30, 60)},
                                                       {0x000E, Ascending(0x80, 56)},
                                                       {0x000E, Ascending(0xB8, 56)},
                                                       {0x000E, Ascending(0xF0, 56)},
                                                       {0x000C, Ascending(0x70, 8)},
                                                       {0x000F, Ascending(0x20, 8)},
                                                       {0x0008, kLegacyPort}}},
                                           LegacyCase{"Zrt714Network",
                                                      core::kVariantZRT714,
                                                      true,
                                                      kZrt714File,
                                                      {{0x0007, Ascending(0x30, 60)},
                                                       {0x000E, Ascending(0x80, 56)},
                                                       {0x000E, Ascending(0xB8, 56)},
                                                       {0x000E, Ascending(0xF0, 56)},
                                                       {0x000C, Ascending(0x70, 8)},
                                                       {0x000F, Ascending(0x20, 8)},
                                                       {0x0008, kLegacyPortOverNetwork}}}),
                         [](const ::testing::TestParamInfo<LegacyCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace quartell::setup
