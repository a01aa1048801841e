/*
 * Checks the HaveQuick output panel over a memory link. Activation asks for record 0x003E. A
 * 24-byte reply fills the format list from its format mask and sets the two boxes from its flags,
 * while its flag mask only enables the boxes. Send writes a 16-byte 0x003D record and then asks
 * for 0x003E again. Each test first drains the sent frames with Sent, so only the frames of the
 * action it checks are counted. The last tests feed records straight to RecordToControls and
 * Decode to show both directions keep every field.
 */
#include "outputs/havequick_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

class HaveQuickPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }

  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // A 0x003E reply written out: format, flags, 12 zero bytes, format mask, flag mask.
  void Reply(uint16_t format, uint16_t flags, uint32_t formats, uint32_t flag_mask) {
    std::vector<uint8_t> p = {static_cast<uint8_t>(format), static_cast<uint8_t>(format >> 8),
                              static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)};
    // Pads the two 16-bit settings with zeros up to 16 bytes, so the format mask lands at offset
    // 16, the flag mask at offset 20, and the reply is 24 bytes long.
    p.resize(16, 0);
    for (uint32_t v : {formats, flag_mask})
      for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
    Reply(link::kCodeHaveQuickInfo, p);
  }
  // Takes the frames queued since the last call, so a test can drop the activation request before
  // the action it checks.
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  ui::ComboBox& Format() { return panel.Get<ui::ComboBox>("HaveQuickFormat"); }
  ui::CheckBox& Local() { return panel.Get<ui::CheckBox>("cbLocalTime"); }
  ui::CheckBox& Inverted() { return panel.Get<ui::CheckBox>("cbInverted"); }

  CoreRig rig;
  THaveQuickPanel panel{rig.ctx};
};

TEST_F(HaveQuickPanelTest, ActivationAsksForTheSettings) {
  EXPECT_EQ(panel.Caption(), "HaveQuick Output");
  EXPECT_EQ(panel.HelpContext(), 0);
  // Activation holds polling back until the reply arrives, and the reply clears the flag again.
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_EQ(Local().Caption(), "LocalTime");
  EXPECT_EQ(Inverted().Caption(), "Output Inverted");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x003E);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(HaveQuickPanelTest, FormatMaskOffersItsFormatsAndSelectsTheStoredOne) {
  // Format 1 with flags 2, format mask 0x03 and flag mask 0x03: two formats are offered, the
  // second is selected, and only flag bit 1, the Inverted box, is set.
  Reply(link::kCodeHaveQuickInfo,
        {0x01, 0x00, 0x02, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,
         0,    0,    0,    0,    0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
  EXPECT_EQ(Format().Items(), (std::vector<std::string>{"HaveQuick I", "HaveQuick II"}));
  EXPECT_EQ(Format().SelectedText(), "HaveQuick II");
  EXPECT_FALSE(Local().Checked());
  EXPECT_TRUE(Inverted().Checked());
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);

  Reply(5, 0, 0xFFFFFFFF, 3);  // bits above 5 name no format
  EXPECT_EQ(Format().Items(), (std::vector<std::string>{"HaveQuick I", "HaveQuick II", "PTTI",
                                                        "SATURN I", "SATURN II", "EXT. HQ"}));
  EXPECT_EQ(Format().SelectedText(), "EXT. HQ");

  Reply(2, 0, 0x03, 3);  // a format the clock does not offer: nothing selected
  EXPECT_EQ(Format().Index(), -1);
}

TEST_F(HaveQuickPanelTest, FlagMaskDecidesTheBoxesButNotWhatTheyShow) {
  // Flags 3 with flag mask 0 leaves both boxes marked but disabled. With flag mask 2 only bit 1,
  // the Inverted box, is enabled.
  Reply(0, 3, 0x01, 0);
  EXPECT_FALSE(Local().Enabled());
  EXPECT_FALSE(Inverted().Enabled());
  EXPECT_TRUE(Local().Checked());
  EXPECT_TRUE(Inverted().Checked());
  Reply(0, 0, 0x01, 2);
  EXPECT_FALSE(Local().Enabled());
  EXPECT_TRUE(Inverted().Enabled());
  EXPECT_FALSE(Local().Checked());
}

TEST_F(HaveQuickPanelTest, EditsDoNotChangeTheLamp) {
  // Edits leave the lamp at Updated.
  Reply(0, 0, 0x3F, 3);
  Format().SetIndex(3);
  Local().SetChecked(true);
  EXPECT_EQ(panel.State.Caption(), "Updated");
}

TEST_F(HaveQuickPanelTest, SendWritesSixteenBytesAndReadsBack) {
  // With all six formats offered, the combo index equals the format number, so index 4 goes out as
  // format 4. Both boxes give flags 3.
  Reply(0, 0, 0x3F, 3);
  Format().SetIndex(4);  // SATURN II
  Local().SetChecked(true);
  Inverted().SetChecked(true);
  Sent();
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x003D);
  EXPECT_EQ(sent[0].payload,
            (std::vector<uint8_t>{0x04, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[1].code, 0x003E);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(HaveQuickPanelTest, SendWithNoFormatOnlyReadsAgain) {
  // Format 3 is outside mask 0x03, so the list has no selection and Send has nothing to write.
  Reply(3, 1, 0x03, 3);
  ASSERT_EQ(Format().Index(), -1);
  Sent();
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x003E);
  EXPECT_TRUE(sent[0].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST_F(HaveQuickPanelTest, RefreshReadsAgain) {
  Reply(0, 0, 0x01, 0);
  Sent();
  panel.Get<ui::Button>("Refresh").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x003E);
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST_F(HaveQuickPanelTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  Reply(1, 0, 0x03, 3);
  // A reply under the input-info code and a 23-byte info record, one byte short of 24, must both
  // be ignored.
  Reply(link::kCodeHaveQuickInputInfo, std::vector<uint8_t>(22, 0));
  Reply(link::kCodeHaveQuickInfo, std::vector<uint8_t>(23, 0));
  EXPECT_EQ(Format().SelectedText(), "HaveQuick II");
  EXPECT_EQ(Format().Items().size(), 2u);
}

// Every format with every flag combination comes back unchanged.
TEST_F(HaveQuickPanelTest, RecordToControlsToSettingsKeepsEveryField) {
  for (uint16_t format = 0; format < kHaveQuickFormats.size(); ++format) {
    for (uint16_t flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(testing::Message() << "format " << format << " flags " << flags);
      HaveQuickInfoRecord r;
      r.settings = {format, flags};
      // Only the format's own bit is offered, so the list has one item and index 0 must map back
      // to this format.
      r.formats = 1u << format;
      r.flags = 3 - flags;  // what is supported does not change what is shown
      panel.RecordToControls(r);
      EXPECT_EQ(panel.ControlsToSettings(), r.settings);
    }
  }
}

TEST(HaveQuickRecordTest, LayoutFromTheBytes) {
  // Bytes 0-1 hold the format, 2-3 the flags, 4-15 are zero, 16-19 the format mask and 20-23 the
  // flag mask, all little-endian. Bytes must give the same 24 bytes back.
  const std::vector<uint8_t> bytes = {0x05, 0x00, 0x01, 0x00, 0,    0, 0, 0, 0,    0, 0, 0,
                                      0,    0,    0,    0,    0x3F, 0, 0, 0, 0x02, 0, 0, 0};
  const HaveQuickInfoRecord r = HaveQuickInfoRecord::Decode(bytes);
  EXPECT_EQ(r.settings.format, 5);
  EXPECT_EQ(r.settings.flags, HaveQuickSettings::kFlagLocalTime);
  EXPECT_EQ(r.formats, 0x3Fu);
  EXPECT_EQ(r.flags, 0x02u);
  const auto b = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), bytes);
}

}  // namespace
}  // namespace quartell::outputs
