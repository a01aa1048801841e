/*
 * Tests the time-zone window, which edits a 60-byte record: two 32-bit offsets, then the
 * daylight-saving on and off moments of 20 bytes each at bytes 8 and 28, then two 6-byte names,
 * the standard-time name first. The window shows each offset as sign, hours and minutes in an on
 * and an off row, with year, list and time edits for each moment. Activation and Refresh send an
 * empty-payload request. Presets and Send write the record and then request it again, and a
 * full-length reply clears exchange_pending. Free helpers that split offsets and parse times,
 * years and numbers are tested directly.
 */
#include "outputs/tz_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::outputs {
namespace {

using test::CoreRig;
using test::SentFrame;

class TzPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    panel.on_activate();
  }

  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    test::ReplyTo(panel, code, payload);
  }
  void Reply(const TimeZoneRecord& r) {
    auto b = r.Bytes();
    Reply(link::kCodeTimeZone, std::vector<uint8_t>(b.begin(), b.end()));
  }
  std::vector<SentFrame> Sent() { return rig.TakeSent(); }
  ui::Edit& E(const char* name) { return panel.Get<ui::Edit>(name); }
  ui::ComboBox& L(const char* name) { return panel.Get<ui::ComboBox>(name); }

  CoreRig rig;
  TTzPanel panel{rig.ctx};
};

// Unlike the other windows, activation leaves the state at Updated and only the red lamp shows
// that no reply has arrived.
TEST_F(TzPanelTest, ActivationAsksForTheRecordAndLeavesTheLampRed) {
  EXPECT_EQ(panel.Caption(), "Set Timezone");
  EXPECT_EQ(panel.HelpContext(), 8);
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeTimeZone);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(TzPanelTest, MezPresetAcceptedSendsTheExactRecordAndReadsItBack) {
  Sent();
  // The queued Yes answers the confirmation box; without it the host answers No, as in the UTC
  // test.
  rig.host.answers.push_back(ui::Answer::Yes);
  panel.Get<ui::Button>("MEZButton").Click();
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Transmit settings now ?");
  EXPECT_EQ(rig.host.messages[0].caption, "Timezone Preset:");
  EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);

  const std::vector<uint8_t> expected = {0x10, 0x0E, 0x00, 0x00,  // standard time: +3600 s
                                         0x10, 0x0E, 0x00, 0x00,  // daylight saving adds 3600 s
                                         // on: any year, 25 March, Sunday, 02:00:00
                                         0x00, 0x80, 3, 25, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0,
                                         // off: any year, 25 October, Sunday, 03:00:00
                                         0x00, 0x80, 10, 25, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 'M', 'E', 'Z', 0, 0, 0,  // standard-time name
                                         'M', 'E', 'S', 'Z', 0, 0};
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, link::kCodeTimeZone);
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_EQ(sent[1].code, link::kCodeTimeZone);
  EXPECT_TRUE(sent[1].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);

  // The read-back shows what the clock stored.
  Reply(link::kCodeTimeZone, expected);
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(E("DlOnTzNam").Text(), "MESZ");
  // The on row shows the offset plus the daylight-saving offset, 3600 + 3600 = 7200 s, so " 2".
  // The off row shows only the standard offset, " 1".
  EXPECT_EQ(E("DlOnOffsHr").Text(), " 2");
  EXPECT_EQ(E("DlOffOffsHr").Text(), " 1");
  EXPECT_EQ(E("DlOnTime").Text(), " 2:00:00");
  EXPECT_EQ(L("DlOffMonth").SelectedText(), "October");
}

// A declined preset still fills the controls, so the window shows Changed with a yellow "!" lamp;
// ControlsToRecord reads zero offsets, UTC names and any year (-32768) on 1 January.
TEST_F(TzPanelTest, UtcPresetDeclinedSendsNothingAndShowsChanged) {
  Sent();
  panel.Get<ui::Button>("UTCButton").Click();  // the host answers No
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(panel.State.Caption(), "Changed");
  EXPECT_EQ(panel.Led1.Caption(), "!");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClYellow);

  TimeZoneRecord r = panel.ControlsToRecord();
  EXPECT_EQ(r.offset, 0);
  EXPECT_EQ(r.dl_offset, 0);
  EXPECT_EQ(r.name_on, "UTC");
  EXPECT_EQ(r.name_off, "UTC");
  for (const ZoneDateTime& z : {r.dl_on, r.dl_off}) {
    EXPECT_EQ(z.year, -32768);
    EXPECT_EQ(z.month, 1);
    EXPECT_EQ(z.day, 1);
    EXPECT_EQ(z.weekday, 0);
    EXPECT_EQ(z.hour, 0);
  }
}

// Because dl_offset is 0, both rows show the same -5400 s as "-", " 1", "30". Year -1 is shown as
// "***", and weekday 6 is Saturday because index 0 is Sunday.
TEST_F(TzPanelTest, NegativeOffsetShownInBothRows) {
  TimeZoneRecord r;
  r.offset = -5400;
  r.dl_offset = 0;
  r.dl_on.year = -1;
  r.dl_off.year = 2024;
  r.dl_on.weekday = 6;
  r.dl_on.day = 31;
  r.dl_on.month = 12;
  r.dl_on.hour = 23;
  r.dl_on.minute = 5;
  r.dl_on.second = 9;
  Reply(r);
  for (const char* row : {"DlOn", "DlOff"}) {
    const std::string p = row;
    EXPECT_EQ(E((p + "OffsSign").c_str()).Text(), "-");
    EXPECT_EQ(E((p + "OffsHr").c_str()).Text(), " 1");
    EXPECT_EQ(E((p + "OffsMin").c_str()).Text(), "30");
  }
  EXPECT_EQ(E("DlOnYear").Text(), "***");
  EXPECT_EQ(E("DlOffYear").Text(), "2024");
  EXPECT_EQ(E("DlOnTime").Text(), "23:05:09");
  EXPECT_EQ(L("DlOnWday").SelectedText(), "Saturday");
  EXPECT_EQ(L("DlOnDay").SelectedText(), "31");
  EXPECT_EQ(L("DlOnMonth").SelectedText(), "December");
  EXPECT_EQ(panel.State.Caption(), "Updated");
}

// The off row gives the standard offset, 5 h = 18000 s, and dl_offset is the on row minus the off
// row, 0 - 18000. "19*9" reads as any year, " 203" reads 203, and the name edit accepts only five
// characters.
TEST_F(TzPanelTest, EditsAndSendRoundTrip) {
  Reply(TimeZoneRecord{});
  E("DlOffOffsHr").Type("5");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  E("DlOnYear").Type("19*9");
  E("DlOffYear").Type(" 2031");  // cut to 4 characters as typed: " 203"
  E("DlOnTzNam").Type("ABCDEFG");
  EXPECT_EQ(E("DlOnTzNam").Text(), "ABCDE");
  Sent();
  panel.Get<ui::Button>("SendTz").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  TimeZoneRecord r = TimeZoneRecord::Decode(sent[0].payload);
  EXPECT_EQ(r.dl_on.year, -32768);
  EXPECT_EQ(r.dl_off.year, 203);
  EXPECT_EQ(r.name_on, "ABCDE");
  EXPECT_EQ(r.offset, 5 * 3600);
  EXPECT_EQ(r.dl_offset, -5 * 3600);  // the "on" row still reads +0:00
  EXPECT_EQ(panel.State.Caption(), "Receive");

  Sent();
  panel.Get<ui::Button>("RefreshTz").Click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].payload.empty());
}

TEST_F(TzPanelTest, SendBeforeAnyReplySendsValidDates) {
  // The lists start on their first entries without marking anything as changed.
  for (const char* name :
       {"DlOnWday", "DlOnDay", "DlOnMonth", "DlOffWday", "DlOffDay", "DlOffMonth"})
    EXPECT_EQ(L(name).Index(), 0) << name;
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClRed);

  Sent();
  panel.Get<ui::Button>("SendTz").Click();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[0].payload.size(), TimeZoneRecord::kSize);
  // Each moment: month at +2, day at +3, weekday at +6, for the moments at 8 and 28.
  for (size_t at : {size_t{8}, size_t{28}}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(sent[0].payload[at + 2], 1);  // January
    EXPECT_EQ(sent[0].payload[at + 3], 1);  // the 1st
    EXPECT_EQ(sent[0].payload[at + 6], 0);  // Sunday
  }
}

struct SignCase {
  const char* sign;
  int32_t offset;
};

class TzSign : public TzPanelTest, public ::testing::WithParamInterface<SignCase> {};

// Any text but "+" is read as negative, including a space and an empty edit.
TEST_P(TzSign, OnlyAPlusIsPositive) {
  E("DlOffOffsSign").SetText(GetParam().sign);
  E("DlOffOffsHr").SetText("1");
  E("DlOffOffsMin").SetText("0");
  EXPECT_EQ(panel.ControlsToRecord().offset, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Signs, TzSign,
                         ::testing::Values(SignCase{"+", 3600}, SignCase{"-", -3600},
                                           SignCase{" ", -3600}, SignCase{"", -3600},
                                           SignCase{"x", -3600}));

// A reply with another code and a 59-byte record are ignored, so the request from activation stays
// open.
TEST_F(TzPanelTest, OtherRepliesAndShortRecordsLeaveTheWindowAlone) {
  E("DlOnTzNam").SetText("ABC");
  Reply(link::kCodeTimeRecord, std::vector<uint8_t>(60));
  Reply(link::kCodeTimeZone, std::vector<uint8_t>(59));
  EXPECT_EQ(E("DlOnTzNam").Text(), "ABC");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

// Extreme but legal values of every field the window shows come back unchanged from record to
// controls to record, so a Refresh followed by Send never changes what the operator left alone.
TEST_F(TzPanelTest, RecordToControlsToRecordKeepsEveryShownField) {
  auto date = [](int16_t year, int8_t month, int8_t day, int8_t weekday, int8_t h, int8_t m,
                 int8_t s) {
    ZoneDateTime z;
    z.year = year, z.month = month, z.day = day, z.weekday = weekday;
    z.hour = h, z.minute = m, z.second = s;
    return z;
  };
  struct Case {
    const char* what;
    int32_t offset;
    int32_t dl_offset;
    ZoneDateTime on;
    ZoneDateTime off;
    const char* name_off;
    const char* name_on;
  };
  const std::vector<Case> cases = {
      {"largest year, last moment", 14 * 3600, 3600, date(32767, 12, 31, 6, 23, 59, 59),
       date(12000, 12, 31, 6, 23, 59, 59), "ABCDE", "VWXYZ"},
      {"year 0, first moment", -12 * 3600, 0, date(0, 1, 1, 0, 0, 0, 0),
       date(ZoneDateTime::kAnyYear, 1, 1, 0, 0, 0, 0), "", "A"},
      {"offsets of many hours and odd minutes", 999 * 3600 + 59 * 60, -(1998 * 3600 + 118 * 60),
       date(2024, 2, 29, 4, 12, 30, 1), date(2099, 11, 30, 5, 1, 2, 3), "W-12", "S+1"},
      {"negative standard offset, positive summer offset", -(9 * 3600 + 30 * 60), 5400,
       date(ZoneDateTime::kAnyYear, 3, 25, 0, 2, 0, 0), date(1, 10, 25, 0, 3, 0, 0), "NST", "NDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimeZoneRecord r;
    r.offset = c.offset;
    r.dl_offset = c.dl_offset;
    r.dl_on = c.on;
    r.dl_off = c.off;
    r.name_off = c.name_off;
    r.name_on = c.name_on;
    panel.RecordToControls(r);
    EXPECT_EQ(panel.ControlsToRecord(), r);
  }
}

TEST_F(TzPanelTest, ClosingClearsTheExchangeFlag) {
  ASSERT_TRUE(rig.ctx.poll.exchange_pending);
  panel.Close();
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST(TimeZoneRecordLayout, DecodeEncodeKeepEveryByte) {
  std::array<uint8_t, TimeZoneRecord::kSize> b{};
  // Each byte gets its own value from i × 7 + 1, so a field read from or written to the wrong
  // place changes the result.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  b[53] = 0;  // names end in a zero within their field
  b[59] = 0;
  EXPECT_EQ(TimeZoneRecord::Decode(b).Bytes(), b);
}

TEST(TimeZoneRecordLayout, LongNamesAreCutToFive) {
  TimeZoneRecord r;
  r.name_on = "ABCDEFG";
  auto b = r.Bytes();
  // name_on starts at byte 54, and a longer name is cut to five characters followed by a zero.
  EXPECT_EQ(std::string(b.begin() + 54, b.begin() + 60), std::string("ABCDE\0", 6));
}

struct OffsetCase {
  int64_t seconds;
  const char* sign;
  const char* hours;
  const char* minutes;
};

class OffsetSplit : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetSplit, Texts) {
  OffsetTexts t = SplitOffset(GetParam().seconds);
  EXPECT_EQ(t.sign, GetParam().sign);
  EXPECT_EQ(t.hours, GetParam().hours);
  EXPECT_EQ(t.minutes, GetParam().minutes);
}

// Hours are padded to two characters and minutes to two digits. -59 s gives "-", " 0", "00", so
// seconds below a minute are dropped while the sign stays; 45000 s is 12 h 30 min.
INSTANTIATE_TEST_SUITE_P(
    Offsets, OffsetSplit,
    ::testing::Values(OffsetCase{0, "+", " 0", "00"}, OffsetCase{3600, "+", " 1", "00"},
                      OffsetCase{-5400, "-", " 1", "30"}, OffsetCase{3661, "+", " 1", "01"},
                      OffsetCase{45000, "+", "12", "30"}, OffsetCase{-59, "-", " 0", "00"}));

struct TimeTextCase {
  const char* text;
  int h, m, s;
};

class TimeParse : public ::testing::TestWithParam<TimeTextCase> {};

TEST_P(TimeParse, Fields) {
  // Starting at -1 shows that ParseTime writes every field: missing parts read 0, and unparsable
  // text gives 0, 0, 0.
  int8_t h = -1, m = -1, s = -1;
  ParseTime(GetParam().text, h, m, s);
  EXPECT_EQ(h, GetParam().h);
  EXPECT_EQ(m, GetParam().m);
  EXPECT_EQ(s, GetParam().s);
}

INSTANTIATE_TEST_SUITE_P(Times, TimeParse,
                         ::testing::Values(TimeTextCase{"12:34:56", 12, 34, 56},
                                           TimeTextCase{" 2:05:07", 2, 5, 7},
                                           TimeTextCase{"7:5", 7, 5, 0},
                                           TimeTextCase{"garbage", 0, 0, 0},
                                           TimeTextCase{"", 0, 0, 0}));

// YearText pads to four characters and shows -1 as "***". ParseYear reads any text with "*" as
// -32768, skips leading spaces and trailing junk, and gives 0 when no digit is found.
// LenientNumber clamps to the 32-bit signed range.
TEST(TzTexts, YearAndNumbers) {
  EXPECT_EQ(YearText(2024), "2024");
  EXPECT_EQ(YearText(5), "   5");
  EXPECT_EQ(YearText(-1), "***");
  EXPECT_EQ(ParseYear("19*9"), -32768);
  EXPECT_EQ(ParseYear("***"), -32768);
  EXPECT_EQ(ParseYear("  -12x"), -12);
  EXPECT_EQ(ParseYear("abc"), 0);
  EXPECT_EQ(LenientNumber("99999999999"), 2147483647);
  EXPECT_EQ(LenientNumber("-99999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace quartell::outputs
