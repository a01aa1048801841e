/*
 * Tests the password derivation and the extended-controls window that depends on it. The
 * derivation is checked against a bitwise CRC register. The fixture fills the receiver information
 * before Open, because activation reads the model flags, oscillator and features from it to choose
 * which controls are enabled or visible and which records to request. Replies then fill the DAC,
 * oscillator, fixed-frequency and priority controls. Each button either asks the host for
 * confirmation or checks the typed password before writing, and then reads the record back.
 */
#include "reference/ext_controls_panel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/setup_file.h"
#include "link/codes.h"
#include "reference/service_password.h"

namespace quartell::reference {
namespace {

using test::CoreRig;
using test::SentFrame;

// --- the service password ----------------------------------------------------------------------

// The same derivation one bit at a time, without the table: the CRC-24 register of OpenPGP
// shifted bit by bit, with the byte the 32-bit register keeps above it (the top byte of the
// 24-bit register before the last character).
uint32_t BitwiseRegister(const std::string& serial) {
  // The register starts from the CRC-24 initial value. With an empty serial the loop never runs,
  // so the result is 0x00B704CE.
  uint32_t crc = 0xB704CE;
  uint32_t top = 0;
  // Only the first 16 characters take part.
  for (size_t i = 0; i < serial.size() && i < 16; ++i) {
    // Captured before each character is mixed in, so at the end it holds the top byte from before
    // the last character.
    top = crc >> 16 & 0xFF;
    crc ^= static_cast<uint32_t>(static_cast<unsigned char>(serial[i])) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      // A shift that sets bit 24 is reduced by the polynomial, which keeps the register within 24
      // bits.
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return top << 24 | crc;
}

// Checks the table-driven derivation against the bitwise one, including the empty serial, a 17th
// character that is ignored, and bytes with the high bit set.
TEST(ServicePasswordTest, TableMatchesTheBitwiseReference) {
  const ServicePassword table;
  const std::vector<std::string> serials = {
      "",                   // no serial number: the start register alone
      "7",                  // one character
      "314000012345",       //
      "ABCDEFGHIJKLMNOP",   // 16 characters
      "ABCDEFGHIJKLMNOPQ",  // 17: the 17th does not count
      std::string("\xFF\x80\x01 ~", 5),
  };
  for (const std::string& s : serials) {
    SCOPED_TRACE(s);
    char expected[16];
    // %08X gives eight upper-case hex digits with leading zeros; the 16-byte buffer holds them and
    // the terminator.
    std::snprintf(expected, sizeof expected, "%08X", BitwiseRegister(s));
    EXPECT_EQ(table.Register(s), BitwiseRegister(s));
    const std::string password = table.Derive(s);
    EXPECT_EQ(password, expected);
    ASSERT_EQ(password.size(), 8u);
    for (char c : password) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << c;
  }
  EXPECT_EQ(table.Derive(""), "00B704CE");
  EXPECT_EQ(table.Derive("ABCDEFGHIJKLMNOPQ"), table.Derive("ABCDEFGHIJKLMNOP"));
  EXPECT_NE(table.Derive("ABCDEFGHIJKLMNOP"), table.Derive("ABCDEFGHIJKLMNO"));
  // The low 24 bits are the CRC-24 of OpenPGP, whose check value for "123456789" is 0x21CF02.
  EXPECT_EQ(table.Register("123456789") & 0xFFFFFF, 0x21CF02u);
}

// --- the window --------------------------------------------------------------------------------

std::vector<uint8_t> Word(uint16_t v) {
  // Splits a value into low and high bytes, the layout every word record here uses.
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

class ExtControlsTest : public ::testing::Test {
 protected:
  // The receiver information must be in place before Open, because activation reads it. A flags
  // value of 1 enables the oscillator controls, and features 0x80 adds the priority panel, as the
  // test that uses 0 and 0x7F shows.
  void SetUp() override {
    rig.AttachMemoryLink();
    link::ReceiverInfo& info = rig.ctx.receiver_info;
    info.model = 5;
    const std::string serial = "314000012345";
    std::copy(serial.begin(), serial.end(), info.serial_number.begin());
    info.osc_type = 4;  // OCXO MQ
    info.osc_flags = 0x0A;
    info.fixed_freq_mantissa = 10000;
    info.flags = 0x0001;
    info.features = 0x80;
  }
  void Open() { panel.on_activate(); }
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
  std::vector<uint16_t> Codes(const std::vector<SentFrame>& s) {
    std::vector<uint16_t> c;
    for (const auto& f : s) c.push_back(f.code);
    return c;
  }
  ui::Edit& E(const char* n) { return panel.Get<ui::Edit>(n); }
  ui::ComboBox& L(const char* n) { return panel.Get<ui::ComboBox>(n); }
  void Click(const char* n) { panel.Get<ui::Button>(n).Click(); }
  // Built from the same serial that SetUp copies into the receiver information.
  std::string Password() { return ServicePassword().Derive("314000012345"); }

  CoreRig rig;
  TExtControlsPanel panel{rig.ctx};
};

// The reference-source panel is hidden until activation sees the feature bit. The fixed-frequency
// controls stay disabled until a fixed-frequency reply arrives.
TEST_F(ExtControlsTest, OpeningTakesTheReceiverInformationAndAsksForTheRecords) {
  EXPECT_FALSE(panel.Get<ui::Panel>("RefSourceSettings").Visible());
  Open();
  EXPECT_EQ(panel.Caption(), "Extended GPS Controls");
  EXPECT_EQ(L("OscType").Items(),
            (std::vector<std::string>{"[unknown]", "TCXO LQ", "TCXO MQ", "TCXO", "OCXO LQ",
                                      "OCXO MQ", "OCXO HQ", "OCXO DHQ", "OCXO XHQ", "RUBIDIUM"}));
  EXPECT_EQ(L("OscType").SelectedText(), "OCXO MQ");
  EXPECT_EQ(E("OscFlags").Text(), "0A");
  EXPECT_EQ(E("FixedFreq").Text(), "10000");
  for (const char* n : {"OscType", "OscFlags", "Password", "OscSetButton"})
    EXPECT_TRUE(panel.Find(n)->Enabled()) << n;
  for (const char* n : {"FixedFreq", "FixedFreqButton"})
    EXPECT_FALSE(panel.Find(n)->Enabled()) << n;
  EXPECT_EQ(E("Password").Text(), "PASSWORD");
  EXPECT_FALSE(E("Password").ReadOnly());
  EXPECT_TRUE(panel.Get<ui::Panel>("RefSourceSettings").Visible());
  EXPECT_EQ(panel.ClientWidth(), 700);
  EXPECT_EQ(Codes(Sent()), (std::vector<uint16_t>{0x0203, 0x020D, 0x0211, 0x001D}));
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
}

// Without the flag and the 0x80 feature bit, the oscillator controls are disabled, the priority
// panel is hidden, the width drops to 500 and the 0x001D request is left out.
TEST_F(ExtControlsTest, WithoutChangeableOscillatorOrPrioritiesTheyStayOff) {
  rig.ctx.receiver_info.flags = 0;
  rig.ctx.receiver_info.features = 0x7F;
  rig.ctx.receiver_info.osc_type = 12;  // beyond the table: position 0
  Open();
  EXPECT_EQ(L("OscType").Index(), 0);
  for (const char* n : {"OscType", "OscFlags", "Password", "OscSetButton"})
    EXPECT_FALSE(panel.Find(n)->Enabled()) << n;
  EXPECT_FALSE(panel.Get<ui::Panel>("RefSourceSettings").Visible());
  EXPECT_EQ(panel.ClientWidth(), 500);
  EXPECT_EQ(Codes(Sent()), (std::vector<uint16_t>{0x0203, 0x020D, 0x0211}));

  // A fixed-frequency reply opens its controls and the password.
  Reply(0x0211, {0x10, 0x27, 0x00, 0x00});
  for (const char* n : {"Password", "FixedFreq", "FixedFreqButton"})
    EXPECT_TRUE(panel.Find(n)->Enabled()) << n;
}

// With the switch set, the field shows the derived password and is read-only.
TEST_F(ExtControlsTest, TheServiceSwitchShowsThePassword) {
  rig.ctx.switches |= core::kSwServicePassword;
  Open();
  EXPECT_EQ(E("Password").Text(), Password());
  EXPECT_TRUE(E("Password").ReadOnly());
  EXPECT_EQ(E("Password").FontColour(), ui::kClBlue);
  EXPECT_EQ(E("Password").GetColour(), ui::kClBtnFace);
}

// The DAC words are offset by 2048. A reply of 2178 on 0x0203 shows as 130 and 2048 on 0x020D
// shows as 0. DacVal shows the 0x020D value and then the 0x0203 value, while InitDacCal keeps the
// first 0x020D value.
TEST_F(ExtControlsTest, DacCalibrationShownSignedAndSentAfterConfirmation) {
  Open();
  Reply(0x0203, Word(2048 + 130));
  Reply(0x020D, Word(2048));
  EXPECT_EQ(E("DacCalSet").Text(), "0");
  EXPECT_EQ(panel.Get<ui::UpDown>("DacCalUd").Position(), 0);
  EXPECT_EQ(panel.Get<ui::Label>("DacVal").Caption(), "0 / 130");
  EXPECT_EQ(panel.Get<ui::Label>("InitDacCal").Caption(), "0");
  EXPECT_EQ(panel.State.Caption(), "Updated");

  E("DacCalSet").Type("-2047");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  Sent();
  // The answer queue is empty here, so the host gives No and nothing is written.
  Click("SendButton");  // the host answers No
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Are you sure ?");
  EXPECT_EQ(rig.host.messages[0].caption, "Set DAC");
  EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);

  rig.host.answers.push_back(ui::Answer::Yes);
  Click("SendButton");
  auto sent = Sent();
  // After Yes, -2047 is sent as 2048 - 2047 = 1 under 0x020D, followed by Word(0) under 0x020E and
  // reads of 0x020D and 0x0203.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].code, 0x020D);
  EXPECT_EQ(sent[0].payload, Word(1));
  EXPECT_EQ(sent[1].code, 0x020E);
  EXPECT_EQ(sent[1].payload, Word(0));
  EXPECT_EQ(Codes({sent[2], sent[3]}), (std::vector<uint16_t>{0x020D, 0x0203}));
  EXPECT_EQ(panel.State.Caption(), "Receive");

  // The read-back refills the field; the initial value stays what it was.
  Reply(0x020D, Word(1));
  EXPECT_EQ(E("DacCalSet").Text(), "-2047");
  EXPECT_EQ(panel.Get<ui::Label>("DacVal").Caption(), "-2047 / 130");
  EXPECT_EQ(panel.Get<ui::Label>("InitDacCal").Caption(), "0");
  // Later replies leave the field to the operator.
  E("DacCalSet").Type("5");
  Reply(0x020D, Word(2048 + 9));
  EXPECT_EQ(E("DacCalSet").Text(), "5");
  EXPECT_EQ(panel.Get<ui::Label>("DacVal").Caption(), "9 / 130");
}

// DacShown subtracts 2048 and reads the result as a signed 16-bit value. 65535 gives 63487, which
// is -2049. 34816 gives 32768, which wraps to -32768. DacWord adds 2048 and keeps the low 16 bits,
// so -99999 is truncated.
TEST_F(ExtControlsTest, DacValuesTable) {
  struct Case {
    uint16_t word;
    int shown;
  };
  for (const Case& c : std::vector<Case>{{2048, 0},
                                         {0, -2048},
                                         {4095, 2047},
                                         {4096, 2048},
                                         {1, -2047},
                                         {65535, -2049},
                                         {34815, 32767},
                                         {34816, -32768}}) {
    EXPECT_EQ(DacShown(c.word), c.shown) << c.word;
    EXPECT_EQ(DacWord(c.shown), c.word) << c.word;
  }
  EXPECT_EQ(DacWord(-2047), 1);
  EXPECT_EQ(DacWord(-99999), static_cast<uint16_t>(-99999 + 2048));
}

// List position 2 ("TCXO MQ") is code 8, so the write is {0x08, 0x1F}. A correct password shows no
// message.
TEST_F(ExtControlsTest, OscillatorSentWithTheRightPassword) {
  Open();
  L("OscType").SetIndex(2);  // "TCXO MQ"
  E("OscFlags").Type("1F");
  E("Password").Type(Password());
  Sent();
  Click("OscSetButton");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x0210);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x08, 0x1F}));
  EXPECT_EQ(sent[1].code, 0x0210);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.host.messages.empty());

  Reply(0x0210, {0x08, 0x1F});
  EXPECT_EQ(L("OscType").SelectedText(), "TCXO MQ");
  EXPECT_EQ(E("OscFlags").Text(), "1F");
  EXPECT_EQ(panel.State.Caption(), "Updated");
}

// The password comparison is case-sensitive. If lower-casing changes nothing, because the password
// has no letters, "x" is typed instead so that the check still fails. A failed check sends only
// the read, shows the message, and resets the field to "PASSWORD". Open is called in each pass so
// that both buttons start from a fresh window.
TEST_F(ExtControlsTest, AWrongPasswordWritesNothingAndReadsTheRecordBack) {
  struct Case {
    const char* button;
    const char* title;
    uint16_t code;
  };
  for (const Case& c : std::vector<Case>{{"OscSetButton", "Set OSC", 0x0210},
                                         {"FixedFreqButton", "Set Fixed Freq.", 0x0211}}) {
    SCOPED_TRACE(c.button);
    Open();
    Reply(0x0211, {0x10, 0x27, 0x00, 0x00});
    std::string lower = Password();
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    E("Password").Type(lower == Password() ? "x" : lower);  // case counts
    rig.host.messages.clear();
    Sent();
    Click(c.button);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, c.code);
    EXPECT_TRUE(sent[0].payload.empty());
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "Incorrect Password");
    EXPECT_EQ(rig.host.messages[0].caption, c.title);
    EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::Ok);
    EXPECT_EQ(E("Password").Text(), "PASSWORD");
    EXPECT_EQ(panel.State.Caption(), "Receive");
  }
}

// The typed value is kept modulo 65536. 99999 - 65536 = 34463 = 0x869F, giving {0x9F, 0x86}. The
// last two bytes are sent as zero.
TEST_F(ExtControlsTest, FixedFrequencyTakenModulo65536) {
  Open();
  Reply(0x0211, {0x10, 0x27, 0x00, 0x00});
  EXPECT_EQ(E("FixedFreq").Text(), "10000");
  E("Password").Type(Password());
  struct Case {
    const char* typed;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : std::vector<Case>{{"99999", {0x9F, 0x86, 0x00, 0x00}},
                                         {"65536", {0x00, 0x00, 0x00, 0x00}},
                                         {"5000", {0x88, 0x13, 0x00, 0x00}},
                                         {"", {0x00, 0x00, 0x00, 0x00}}}) {
    E("FixedFreq").Type(c.typed);
    Sent();
    Click("FixedFreqButton");
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0x0211);
    EXPECT_EQ(sent[0].payload, c.bytes) << c.typed;
    EXPECT_TRUE(sent[1].payload.empty());
  }
}

// HexByte skips a leading space, accepts either case, and uses at most two digits ("123" is 0x12).
// It stops at the first non-hex character, so "A-" is 0x0A and "G1" is 0.
TEST_F(ExtControlsTest, HexFlags) {
  struct Case {
    const char* text;
    uint8_t value;
  };
  for (const Case& c : std::vector<Case>{{"1F", 0x1F},
                                         {"ff", 0xFF},
                                         {" 7", 0x07},
                                         {"123", 0x12},
                                         {"G1", 0x00},
                                         {"", 0x00},
                                         {"A-", 0x0A}})
    EXPECT_EQ(HexByte(c.text), c.value) << c.text;
}

// Each list shows one entry per set bit of the supported mask. 0x15 has bits 0, 2 and 4, so type 4
// is the third entry and type 2 the second. The levels word (2) controls visibility only. All four
// types are sent, and a list with no selection sends 0xFF.
TEST_F(ExtControlsTest, PrioritiesShowTheLevelsAndSend255ForEmptyOnes) {
  Open();
  // Types 4 and 0 on levels 0 and 1, two levels, GPS, PPS in and IRIG supported.
  Reply(0x001D, {0x04, 0x00, 0x02, 0xFF, 0x15, 0x00, 0x00, 0x00, 0x02, 0x00});
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(panel.Find("Prio" + n)->Visible(), i < 2) << i;
    EXPECT_EQ(panel.Find("PrioLabel" + n)->Visible(), i < 2) << i;
    EXPECT_EQ(L(("Prio" + n).c_str()).Items(), (std::vector<std::string>{"GPS", "PPS in", "IRIG"}));
  }
  EXPECT_EQ(L("Prio0").SelectedText(), "IRIG");
  EXPECT_EQ(L("Prio1").SelectedText(), "GPS");
  EXPECT_EQ(L("Prio2").SelectedText(), "PPS in");  // hidden but selected: it is sent
  EXPECT_EQ(L("Prio3").Index(), -1);               // 255 selects nothing
  EXPECT_EQ(panel.Get<ui::Label>("PrioLabel0").Caption(), "Priority 0");
  EXPECT_EQ(panel.State.Caption(), "Updated");

  L("Prio1").SetIndex(1);
  L("Prio2").SetIndex(-1);
  EXPECT_EQ(panel.State.Caption(), "Changed");
  Sent();
  Click("PrioSend");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 0x001C);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x04, 0x02, 0xFF, 0xFF}));
  EXPECT_EQ(sent[1].code, 0x001D);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// The reset code is sent only after Yes, and no read-back follows it.
TEST_F(ExtControlsTest, ResetAsksFirst) {
  Open();
  Sent();
  Click("ResetButton");
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "This will restart the GPS, are you sure ?");
  EXPECT_EQ(rig.host.messages[0].caption, "Reset GPS");
  rig.host.answers.push_back(ui::Answer::Yes);
  Click("ResetButton");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0x040E);
  EXPECT_TRUE(sent[0].payload.empty());
}

// A one-byte reply under each record code, and a long reply under an unhandled code, change
// nothing.
TEST_F(ExtControlsTest, ShortRepliesAndOtherCodesAreIgnored) {
  Open();
  E("OscFlags").Type("33");
  for (uint16_t code : {0x0203, 0x020D, 0x0210, 0x0211, 0x001D}) Reply(code, {0x01});
  Reply(0x0007, std::vector<uint8_t>(60));
  EXPECT_EQ(E("OscFlags").Text(), "33");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  EXPECT_EQ(panel.Get<ui::Label>("DacVal").Caption(), "0");
}

// Every record the window shows comes back unchanged from reply to controls to what the buttons
// send, at the ends of each field's range.
TEST_F(ExtControlsTest, RoundTrip) {
  Open();
  for (uint8_t code : kOscListCodes) {
    for (uint8_t flags : {0x00, 0x01, 0x7F, 0xFF}) {
      Reply(0x0210, {code, flags});
      EXPECT_EQ(panel.OscillatorFromControls(), (OscillatorRecord{code, flags}));
    }
  }
  for (uint16_t khz : {0, 1, 10000, 65535}) {
    Reply(0x0211, {static_cast<uint8_t>(khz), static_cast<uint8_t>(khz >> 8), 0, 0});
    EXPECT_EQ(panel.FixedFrequencyFromControls().khz, khz);
  }
  for (const auto& types : std::vector<std::array<uint8_t, 4>>{
           {0, 15, 7, 255}, {15, 14, 13, 12}, {255, 255, 255, 255}, {1, 2, 3, 4}}) {
    std::vector<uint8_t> b = {types[0], types[1], types[2], types[3], 0xFF, 0xFF, 0, 0, 4, 0};
    Reply(0x001D, b);
    EXPECT_EQ(panel.PrioritiesFromControls(), types);
  }
  // DAC_CAL: the field takes it on the first reply after a write.
  for (uint16_t word : {0, 1, 2048, 4096, 65535}) {
    rig.host.answers.push_back(ui::Answer::Yes);
    Click("SendButton");
    Reply(0x020D, Word(word));
    Sent();
    rig.host.answers.push_back(ui::Answer::Yes);
    Click("SendButton");
    auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].payload, Word(word)) << word;
    Reply(0x020D, Word(word));
  }
}

// In the priority record, bytes 4 to 7 form the 32-bit mask 0x00010015 and bytes 8 and 9 the level
// count. Encode reproduces all ten bytes. Code 10 and position -1 both map to the unknown entry.
TEST(ExtRecordsLayout, HandWrittenBytes) {
  EXPECT_EQ(OscillatorRecord::Decode(std::vector<uint8_t>{0x08, 0x1F}),
            (OscillatorRecord{8, 0x1F}));
  auto osc = OscillatorRecord{7, 0x80}.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(osc.begin(), osc.end()), (std::vector<uint8_t>{0x07, 0x80}));
  EXPECT_EQ(FixedFrequencyRecord::Decode(std::vector<uint8_t>{0x10, 0x27, 0x34, 0x12}),
            (FixedFrequencyRecord{10000, 0x1234}));
  auto ff = FixedFrequencyRecord{0x1388, 0}.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(ff.begin(), ff.end()), (std::vector<uint8_t>{0x88, 0x13, 0, 0}));
  const std::vector<uint8_t> prio = {0x04, 0x00, 0x02, 0xFF, 0x15, 0x00, 0x01, 0x00, 0x03, 0x00};
  const RefPriorityRecord r = RefPriorityRecord::Decode(prio);
  EXPECT_EQ(r.types, (std::array<uint8_t, 4>{4, 0, 2, 255}));
  EXPECT_EQ(r.supported, 0x00010015u);
  EXPECT_EQ(r.levels, 3);
  std::vector<uint8_t> back(10);
  r.Encode(back);
  EXPECT_EQ(back, prio);
  EXPECT_EQ(OscListPosition(8), 2);
  EXPECT_EQ(OscListCode(2), 8);
  EXPECT_EQ(OscListPosition(10), 0);
  EXPECT_EQ(OscListCode(-1), 0);
}

}  // namespace
}  // namespace quartell::reference
