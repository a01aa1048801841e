/*
 * Drives TRefSettingsPanel through a CoreRig with an in-memory link. Tests hand replies by code to
 * OnReply, then inspect the frames the panel sent, its controls and its state caption. The panel
 * learns its sources through a chain of slot requests, one per index, that ends when the clock
 * answers index n; only then are the tabs, source lists and status frames built. The builders lay
 * out slot, time and status records byte by byte in little-endian form, so each test states
 * exactly what the clock reported and can compare what the panel writes back.
 */
#include "reference/ref_settings_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "reference/reference_windows.h"

namespace quartell::reference {
namespace {

using test::CoreRig;
using test::SentFrame;
using Bytes = std::vector<uint8_t>;

// Writes v low byte first, as the clock's fields are laid out.
void Le16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Takes int64_t so both signed delays and unsigned seconds of week fit. The cast to uint64_t keeps
// two's-complement bits, so -42 becomes D6 FF FF FF.
void Le32(Bytes& b, size_t at, int64_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// A slot as the clock reports it (34 bytes): index, type, instance, delay (ns, s), flags at 27,
// n at 30, p at 31; `fill` goes into the bytes the program does not interpret.
struct Slot {
  uint16_t index;
  uint8_t type;
  uint8_t number;
  // The defaults let a brace list give only index, type and instance, as {n, 255, 0} does for the
  // end of the chain.
  int32_t delay_ns = 0;
  int32_t delay_s = 0;
  uint8_t flags = 0;
  uint8_t fill = 0;
};
// n and p are passed per slot because every slot repeats the counts at 30 and 31. Bytes 32 and 33
// stay zero.
Bytes SlotBytes(const Slot& s, uint8_t n, uint8_t p) {
  Bytes b(34, 0);
  Le16(b, 0, s.index);
  b[2] = s.type;
  b[3] = s.number;
  b[4] = b[5] = s.fill;
  Le32(b, 6, s.delay_ns);
  Le32(b, 10, s.delay_s);
  // Offsets 14 to 26 are not interpreted; filling them lets tests see whether those bytes are
  // carried through.
  for (size_t i = 14; i < 27; ++i) b[i] = s.fill;
  b[27] = s.flags;
  b[28] = b[29] = s.fill;
  b[30] = n;
  b[31] = p;
  return b;
}
// What a slot's settings record carries: its first 26 bytes.
Bytes SettingsOf(const Bytes& slot) {
  return Bytes(slot.begin(), slot.begin() + 26);
}

// A time record: channel, GPS week and second of week, the clock time's seconds at 21.
Bytes TimeBytes(uint16_t channel, uint16_t week, uint32_t second_of_week, uint8_t second) {
  Bytes b(32, 0);
  Le16(b, 0, channel);
  Le16(b, 2, week);
  Le32(b, 4, second_of_week);
  // Only the seconds byte varies in the status polling test; every other field stays zero.
  b[21] = second;
  return b;
}

// Builds an 18-byte status record with the flags word at 4, the nanosecond offset at 6 and the
// second offset at 10; the last four bytes stay zero.
Bytes StatusBytes(uint16_t index, uint8_t type, uint8_t number, uint16_t flags, int32_t ns,
                  int32_t s = 0) {
  Bytes b(18, 0);
  Le16(b, 0, index);
  b[2] = type;
  b[3] = number;
  Le16(b, 4, flags);
  Le32(b, 6, ns);
  Le32(b, 10, s);
  return b;
}

class RefPanelTest : public ::testing::Test {
 protected:
  // Frames the panel sends go to the memory link, where TakeSent can collect them.
  void SetUp() override { rig.AttachMemoryLink(); }

  // Skips the link and hands the frame straight to the fixture's panel, with the frame's own code
  // as the reply code.
  void Reply(uint16_t code, const Bytes& payload) {
    link::LinkFrame f;
    f.cmd = code;
    f.len = static_cast<uint16_t>(payload.size());
    f.payload = payload;
    panel.OnReply(f, code);
  }
  // TakeSent drains the queue, so each call returns only what was sent since the last call. Tests
  // also call it just to discard frames they don't check.
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  // Answers a whole chain: the slots given, then the reply to index n.
  void Chain(const std::vector<Slot>& slots, uint8_t n, uint8_t p) {
    for (const Slot& s : slots) Reply(link::kCodeQrfInstance, SlotBytes(s, n, p));
    // Type 255 marks the end reply, and its index equals n.
    Reply(link::kCodeQrfInstance, SlotBytes({n, 255, 0}, n, p));
  }
  // GPS and IRIG in the priority slots, PPS in (0|1) and 10 MHz as plain sources.
  void FourSources() {
    // n = 4 and p = 2, so slots 0 and 1 become priority tabs and slots 2 and 3 source tabs; delays
    // 150 and 25 later show in RefDelay.
    Chain({{0, 0, 0x00, 0}, {1, 4, 0x00, 150}, {2, 2, 0x01, 0}, {3, 1, 0x00, 25}}, 4, 2);
  }
  ui::Edit& E(const char* n) { return panel.Get<ui::Edit>(n); }
  ui::ComboBox& L(const char* n) { return panel.Get<ui::ComboBox>(n); }
  ui::TabControl& Tabs() { return panel.Get<ui::TabControl>("TabControl"); }
  // A missing text fails the test instead of silently leaving the selection as it was.
  void Select(ui::ComboBox& list, const std::string& text) {
    for (size_t i = 0; i < list.Items().size(); ++i)
      if (list.Items()[i] == text) return list.SetIndex(static_cast<int>(i));
    FAIL() << "no item " << text;
  }

  CoreRig rig;
  // Declared after rig because it is built from rig.ctx; swapping the two members would build the
  // panel from an unbuilt context.
  TRefSettingsPanel panel{rig.ctx};
};

// Feature bit 0x20 decides whether the time code info and offset requests go out before the chain.
// In both cases the last frame asks for index 0, and exchange_pending stays false, so regular
// polling is not held back.
TEST_F(RefPanelTest, ActivationAsksForTheChainWithoutHoldingBackThePolling) {
  struct Case {
    uint32_t features;
    std::vector<uint16_t> codes;
  };
  const Case cases[] = {
      {0x00000020,
       {link::kCodeTimeCodeInputInfo, link::kCodeTimeCodeInputOffset, link::kCodeMultiRefStored,
        link::kCodeQrfInstance}},
      {0xFFFFFFDF, {link::kCodeMultiRefStored, link::kCodeQrfInstance}},
  };
  // A fresh panel per case, because the features are read when the panel is activated.
  for (const Case& c : cases) {
    rig.ctx.receiver_info.features = c.features;
    TRefSettingsPanel p{rig.ctx};
    p.on_activate();
    auto sent = Sent();
    std::vector<uint16_t> codes;
    for (auto& f : sent) codes.push_back(f.code);
    EXPECT_EQ(codes, c.codes) << std::hex << c.features;
    // 0, 0 is index 0 as a little-endian 16-bit value.
    EXPECT_EQ(sent.back().payload, (Bytes{0, 0}));
    EXPECT_FALSE(rig.ctx.poll.exchange_pending);
    EXPECT_FALSE(p.Get<ui::GroupBox>("HaveQuickInputSettings").Enabled());
    EXPECT_EQ(p.State.Caption(), "");
    EXPECT_EQ(p.Caption(), "Reference Settings");
  }
}

// Each slot reply asks for index i + 1. Tabs stay empty until the reply for index 4 (= n) arrives;
// that reply sends nothing, builds four tabs, sets Updated and turns the LED green.
TEST_F(RefPanelTest, TheChainAsksSlotAfterSlotUpToN) {
  panel.on_activate();
  Sent();
  for (uint16_t i = 0; i < 4; ++i) {
    Reply(link::kCodeQrfInstance, SlotBytes({i, 2, static_cast<uint8_t>(i)}, 4, 2));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, link::kCodeQrfInstance);
    EXPECT_EQ(sent[0].payload, (Bytes{static_cast<uint8_t>(i + 1), 0}));
    EXPECT_TRUE(Tabs().Tabs().empty());
  }
  Reply(link::kCodeQrfInstance, SlotBytes({4, 255, 0}, 4, 2));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Tabs().Tabs().size(), 4u);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
}

// Status frames stack from kLowerFrameBottom + 4 at a 34-pixel pitch, and the client area grows 35
// per frame. Frame 2's top is kLowerFrameBottom + 72, and four frames add 140.
TEST_F(RefPanelTest, FourSlotsTwoPrioritiesGiveTabsFramesAndLockedSourceTabs) {
  panel.on_activate();
  const int height = panel.ClientHeight();
  FourSources();
  EXPECT_EQ(Tabs().Tabs(), (std::vector<std::string>{"Prio 0", "Prio 1", "Src. 2", "Src. 3"}));
  EXPECT_EQ(L("Prio").Items(),
            (std::vector<std::string>{"GPS ( 0|0 )", "IRIG ( 0|0 )", "PPS in ( 0|1 )",
                                      "10 MHz freq in ( 0|0 )"}));
  EXPECT_EQ(L("QRFMaster").Items(), L("Prio").Items());
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(panel.Frame(i), nullptr) << i;
    EXPECT_EQ(panel.Frame(i)->Frame().Geometry().top,
              TRefSettingsPanel::kLowerFrameBottom + 4 + 34 * i);
    // Shown until the first status record for that frame arrives.
    EXPECT_EQ(panel.Frame(i)->DelayPrio().Caption(), "-?-");
  }
  EXPECT_EQ(panel.Frame(4), nullptr);
  EXPECT_EQ(panel.ClientHeight(), height + 4 * 35);

  struct Case {
    int tab;
    bool priority_controls;
    const char* source;
    const char* delay;
  };
  const Case cases[] = {{0, true, "GPS ( 0|0 )", "0"},
                        {1, true, "IRIG ( 0|0 )", "150"},
                        {2, false, "PPS in ( 0|1 )", "0"},
                        {3, false, "10 MHz freq in ( 0|0 )", "25"}};
  // Only priority tabs (index below p) enable the source list, SetPrio and the type label; SetOffs
  // is enabled on every tab.
  for (const Case& c : cases) {
    ASSERT_TRUE(Tabs().RequestIndex(c.tab));
    EXPECT_EQ(L("Prio").Enabled(), c.priority_controls) << c.tab;
    EXPECT_EQ(panel.Get<ui::Button>("SetPrio").Enabled(), c.priority_controls) << c.tab;
    EXPECT_EQ(panel.Get<ui::Label>("RefTypeLabel").Enabled(), c.priority_controls) << c.tab;
    EXPECT_TRUE(panel.Get<ui::Button>("SetOffs").Enabled()) << c.tab;
    EXPECT_EQ(L("Prio").SelectedText(), c.source) << c.tab;
    EXPECT_EQ(E("RefDelay").Text(), c.delay) << c.tab;
    EXPECT_EQ(panel.State.Caption(), "Updated") << c.tab;
  }
}

// Flag 0x80 in slot 0 marks a HaveQuick input, so the chain's last reply also asks for HaveQuick
// info. The state stays Receive until that reply comes.
TEST_F(RefPanelTest, AHaveQuickInputIsAskedForAfterTheChain) {
  panel.on_activate();
  Sent();
  Chain({{0, 0, 0x00, 0, 0, 0x80}}, 1, 1);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeQrfInstance);
  EXPECT_EQ(sent[1].code, link::kCodeHaveQuickInputInfo);
  EXPECT_EQ(panel.State.Caption(), "Receive");

  // In force: SATURN I, inverted, -3 h; supported: all formats, only the inversion flag.
  Reply(link::kCodeHaveQuickInputInfo,
        {0x03, 0x00, 0x02, 0x00, 0xD0, 0xD5, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,  //
         0x3F, 0x00, 0x00, 0x00, 0x02, 0x00});
  EXPECT_TRUE(panel.Get<ui::GroupBox>("HaveQuickInputSettings").Enabled());
  EXPECT_EQ(L("HaveQuickFormat").Items(),
            (std::vector<std::string>{"HaveQuick I", "HaveQuick II", "PTTI", "SATURN I",
                                      "SATURN II", "EXT. HQ"}));
  EXPECT_EQ(L("HaveQuickFormat").SelectedText(), "SATURN I");
  EXPECT_TRUE(panel.Get<ui::CheckBox>("cbHaveQuickInverted").Checked());
  // The supported flags mask 0x0002 enables only the inversion box, so external PPS ends up both
  // unchecked and disabled.
  EXPECT_TRUE(panel.Get<ui::CheckBox>("cbHaveQuickInverted").Enabled());
  EXPECT_FALSE(panel.Get<ui::CheckBox>("cbHaveQuickExtPPS").Checked());
  EXPECT_FALSE(panel.Get<ui::CheckBox>("cbHaveQuickExtPPS").Enabled());
  // D0 D5 FF FF is -10800 s (10800 = 0x2A30 and 0x10000 - 0x2A30 = 0xD5D0), shown as -3 hours.
  EXPECT_EQ(E("HaveQuickOffset").Text(), "-3");
  EXPECT_EQ(panel.Get<ui::UpDown>("UpDown1").Position(), -3);
  EXPECT_EQ(panel.State.Caption(), "Updated");
}

// Choosing PPS in on tab 0 swaps slots 0 and 2 whole: the chosen source lands in slot 0 with the
// typed delay, and GPS moves to slot 2 with its fill bytes but index 2. All n settings records
// plus the end record go out. After at least ten timer ticks comes a fresh request for index 0.
TEST_F(RefPanelTest, SetPrioExchangesTheSlotsSendsAllAndTheEndAndReloadsAfterTheWait) {
  panel.on_activate();
  // Slot 0 (GPS) carries bytes the program does not interpret; they move with it.
  const std::vector<Slot> slots = {{0, 0, 0x00, 10, 0, 0, 0x5A},
                                   {1, 4, 0x00, 150},
                                   {2, 2, 0x01, 7, 3, 0, 0xA5},
                                   {3, 1, 0x00, 25}};
  Chain(slots, 4, 2);
  // With the timer running, ticks_fired counts the wait the click holds before the reload request.
  rig.StartTimer();
  Sent();
  ASSERT_EQ(Tabs().Index(), 0);
  Select(L("Prio"), "PPS in ( 0|1 )");
  // Picking a source loads its delay (7) into RefDelay and marks the state Changed.
  EXPECT_EQ(E("RefDelay").Text(), "7");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  E("RefDelay").Type("-42");
  const uint64_t ticks = rig.host.ticks_fired;
  panel.Get<ui::Button>("SetPrio").Click();
  EXPECT_GE(rig.host.ticks_fired - ticks, 10u);

  std::vector<SentFrame> qrf;
  for (auto& f : Sent())
    if (f.code == link::kCodeQrfSettings || f.code == link::kCodeQrfInstance) qrf.push_back(f);
  ASSERT_EQ(qrf.size(), 6u);
  // Slot 0 now holds PPS in (0|1) with the typed delay and nothing else.
  EXPECT_EQ(qrf[0].payload,
            (Bytes{0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0xD6, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                   0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));
  EXPECT_EQ(qrf[1].payload, SettingsOf(SlotBytes(slots[1], 4, 2)));
  // Slot 2 took over the GPS slot as it was, under its own index.
  Bytes gps = SettingsOf(SlotBytes(slots[0], 4, 2));
  // Only the index byte changes from 0 to 2; fill 0x5A and delay 10 stay with the GPS record.
  gps[0] = 2;
  EXPECT_EQ(qrf[2].payload, gps);
  EXPECT_EQ(qrf[3].payload, SettingsOf(SlotBytes(slots[3], 4, 2)));
  Bytes end(26, 0);
  end[0] = end[1] = 0xFF;
  EXPECT_EQ(qrf[4].payload, end);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(qrf[i].code, link::kCodeQrfSettings);
  EXPECT_EQ(qrf[5].code, link::kCodeQrfInstance);
  EXPECT_EQ(qrf[5].payload, (Bytes{0, 0}));
  EXPECT_EQ(panel.State.Caption(), "Receive");
  // The panel's own slot copies show the swap before any reload answers.
  EXPECT_EQ(panel.Slot(0).type, 2);
  EXPECT_EQ(panel.Slot(2).type, 0);
  EXPECT_EQ(panel.Slot(2).index, 2);
}

// A clock whose slots tell different counts: slot 0 says four slots, two of them priority slots,
// the others say one or eight. The exchange moves another slot's counts into place 0; the window
// keeps the counts of the chain it showed, so the chosen source is found again and exactly one
// record per tab is written.
TEST_F(RefPanelTest, SetPrioKeepsTheCountsOfTheChainWhenTheSlotsDisagree) {
  struct Case {
    int tab;
    const char* chosen;
    int from;  // the chosen source's slot
  };
  const Case cases[] = {
      {1, "GPS ( 0|0 )", 0}, {0, "PPS in ( 0|1 )", 2}, {1, "10 MHz freq in ( 0|0 )", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    CoreRig r;
    r.AttachMemoryLink();
    TRefSettingsPanel p{r.ctx};
    p.on_activate();
    const Slot slots[] = {{0, 0, 0x00, 10}, {1, 4, 0x00, 150}, {2, 2, 0x01, 7}, {3, 1, 0x00, 25}};
    // Each slot reports its own n; only slot 0's 4 matches the chain's length. p is 2 everywhere.
    const uint8_t counts[] = {4, 1, 8, 1};
    for (int i = 0; i < 4; ++i)
      test::ReplyTo(p, link::kCodeQrfInstance, SlotBytes(slots[i], counts[i], 2));
    test::ReplyTo(p, link::kCodeQrfInstance, SlotBytes({4, 255, 0}, 4, 2));
    auto& tabs = p.Get<ui::TabControl>("TabControl");
    ASSERT_EQ(tabs.Tabs(), (std::vector<std::string>{"Prio 0", "Prio 1", "Src. 2", "Src. 3"}));
    tabs.SetIndex(c.tab);
    auto& prio = p.Get<ui::ComboBox>("Prio");
    for (size_t k = 0; k < prio.Items().size(); ++k)
      if (prio.Items()[k] == c.chosen) prio.SetIndex(static_cast<int>(k));
    ASSERT_EQ(prio.SelectedText(), c.chosen);
    p.Get<ui::Edit>("RefDelay").Type("33");
    r.TakeSent();
    p.Get<ui::Button>("SetPrio").Click();

    std::vector<SentFrame> settings;
    for (auto& f : r.TakeSent())
      if (f.code == link::kCodeQrfSettings) settings.push_back(f);
    ASSERT_EQ(settings.size(), 5u);
    // Indexes 0 to 3 in order, then the end marker: four records, as many as the chain had, not
    // the 8 or 1 some slots claim.
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(settings[i].payload[0], i);
    EXPECT_EQ(settings[4].payload[0], 0xFF);
    // The chosen source sits in the tab's slot with the typed delay; the former occupant took
    // the chosen one's place.
    EXPECT_EQ(settings[c.tab].payload[2], slots[c.from].type);
    // 33 fits in the low byte of the delay at offset 6.
    EXPECT_EQ(settings[c.tab].payload[6], 33);
    EXPECT_EQ(settings[c.from].payload[2], slots[c.tab].type);
    EXPECT_EQ(p.Count(), 4);
    EXPECT_EQ(p.Priorities(), 2);
    EXPECT_EQ(tabs.Tabs().size(), 4u);
  }
}

// A delay that is not a whole int32 brings the host's error message and sends nothing, for SetOffs
// and SetPrio alike; "2147483648" is one past INT32_MAX. Blanks around a number are accepted.
TEST_F(RefPanelTest, SetPrioAndSetOffsSendNothingForABadDelayOrAnUnknownSource) {
  panel.on_activate();
  FourSources();
  Sent();
  struct Case {
    const char* delay;
    bool asks;
  };
  for (const Case& c : {Case{"abc", true}, Case{"12x", true}, Case{"", true},
                        Case{"2147483648", true}, Case{" 12 ", false}}) {
    rig.host.messages.clear();
    Select(L("Prio"), "PPS in ( 0|1 )");
    E("RefDelay").Type(c.delay);
    panel.Get<ui::Button>("SetOffs").Click();
    if (c.asks) {
      ASSERT_EQ(rig.host.messages.size(), 1u) << c.delay;
      EXPECT_EQ(rig.host.messages[0].text,
                "'" + std::string(c.delay) + "' is not a valid integer value");
      EXPECT_EQ(rig.host.messages[0].caption, "Error");
      EXPECT_TRUE(Sent().empty()) << c.delay;
      panel.Get<ui::Button>("SetPrio").Click();
      EXPECT_TRUE(Sent().empty()) << c.delay;
      EXPECT_EQ(panel.Slot(0).type, 0) << "the slots stay as they were";
    } else {
      EXPECT_TRUE(rig.host.messages.empty());
      EXPECT_FALSE(Sent().empty());
    }
  }
  // A list without a selection matches no source.
  L("Prio").SetIndex(-1);
  E("RefDelay").Type("5");
  panel.Get<ui::Button>("SetPrio").Click();
  EXPECT_TRUE(Sent().empty());
}

// SetOffs writes only the current tab's slot, keeping its uninterpreted bytes, then asks for the
// chain again. When the new chain completes, the tab chosen before is still selected.
TEST_F(RefPanelTest, SetOffsWritesOnlyTheTabsSlotAndComesBackToItsTab) {
  panel.on_activate();
  const Slot src3{3, 1, 0x00, 25, 9, 0, 0xC3};
  Chain({{0, 0, 0x00, 0}, {1, 4, 0x00, 150}, {2, 2, 0x01, 0}, src3}, 4, 2);
  ASSERT_TRUE(Tabs().RequestIndex(3));
  Sent();
  E("RefDelay").Type("777");
  panel.Get<ui::Button>("SetOffs").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeQrfSettings);
  // Slot 3 as the clock sent it, with the new delay and a seconds part of 0.
  Bytes expected = SettingsOf(SlotBytes(src3, 4, 2));
  // 777 = 0x0309, so the delay becomes 09 03 00 00, and the seconds part (9) is replaced by zero.
  expected[6] = 0x09;
  expected[7] = 0x03;
  expected[8] = expected[9] = 0;
  expected[10] = expected[11] = expected[12] = expected[13] = 0;
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_EQ(sent[1].code, link::kCodeQrfInstance);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  FourSources();
  EXPECT_EQ(Tabs().Index(), 3);
  EXPECT_EQ(panel.State.Caption(), "Updated");
}

// Numbers beyond ±12 are clamped, and so is a leading number followed by text ("99x" shows 12).
// Text with no leading digits stays as typed. Every edit sets Changed.
TEST_F(RefPanelTest, OffsetFieldsStayWithinTwelveHours) {
  panel.on_activate();
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{"20", "12"}, {"13", "12"},  {"12", "12"},  {"-13", "-12"},
                        {"-5", "-5"}, {"99x", "12"}, {"abc", "abc"}};
  for (const char* field : {"RefOffset", "HaveQuickOffset"}) {
    for (const Case& c : cases) {
      // Resetting to Updated before each edit shows that the edit itself sets Changed.
      panel.LedCntl(core::kStateUpdated);
      E(field).Type(c.typed);
      EXPECT_EQ(E(field).Text(), c.shown) << field << " " << c.typed;
      EXPECT_EQ(panel.State.Caption(), "Changed");
    }
  }
}

// Send writes the format and the offset, then asks again for time code info and offset. IEEE1344
// goes out as format 6 in 32 bits, and -5 h as -300 minutes = D4 FE.
TEST_F(RefPanelTest, TimeCodeSettingsAreSentAsFormatIndexAndMinutes) {
  panel.on_activate();
  // All twenty formats, B122/B123 in force; +1 h.
  Reply(link::kCodeTimeCodeInputInfo, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x0F, 0x00});
  // 0x3C = 60 minutes, shown as 1 hour.
  Reply(link::kCodeTimeCodeInputOffset, {0x3C, 0x00});
  EXPECT_EQ(L("IrigCode").Items().size(), 20u);
  EXPECT_EQ(L("IrigCode").SelectedText(), "B122/B123");
  EXPECT_EQ(E("RefOffset").Text(), "1");
  Sent();
  Select(L("IrigCode"), "IEEE1344");
  E("RefOffset").Type("-5");
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].code, link::kCodeTimeCodeInputSettings);
  EXPECT_EQ(sent[0].payload, (Bytes{0x06, 0x00, 0x00, 0x00}));
  EXPECT_EQ(sent[1].code, link::kCodeTimeCodeInputOffset);
  EXPECT_EQ(sent[1].payload, (Bytes{0xD4, 0xFE}));  // -300 minutes
  EXPECT_EQ(sent[2].code, link::kCodeTimeCodeInputInfo);
  EXPECT_TRUE(sent[2].payload.empty());
  EXPECT_EQ(sent[3].code, link::kCodeTimeCodeInputOffset);
  EXPECT_TRUE(sent[3].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// Entries listed as a bare number are not written. Send only asks for time code info and offset
// again, and SendHQSettings only asks for HaveQuick info.
TEST_F(RefPanelTest, PlaceholderFormatsSendNothingButAskAgain) {
  panel.on_activate();
  Sent();
  L("IrigCode").SetIndex(0);  // "1"
  panel.Get<ui::Button>("Send").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeTimeCodeInputInfo);
  EXPECT_EQ(sent[1].code, link::kCodeTimeCodeInputOffset);
  L("HaveQuickFormat").SetIndex(1);  // "2"
  panel.Get<ui::Button>("SendHQSettings").Click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeHaveQuickInputInfo);
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// The list holds only formats whose mask bit is set: mask 0x41 offers formats 0 and 6, and bit 19
// offers NASA-36. A format in force but not offered, or mask bits past the twenty names, leave no
// selection.
TEST_F(RefPanelTest, TimeCodeListShowsTheSupportedFormatsOnly) {
  panel.on_activate();
  struct Case {
    Bytes info;
    std::vector<std::string> items;
    std::string selected;
  };
  const Case cases[] = {
      {{0x06, 0, 0, 0, 0x41, 0x00, 0x00, 0x00}, {"B122/B123", "IEEE1344"}, "IEEE1344"},
      {{0x01, 0, 0, 0, 0x41, 0x00, 0x00, 0x00}, {"B122/B123", "IEEE1344"}, ""},  // not offered
      {{0x13, 0, 0, 0, 0x00, 0x00, 0x08, 0x00}, {"NASA-36 (DCLS)"}, "NASA-36 (DCLS)"},
      {{0x14, 0, 0, 0, 0x00, 0x00, 0xF0, 0xFF}, {}, ""},  // beyond the table
  };
  for (const Case& c : cases) {
    Reply(link::kCodeTimeCodeInputInfo, c.info);
    EXPECT_EQ(L("IrigCode").Items(), c.items);
    EXPECT_EQ(L("IrigCode").SelectedText(), c.selected);
  }
}

// Format index goes in bytes 0-1, flags in bytes 2-3 (2 = inverted, 4 = external PPS), and hours ×
// 3600 as int32 seconds at 4. For example, 12 h is 43200 = C0 A8 00 00 and -1 h is -3600 = F0 F1
// FF FF.
TEST_F(RefPanelTest, HaveQuickSettingsCarryFormatFlagsAndSeconds) {
  panel.on_activate();
  Reply(link::kCodeHaveQuickInputInfo,
        {0x00, 0x00, 0x00, 0x00, 0, 0,    0,    0,    0,    0,    0,
         0,    0,    0,    0,    0, 0x3F, 0x00, 0x00, 0x00, 0x06, 0x00});
  struct Case {
    const char* format;
    bool inverted, ext_pps;
    const char* hours;
    Bytes bytes;
  };
  const Case cases[] = {
      {"HaveQuick I", false, false, "0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"EXT. HQ", true, false, "12", {5, 0, 2, 0, 0xC0, 0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"PTTI", false, true, "-1", {2, 0, 4, 0, 0xF0, 0xF1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SATURN II",
       true,
       true,
       "-12",
       {4, 0, 6, 0, 0x40, 0x57, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Select(L("HaveQuickFormat"), c.format);
    panel.Get<ui::CheckBox>("cbHaveQuickInverted").SetChecked(c.inverted);
    panel.Get<ui::CheckBox>("cbHaveQuickExtPPS").SetChecked(c.ext_pps);
    E("HaveQuickOffset").Type(c.hours);
    Sent();
    panel.Get<ui::Button>("SendHQSettings").Click();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u) << c.format;
    EXPECT_EQ(sent[0].code, link::kCodeHaveQuickInputSettings);
    EXPECT_EQ(sent[0].payload, c.bytes) << c.format;
    EXPECT_EQ(sent[1].code, link::kCodeHaveQuickInputInfo);
  }
}

// Once a chain is known, each time record asks for one slot's status, chosen from the record's
// seconds and n (second 6 with four slots asks slot 2). With no chain nothing is asked. In every
// case the last frame requests the multi-ref record.
TEST_F(RefPanelTest, EachTimeRecordAsksForOneSlotsStatusInTurn) {
  panel.on_activate();
  struct Case {
    uint8_t n;
    uint8_t second;
    int slot;  // -1: none asked for
  };
  const Case cases[] = {{0, 6, -1}, {4, 6, 2}, {4, 59, 3}, {4, 0, 0}, {3, 200, 1}, {1, 17, 0}};
  // Same as Reply, but aimed at a panel other than the fixture's.
  auto feed = [](TRefSettingsPanel& p, uint16_t code, const Bytes& bytes) {
    link::LinkFrame f;
    f.cmd = code;
    f.len = static_cast<uint16_t>(bytes.size());
    f.payload = bytes;
    p.OnReply(f, code);
  };
  for (const Case& c : cases) {
    TRefSettingsPanel p{rig.ctx};
    p.on_activate();
    if (c.n > 0) {
      for (uint16_t i = 0; i < c.n; ++i)
        feed(p, link::kCodeQrfInstance, SlotBytes({i, 2, static_cast<uint8_t>(i)}, c.n, c.n));
      feed(p, link::kCodeQrfInstance, SlotBytes({c.n, 255, 0}, c.n, c.n));
    }
    Sent();
    feed(p, link::kCodeTimeRecord, TimeBytes(0xFFFF, 2300, 100, c.second));
    auto sent = Sent();
    std::vector<SentFrame> status;
    for (auto& f : sent)
      if (f.code == link::kCodeQrfStatus) status.push_back(f);
    if (c.slot < 0) {
      EXPECT_TRUE(status.empty()) << int(c.n);
    } else {
      ASSERT_EQ(status.size(), 1u) << int(c.n);
      EXPECT_EQ(status[0].payload, (Bytes{static_cast<uint8_t>(c.slot), 0})) << int(c.second);
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().code, link::kCodeMultiRefRecord);
  }
}

// Each status record updates the frame for its index: the name from type and instance, the offset
// through OffsetText, and four indicator colours from the flag bits.
TEST_F(RefPanelTest, StatusFramesFollowTheirSources) {
  panel.on_activate();
  FourSources();
  constexpr ui::Colour lime = 0x00FF00, red = 0x0000FF, pale = 0x8FFF60, light_red = 0x6868FF,
                       silver = 0xC0C0C0;
  struct Case {
    Bytes status;
    int frame;
    const char* name;
    const char* offset;
    ui::Colour av, lock, phase, master;
  };
  const Case cases[] = {
      {StatusBytes(0, 0, 0x00, 0x0028, 35), 0, "GPS ( 0|0 )", "+  35.0ns", lime, lime, lime, lime},
      {StatusBytes(0, 0, 0x00, 0x00AC, -1234567), 0, "GPS ( 0|0 )", "- 1.234ms", red, lime, red,
       lime},
      {StatusBytes(1, 4, 0x00, 0x0020, 0, 3725), 1, "IRIG ( 0|0 )", "+   1h 02m", pale, pale, pale,
       silver},
      {StatusBytes(2, 2, 0x01, 0x0084, 12345), 2, "PPS in ( 0|1 )", "+ 12.34us", light_red, silver,
       silver, silver},
      {StatusBytes(3, 16, 0x00, 0x0000, 0), 3, "Unknown", "-   0.0ns", pale, silver, pale, silver},
  };
  for (const Case& c : cases) {
    Reply(link::kCodeQrfStatus, c.status);
    const TQRFSTF& f = *panel.Frame(c.frame);
    EXPECT_EQ(f.RefName().Caption(), c.name);
    EXPECT_EQ(f.DelayPrio().Caption(), c.offset) << c.name;
    EXPECT_EQ(f.AvPrio().Colour(), c.av) << c.offset;
    EXPECT_EQ(f.LockPrio().Colour(), c.lock) << c.offset;
    EXPECT_EQ(f.Phase().Colour(), c.phase) << c.offset;
    EXPECT_EQ(f.MstrPrio().Colour(), c.master) << c.offset;
  }
  // Indexes beyond the frames change nothing, and a short record is not read.
  Reply(link::kCodeQrfStatus, StatusBytes(32, 0, 0, 0x0028, 1));
  Bytes short_status = StatusBytes(0, 5, 0, 0x0028, 99);
  short_status.pop_back();
  Reply(link::kCodeQrfStatus, short_status);
  EXPECT_EQ(panel.Frame(0)->DelayPrio().Caption(), "- 1.234ms");
}

// Refresh asks for the chain, the time code info and offset, and the chain again, and keeps tab 1
// selected once the new chain completes.
TEST_F(RefPanelTest, RefreshAsksForEverythingAgain) {
  panel.on_activate();
  FourSources();
  ASSERT_TRUE(Tabs().RequestIndex(1));
  Sent();
  panel.Get<ui::Button>("Refresh").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].code, link::kCodeQrfInstance);
  EXPECT_EQ(sent[1].code, link::kCodeTimeCodeInputInfo);
  EXPECT_EQ(sent[2].code, link::kCodeTimeCodeInputOffset);
  EXPECT_EQ(sent[3].code, link::kCodeQrfInstance);
  EXPECT_EQ(panel.State.Caption(), "Receive");
  FourSources();
  EXPECT_EQ(Tabs().Index(), 1);
}

// Button1 sends a status record for slot 0 that names the QRFMaster source with flags 0x0008.
TEST_F(RefPanelTest, TestButtonsSendStatusRecords) {
  panel.on_activate();
  FourSources();
  Sent();
  Select(L("QRFMaster"), "PPS in ( 0|1 )");
  panel.Get<ui::Button>("Button1").Click();
  struct Case {
    const char* ms;
    Bytes bytes;
  };
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeQrfStatus);
  EXPECT_EQ(sent[0].payload,
            (Bytes{0, 0, 0x02, 0x01, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Button2 sends a type 5 status whose offset is Edit1 in milliseconds, split into seconds and
  // nanoseconds. 1500.25 ms is 1 s + 500250000 ns = 0x1DD13590, and -0.001 ms is -1000 ns = 18 FC
  // FF FF.
  const Case cases[] = {
      {"1500.25", {0, 0, 5, 0, 0, 0, 0x90, 0x35, 0xD1, 0x1D, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"-0.001", {0, 0, 5, 0, 0, 0, 0x18, 0xFC, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    E("Edit1").Type(c.ms);
    panel.Get<ui::Button>("Button2").Click();
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << c.ms;
    EXPECT_EQ(sent[0].payload, c.bytes) << c.ms;
  }
  // Text that does not parse is refused with a message and nothing is sent.
  E("Edit1").Type("Edit1");
  panel.Get<ui::Button>("Button2").Click();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(rig.host.Asked("'Edit1' is not a valid floating point value"));
}

// Record -> controls -> record: what the operator did not touch goes back as it came.
TEST_F(RefPanelTest, ExtremeValuesComeBackUnchanged) {
  panel.on_activate();
  struct SlotCase {
    Slot slot;
  };
  // INT32_MAX and INT32_MIN delays, all-ones fill, and type 15 with instance 0xFF must come back
  // byte for byte when only SetOffs is pressed.
  const Slot slots[] = {{0, 0, 0x00, 2147483647, 0, 0x80, 0xFF},
                        {1, 15, 0xFF, -2147483647 - 1, 0, 0, 0x01},
                        {2, 14, 0x0F, 0, 0, 0, 0x00}};
  Chain({slots[0], slots[1], slots[2]}, 3, 3);
  for (const Slot& s : slots) {
    ASSERT_TRUE(Tabs().RequestIndex(s.index));
    Sent();
    panel.Get<ui::Button>("SetOffs").Click();
    auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].payload, SettingsOf(SlotBytes(s, 3, 3))) << s.index;
  }

  struct InputCase {
    Bytes tc_info;
    Bytes tc_offset;
    Bytes hq_info;
  };
  const InputCase inputs[] = {
      {{0x00, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0},
       {0x30, 0xFD},  // -720 minutes
       {0x00, 0, 0x06, 0, 0xC0, 0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0x06, 0}},
      {{0x13, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0},
       {0xD0, 0x02},  // +720 minutes
       {0x05, 0, 0x00, 0, 0x40, 0x57, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0x06, 0}},
  };
  for (const InputCase& c : inputs) {
    Reply(link::kCodeTimeCodeInputInfo, c.tc_info);
    Reply(link::kCodeTimeCodeInputOffset, c.tc_offset);
    Reply(link::kCodeHaveQuickInputInfo, c.hq_info);
    Sent();
    panel.Get<ui::Button>("Send").Click();
    panel.Get<ui::Button>("SendHQSettings").Click();
    auto sent = Sent();
    // Send gives four frames and SendHQSettings two, so index 4 is the HaveQuick settings write.
    ASSERT_EQ(sent.size(), 6u);
    // The settings written are the first four bytes of the info. -720 and +720 minutes, the ±12 h
    // limits, come back unchanged.
    EXPECT_EQ(sent[0].payload, Bytes(c.tc_info.begin(), c.tc_info.begin() + 4));
    EXPECT_EQ(sent[1].payload, c.tc_offset);
    EXPECT_EQ(sent[4].code, link::kCodeHaveQuickInputSettings);
    EXPECT_EQ(sent[4].payload, Bytes(c.hq_info.begin(), c.hq_info.begin() + 16));
  }
}

// AddReferenceWindows registers ReferenceSettings, and calling it opens the panel modally. Inside
// the modal, slot replies fed to the link reach the panel only through LinkPoll and the
// dispatcher.
TEST(RefPanelMenu, TheMenuEntryOpensTheWindowAndItsChainRunsThroughTheDispatcher) {
  CoreRig rig;
  rig.AttachMemoryLink();
  AddReferenceWindows(rig.ctx);
  bool seen = false;
  rig.host.OnModal("TRefSettingsPanel", [&](ui::Form& f) {
    rig.Feed(link::kCodeQrfInstance, SlotBytes({0, 12, 0x00}, 1, 1));
    rig.Feed(link::kCodeQrfInstance, SlotBytes({1, 255, 0x00}, 1, 1));
    link::LinkPoll(rig.ctx.Link(), link::Terminal::kPollBufferSize);
    EXPECT_EQ(f.Get<ui::TabControl>("TabControl").Tabs(), std::vector<std::string>{"Prio 0"});
    EXPECT_EQ(f.Get<ui::ComboBox>("Prio").SelectedText(), "DCF77 QLW Receiver ( 0|0 )");
    seen = true;
  });
  rig.ctx.windows.at("ReferenceSettings")();
  EXPECT_TRUE(seen);
  // The reply handler is empty once the window closes, so later replies reach no closed panel.
  EXPECT_FALSE(static_cast<bool>(rig.ctx.reply_handler));
}

}  // namespace
}  // namespace quartell::reference
