/*
 * Tests drive the time-zone panel through a CoreRig with a memory link. Open attaches the link,
 * sets the help language and activates the panel, which sends one empty 0x0A02 request. Reply
 * feeds a frame to the panel, and Sent drains what it wrote. The tests check how a two-byte reply
 * selects one of four zone names in the help language, which replies are dropped, and that Send
 * writes the index as a little-endian word followed by a read.
 */
#include "outputs/tzcode_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

class TzCodePanelTest : public ::testing::Test {
 protected:
  // The link must be attached before on_activate, because activation writes its first request
  // straight away. The help language has to be set before any Reply, because the tests expect the
  // zone text to follow it.
  void Open(int help_language = 0) {
    rig.AttachMemoryLink();
    rig.ctx.setup.help_language = static_cast<uint16_t>(help_language);
    panel.on_activate();
  }
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // Drains the written frames, so tests call it once to throw away earlier requests before the
  // step they measure.
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  ui::ComboBox& Zone() { return panel.Get<ui::ComboBox>("Timezone"); }

  CoreRig rig;
  TTZcodePanel panel{rig.ctx};
};

TEST_F(TzCodePanelTest, ActivationFillsTheNamesAndAsksOnly) {
  // Before activation the combo holds only the form's three entries; activation adds the fourth.
  EXPECT_EQ(Zone().Items(), (std::vector<std::string>{"CET/CEST", "CET", "UTC"}));  // the form's
  Open();
  EXPECT_EQ(panel.Caption(), "QLW Timezone");
  EXPECT_EQ(Zone().Items(), (std::vector<std::string>{"CET/CEST", "CET", "UTC", "EET/EEST"}));
  // The first read leaves exchange_pending false, unlike the read that follows Send.
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.HelpContext(), 0);
  EXPECT_EQ(panel.State.Caption(), "");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0A02);
  EXPECT_TRUE(sent[0].payload.empty());
}

struct ZoneCase {
  int help_language;
  uint8_t index;
  const char* shown;
};

class TzCodeZone : public TzCodePanelTest, public ::testing::WithParamInterface<ZoneCase> {};

// Index 3 shows "EET/EEST" under language 0 and "OEZ/OESZ" under language 1, while language 2
// shows "CET" for index 1, the same text as language 0.
TEST_P(TzCodeZone, ReplyShowsTheZoneInTheHelpLanguage) {
  Open(GetParam().help_language);
  Reply(link::kCodeTimeCodeZone, {GetParam().index, 0x00});
  EXPECT_EQ(Zone().SelectedText(), GetParam().shown);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
}

INSTANTIATE_TEST_SUITE_P(Zones, TzCodeZone,
                         ::testing::Values(ZoneCase{0, 3, "EET/EEST"}, ZoneCase{1, 3, "OEZ/OESZ"},
                                           ZoneCase{0, 0, "CET/CEST"}, ZoneCase{1, 0, "MEZ/MESZ"},
                                           ZoneCase{1, 1, "MEZ"}, ZoneCase{1, 2, "UTC"},
                                           ZoneCase{2, 1, "CET"}));

// After a valid reply and Send, the panel waits in "Receive". The zone is read as a whole word, so
// {0x00, 0x01} is 256 and is dropped just like 7 and 4. The selection, the red lamp and the
// pending flag all stay as they were.
TEST_F(TzCodePanelTest, ZoneIndexFourOrMoreIsIgnored) {
  Open();
  Reply(link::kCodeTimeCodeZone, {0x01, 0x00});
  panel.Get<ui::Button>("Send").Click();
  ASSERT_EQ(panel.State.Caption(), "Receive");
  for (std::vector<uint8_t> p : {std::vector<uint8_t>{0x07, 0x00}, {0x04, 0x00}, {0x00, 0x01}}) {
    Reply(link::kCodeTimeCodeZone, p);
    EXPECT_EQ(Zone().SelectedText(), "CET");
    EXPECT_EQ(panel.State.Caption(), "Receive");
    EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  }
  // A one-byte reply, or a reply under a different code, also leaves the state at "Receive".
  Reply(link::kCodeTimeCodeZone, {0x02});  // short
  Reply(link::kCodeTimeZone, std::vector<uint8_t>(60, 0));
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// Send writes the selected index as {index, 0x00} and then an empty read under the same code. The
// matching reply clears exchange_pending.
TEST_F(TzCodePanelTest, SendWritesTheIndexAsAWordAndReadsItBack) {
  Open();
  Reply(link::kCodeTimeCodeZone, {0x00, 0x00});
  Zone().SetIndex(2);
  EXPECT_EQ(panel.State.Caption(), "Updated");  // the list has no change event
  Sent();
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x0A02);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x02, 0x00}));
  EXPECT_EQ(sent[1].code, 0x0A02);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  Reply(link::kCodeTimeCodeZone, {0x02, 0x00});
  EXPECT_EQ(Zone().SelectedText(), "UTC");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// No zone has been selected yet, so Send skips the write and only reads.
TEST_F(TzCodePanelTest, SendWithoutAZoneOnlyReadsAgain) {
  Open();
  Sent();
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0A02);
  EXPECT_TRUE(sent[0].payload.empty());
}

// Refresh shows "Receive" but, unlike Send, does not set exchange_pending.
TEST_F(TzCodePanelTest, RefreshAsksAgain) {
  Open();
  Reply(link::kCodeTimeCodeZone, {0x03, 0x00});
  Sent();
  panel.Get<ui::Button>("Refresh").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0A02);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// Every zone comes back unchanged: shown, then sent.
TEST_F(TzCodePanelTest, EveryZoneRoundTrips) {
  // Language 1 is used so that the translated names are checked too; each index 0 to 3 must be
  // sent back unchanged.
  Open(1);
  for (uint8_t zone = 0; zone < 4; ++zone) {
    SCOPED_TRACE(static_cast<int>(zone));
    Reply(link::kCodeTimeCodeZone, {zone, 0x00});
    Sent();
    panel.Get<ui::Button>("Send").Click();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{zone, 0x00}));
  }
}

// Decode reads a little-endian word. Encode overwrites both bytes of the 0xAA-filled buffer.
TEST(TimeCodeZoneRecordTest, LayoutFromTheBytes) {
  const std::vector<uint8_t> bytes = {0x03, 0x00};
  EXPECT_EQ(TimeCodeZoneRecord::Decode(bytes).zone, 3);
  std::vector<uint8_t> out(2, 0xAA);
  TimeCodeZoneRecord{2}.Encode(out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 0x00}));
}

}  // namespace
}  // namespace quartell::outputs
