// The three receiver mode windows: navigation engine, satellite systems, time scale.
#include <gtest/gtest.h>

#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "reference/nav_mode_panel.h"
#include "reference/sns_mode_form.h"
#include "reference/time_scale_panel.h"

namespace quartell::reference {
namespace {

using test::CoreRig;
using test::SentFrame;

// Shared fixture for the three mode windows: each panel type P is built from rig.ctx and activated
// after the memory link is attached, so the request written on opening is captured by Sent.
template <class P>
class ModePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    link::LinkFrame v;
    v.cmd = code;
    v.len = static_cast<uint16_t>(payload.size());
    v.payload = payload;
    panel.OnReply(v, code);
  }
  std::vector<SentFrame> Sent() {
    auto s = test::ParseFrames(rig.wire->written);
    rig.wire->ClearWritten();
    return s;
  }
  void Click(const char* button) { panel.template Get<ui::Button>(button).Click(); }

  CoreRig rig;
  P panel{rig.ctx};
};

// --- navigation engine -------------------------------------------------------------------------

// A record as the clock sends it: platform 0 ("Portable"), recognisable bytes everywhere the
// window must leave alone, and 0, 5, 7 in the u32 fields at 20, 24 and 28.
std::vector<uint8_t> NavRecord(uint8_t platform = 0) {
  // 56 bytes: platform at 0, nineteen bytes at 1, three little-endian u32 fields at 20, 24 and 28,
  // and twenty-four bytes from 32 that the window must pass through.
  std::vector<uint8_t> b = {
      platform, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
      0xAC,     0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0x00, 0x00, 0x00, 0x00,  // 20: 0
      0x05,     0x00, 0x00, 0x00,                                                  // 24: 5
      0x07,     0x00, 0x00, 0x00,                                                  // 28: 7
      0xC0,     0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB,
      0xCC,     0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
  return b;
}

using NavTest = ModePanelTest<TNavModePanel>;

TEST_F(NavTest, OpeningFillsThePlatformsAndAsksWithoutTouchingStateOrPolling) {
  EXPECT_EQ(panel.Caption(), "Navigation Engine Settings");
  const auto& items = panel.Get<ui::ComboBox>("Platform").Items();
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0], "Portable    ");
  EXPECT_EQ(items[2], "Stationary  ");
  EXPECT_EQ(items[8], "Airborne <4G");
  // Unlike the other two windows, opening marks no pending exchange and leaves the state Updated
  // with a red LED, yet it still writes one empty read request.
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x002D);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(NavTest, SendIsAReadModifyWriteOfOnlyThePlatformFields) {
  struct Case {
    const char* platform;
    int index;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> changes;  // offset, bytes
  };
  // Fixed and Stationary set the u32 fields at 20, 24 and 28 to fixed values; the other platforms
  // change only byte 0.
  const std::vector<Case> cases = {
      {"Stationary",
       2,
       {{0, {0x02}},
        {20, {0x01, 0x00, 0x00, 0x00}},
        {24, {0x3C, 0x00, 0x00, 0x00}},
        {28, {0x80, 0x96, 0x98, 0x00}}}},
      {"Fixed",
       1,
       {{0, {0x01}},
        {20, {0x01, 0x00, 0x00, 0x00}},
        {24, {0x3C, 0x00, 0x00, 0x00}},
        {28, {0x80, 0x96, 0x98, 0x00}}}},
      {"Automotive", 4, {{0, {0x04}}}},  // offset 20 stays 0, 24 and 28 stay 5 and 7
      {"Airborne <4G", 8, {{0, {0x08}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    Reply(0x002D, NavRecord());
    panel.Get<ui::ComboBox>("Platform").SetIndex(c.index);
    EXPECT_EQ(panel.State.Caption(), "Updated");  // no change handler
    Sent();
    Click("Send");
    // Send writes no record yet: it sets the marker and asks for the current record, and the write
    // happens when that record arrives.
    EXPECT_EQ(panel.ModeWord(), TNavModePanel::kSendMarker);
    EXPECT_EQ(panel.State.Caption(), "Receive");
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);  // the read first
    EXPECT_TRUE(sent[0].payload.empty());

    // The clock's record arrives with offset 20 set, to show it is the read that counts.
    auto read = NavRecord(6);
    read[20] = 0x01;
    Reply(0x002D, read);
    auto expected = read;
    // Offset 20 is cleared for every platform except Fixed and Stationary; the fields at 24 and 28
    // keep the values read.
    if (c.index != kPlatformFixed && c.index != kPlatformStationary) expected[20] = 0x00;
    // The selected platform's own bytes are then laid over the record read.
    for (const auto& [at, bytes] : c.changes)
      std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0x002D);
    EXPECT_EQ(sent[0].payload, expected);
    EXPECT_EQ(sent[1].code, 0x002D);
    EXPECT_TRUE(sent[1].payload.empty());
    // The marker is back to 0 once the write is made.
    EXPECT_EQ(panel.ModeWord(), 0);
    EXPECT_EQ(panel.State.Caption(), "Receive");  // until the read-back
    // Feeding the written record back as the read-back selects the platform and ends the exchange.
    Reply(0x002D, sent[0].payload);
    EXPECT_EQ(panel.Get<ui::ComboBox>("Platform").Index(), c.index);
    EXPECT_EQ(panel.State.Caption(), "Updated");
    EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  }
}

TEST_F(NavTest, UnknownPlatformLeavesTheListAndNothingSelectedWritesTheRecordBack) {
  // Platform 9 is past the nine names, so nothing is selected.
  Reply(0x002D, NavRecord(9));
  EXPECT_EQ(panel.Get<ui::ComboBox>("Platform").Index(), -1);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  panel.Get<ui::ComboBox>("Platform").SetIndex(3);
  // A second unknown platform keeps the earlier selection instead of clearing it.
  Reply(0x002D, NavRecord(200));
  EXPECT_EQ(panel.Get<ui::ComboBox>("Platform").Index(), 3);
  EXPECT_EQ(panel.State.Caption(), "Updated");

  // With no platform selected, Send writes back exactly what it read (no platform 0xFF).
  panel.Get<ui::ComboBox>("Platform").SetIndex(-1);
  Click("Send");
  Sent();
  Reply(0x002D, NavRecord(9));
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // With nothing selected, the platform byte goes back as read.
  EXPECT_EQ(sent[0].payload, NavRecord(9));
}

TEST_F(NavTest, RefreshCancelsASendAndShortRecordsAreNeitherShownNorSent) {
  Click("Send");
  // Refresh after Send clears the marker, so the reply that follows only updates the list and
  // writes nothing.
  Click("Refresh");
  EXPECT_EQ(panel.ModeWord(), 0);
  Sent();
  Reply(0x002D, NavRecord(4));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(panel.Get<ui::ComboBox>("Platform").Index(), 4);

  Click("Send");
  Sent();
  // 55 bytes is one short of a record: it is neither shown nor written, and the marker stays set
  // for a full reply.
  Reply(0x002D, std::vector<uint8_t>(55, 0));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(panel.ModeWord(), TNavModePanel::kSendMarker);
}

// Every platform the window knows, read and written back unchanged: Refresh then Send leaves the
// record as it was when the clock's fields already match the platform.
TEST_F(NavTest, RoundTrip) {
  for (uint8_t p = 0; p < kPlatformCount; ++p) {
    SCOPED_TRACE(int(p));
    auto read = NavRecord(p);
    // For Fixed and Stationary, the record already holds the values Send writes for them, so the
    // write equals the read.
    if (p == kPlatformFixed || p == kPlatformStationary) {
      read[20] = 1;
      read[24] = 60;
      read[28] = 0x80, read[29] = 0x96, read[30] = 0x98, read[31] = 0x00;
    }
    Reply(0x002D, read);
    Click("Send");
    Sent();
    Reply(0x002D, read);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, read);
  }
}

TEST(NavEngineSettingsLayout, HandWrittenBytes) {
  const auto b = NavRecord(2);
  // Decode maps byte 0 to platform, bytes 1 to 19 to unknown1, the three u32 fields to stationary,
  // stationary_a and stationary_b, and bytes 32 onward to unknown2; Bytes restores the same 56
  // bytes.
  const NavEngineSettings r = NavEngineSettings::Decode(b);
  EXPECT_EQ(r.platform, 2);
  EXPECT_EQ(r.unknown1[0], 0xA1);
  EXPECT_EQ(r.unknown1[18], 0xB3);
  EXPECT_EQ(r.stationary, 0u);
  EXPECT_EQ(r.stationary_a, 5u);
  EXPECT_EQ(r.stationary_b, 7u);
  EXPECT_EQ(r.unknown2[0], 0xC0);
  EXPECT_EQ(r.unknown2[23], 0xD7);
  auto back = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), b);
}

// --- satellite systems -------------------------------------------------------------------------

std::vector<uint8_t> SnsReply(uint8_t used, uint8_t supported) {
  // 20 bytes: the used mask at 0 and the supported mask at 16.
  std::vector<uint8_t> b(20, 0);
  b[0] = used;
  b[16] = supported;
  return b;
}

using SnsTest = ModePanelTest<TFormGPSGLOMode>;

TEST_F(SnsTest, SupportedSystemsShownAndTheUsedOnesSent) {
  EXPECT_EQ(panel.Caption(), "SNS Mode");
  // Opening asks at once and marks the exchange pending, unlike the navigation window.
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  // All four boxes stay hidden until a reply says which systems are supported.
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(panel.SystemBox(i).Visible());
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0202);

  // Box i follows bit i: supported 0x03 shows boxes 0 and 1, and used 0x02 checks only box 1.
  Reply(0x0202, SnsReply(0x02, 0x03));
  EXPECT_TRUE(panel.SystemBox(0).Visible());
  EXPECT_FALSE(panel.SystemBox(0).Checked());
  EXPECT_TRUE(panel.SystemBox(1).Visible());
  EXPECT_TRUE(panel.SystemBox(1).Checked());
  EXPECT_FALSE(panel.SystemBox(2).Visible());
  EXPECT_FALSE(panel.SystemBox(3).Visible());
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);

  panel.Get<ui::Button>("SendButton").Click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x0202);
  // Send writes the used mask at once, as a 16-byte record with the mask little-endian in its
  // first four bytes, then a read request; no read comes first here.
  EXPECT_EQ(sent[0].payload,
            (std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[1].code, 0x0202);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST_F(SnsTest, ChecksDoNotMarkChangesAndHiddenBoxesCountAsTheyStand) {
  Reply(0x0202, SnsReply(0x0F, 0x0F));
  panel.SystemBox(0).SetChecked(false);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  Reply(0x0202, SnsReply(0x02, 0x03));  // BEIDOU and GALILEO hidden, still checked
  // The reply unchecks box 0 and checks box 1, while hidden boxes 2 and 3 keep the checks from the
  // earlier 0x0F reply and still count, giving 0x0E.
  EXPECT_EQ(panel.ControlsToRecord().used, 0x0Eu);
  Reply(0x0202, std::vector<uint8_t>(16, 0));  // no supported byte: not shown
  // A reply without byte 16 leaves the boxes' visibility as it was.
  EXPECT_TRUE(panel.SystemBox(1).Visible());
}

TEST_F(SnsTest, RoundTrip) {
  for (uint8_t used : {0x00, 0x01, 0x05, 0x0A, 0x0F}) {
    Reply(0x0202, SnsReply(used, 0x0F));
    EXPECT_EQ(panel.ControlsToRecord().used, used);
  }
}

TEST(GnssModeLayout, HandWrittenBytes) {
  const std::vector<uint8_t> reply = {0x05, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0,   0,
                                      0,    0,    0,    0,    0, 0, 0, 0x0D};
  // Decode takes byte 0 and byte 16 and ignores the bytes between, so 17 bytes suffice.
  EXPECT_EQ(GnssModeInfo::Decode(reply), (GnssModeInfo{0x05, 0x0D}));
  auto b = GnssModeSettings{0x0000000B}.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
            (std::vector<uint8_t>{0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GnssModeSettings::Decode(b).used, 0x0Bu);
}

// --- time scale --------------------------------------------------------------------------------

std::vector<uint8_t> ScaleReply(uint8_t scale, uint32_t mask) {
  // Eight bytes: the scale in force at 0 and the supported mask, little-endian, at 4.
  return {scale,
          0,
          0,
          0,
          static_cast<uint8_t>(mask),
          static_cast<uint8_t>(mask >> 8),
          static_cast<uint8_t>(mask >> 16),
          static_cast<uint8_t>(mask >> 24)};
}

using ScaleTest = ModePanelTest<TTimeScalePanel>;

TEST_F(ScaleTest, SupportedScalesOfferedAndTheOneInForceSelected) {
  EXPECT_EQ(panel.Caption(), "Time Scale Settings");
  EXPECT_EQ(panel.HelpContext(), 42);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x002C);

  // Mask 0x06 offers bits 1 and 2 only, so the list holds two names and scale 2 is found at index
  // 1.
  Reply(0x002C, ScaleReply(2, 0x06));
  auto& list = panel.Get<ui::ComboBox>("TimeScale");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"GPS", "TAI"}));
  EXPECT_EQ(list.SelectedText(), "TAI");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);

  list.SetIndex(0);
  // Unlike the other two windows, choosing from this list marks the state Changed.
  EXPECT_EQ(panel.State.Caption(), "Changed");
  panel.Get<ui::Button>("SendButton").Click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x002C);
  // Index 0 is GPS, whose scale is 1, followed by a zero byte.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x01, 0x00}));
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// A scale the list cannot show goes back as the clock sent it (0xFF would be no scale at all).
TEST_F(ScaleTest, NothingSelectedSendsTheScaleReceived) {
  struct Case {
    std::vector<uint8_t> reply;
    std::vector<std::string> items;
    uint8_t sent;
  };
  // A scale can be selected only when its bit is in the mask and within the three names; otherwise
  // nothing is selected, and Send repeats the scale received.
  const std::vector<Case> cases = {
      {ScaleReply(0, 0x06), {"GPS", "TAI"}, 0},  // in force but not offered
      {ScaleReply(7, 0x07), {"UTC/local", "GPS", "TAI"}, 7},
      {ScaleReply(0, 0x00), {}, 0},
      {ScaleReply(1, 0xFFFFFFF8), {}, 1},  // bits beyond the table offer nothing
  };
  for (const Case& c : cases) {
    Reply(0x002C, c.reply);
    EXPECT_EQ(panel.Get<ui::ComboBox>("TimeScale").Items(), c.items);
    EXPECT_EQ(panel.Get<ui::ComboBox>("TimeScale").Index(), -1);
    Sent();
    panel.Get<ui::Button>("SendButton").Click();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{c.sent, 0x00}));
  }
}

TEST_F(ScaleTest, RoundTripAndShortReplies) {
  for (uint8_t s = 0; s < 3; ++s) {
    Reply(0x002C, ScaleReply(s, 0x07));
    // With all three scales offered, SelectedScale gives back each reply's scale.
    EXPECT_EQ(panel.SelectedScale(), s);
  }
  Reply(0x002C, std::vector<uint8_t>(7, 0));
  // A 7-byte reply is ignored, so the selection from the last full reply stays.
  EXPECT_EQ(panel.SelectedScale(), 2);
  panel.Get<ui::Button>("RefreshButton").Click();
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST(TimeScaleLayout, HandWrittenBytes) {
  // Decode reads the scale at 0 and the mask at 4, skipping bytes 1 to 3.
  EXPECT_EQ(TimeScaleInfo::Decode(std::vector<uint8_t>{0x02, 0xAA, 0xAA, 0xAA, 0x06, 0, 0, 0}),
            (TimeScaleInfo{2, 6}));
  auto b = TimeScaleRecord{1}.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), (std::vector<uint8_t>{0x01, 0x00}));
}

}  // namespace
}  // namespace quartell::reference
