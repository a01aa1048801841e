/*
 * Checks the IRIG output panel. Activation asks for the 8-byte 0x001B record (code, flags,
 * supported-code mask). The reply lists only the codes whose mask bit is set, in bit order, and
 * selects the clock's code. Send writes a 4-byte 0x0014 settings record and then asks for 0x001B
 * again. The TFOM box is enabled only for codes that carry TFOM but keeps its mark, and that mark
 * is written even while the box is disabled. Tests drain sent frames before the action they check
 * and end with round trips through RecordToControls, ControlsToSettings and the record codecs.
 */
#include "outputs/irig_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

class IrigPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }

  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // A 0x001B reply written out byte by byte: code, flags, supported-code mask.
  void Reply(uint16_t code, uint16_t flags, uint32_t mask) {
    Reply(link::kCodeIrigInfo,
          {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(flags),
           static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(mask),
           static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask >> 16),
           static_cast<uint8_t>(mask >> 24)});
  }
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  ui::ComboBox& Code() { return panel.Get<ui::ComboBox>("IrigCode"); }
  ui::CheckBox& Tfom() { return panel.Get<ui::CheckBox>("DisableTFOM"); }
  ui::CheckBox& Local() { return panel.Get<ui::CheckBox>("CodeLocal"); }
  // Picks an item by its text, because a code's position in the combo depends on which codes the
  // mask offers. A missing name fails the test instead of leaving nothing selected.
  void Select(const std::string& name) {
    const auto& items = Code().Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == name) return Code().SetIndex(static_cast<int>(i));
    ADD_FAILURE() << name << " is not offered";
  }

  CoreRig rig;
  TIRIGPanel panel{rig.ctx};
};

TEST_F(IrigPanelTest, ActivationAsksForTheSettingsAndTheSupportedCodes) {
  EXPECT_EQ(panel.Caption(), "IRIG Output Configuration");
  EXPECT_EQ(panel.HelpContext(), 25);
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_EQ(Code().Items(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Tfom().Caption(), "disable TFOM");
  EXPECT_EQ(Local().Caption(), "output local time");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x001B);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(IrigPanelTest, MaskOffersOnlyTheSupportedCodesInTableOrder) {
  // Mask 0x21 has bits 0 and 5, so two codes are offered in bit order and code 0 is selected.
  Reply(0, 0, 0x21);
  EXPECT_EQ(Code().Items(), (std::vector<std::string>{"B002+B122", "IEEE1344"}));
  EXPECT_EQ(Code().SelectedText(), "B002+B122");
  EXPECT_EQ(Code().Hint(), "100 bps, DCLS or 1 kHz carrier");

  Reply(0, 0, 0xFFFFFFFF);  // bits above 16 name no code
  // Bits 0 to 16 give 17 codes.
  ASSERT_EQ(Code().Items().size(), 17u);
  EXPECT_EQ(Code().Items().front(), "B002+B122");
  EXPECT_EQ(Code().Items().back(), "NASA 36");

  Reply(16, 0, 0x10000);
  EXPECT_EQ(Code().Items(), (std::vector<std::string>{"NASA 36"}));
  EXPECT_EQ(Code().SelectedText(), "NASA 36");
}

TEST_F(IrigPanelTest, ReplyWithIeee1344AndBothFlags) {
  // Code 5 with flags 3 (bit 0 disables TFOM, bit 1 is local time) and mask 0x1FFFF, which offers
  // all 17 codes.
  Reply(link::kCodeIrigInfo, {0x05, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(Code().SelectedText(), "IEEE1344");
  EXPECT_EQ(Code().Hint(), "100 bps, DCLS or 1 kHz carrier, SBS, complete date, time zone info");
  EXPECT_TRUE(Tfom().Checked());
  EXPECT_TRUE(Local().Checked());
  EXPECT_TRUE(Tfom().Enabled());
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST_F(IrigPanelTest, TfomBoxFollowsTheCodeWithoutLosingItsMark) {
  // Code 13 allows TFOM. Switching to code 0 disables the box but keeps its mark and sets the lamp
  // to Changed.
  Reply(13, 1, 0x1FFFF);
  EXPECT_TRUE(Tfom().Enabled());
  Select("B002+B122");
  EXPECT_FALSE(Tfom().Enabled());
  EXPECT_TRUE(Tfom().Checked());
  EXPECT_EQ(panel.State.Caption(), "Changed");
  Select("C37.118");
  EXPECT_TRUE(Tfom().Enabled());
  // No selection counts as a code without TFOM.
  Code().SetIndex(-1);
  EXPECT_FALSE(Tfom().Enabled());
}

struct TfomCase {
  uint16_t code;
  bool enabled;
};

class IrigTfom : public IrigPanelTest, public ::testing::WithParamInterface<TfomCase> {};

// The panel and IrigCodeAllowsTfom must agree. Of the listed codes only 5 and 13 enable the box,
// and 37 and 0xFFFF lie beyond the table.
TEST_P(IrigTfom, EnabledOnlyForTheCodesThatCarryIt) {
  Reply(GetParam().code, 0, 0x1FFFF);
  EXPECT_EQ(Tfom().Enabled(), GetParam().enabled);
  EXPECT_EQ(IrigCodeAllowsTfom(GetParam().code), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Codes, IrigTfom,
                         ::testing::Values(TfomCase{0, false}, TfomCase{4, false},
                                           TfomCase{5, true}, TfomCase{6, false},
                                           TfomCase{12, false}, TfomCase{13, true},
                                           TfomCase{16, false}, TfomCase{37, false},
                                           TfomCase{0xFFFF, false}));

TEST_F(IrigPanelTest, SendWritesTheSettingsAndReadsTheInfoBack) {
  // Mask 0x2021 offers codes 0, 5 and 13.
  Reply(0, 0, 0x2021);
  Select("C37.118");
  Tfom().SetChecked(true);
  Select("B002+B122");  // the mark stays and goes out although the box is disabled
  Local().SetChecked(true);
  Sent();
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x0014);
  // Code 0 with flags 3: the disabled TFOM mark (bit 0) and local time (bit 1) both go out.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x00}));
  EXPECT_EQ(sent[1].code, 0x001B);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);

  Select("C37.118");
  Tfom().SetChecked(false);
  Local().SetChecked(false);
  panel.Get<ui::Button>("Send").Click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // Code 13 with both flags cleared.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x0D, 0x00, 0x00, 0x00}));
}

// Code 0xFFFF would be no code at all: until the operator chooses one nothing is written, and
// the settings are read again.
TEST_F(IrigPanelTest, NothingSelectedWritesNothing) {
  Reply(3, 2, 0x01);  // the clock's code is not among those it offers
  EXPECT_EQ(Code().Index(), -1);
  // The hint still describes the clock's code 3 although nothing is selected.
  EXPECT_EQ(Code().Hint(), "1000 bps, DCLS or 10 kHz carrier, SBS");
  Sent();
  // The settings now differ from the clock's, yet without a selected code Send only reads again.
  Local().SetChecked(false);
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x001B);
  EXPECT_TRUE(sent[0].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST_F(IrigPanelTest, RefreshAsksAgain) {
  Reply(1, 0, 0x03);
  Sent();
  panel.Get<ui::Button>("Refresh").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x001B);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(IrigPanelTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  Reply(1, 0, 0x03);
  Select("B002+B122");
  // A reply under the settings code and a 7-byte info record are both ignored, so the edit and its
  // Changed lamp survive.
  Reply(link::kCodeIrigSettings, {0x00, 0x00, 0x00, 0x00});
  Reply(link::kCodeIrigInfo, {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01});
  EXPECT_EQ(Code().SelectedText(), "B002+B122");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

// Every code with every flag combination comes back unchanged from record to controls to
// settings, so a Refresh followed by Send changes nothing.
TEST_F(IrigPanelTest, RecordToControlsToSettingsKeepsEveryField) {
  for (uint16_t code = 0; code < kIrigCodeCount; ++code) {
    for (uint16_t flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(testing::Message() << "code " << code << " flags " << flags);
      IrigInfoRecord r;
      r.settings = {code, flags};
      // Only the code's own bit is set, so the list has a single item, which must still map back
      // to this code.
      r.supported = 1u << code;
      panel.RecordToControls(r);
      EXPECT_EQ(panel.ControlsToSettings(), r.settings);
    }
  }
}

TEST(IrigRecordTest, LayoutFromTheBytes) {
  // Code 13, flags 2 (local time) and mask 0x1FFFF. Bytes must return the same eight bytes.
  const std::vector<uint8_t> bytes = {0x0D, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00};
  const IrigInfoRecord r = IrigInfoRecord::Decode(bytes);
  EXPECT_EQ(r.settings.code, 13);
  EXPECT_EQ(r.settings.flags, IrigSettings::kFlagLocalTime);
  EXPECT_EQ(r.supported, 0x1FFFFu);
  const auto b = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), bytes);
  EXPECT_EQ(IrigInfoRecord::kSize, 8u);
  EXPECT_EQ(IrigSettings::kSize, 4u);
}

}  // namespace
}  // namespace quartell::outputs
