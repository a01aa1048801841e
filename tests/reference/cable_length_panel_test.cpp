/*
 * One typed fixture covers two panels that each edit one 16-bit word, the cable-length panel and
 * the distance panel. SetUp attaches the link before activation, so every test starts with the
 * panel's initial read already in rig.wire->written. Reply builds a LinkFrame whose len comes from
 * the payload size and hands it to OnReply. Sent parses the raw written bytes back into frames and
 * clears them. The tests check the delay text derived from the typed metres, the low-16-bit word
 * that Send writes, the four-column reply display, and which replies are ignored.
 */
#include "reference/cable_length_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "reference/rx_dist_panel.h"

namespace quartell::reference {
namespace {

using test::CoreRig;
using test::SentFrame;

// P is the panel type. It must accept the rig context and provide Field, Spinner, State, Led1 and
// ValueToSend.
template <class P>
class WordPanelTest : public ::testing::Test {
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
  // Parses everything written since the last call and then clears it, so each call returns only
  // new frames.
  std::vector<SentFrame> Sent() {
    auto s = test::ParseFrames(rig.wire->written);
    rig.wire->ClearWritten();
    return s;
  }
  // The template keyword is needed because Get is called on a dependent type.
  std::string Delay() { return panel.template Get<ui::Label>("DelayTime").Caption(); }

  CoreRig rig;
  P panel{rig.ctx};
};

using CableTest = WordPanelTest<TCableLengthPanel>;
using DistanceTest = WordPanelTest<TRxDistPanel>;

// The state reads "Updated" straight after opening, but the lamp stays red until a reply arrives.
TEST_F(CableTest, OpeningAsksWithoutHoldingThePollingAndLeavesTheLampRed) {
  EXPECT_EQ(panel.Caption(), "Antenna Cable Length");
  EXPECT_EQ(panel.HelpContext(), 10);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  EXPECT_EQ(panel.Field().Text(), "0");
  EXPECT_EQ(panel.Spinner().Min(), 0);
  EXPECT_EQ(panel.Spinner().Max(), 2000);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0010);
  EXPECT_TRUE(sent[0].payload.empty());
}

// The delay is 5 ns per metre. 199 gives 995 ns. Values under 1000 ns are padded to three columns
// ("  5 ns"), and 200 becomes "1.000 us". Parsing takes the leading digits ("12x" is 12, giving "
// 60 ns"), an empty field counts as 0, and 9999 goes beyond the spinner's 2000 without being
// clamped.
TEST_F(CableTest, DelayTexts) {
  struct Case {
    const char* typed;
    const char* delay;
  };
  const std::vector<Case> cases = {
      {"0", "  0 ns"},       {"199", "995 ns"}, {"200", "1.000 us"},
      {"2000", "10.000 us"}, {"-5", "-25 ns"},  {"", "  0 ns"},
      {"1", "  5 ns"},       {"12x", " 60 ns"}, {"9999", "49.995 us"},
  };
  for (const Case& c : cases) {
    panel.Field().Type(c.typed);
    EXPECT_EQ(Delay(), c.delay) << c.typed;
    EXPECT_EQ(panel.State.Caption(), "Changed");
  }
}

// Only the low 16 bits are sent, little-endian: -5 becomes 65531 = 0xFFFB, giving {0xFB, 0xFF},
// and 2000 = 0x07D0 gives {0xD0, 0x07}. Leading spaces are skipped and a trailing letter ends the
// number.
TEST_F(CableTest, SendWritesTheLow16BitsAsOneWordAndReadsBack) {
  struct Case {
    const char* typed;
    std::vector<uint8_t> word;
  };
  const std::vector<Case> cases = {
      {"-5", {0xFB, 0xFF}},    // 65531
      {"30", {0x1E, 0x00}},    //
      {"2000", {0xD0, 0x07}},  //
      {"", {0x00, 0x00}},      //
      {"  7m", {0x07, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    panel.Field().Type(c.typed);
    Sent();
    panel.Get<ui::Button>("Send").Click();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0x0010);
    EXPECT_EQ(sent[0].payload, c.word);
    EXPECT_EQ(sent[1].code, 0x0010);
    EXPECT_TRUE(sent[1].payload.empty());
    EXPECT_EQ(panel.State.Caption(), "Receive");
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  }
}

// The pending flag is set by hand so the test can show that a reply clears it. 0x001E = 30 is
// shown right-aligned in four columns.
TEST_F(CableTest, AReplyShowsFourColumnsAndMovesTheSpinner) {
  rig.ctx.poll.exchange_pending = true;
  Reply(0x0010, {0x1E, 0x00});
  EXPECT_EQ(panel.Field().Text(), "  30");
  EXPECT_EQ(panel.Spinner().Position(), 30);
  EXPECT_EQ(Delay(), "150 ns");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// Refresh sends the read but, unlike Send, leaves exchange_pending false.
TEST_F(CableTest, RefreshShowsReceiveWithoutHoldingThePolling) {
  Sent();
  panel.Get<ui::Button>("Refresh").Click();
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].payload.empty());
}

// StepUp from 12 writes 13 into the field, which gives 65 ns, padded to " 65 ns".
TEST_F(CableTest, SpinnerWritesIntoTheField) {
  panel.Spinner().SetPosition(12);
  panel.Spinner().StepUp();
  EXPECT_EQ(panel.Field().Text(), "13");
  EXPECT_EQ(Delay(), " 65 ns");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

// A reply under a different code and a one-byte reply under the panel's own code both leave the
// typed text and the "Changed" state alone.
TEST_F(CableTest, OtherCodesAndShortRepliesAreIgnored) {
  panel.Field().Type("77");
  Reply(link::kCodeTxDistance, {0x1E, 0x00});
  Reply(0x0010, {0x1E});
  EXPECT_EQ(panel.Field().Text(), "77");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

// Every word the clock can hold comes back unchanged from reply to field to Send, also values
// beyond the spinner's range.
TEST_F(CableTest, RoundTrip) {
  // Values above the spinner's maximum survive the round trip, so a reply is not clamped to the
  // spinner range.
  for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{2000}, uint16_t{2001}, uint16_t{9999},
                     uint16_t{10000}, uint16_t{32767}, uint16_t{65535}}) {
    SCOPED_TRACE(v);
    Reply(0x0010, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    EXPECT_EQ(panel.ValueToSend(), v);
  }
}

// The distance panel starts at 2000 and uses its own code. 0x00DC = 220 is shown as " 220", and a
// typed -1 is sent as 0xFFFF.
TEST_F(DistanceTest, OpensWithItsStartValueAndWritesOneWord) {
  EXPECT_EQ(panel.Caption(), "Distance from TX");
  EXPECT_EQ(panel.HelpContext(), 0);
  EXPECT_EQ(panel.Field().Text(), "2000");
  EXPECT_EQ(panel.Spinner().Position(), 2000);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0A01);

  Reply(0x0A01, {0xDC, 0x00});
  EXPECT_EQ(panel.Field().Text(), " 220");
  EXPECT_EQ(panel.Spinner().Position(), 220);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  panel.Field().Type("-1");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  Sent();
  panel.Get<ui::Button>("Send").Click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x0A01);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(sent[1].code, 0x0A01);
  EXPECT_TRUE(sent[1].payload.empty());
  for (uint16_t v : {uint16_t{0}, uint16_t{2000}, uint16_t{65535}}) {
    Reply(0x0A01, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    EXPECT_EQ(panel.ValueToSend(), v);
  }
}

// Both records read the same little-endian word. Encode writes exactly two bytes, overwriting the
// previous contents.
TEST(WordRecords, HandWrittenBytes) {
  const std::vector<uint8_t> b = {0x34, 0x12};
  EXPECT_EQ(CableLengthRecord::Decode(b).metres, 0x1234);
  EXPECT_EQ(TxDistanceRecord::Decode(b).kilometres, 0x1234);
  std::vector<uint8_t> out(2);
  CableLengthRecord{0xBEEF}.Encode(out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xEF, 0xBE}));
  TxDistanceRecord{0x00DC}.Encode(out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xDC, 0x00}));
}

}  // namespace
}  // namespace quartell::reference
