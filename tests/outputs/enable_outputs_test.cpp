/*
 * Tests the Enable Outputs panel against a memory link. Activation requests the flags record, a
 * reply fills the Serial, Pulses and Synthesizer lists, and Send writes the record back and then
 * requests it again. The record is four little-endian 16-bit values; no list shows the third,
 * which is carried through unchanged. Whether the synthesizer list is enabled depends on receiver
 * information and the device variant. A value a list does not know leaves its selection as it was,
 * and with no selection the stored value is sent back as it came.
 */
#include "outputs/enable_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

class EnableOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    // A nonzero model counts as receiver information being present, so feature bit 2 decides
    // whether the synthesizer list stays enabled.
    rig.ctx.receiver_info.model = 5;
    rig.ctx.receiver_info.features = 1u << 2;  // synthesizer
  }
  void Open() { panel.on_activate(); }
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // Returns the frames sent since the last call, so a call whose result is ignored clears what
  // came before.
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }

  CoreRig rig;
  TEnableOutputs panel{rig.ctx};
};

TEST(EnableFlagsLayout, FromHandWrittenBytes) {
  const std::vector<uint8_t> bytes = {0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00};
  // Offsets 0, 2, 4 and 6 hold serial, pulses, the field no list shows, and synth; Bytes() must
  // reproduce the input exactly.
  const EnableFlagsRecord r = EnableFlagsRecord::Decode(bytes);
  EXPECT_EQ(r, (EnableFlagsRecord{3, 0, 7, 1}));
  auto back = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), bytes);
}

TEST_F(EnableOutputsTest, ActivationAsksForTheFlags) {
  Open();
  EXPECT_EQ(panel.Caption(), "Enable Outputs");
  EXPECT_EQ(panel.HelpContext(), 12);
  // Activation marks an exchange pending, and the matching reply clears it.
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_EQ(panel.Serial.Items(), (std::vector<std::string>{"always", "if Sync."}));
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeEnableFlags);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(EnableOutputsTest, ReplyShowsTheFlagsAndUnknownValuesLeaveTheLists) {
  Open();
  // Serial 3 shows "always", pulses 0 shows "if Sync." and synth 1 shows "always".
  Reply(link::kCodeEnableFlags, {0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00});
  EXPECT_EQ(panel.Serial.SelectedText(), "always");
  EXPECT_EQ(panel.Pulses.SelectedText(), "if Sync.");
  EXPECT_EQ(panel.Synthesizer.SelectedText(), "always");
  EXPECT_TRUE(panel.Synthesizer.Enabled());
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);

  // Serial 1, pulses 3, synthesizer 3: the serial and synthesizer lists stay as they were.
  Reply(link::kCodeEnableFlags, {0x01, 0x00, 0x03, 0x00, 0x07, 0x00, 0x03, 0x00});
  EXPECT_EQ(panel.Serial.SelectedText(), "always");
  EXPECT_EQ(panel.Pulses.SelectedText(), "always");
  EXPECT_EQ(panel.Synthesizer.SelectedText(), "always");
}

TEST_F(EnableOutputsTest, SendWritesTheExactRecordAndReadsBack) {
  Open();
  Reply(link::kCodeEnableFlags, {0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00});
  // Serial index 1 ("if Sync.") writes 0 and pulses index 0 ("always") writes 3; the unshown 7 and
  // synth 1 come from the reply.
  panel.Serial.SetIndex(1);
  panel.Pulses.SetIndex(0);
  EXPECT_EQ(panel.State.Caption(), "Changed");
  // Discards the frames sent so far, so that only Send's frames are counted.
  Sent();
  // Send writes the record, then requests it again with an empty payload, which puts the panel
  // back in "Receive".
  panel.SendEna.Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeEnableFlags);
  EXPECT_EQ(sent[0].payload,
            (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x00, 0x07, 0x00, 0x01, 0x00}));
  EXPECT_EQ(sent[1].code, link::kCodeEnableFlags);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(EnableOutputsTest, SynthesizerByClock) {
  struct Case {
    const char* what;
    uint16_t model;
    uint32_t features;
    int variant;
    bool enabled;      // after the reply (the list starts enabled)
    uint8_t offset_6;  // what Send writes with the list on "always"
  };
  // With a nonzero model the feature bit decides (0x0B has bit 2 clear); with model 0 only the
  // ZRT718 variant enables the list, whatever the feature bits are. A disabled list still shows
  // "always", but 0 is written at offset 6.
  const std::vector<Case> cases = {
      {"feature bit set", 5, 1u << 2, core::kVariantOther, true, 1},
      {"feature bit clear", 5, 0x0B, core::kVariantZRT718, false, 0},
      {"no receiver information, ZRT718", 0, 0, core::kVariantZRT718, true, 1},
      {"no receiver information, ZRT714", 0, 1u << 2, core::kVariantZRT714, false, 0},
      {"no receiver information, other", 0, 0, core::kVariantOther, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.ctx.receiver_info.model = c.model;
    rig.ctx.receiver_info.features = c.features;
    rig.ctx.device_variant = c.variant;
    // Re-enabling the list before each reply makes every case start from an enabled list.
    panel.Synthesizer.SetEnabled(true);
    Reply(link::kCodeEnableFlags, {0x03, 0x00, 0x03, 0x00, 0x07, 0x00, 0x01, 0x00});
    EXPECT_EQ(panel.Synthesizer.Enabled(), c.enabled);
    EXPECT_EQ(panel.Synthesizer.SelectedText(), "always");
    EXPECT_EQ(panel.ControlsToRecord().synth, c.offset_6);
  }
}

TEST_F(EnableOutputsTest, RecordToControlsToRecordKeepsEveryShownField) {
  Open();
  // Covers all eight combinations of the values the lists know: 0 and 3 for serial and pulses, 0
  // and 1 for synth.
  for (uint16_t serial : {0, 3})
    for (uint16_t pulses : {0, 3})
      for (uint16_t synth : {0, 1}) {
        const EnableFlagsRecord r{serial, pulses, 7, synth};
        panel.RecordToControls(r);
        EXPECT_EQ(panel.ControlsToRecord(), r);
      }
}

// Before any list has a selection, a value the lists do not know goes back as it came.
TEST_F(EnableOutputsTest, UnknownValuesWithoutSelectionGoBackUnchanged) {
  Open();
  // No reply has come, so no list has a selection; serial 1, pulses 2 and synth 5 match no item.
  panel.RecordToControls({1, 2, 7, 5});
  EXPECT_EQ(panel.Serial.Index(), -1);
  EXPECT_EQ(panel.ControlsToRecord(), (EnableFlagsRecord{1, 2, 7, 5}));
}

TEST_F(EnableOutputsTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  Open();
  // A reply with another code and a flags reply one byte short of eight are both ignored, leaving
  // no selection and the "Receive" state.
  Reply(link::kCodeTimerProgram, std::vector<uint8_t>(8, 0));
  Reply(link::kCodeEnableFlags, {0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01});
  EXPECT_EQ(panel.Serial.Index(), -1);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  // The refresh button sends a new flags request.
  panel.RefEna.Click();
  EXPECT_EQ(Sent().back().code, link::kCodeEnableFlags);
  // Closing the panel clears the pending exchange.
  panel.Close();
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

}  // namespace
}  // namespace quartell::outputs
