/*
 * Tests the synthesizer window against an in-memory link. Each test replies with a six-byte record
 * holding frequency, range and phase as 16-bit little-endian fields, then checks the digit edits,
 * comma labels, unit list and phase controls, and the record the window writes on Send. SetUp
 * activates the panel, so every test starts with one request already sent; the helpers drain
 * earlier frames before a click so that only the click's frames are checked. Parameterised suites
 * walk the ranges, the fraction digits, the digit texts and the phase limits. Round-trip tests
 * check that record, controls and bytes agree.
 */
#include "outputs/synth_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

class SynthFormTest : public ::testing::Test {
 protected:
  // The memory link is attached before on_activate so that the request sent on activation is
  // captured; ActivationAsksForTheRecord expects exactly that one frame.
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }

  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  // A synthesizer reply written out byte by byte: frequency, range, phase (little-endian).
  void Reply(uint16_t value, uint16_t range, int16_t phase) {
    // The signed phase is reinterpreted as its 16-bit two's-complement pattern before it is split,
    // so -100 becomes 0xFF9C and is sent as 0x9C, 0xFF, as in the hand-written reply of
    // ReplyShowsFrequencyRangeAndPhase.
    const uint16_t p = static_cast<uint16_t>(phase);
    Reply(link::kCodeSynthesizer,
          {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8),
           static_cast<uint8_t>(range & 0xFF), static_cast<uint8_t>(range >> 8),
           static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>(p >> 8)});
  }
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  // Drains older frames, clicks Send and expects two synthesizer frames: the written record, then
  // one with an empty payload. It returns the written payload, or an empty vector when the count
  // is wrong, so that callers' comparisons fail instead of indexing past the end.
  std::vector<uint8_t> SendAndTakeRecord() {
    Sent();
    panel.Get<ui::Button>("Send").Click();
    auto sent = Sent();
    EXPECT_EQ(sent.size(), 2u);
    if (sent.size() != 2) return {};
    EXPECT_EQ(sent[0].code, link::kCodeSynthesizer);
    EXPECT_EQ(sent[1].code, link::kCodeSynthesizer);
    EXPECT_TRUE(sent[1].payload.empty());
    return sent[0].payload;
  }
  ui::Edit& E(const char* name) { return panel.Get<ui::Edit>(name); }
  ui::ComboBox& L(const char* name) { return panel.Get<ui::ComboBox>(name); }
  std::string Caption(const char* name) { return panel.Find(name)->Caption(); }
  // The frequency as shown: digits with the comma where it is, then the unit.
  std::string Shown() {
    std::string s = E("freq_hi").Text() + Caption("Comma3") + E("freq_hi_m").Text() +
                    Caption("Comma2") + E("freq_lo_m").Text() + Caption("Comma1") +
                    E("freq_lo").Text();
    // Every space is dropped, which removes both the blank comma labels and any padding in the
    // edits; only the digits and the one visible comma remain.
    std::string out;
    for (char c : s)
      if (c != ' ') out += c;
    return out + " " + L("FreqRange").SelectedText();
  }
  // The phase is in tenths of a degree, so a comma always goes before the last edit: a stored -100
  // reads "010,0 -".
  std::string ShownPhase() {
    return E("phase_hi").Text() + E("phase_hi_m").Text() + E("phase_lo_m").Text() + "," +
           E("phase_lo").Text() + " " + L("PhaseDir").SelectedText();
  }

  // rig is declared before panel because members are built in declaration order and panel is
  // constructed from rig.ctx.
  CoreRig rig;
  TSynthForm panel{rig.ctx};
};

// Activation sends one frame with code 0x0009 and an empty payload, and sets exchange_pending
// until a reply comes. The unit list has one entry per range index 0 to 5 and repeats kHz and MHz,
// so only the index tells the ranges apart.
TEST_F(SynthFormTest, ActivationAsksForTheRecord) {
  EXPECT_EQ(panel.Caption(), "Synthesizer");
  EXPECT_EQ(panel.HelpContext(), 24);
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0009);
  EXPECT_TRUE(sent[0].payload.empty());
  EXPECT_EQ(L("FreqRange").Items(),
            (std::vector<std::string>{"Hz", "kHz", "kHz", "kHz", "MHz", "MHz"}));
  EXPECT_EQ(L("PhaseDir").Items(), (std::vector<std::string>{"+", "-"}));
}

// In range 4 the comma follows the first digit, so only Comma3 shows ",". A valid reply sets the
// state to Updated, turns the lamp green and clears exchange_pending.
TEST_F(SynthFormTest, ReplyShowsFrequencyRangeAndPhase) {
  Reply(link::kCodeSynthesizer, {0xE8, 0x03, 0x04, 0x00, 0x9C, 0xFF});  // 1000, range 4, -10,0
  EXPECT_EQ(Shown(), "1,000 MHz");
  EXPECT_EQ(Caption("Comma3"), ",");
  EXPECT_EQ(Caption("Comma2"), " ");
  EXPECT_EQ(Caption("Comma1"), " ");
  EXPECT_EQ(ShownPhase(), "010,0 -");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// value is the raw frequency field, range the list index, shown the expected Shown() text, and
// phase whether the phase controls are enabled.
struct ShowCase {
  uint16_t value;
  uint16_t range;
  const char* shown;
  bool phase;
};

class SynthShow : public SynthFormTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(SynthShow, DigitsCommaUnitAndPhase) {
  const ShowCase& c = GetParam();
  Reply(c.value, c.range, 0);
  EXPECT_EQ(Shown(), c.shown);
  EXPECT_EQ(panel.PhaseEnabled(), c.phase);
  EXPECT_EQ(Caption("PhaseLabel"), c.phase ? "Phase" : "ignored");
  for (const char* name : {"phase_lo", "PhaseDir", "DirLabel", "PhaseComma", "PhaseLabel"})
    EXPECT_EQ(panel.Find(name)->Enabled(), c.phase) << name;
  EXPECT_EQ(panel.ControlsToRecord().frequency, c.value);
}

// The cases enable phase only while the shown frequency is below 10 kHz: 999 in range 2 is 09,99
// kHz and enabled, 1000 is 10,00 kHz and disabled; in range 3, 99 (009,9) is enabled and 100
// (010,0) is not. Range 0 counts tenths of a hertz, so 1236 shows 123 and a last digit of 6 drawn
// as 2/3.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SynthShow,
    ::testing::Values(ShowCase{1, 0, "000,1/8 Hz", true}, ShowCase{9999, 0, "999,9 Hz", true},
                      ShowCase{1236, 0, "123,2/3 Hz", true}, ShowCase{1000, 1, "1,000 kHz", true},
                      ShowCase{9999, 1, "9,999 kHz", true}, ShowCase{999, 2, "09,99 kHz", true},
                      ShowCase{1000, 2, "10,00 kHz", false}, ShowCase{9999, 2, "99,99 kHz", false},
                      ShowCase{99, 3, "009,9 kHz", true}, ShowCase{100, 3, "010,0 kHz", false},
                      ShowCase{1000, 4, "1,000 MHz", false}, ShowCase{1000, 5, "10,00 MHz", false},
                      ShowCase{5, 5, "00,05 MHz", false}));

struct FractionCase {
  int digit;
  const char* text;
};

class SynthFraction : public SynthFormTest, public ::testing::WithParamInterface<FractionCase> {};

TEST_P(SynthFraction, RangeZeroUnitsComeAndGoThroughTheTable) {
  const FractionCase& c = GetParam();
  // Adding 120 keeps the leading digits fixed, so only the units digit varies. The cases map
  // digits 1, 2, 3 and 6 to 1/8, 1/4, 1/3 and 2/3; all other digits show as themselves, and
  // SynthDigitValue reads each text back to its digit.
  Reply(static_cast<uint16_t>(120 + c.digit), 0, 0);
  EXPECT_EQ(E("freq_lo").Text(), c.text);
  EXPECT_EQ(panel.ControlsToRecord().frequency, 120 + c.digit);
  EXPECT_EQ(SynthDigitValue(c.text), c.digit);
}

INSTANTIATE_TEST_SUITE_P(Digits, SynthFraction,
                         ::testing::Values(FractionCase{0, "0"}, FractionCase{1, "1/8"},
                                           FractionCase{2, "1/4"}, FractionCase{3, "1/3"},
                                           FractionCase{4, "4"}, FractionCase{5, "5"},
                                           FractionCase{6, "2/3"}, FractionCase{7, "7"},
                                           FractionCase{8, "8"}, FractionCase{9, "9"}));

struct DigitTextCase {
  const char* text;
  int value;
};

class SynthDigitText : public ::testing::TestWithParam<DigitTextCase> {};

// Reading is clamped to a single digit: "12" gives 9 and "-5" gives 0, while a leading space in "
// 4" is skipped.
TEST_P(SynthDigitText, ReadAsOneDigit) {
  EXPECT_EQ(SynthDigitValue(GetParam().text), GetParam().value);
}

// A text with "/" that is not a fraction of the table reads 0; a sign or a longer number cannot
// carry into the next digit.
INSTANTIATE_TEST_SUITE_P(Texts, SynthDigitText,
                         ::testing::Values(DigitTextCase{"7", 7}, DigitTextCase{"", 0},
                                           DigitTextCase{"x", 0}, DigitTextCase{"3/8", 0},
                                           DigitTextCase{"/", 0}, DigitTextCase{"1/2", 0},
                                           DigitTextCase{"-5", 0}, DigitTextCase{"12", 9},
                                           DigitTextCase{" 4", 4}));

// Moving from range 0 to range 1 turns the fraction "1/3" into "0" and shrinks the units edit from
// 3 characters to 1, which marks the window Changed. Back in range 0, "2/3" is accepted again and
// read as digit 6.
TEST_F(SynthFormTest, FractionInRangeZeroBecomesZeroInRangeOne) {
  Reply(3, 0, 0);
  EXPECT_EQ(E("freq_lo").Text(), "1/3");
  EXPECT_EQ(E("freq_lo").MaxLength(), 3u);
  L("FreqRange").SetIndex(1);
  EXPECT_EQ(E("freq_lo").Text(), "0");
  EXPECT_EQ(E("freq_lo").MaxLength(), 1u);
  EXPECT_EQ(Shown(), "0,000 kHz");
  EXPECT_EQ(Caption("Comma3"), ",");
  EXPECT_EQ(Caption("Comma1"), " ");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  // Back in range 0 the units edit takes a fraction again.
  L("FreqRange").SetIndex(0);
  E("freq_lo").Type("2/3");
  EXPECT_EQ(E("freq_lo").Text(), "2/3");
  EXPECT_EQ(panel.ControlsToRecord().frequency, 6);
}

// Typing 2 into the top digit of 00,00 MHz would give 20,00 MHz, so the window falls back to 10,00
// MHz. Send then writes 1000 (0x03E8) with range 5.
TEST_F(SynthFormTest, TwentyMegahertzTypedFallsBackToTen) {
  Reply(0, 5, 0);
  E("freq_hi").Type("2");
  EXPECT_EQ(Shown(), "10,00 MHz");
  EXPECT_EQ(L("FreqRange").Index(), 5);
  EXPECT_EQ(panel.State.Caption(), "Changed");
  const auto record = SendAndTakeRecord();
  EXPECT_EQ(record, (std::vector<uint8_t>{0xE8, 0x03, 0x05, 0x00, 0x00, 0x00}));
}

// The limit depends on the range shown, not on the range the record came in: 9,999 MHz moved to
// range 5 reads 99,99 MHz, and the next typed digit brings it down to 10,00 MHz.
TEST_F(SynthFormTest, MoreThanTenMegahertzInAnyRangeFallsBack) {
  Reply(9999, 4, 0);  // 9,999 MHz
  L("FreqRange").SetIndex(5);
  E("freq_lo").Type("8");  // the check runs on the next digit typed: 99,98 MHz
  EXPECT_EQ(Shown(), "10,00 MHz");
}

// A received 1200 in range 5 is displayed unchanged as 12,00 MHz, yet Send writes 1000 (0xE8,
// 0x03), so a written record never exceeds 10 MHz.
TEST_F(SynthFormTest, RangeFiveRecordCarriesAtMostOneThousand) {
  Reply(1200, 5, 0);  // shown as the clock has it
  EXPECT_EQ(Shown(), "12,00 MHz");
  const auto record = SendAndTakeRecord();
  EXPECT_EQ(record, (std::vector<uint8_t>{0xE8, 0x03, 0x05, 0x00, 0x00, 0x00}));
}

// stored is the received phase in tenths, typed_digit replaces the hundreds digit, and sent_phase
// is the expected record bytes 4 and 5.
struct PhaseCase {
  int16_t stored;
  const char* typed_digit;  // typed into phase_hi
  const char* shown;
  std::vector<uint8_t> sent_phase;
};

class SynthPhase : public SynthFormTest, public ::testing::WithParamInterface<PhaseCase> {};

// 1000 in range 1 is 1,000 kHz, so the phase controls are enabled. For example, stored -1 with 4
// typed gives -400,1, which is limited to -360,0 = -3600 = 0xF1F0 and sent as 0xF0, 0xF1; with 3
// typed it stays -300,1 = -3001 = 0xF447.
TEST_P(SynthPhase, LimitedTo360DegreesWithItsDirection) {
  const PhaseCase& c = GetParam();
  Reply(1000, 1, c.stored);
  E("phase_hi").Type(c.typed_digit);
  EXPECT_EQ(ShownPhase(), c.shown);
  const auto record = SendAndTakeRecord();
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 4, record.end()), c.sent_phase);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, SynthPhase,
    ::testing::Values(PhaseCase{0, "4", "360,0 +", {0x10, 0x0E}},    // 400,0 -> 360,0
                      PhaseCase{-1, "4", "360,0 -", {0xF0, 0xF1}},   // -400,1 -> -360,0
                      PhaseCase{600, "3", "360,0 +", {0x10, 0x0E}},  // 360,0 stays
                      PhaseCase{-1, "3", "300,1 -", {0x47, 0xF4}},   // -300,1
                      PhaseCase{99, "0", "009,9 +", {0x63, 0x00}}));

// The digits 0, 1, 2 and 3 in range 3 give frequency 123 (0x7B). Phase 123,4 with direction minus
// is -1234 = 0xFB2E. After Send the state is Receive with exchange_pending set, and replying with
// the same record restores every control.
TEST_F(SynthFormTest, SendWritesTheExactRecordAndReadsItBack) {
  Reply(0, 0, 0);
  L("FreqRange").SetIndex(3);
  E("freq_hi").Type("0");
  E("freq_hi_m").Type("1");
  E("freq_lo_m").Type("2");
  E("freq_lo").Type("3");  // 012,3 kHz = 12300 Hz: the phase is ignored but still sent
  E("phase_hi").Type("1");
  E("phase_hi_m").Type("2");
  E("phase_lo_m").Type("3");
  E("phase_lo").Type("4");
  L("PhaseDir").SetIndex(1);
  EXPECT_FALSE(panel.PhaseEnabled());
  const auto record = SendAndTakeRecord();
  EXPECT_EQ(record, (std::vector<uint8_t>{0x7B, 0x00, 0x03, 0x00, 0x2E, 0xFB}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  Reply(link::kCodeSynthesizer, record);
  EXPECT_EQ(Shown(), "012,3 kHz");
  EXPECT_EQ(ShownPhase(), "123,4 -");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// Refresh sends the same request as activation, but leaves exchange_pending clear.
TEST_F(SynthFormTest, RefreshAsksAgainWithoutHoldingThePolling) {
  Reply(1, 1, 1);
  Sent();
  panel.Get<ui::Button>("Refresh").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0009);
  EXPECT_TRUE(sent[0].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// 1234 in range 3 shows 123,4 kHz, and typing 5 makes it 523,4. A reply with another code and a
// five-byte synthesizer record are both ignored, so the typed digit and the Changed state remain.
TEST_F(SynthFormTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  Reply(1234, 3, 5);
  E("freq_hi").Type("5");
  Reply(link::kCodeTimeZone, std::vector<uint8_t>(60));
  Reply(link::kCodeSynthesizer, {0x01, 0x00, 0x01, 0x00, 0x00});
  EXPECT_EQ(Shown(), "523,4 kHz");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

TEST_F(SynthFormTest, ReplyAfterAnotherRangeIsShownWhole) {
  // The digits of a new record must not be judged against the range still shown: 9999 in the
  // old range 5 would look like 99,99 MHz.
  Reply(1000, 5, 0);
  Reply(9999, 2, 1234);
  EXPECT_EQ(Shown(), "99,99 kHz");
  EXPECT_EQ(ShownPhase(), "123,4 +");
  // The control values equal the reply exactly, so nothing was limited against the earlier range
  // 5.
  EXPECT_EQ(panel.ControlsToRecord(), (SynthesizerRecord{9999, 2, 1234}));
}

// Extreme but legal values come back unchanged from record to controls to record.
TEST_F(SynthFormTest, RecordToControlsToRecordKeepsEveryField) {
  // Covers the largest value in each range, phase at plus and minus 3600, the range-5 limit of
  // 1000, and a units digit of 6 (a fraction) in range 0.
  const std::vector<SynthesizerRecord> cases = {
      {0, 0, 0},        {9999, 0, 3600}, {9999, 0, -3600}, {1, 0, -1},       {9999, 1, 1},
      {9999, 2, -3599}, {9999, 3, 3600}, {9999, 4, -3600}, {1000, 5, -3600}, {1, 5, 3600},
      {0, 5, 0},        {1236, 0, 10},   {8888, 3, -1800}, {1010, 4, 2222},
  };
  for (const SynthesizerRecord& r : cases) {
    SCOPED_TRACE(testing::Message() << r.frequency << " range " << r.range << " phase " << r.phase);
    Reply(r.frequency, r.range, r.phase);
    EXPECT_EQ(panel.ControlsToRecord(), r);
    const auto b = r.Bytes();
    // After the reply, Send must write exactly the record's own encoding, so controls and Bytes
    // agree byte for byte.
    EXPECT_EQ(SendAndTakeRecord(), std::vector<uint8_t>(b.begin(), b.end()));
  }
}

TEST(SynthesizerRecordTest, LayoutFromTheBytes) {
  // 0x270F is 9999, 0x0005 is range 5 and 0xF1F0 is -3600, each read low byte first; encoding the
  // result gives back the same six bytes.
  const std::vector<uint8_t> bytes = {0x0F, 0x27, 0x05, 0x00, 0xF0, 0xF1};
  const SynthesizerRecord r = SynthesizerRecord::Decode(bytes);
  EXPECT_EQ(r.frequency, 9999);
  EXPECT_EQ(r.range, 5);
  EXPECT_EQ(r.phase, -3600);
  const auto b = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), bytes);
}

}  // namespace
}  // namespace quartell::outputs
