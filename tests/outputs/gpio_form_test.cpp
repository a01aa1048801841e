/*
 * Tests the GPIO settings window. Activation asks for the number of GPIOs, a summary reply makes
 * one tab per GPIO (at most 32) and asks for the first, and each info reply fills the controls of
 * its GPIO according to its hardware type. Send writes a 40-byte record, the GPIO index followed
 * by the 36 settings bytes, and then asks for that GPIO again; bytes the window does not edit go
 * back as received. Helpers build the little-endian records by hand, and parameterized suites
 * cover frequency display and parsing, slip selection, Sa bits, and the controls each type
 * enables. Changing tabs with unsaved edits asks the host whether to save them first.
 */
#include "outputs/gpio_form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

using Bytes = std::vector<uint8_t>;

// Little-endian u32 as four bytes, for writing records out by hand.
Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// GpioSettings by its layout: type, 8 bytes not edited, value at 12, value2 at 16, 20..23,
// 24..27, 28..31, 32..35.
Bytes Settings(uint32_t type, uint32_t value, Bytes at20 = {0, 0, 0, 0}, Bytes at24 = {0, 0, 0, 0},
               uint32_t at28 = 0, uint32_t at16 = 0) {
  // The record is 36 bytes in all; the distinct filler at 4..11 and 32..35 must reappear unchanged
  // in any write.
  return Cat({U32(type),
              {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
              U32(value),
              U32(at16),
              at20,
              at24,
              U32(at28),
              {0xA1, 0xA2, 0xA3, 0xA4}});
}
// GpioCapabilities by its layout: hardware type, 8 bytes, mask at 12, 24 bytes.
Bytes Caps(uint32_t hardware, uint32_t mask) {
  // The capabilities are padded to 40 bytes with 0xCC, so an info reply is 4 + 36 + 40 = 80 bytes.
  Bytes c = Cat({U32(hardware), Bytes(8, 0xC0), U32(mask)});
  c.resize(40, 0xCC);
  return c;
}

class GpioFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }

  void Reply(uint16_t code, const Bytes& payload) { test::ReplyTo(panel, code, payload); }
  // The summary is the count followed by two further words; GpioSummaryRecord reads the count at
  // offset 0 and value2 at offset 8.
  void Summary(uint32_t count) { Reply(link::kCodeGpioSummary, Cat({U32(count), U32(2), U32(2)})); }
  void Info(uint32_t index, const Bytes& settings, const Bytes& caps) {
    Reply(link::kCodeGpioInfo, Cat({U32(index), settings, caps}));
  }
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  // Send, and the 40-byte write it made (after checking the read-back request for the tab).
  Bytes SendAndTakeWrite() {
    // Clears earlier frames so that only the two frames from this click are seen: the write under
    // 0x0031 and the read-back under 0x0030.
    Sent();
    panel.Get<ui::Button>("BitBtn1").Click();
    auto sent = Sent();
    EXPECT_EQ(sent.size(), 2u);
    if (sent.size() != 2) return {};
    EXPECT_EQ(sent[0].code, 0x0031);
    EXPECT_EQ(sent[1].code, 0x0030);
    // The read-back payload is the showing tab as a little-endian 16-bit index.
    const int tab = Tabs().Index();
    EXPECT_EQ(sent[1].payload, (Bytes{static_cast<uint8_t>(tab), 0x00}));
    return sent[0].payload;
  }
  ui::ComboBox& L(const char* name) { return panel.Get<ui::ComboBox>(name); }
  ui::Edit& Freq() { return panel.Get<ui::Edit>("Freq"); }
  ui::TabControl& Tabs() { return panel.Get<ui::TabControl>("TabControl"); }
  std::string Caption(const char* name) { return panel.Find(name)->Caption(); }
  bool On(const char* name) { return panel.Find(name)->Enabled(); }
  // Selects an item by its text and records a failure if the list lacks it.
  void Select(const char* list, const std::string& text) {
    const auto& items = L(list).Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return L(list).SetIndex(static_cast<int>(i));
    ADD_FAILURE() << text << " is not in " << list;
  }

  CoreRig rig;
  TGPIOForm panel{rig.ctx};
};

TEST_F(GpioFormTest, ActivationAsksForTheNumberOfGpios) {
  EXPECT_EQ(panel.Caption(), "GPIO Settings");
  EXPECT_EQ(panel.HelpContext(), 0);
  // Activation marks no exchange pending, and its request, 0x002F, has no payload.
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x002F);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(GpioFormTest, SummaryAddsOneTabPerGpioAndAsksForTheFirst) {
  Sent();
  Summary(4);
  EXPECT_EQ(Tabs().Tabs(), (std::vector<std::string>{"GPIO 0", "GPIO 1", "GPIO 2", "GPIO 3"}));
  EXPECT_EQ(Tabs().Index(), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0030);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x00}));

  Summary(40);  // a second summary replaces the tabs; the window keeps at most 32 GPIOs
  EXPECT_EQ(Tabs().Tabs().size(), 32u);
  EXPECT_EQ(Tabs().Tabs().back(), "GPIO 31");

  Sent();
  // Zero GPIOs give no tab, so no GPIO is asked for.
  Summary(0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(GpioFormTest, FrequencyInputShowsFrequencyAndSlip) {
  Summary(1);
  // Slip 1600 sits at settings offset 20; the first item not below it is 1750, shown as "1,75"
  // with a comma as the decimal separator.
  Info(0, Settings(0, 10000000, U32(1600)), Caps(0, 0));
  EXPECT_EQ(L("GPIO_Mode").Items(), (std::vector<std::string>{"Freq. In"}));
  EXPECT_EQ(L("GPIO_Mode").SelectedText(), "Freq. In");
  EXPECT_EQ(Freq().Text(), "10");
  EXPECT_EQ(L("FreqRange").SelectedText(), "MHz");
  EXPECT_EQ(L("SlipCycles").SelectedText(), "1,75");
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(L("SlipCycles").Items(),
            (std::vector<std::string>{"0,5", "1,0", "1,5", "1,75", "2,0", "2,5", "2,75", "3"}));
}

struct FreqShowCase {
  uint32_t hz;
  const char* text;
  const char* unit;
};

class GpioFreqShow : public GpioFormTest, public ::testing::WithParamInterface<FreqShowCase> {};

TEST_P(GpioFreqShow, LargestUnitThatShowsItExactly) {
  Summary(1);
  // MHz is chosen only when the value divides by 1,000,000, and kHz when it divides by 1,000:
  // 1544000 shows as 1544 kHz, 1234567 stays in Hz, and 0 shows in Hz.
  Info(0, Settings(0, GetParam().hz), Caps(0, 0));
  EXPECT_EQ(Freq().Text(), GetParam().text);
  EXPECT_EQ(L("FreqRange").SelectedText(), GetParam().unit);
  // And what is shown is sent unchanged.
  const Bytes write = SendAndTakeWrite();
  ASSERT_EQ(write.size(), 40u);
  // The frequency sits at write offsets 16..19, which is settings offset 12 after the 4-byte
  // index.
  EXPECT_EQ(Bytes(write.begin() + 16, write.begin() + 20), U32(GetParam().hz));
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, GpioFreqShow,
    ::testing::Values(FreqShowCase{10000000, "10", "MHz"}, FreqShowCase{1544000, "1544", "kHz"},
                      FreqShowCase{2500, "2500", "Hz"}, FreqShowCase{50, "50", "Hz"},
                      FreqShowCase{0, "0", "Hz"}, FreqShowCase{8000, "8", "kHz"},
                      FreqShowCase{19440000, "19440", "kHz"}, FreqShowCase{1, "1", "Hz"},
                      FreqShowCase{1234567, "1234567", "Hz"},
                      FreqShowCase{1000000000, "1000", "MHz"},
                      FreqShowCase{4294967295u, "4294967295", "Hz"}));

struct FreqParseCase {
  const char* text;
  int range;
  std::optional<uint32_t> hz;
};

class GpioFreqParse : public ::testing::TestWithParam<FreqParseCase> {};

TEST_P(GpioFreqParse, DecimalTextInTheUnit) {
  // Range 0 is Hz, 1 is kHz and 2 is MHz. A comma or dot separates the decimals, surrounding
  // spaces are ignored, and fractions of a hertz are dropped, so "0,0005" kHz is 0.5 Hz and gives
  // 0. Values past 4294967295 Hz, such as "4295" MHz, give nullopt, and so does any text that is
  // not a single unsigned decimal.
  EXPECT_EQ(GpioTextToFrequency(GetParam().text, GetParam().range), GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GpioFreqParse,
    ::testing::Values(FreqParseCase{"10", 2, 10000000}, FreqParseCase{"1,544", 2, 1544000},
                      FreqParseCase{"1.544", 2, 1544000}, FreqParseCase{"2,048", 2, 2048000},
                      FreqParseCase{"1,5", 1, 1500}, FreqParseCase{"0,0005", 1, 0},
                      FreqParseCase{"12,9", 0, 12}, FreqParseCase{" 50 ", 0, 50},
                      FreqParseCase{",5", 1, 500}, FreqParseCase{"4294967295", 0, 4294967295u},
                      FreqParseCase{"4294967296", 0, std::nullopt},
                      FreqParseCase{"4295", 2, std::nullopt}, FreqParseCase{"", 0, std::nullopt},
                      FreqParseCase{",", 0, std::nullopt}, FreqParseCase{"abc", 0, std::nullopt},
                      FreqParseCase{"-5", 0, std::nullopt}, FreqParseCase{"1,2,3", 0, std::nullopt},
                      FreqParseCase{"10 MHz", 2, std::nullopt}));

struct SlipCase {
  uint32_t slip;
  int item;
};

class GpioSlip : public ::testing::TestWithParam<SlipCase> {};

TEST_P(GpioSlip, FirstItemAtLeastTheStoredSlip) {
  // The items are 500, 1000, 1500, 1750, 2000, 2500, 2750 and 3000, and the result is the first
  // item at least the slip. So 501 gives 1 and 1600 gives 3, while above 3000 no item fits and −1
  // comes back.
  EXPECT_EQ(GpioSlipItem(GetParam().slip), GetParam().item);
}

INSTANTIATE_TEST_SUITE_P(Slips, GpioSlip,
                         ::testing::Values(SlipCase{1600, 3}, SlipCase{500, 0}, SlipCase{4000, -1},
                                           SlipCase{0, 0}, SlipCase{501, 1}, SlipCase{1750, 3},
                                           SlipCase{2750, 6}, SlipCase{3000, 7},
                                           SlipCase{3001, -1}));

TEST_F(GpioFormTest, SlipBeyondTheListSelectsNothingAndStaysAsItWas) {
  Summary(1);
  // With nothing selected, the stored slip 4000 is written back at write offset 24, which is
  // settings offset 20.
  Info(0, Settings(0, 2500, U32(4000)), Caps(0, 0));
  EXPECT_EQ(L("SlipCycles").Index(), -1);
  const Bytes write = SendAndTakeWrite();
  ASSERT_EQ(write.size(), 40u);
  EXPECT_EQ(Bytes(write.begin() + 24, write.begin() + 28), U32(4000));
}

TEST_F(GpioFormTest, FrequencyInputSendsTheExactRecord) {
  Summary(2);
  Tabs().SetIndex(1);
  // The record is for GPIO 1 at 50 Hz, with slip 500 and 7 in value2 at offset 16.
  Info(1, Settings(0, 50, U32(500), {0, 0, 0, 0}, 0, 7), Caps(0, 0));
  // "1,544" in MHz is 1544000 Hz, written as 0x00178F40; slip "2,75" becomes 2750 = 0x0ABE.
  Freq().Type("1,544");
  Select("FreqRange", "MHz");
  Select("SlipCycles", "2,75");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  const Bytes expected = {0x01, 0x00, 0x00, 0x00,                          // GPIO 1
                          0x00, 0x00, 0x00, 0x00,                          // type 0
                          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // as received
                          0x40, 0x8F, 0x17, 0x00,                          // 1544000 Hz
                          0x00, 0x00, 0x00, 0x00,                          // written as 0 (was 7)
                          0xBE, 0x0A, 0x00, 0x00,                          // slip 2750
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // as received
                          0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_EQ(SendAndTakeWrite(), expected);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  // Send leaves no exchange marked pending.
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST_F(GpioFormTest, FrequencyThatIsNotANumberSendsNothing) {
  Summary(1);
  Info(0, Settings(0, 50), Caps(0, 0));
  // The letter O makes the text unparsable, so Send shows the host an error and writes nothing.
  Freq().Type("5O");
  Sent();
  panel.Get<ui::Button>("BitBtn1").Click();
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "'5O' is not a valid floating point value");
  EXPECT_EQ(rig.host.messages[0].caption, "Error");
}

// Each hardware type shows its own settings and no others.
struct TypeCase {
  uint32_t type;
  uint32_t mask;
  std::vector<const char*> enabled;
  const char* group4;
};

class GpioTypes : public GpioFormTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(GpioTypes, OnlyTheSettingsOfTheType) {
  const TypeCase& c = GetParam();
  Summary(1);
  // Only type 0 gets a nonzero value, 1000 Hz.
  Info(0, Settings(c.type, c.type == 0 ? 1000 : 0, {4, 0, 0, 0}, {0, 4, 0, 0}),
       Caps(c.type, c.mask));
  EXPECT_EQ(L("GPIO_Mode").SelectedText(), kGpioTypeNames[c.type]);
  EXPECT_EQ(Caption("GroupBox4"), c.group4);
  EXPECT_EQ(Caption("SSM"), "Quality");
  // Each named control must be enabled exactly when the case lists it.
  for (const char* name :
       {"Freq", "FreqRange", "SlipCycles", "Label1", "FixedFreqVal", "SSM", "maxSSM", "SaBits"}) {
    bool expected = false;
    for (const char* e : c.enabled) expected = expected || std::string(e) == name;
    EXPECT_EQ(On(name), expected) << name;
  }
  // For types other than 0 the frequency edit stays empty.
  if (c.type != 0) {
    EXPECT_EQ(Freq().Text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, GpioTypes,
    ::testing::Values(
        TypeCase{0, 0, {"Freq", "FreqRange", "SlipCycles", "Label1"}, "Fixed Frequency"},
        TypeCase{1, 0, {}, "Fixed Frequency"},
        TypeCase{2, 0xFF, {"FixedFreqVal"}, "Fixed Frequency"},
        TypeCase{3,
                 0x0F,
                 {"SlipCycles", "Label1", "FixedFreqVal", "SSM", "maxSSM", "SaBits"},
                 "BITS Mode"},
        TypeCase{4, 0x0F, {"FixedFreqVal", "SSM", "maxSSM", "SaBits"}, "BITS Mode"}));

TEST_F(GpioFormTest, FixedFrequencyListFollowsTheMask) {
  Summary(1);
  Info(0, Settings(2, 6), Caps(2, 0xC9));  // 8kHz, 1544kHz, 10MHz, 19440kHz
  EXPECT_EQ(L("FixedFreqVal").Items(),
            (std::vector<std::string>{"8kHz", "1544kHz", "10MHz", "19440kHz"}));
  // The value is an index into the full table, and the list shows only the entries whose mask bit
  // is set: 0xC9 sets bits 0, 3, 6 and 7, value 6 shows "10MHz", and choosing "1544kHz" writes 3.
  EXPECT_EQ(L("FixedFreqVal").SelectedText(), "10MHz");
  Select("FixedFreqVal", "1544kHz");
  const Bytes write = SendAndTakeWrite();
  ASSERT_EQ(write.size(), 40u);
  // The type is at write offset 4 and the value at 16, which are settings offsets 0 and 12.
  EXPECT_EQ(Bytes(write.begin() + 4, write.begin() + 8), U32(2));
  EXPECT_EQ(Bytes(write.begin() + 16, write.begin() + 20), U32(3));
}

TEST_F(GpioFormTest, BitsInputWithMaskTenSendsT1Timing) {
  Summary(1);
  // T1 framed, slip 1000, minimum BOC 0101, Sa bit 6.
  Info(0, Settings(3, 1, U32(1000), {0x05, 0x06, 0x00, 0x00}, 3), Caps(3, 0x0A));
  // Mask 0x0A keeps bits 1 and 3, which are values 1 and 3 of the BITS table.
  EXPECT_EQ(L("FixedFreqVal").Items(), (std::vector<std::string>{"T1 framed", "T1 timing"}));
  EXPECT_EQ(L("FixedFreqVal").SelectedText(), "T1 framed");
  // For T1 the second list is labelled for a BOC code and covers all 16 four-bit codes; the Sa bit
  // does not apply, so its list is disabled.
  EXPECT_EQ(Caption("maxSSMLabel"), "min. BOC");
  EXPECT_EQ(Caption("SaBitsLabel"), "n.a.");
  EXPECT_FALSE(On("SaBits"));
  EXPECT_EQ(L("maxSSM").Items().size(), 16u);
  EXPECT_EQ(L("maxSSM").Items().back(), "1111");
  EXPECT_EQ(L("maxSSM").SelectedText(), "0101");
  EXPECT_EQ(L("SaBits").SelectedText(), "Sa6");
  // Slip 1000 from settings offset 20 selects "1,0".
  EXPECT_EQ(L("SlipCycles").SelectedText(), "1,0");

  Select("FixedFreqVal", "T1 timing");
  EXPECT_EQ(Caption("maxSSMLabel"), "min. BOC");
  EXPECT_EQ(Caption("SaBitsLabel"), "n.a.");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  const Bytes expected = {0x00, 0x00, 0x00, 0x00,                          // GPIO 0
                          0x03, 0x00, 0x00, 0x00,                          // BITS in
                          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // as received
                          0x03, 0x00, 0x00, 0x00,                          // T1 timing
                          0x00, 0x00, 0x00, 0x00,                          // as received
                          0xE8, 0x03, 0x00, 0x00,                          // slip 1000
                          0x05, 0x06, 0x00, 0x00,                          // BOC 0101, Sa bit 6
                          0x03, 0x00, 0x00, 0x00,                          // 3
                          0xA1, 0xA2, 0xA3, 0xA4};
  // The quality byte 0x05, Sa bit 6 and marker 3 return unchanged at write offsets 28, 29 and 32.
  EXPECT_EQ(SendAndTakeWrite(), expected);
}

TEST_F(GpioFormTest, E1FramedOffersTheSaBits) {
  Summary(1);
  // E1 framed (value 0) labels the list "max. SSM" and enables Sa4 to Sa8.
  Info(0, Settings(3, 0, U32(500), {0x02, 0x04, 0, 0}, 3), Caps(3, 0x0F));
  EXPECT_EQ(Caption("maxSSMLabel"), "max. SSM");
  EXPECT_EQ(Caption("SaBitsLabel"), "SaBits");
  EXPECT_TRUE(On("SaBits"));
  EXPECT_EQ(L("SaBits").Items(), (std::vector<std::string>{"Sa4", "Sa5", "Sa6", "Sa7", "Sa8"}));
  // E1 timing disables the Sa bit list, and E1 framed enables it again.
  Select("FixedFreqVal", "E1 timing");
  EXPECT_FALSE(On("SaBits"));
  Select("FixedFreqVal", "E1 framed");
  EXPECT_TRUE(On("SaBits"));
  EXPECT_EQ(Caption("SaBitsLabel"), "SaBits");
}

struct SaCase {
  uint32_t type;
  uint8_t stored;  // Sa bit byte as the clock has it
  const char* shown;
};

class GpioSaBit : public GpioFormTest, public ::testing::WithParamInterface<SaCase> {};

TEST_P(GpioSaBit, ShownAndSentAgain) {
  const SaCase& c = GetParam();
  Summary(1);
  // Type 3 keeps the Sa bit at settings offset 25, after the quality byte, and type 4 keeps it at
  // offset 20.
  const bool in = c.type == 3;
  Info(0,
       Settings(c.type, 0, in ? U32(500) : Bytes{c.stored, 0, 0, 0},
                in ? Bytes{0, c.stored, 0, 0} : Bytes{0, 0, 0, 0}, in ? 3 : 0),
       Caps(c.type, 0x0F));
  EXPECT_EQ(L("SaBits").SelectedText(), c.shown);
  const Bytes write = SendAndTakeWrite();
  ASSERT_EQ(write.size(), 40u);
  // The 4-byte index puts the Sa bit at write offset 29 or 24.
  const size_t at = 4 + (in ? 25 : 20);
  // A stored value under 4 shows as Sa4 and is written as 4, so 0 and 2 both come back as 4, while
  // 8 goes back as 8.
  const int expected = c.stored < 4 ? 4 : c.stored;
  EXPECT_EQ(write[at], expected);
}

INSTANTIATE_TEST_SUITE_P(SaBits, GpioSaBit,
                         ::testing::Values(SaCase{3, 8, "Sa8"}, SaCase{4, 8, "Sa8"},
                                           SaCase{3, 4, "Sa4"}, SaCase{4, 6, "Sa6"},
                                           SaCase{3, 0, "Sa4"}, SaCase{4, 2, "Sa4"}));

TEST_F(GpioFormTest, BitsOutputShowsTheCodeOfItsFormat) {
  Summary(1);
  // E1 framed: Sa bit 5, SSM 0010, BOC 1110.
  Info(0, Settings(4, 0, {0x05, 0x02, 0x0E, 0x99}), Caps(4, 0x0F));
  // Output lists run from 0000 to 1110, 15 codes. E1 shows the SSM byte at settings offset 21 and
  // T1 the BOC byte at 22; an edit changes only the byte shown, so 0x05 and 0x99 stay.
  EXPECT_EQ(L("maxSSM").Items().size(), 15u);
  EXPECT_EQ(L("maxSSM").Items().back(), "1110");
  EXPECT_EQ(L("maxSSM").SelectedText(), "0010");
  EXPECT_EQ(Caption("SaBitsLabel"), "SaBits");
  EXPECT_FALSE(On("SlipCycles"));
  Select("maxSSM", "0100");
  Bytes write = SendAndTakeWrite();
  ASSERT_EQ(write.size(), 40u);
  EXPECT_EQ(Bytes(write.begin() + 24, write.begin() + 28), (Bytes{0x05, 0x04, 0x0E, 0x99}));

  Info(0, Settings(4, 1, {0x05, 0x02, 0x0E, 0x99}), Caps(4, 0x0F));  // T1 framed
  EXPECT_EQ(L("maxSSM").SelectedText(), "1110");
  EXPECT_EQ(Caption("SaBitsLabel"), "n.a.");
  EXPECT_FALSE(On("SaBits"));
  Select("maxSSM", "0111");
  write = SendAndTakeWrite();
  ASSERT_EQ(write.size(), 40u);
  EXPECT_EQ(Bytes(write.begin() + 24, write.begin() + 28), (Bytes{0x05, 0x02, 0x07, 0x99}));
}

TEST_F(GpioFormTest, RepliesOutsideTheTableAreIgnored) {
  Summary(4);
  Info(0, Settings(0, 50), Caps(0, 0));
  ASSERT_EQ(Freq().Text(), "50");
  Freq().Type("60");
  // Index 40 is past the 32-entry table, index 4 is past the four GPIOs, and 79 bytes is one short
  // of an info record, so none of these touches the edit.
  Info(40, Settings(0, 2500), Caps(0, 0));
  Info(4, Settings(0, 2500), Caps(0, 0));  // beyond the number of GPIOs
  Reply(link::kCodeGpioInfo, Bytes(79, 0));
  EXPECT_EQ(Freq().Text(), "60");
  EXPECT_EQ(panel.State.Caption(), "Changed");
}

TEST_F(GpioFormTest, LateReplyForAnotherGpioIsKeptForItsTab) {
  Summary(2);
  Info(0, Settings(0, 50), Caps(0, 0));
  Tabs().SetIndex(1);
  Info(0, Settings(0, 70), Caps(0, 0));  // arrives after the change of tab
  // A reply for GPIO 0 that arrives while tab 1 shows is stored for GPIO 0 and leaves tab 1 empty.
  EXPECT_EQ(L("GPIO_Mode").Items().size(), 0u);
  EXPECT_EQ(Freq().Text(), "");
  Sent();
  panel.Get<ui::Button>("BitBtn1").Click();  // GPIO 1 not read yet: nothing to send
  EXPECT_TRUE(Sent().empty());
  Info(1, Settings(2, 6), Caps(2, 0xFF));
  EXPECT_EQ(L("FixedFreqVal").SelectedText(), "10MHz");
  Tabs().SetIndex(0);  // shows what is known of GPIO 0 while asking again
  // GPIO 0 now shows the late 70 Hz reply.
  EXPECT_EQ(Freq().Text(), "70");
}

TEST_F(GpioFormTest, TabChangeWithoutEditsAsksForTheNewGpio) {
  Summary(3);
  Info(0, Settings(0, 50), Caps(0, 0));
  Sent();
  // True means the change went through; with no edits no question is asked and GPIO 2 is
  // requested.
  EXPECT_TRUE(Tabs().RequestIndex(2));
  EXPECT_TRUE(rig.host.messages.empty());
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0030);
  EXPECT_EQ(sent[0].payload, (Bytes{0x02, 0x00}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

TEST_F(GpioFormTest, TabChangeWithEditsAsksAndYesSavesAndStays) {
  Summary(2);
  Info(0, Settings(0, 50), Caps(0, 0));
  Freq().Type("75");
  Sent();
  // Queues the host's answer to the save question.
  rig.host.answers.push_back(ui::Answer::Yes);
  // False keeps tab 0: the Yes answer writes GPIO 0 with the typed value and asks for it again.
  EXPECT_FALSE(Tabs().RequestIndex(1));
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Values have not been saved ! Save them now ?");
  EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(Tabs().Index(), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x0031);
  EXPECT_EQ(Bytes(sent[0].payload.begin(), sent[0].payload.begin() + 4), U32(0));
  // 75 is taken in Hz because 50 was shown in Hz.
  EXPECT_EQ(Bytes(sent[0].payload.begin() + 16, sent[0].payload.begin() + 20), U32(75));
  EXPECT_EQ(sent[1].code, 0x0030);
  EXPECT_EQ(sent[1].payload, (Bytes{0x00, 0x00}));
}

TEST_F(GpioFormTest, TabChangeWithEditsAnsweredNoDropsThem) {
  Summary(2);
  Info(0, Settings(2, 6), Caps(2, 0xFF));
  // Choosing another entry counts as an unsaved edit.
  Select("FixedFreqVal", "5MHz");
  Sent();
  EXPECT_TRUE(Tabs().RequestIndex(1));  // the host answers No
  EXPECT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(Tabs().Index(), 1);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x0030);
  EXPECT_EQ(sent[0].payload, (Bytes{0x01, 0x00}));
  // Back on GPIO 0 without a question: the edit went with the tab change.
  EXPECT_TRUE(Tabs().RequestIndex(0));
  EXPECT_EQ(rig.host.messages.size(), 1u);
  // The dropped edit no longer shows, and GPIO 0 is back at its stored 10MHz.
  EXPECT_EQ(L("FixedFreqVal").SelectedText(), "10MHz");
}

// Extreme but legal values of every type come back unchanged from record to controls to record,
// the bytes the window does not edit included.
TEST_F(GpioFormTest, RecordToControlsToRecordKeepsEveryByte) {
  struct Case {
    const char* what;
    Bytes settings;
    Bytes caps;
  };
  // The type 0 cases keep value2 at 0, since a frequency-input write sends 0 there.
  const std::vector<Case> cases = {
      {"freq in, largest", Settings(0, 4294967295u, U32(3000), {1, 2, 3, 4}, 9), Caps(0, 0)},
      {"freq in, 0 Hz, smallest slip", Settings(0, 0, U32(500)), Caps(0, 0)},
      {"freq in, kHz", Settings(0, 19440000, U32(1750)), Caps(0, 0)},
      {"freq out", Settings(1, 0xDEADBEEF, {9, 9, 9, 9}, {8, 8, 8, 8}, 7, 6), Caps(1, 0)},
      {"fixed, last entry", Settings(2, 7, {1, 2, 3, 4}), Caps(2, 0xFF)},
      {"fixed, first entry", Settings(2, 0), Caps(2, 0x01)},
      {"bits in, E1, top codes", Settings(3, 0, U32(3000), {0xFF, 0x08, 0x77, 0x66}, 3, 5),
       Caps(3, 0x0F)},
      {"bits in, T1 timing", Settings(3, 3, U32(500), {0x30, 0x04, 0, 0}, 3), Caps(3, 0x08)},
      {"bits out, E1", Settings(4, 0, {0x08, 0x0E, 0x00, 0x55}, {1, 2, 3, 4}, 9), Caps(4, 0x0F)},
      {"bits out, T1 timing", Settings(4, 3, {0x04, 0x00, 0x0E, 0x00}), Caps(4, 0x0F)},
  };
  Summary(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each info reply replaces the one before, so every case starts from its own record.
    Info(0, c.settings, c.caps);
    const auto s = panel.ControlsToSettings();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(Bytes(s->bytes.begin(), s->bytes.end()), c.settings);
  }
}

TEST(GpioRecordTest, LayoutFromTheBytes) {
  // An info record is the index, 36 settings bytes and 40 capability bytes, 80 in all.
  const Bytes info = Cat({U32(3), Settings(3, 2, U32(1500), {0x02, 0x05, 0, 0}, 3), Caps(3, 0x0F)});
  const GpioInfoRecord r = GpioInfoRecord::Decode(info);
  EXPECT_EQ(r.index, 3u);
  EXPECT_EQ(r.settings.Type(), 3u);
  // For BITS input the quality byte is at settings offset 24, the Sa bit at 25 and the marker at
  // 28.
  EXPECT_EQ(r.settings.U32(GpioSettings::kValue), 2u);
  EXPECT_EQ(r.settings.U32(GpioSettings::kSlip), 1500u);
  EXPECT_EQ(r.settings.U8(GpioSettings::kInQuality), 0x02);
  EXPECT_EQ(r.settings.U8(GpioSettings::kInSaBit), 0x05);
  EXPECT_EQ(r.settings.U32(GpioSettings::kInMarker), 3u);
  EXPECT_EQ(r.caps.HardwareType(), 3u);
  EXPECT_EQ(r.caps.Mask(), 0x0Fu);
  Bytes again(GpioInfoRecord::kSize);
  r.Encode(again);
  EXPECT_EQ(again, info);
  // A write record is the index followed by the settings, the same 40 bytes that start the info
  // record.
  const auto write = GpioWriteRecord{3, r.settings}.Bytes();
  EXPECT_EQ(Bytes(write.begin(), write.end()), Bytes(info.begin(), info.begin() + 40));
  // The count is read from offset 0 and value2 from offset 8.
  const GpioSummaryRecord sum = GpioSummaryRecord::Decode(Cat({U32(4), U32(2), U32(9)}));
  EXPECT_EQ(sum.count, 4u);
  EXPECT_EQ(sum.value2, 9u);
}

}  // namespace
}  // namespace quartell::outputs
