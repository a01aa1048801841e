// The About box with the PC's memory, and the LAN module information window.
#include "setup/info_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "setup/lan_module_info_panel.h"

namespace quartell::setup {
namespace {

using test::CoreRig;

// Each case hands its text to the About box and checks the total label and the free share, which
// comes from MemTotal and MemAvailable: 524288 kB available of 2097152 kB is 25% free.
TEST(MemInfo, ParsesTotalAndAvailable) {
  // The fields are the text the panel reads, the expected total label and the expected free label.
  const struct {
    const char* text;
    const char* mem;
    const char* res;
  } cases[] = {
      {"MemTotal:        2097152 kB\nMemFree:          100000 kB\nMemAvailable:     524288 kB\n",
       "2097152 kB", "25% free"},
      // The share in use is rounded down, so what is free is rounded up: 1/3 in use, 67% free.
      {"MemTotal: 3000 kB\nMemAvailable: 2000 kB", "3000 kB", "67% free"},
      {"MemAvailable: 10 kB\nMemTotal: 10 kB\n", "10 kB", "100% free"},
      // Without MemAvailable (or with nonsense) the free part is not known.
      {"MemTotal:  8000 kB\nMemFree:  4000 kB\n", "8000 kB", "-?-"},
      {"MemTotal: lots\nMemAvailable: 5 kB\n", "-?-", "-?-"},
      {"", "-?-", "-?-"},
      {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", "0 kB", "-?-"},
      // More available than there is cannot be: all free.
      {"MemTotal: 100 kB\nMemAvailable: 200 kB\n", "100 kB", "100% free"},
  };
  CoreRig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case builds a new panel, whose memory text comes from the lambda, so no label carries
    // over from the case before.
    TInfoPanel about(rig.ctx, [&c] { return std::string(c.text); });
    // The labels are read only after activation.
    about.on_activate();
    EXPECT_EQ(about.Get<ui::Label>("Mem").Caption(), c.mem);
    EXPECT_EQ(about.Get<ui::Label>("Res").Caption(), c.res);
    // The revision does not depend on the memory text: every case expects the same value.
    EXPECT_EQ(about.Get<ui::Label>("RevNo").Caption(), "2.28");
  }
}

// This reads the machine's own memory file, whose numbers are unknown, so only ranges are checked:
// a positive total and a free share from 0 to 100.
TEST(MemInfo, ThisMachinesFileIsRead) {
  const MemoryStatus m = ParseMemInfo(ReadProcMemInfo());
  ASSERT_TRUE(m.total_kb.has_value());
  EXPECT_GT(*m.total_kb, 0u);
  ASSERT_TRUE(m.FreePercent().has_value());
  EXPECT_GE(*m.FreePercent(), 0);
  EXPECT_LE(*m.FreePercent(), 100);
}

TEST(AboutBox, TextsAndOk) {
  CoreRig rig;
  TInfoPanel about(rig.ctx, [] { return std::string(); });
  EXPECT_EQ(about.Caption(), "Info");
  EXPECT_EQ(about.Get<ui::Label>("ProductName").Caption(), "QUARTELL");
  EXPECT_EQ(about.Get<ui::Label>("Label1").Caption(), "Remote configuration program");
  EXPECT_EQ(about.Get<ui::Label>("Label2").Caption(), "for ZRT70x satellite controlled clock");
  // The image is checked only for having drawing operations, not for what it draws.
  EXPECT_FALSE(about.Get<ui::Canvas>("Image1").Ops().empty());
  about.Get<ui::Button>("InfoOk").Click();
  EXPECT_TRUE(about.Closed());
  EXPECT_EQ(about.GetModalResult(), ui::ModalResult::Ok);
}

// SetUp attaches the in-memory link before activation, so the identity request sent on activation
// is found in the rig's written bytes.
class LanInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }
  // The frame's length is the payload's size, and the code goes to the panel twice: in the frame
  // and as the reply's code.
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    link::LinkFrame f;
    f.cmd = code;
    f.len = static_cast<uint16_t>(payload.size());
    f.payload = payload;
    panel.OnReply(f, code);
  }
  // The captions come in the order MAC, version, serial.
  std::vector<std::string> Labels() {
    return {panel.Get<ui::Label>("MacID").Caption(),
            panel.Get<ui::Label>("VersionString").Caption(),
            panel.Get<ui::Label>("SerialNumber").Caption()};
  }
  CoreRig rig;
  TLanModuleInfoPanel panel{rig.ctx};
};

TEST_F(LanInfoTest, ActivationAsksForTheIdentityAndLabelsWaitWithoutAReply) {
  EXPECT_EQ(panel.Caption(), "LAN Module Info");
  EXPECT_EQ(panel.HelpContext(), 41);
  const auto sent = test::ParseFrames(rig.wire->written);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeLanModuleIdentity);
  EXPECT_TRUE(sent[0].payload.empty());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"-?-", "-?-", "-?-"}));
  // A reply with another code is ignored even at 86 bytes, and a 26-byte identity reply is too
  // short, so every label stays at "-?-".
  Reply(link::kCodeReceiverInfo, std::vector<uint8_t>(86, 0x41));       // not ours
  Reply(link::kCodeLanModuleIdentity, std::vector<uint8_t>(26, 0x41));  // too short
  EXPECT_EQ(Labels(), (std::vector<std::string>{"-?-", "-?-", "-?-"}));
}

TEST_F(LanInfoTest, ReplyFillsTheLabels) {
  // Traced: bytes 2 to 7 are the MAC, printed as hyphen-joined hex pairs; bytes 10 to 26 hold the
  // version up to its zero; the serial starts at byte 27 and ends at its zero, so the 'x' at byte
  // 33 is not shown.
  std::vector<uint8_t> b = {0x01, 0x00,                                   // not used
                            0x00, 0x20, 0x4A, 0xB1, 0x0C, 0xFF,           // MAC
                            0x00, 0x00,                                   // not used
                            'V',  '6',  '.',  '1',  0,    0,    0, 0, 0,  // version, 17 bytes
                            0,    0,    0,    0,    0,    0,    0, 0, 'L',
                            'M',  '0',  '4',  '2',  0,    'x'};  // serial, then junk
  Reply(link::kCodeLanModuleIdentity, b);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"00-20-4A-B1-0C-FF", "V6.1", "LM042"}));
  // A serial number that runs to the end of the reply without its zero.
  b.resize(30);
  Reply(link::kCodeLanModuleIdentity, b);
  EXPECT_EQ(Labels()[2], "LM0");
  panel.Get<ui::Button>("CloseBtn").Click();
  EXPECT_TRUE(panel.Closed());
}

}  // namespace
}  // namespace quartell::setup
