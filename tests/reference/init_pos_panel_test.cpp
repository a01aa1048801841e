/*
 * Tests the initial position window over a memory link. Opening fills the degree, minute and
 * second edits from the stored default and sends nothing. Send writes a 24-byte record of three
 * doubles and then asks for it back. A reply fills the edits with truncated values, and closing
 * with the preset box checked stores the edits as the new default. InitPosTest stores a known
 * default before activating the panel, and Sent clears what it parses, so each call sees only
 * frames written since the previous call.
 */
#include "reference/init_pos_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"

namespace quartell::reference {
namespace {

using test::CoreRig;
using test::SentFrame;

// 45.5 degrees and -10.26 degrees in radians, and 365 m, each as the clock carries a double.
const std::vector<uint8_t> kLat45_30N = {0xE9, 0x3F, 0x78, 0x69, 0xCD, 0x6E, 0x8D, 0x77};
const std::vector<uint8_t> kLon10_15_36W = {0xC6, 0xBF, 0xCA, 0xEB, 0x94, 0x96, 0x51, 0x31};
const std::vector<uint8_t> kAlt365 = {0x76, 0x40, 0x00, 0xD0, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kOne = {0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kZero(8, 0x00);

// Joins the parts in order; the tests build a record from latitude, longitude and altitude, eight
// bytes each.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class InitPosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link is attached before on_activate so that any frame the window writes lands in
    // rig.wire for Sent to parse.
    rig.AttachMemoryLink();
    // A stored default of 47 4' 14.5" N, 15 26' 22.2" E, 412.7 m.
    const double rad = rig.ctx.geodesy.RadPerDeg();
    // Worked example: 47 + 4/60 + 14.5/3600 is about 47.0707 degrees, shown as 47, " 4" and 14
    // with the half second cut off; 412.7 m below likewise shows as 412.
    rig.ctx.setup.position.latitude = (47 + 4 / 60.0 + 14.5 / 3600) * rad;
    rig.ctx.setup.position.longitude = (15 + 26 / 60.0 + 22.2 / 3600) * rad;
    rig.ctx.setup.position.altitude = 412.7;
    rig.ctx.setup.position.x = 4194000.5;  // not the window's: must stay as it is
    // Activated only after the default is stored, because opening reads setup.position into the
    // controls.
    panel.on_activate();
  }
  // Gives OnReply a frame whose len matches the payload, with the same code passed twice; the
  // default is the initial position code, so tests pass another code only to show that it is
  // ignored.
  void Reply(const std::vector<uint8_t>& payload, uint16_t code = link::kCodeInitialPosition) {
    link::LinkFrame v;
    v.cmd = code;
    v.len = static_cast<uint16_t>(payload.size());
    v.payload = payload;
    panel.OnReply(v, code);
  }
  // Parses everything written since the last call and then clears the buffer, so no frame is
  // returned twice.
  std::vector<SentFrame> Sent() {
    auto s = test::ParseFrames(rig.wire->written);
    rig.wire->ClearWritten();
    return s;
  }
  ui::Edit& E(const char* name) { return panel.Get<ui::Edit>(name); }
  ui::ComboBox& L(const char* name) { return panel.Get<ui::ComboBox>(name); }
  // Fills the nine controls in the window's order; prefix index 0 is N for latitude and W for
  // longitude, and latitude index 1 is S, as the save and lenient-text tests show.
  void Type(const char* lat_deg, const char* lat_min, const char* lat_sec, int lat_prefix,
            const char* lon_deg, const char* lon_min, const char* lon_sec, int lon_prefix,
            const char* alt) {
    E("PosLatDeg").Type(lat_deg), E("PosLatMin").Type(lat_min), E("PosLatSec").Type(lat_sec);
    L("LatPrefix").SetIndex(lat_prefix);
    E("PosLonDeg").Type(lon_deg), E("PosLonMin").Type(lon_min), E("PosLonSec").Type(lon_sec);
    L("LonPrefix").SetIndex(lon_prefix);
    E("PosAlt").Type(alt);
  }
  // Same order as Type's arguments, with the prefixes as their selected letters, so one
  // expectation covers the whole window.
  std::vector<std::string> Shown() {
    return {E("PosLatDeg").Text(),         E("PosLatMin").Text(),         E("PosLatSec").Text(),
            L("LatPrefix").SelectedText(), E("PosLonDeg").Text(),         E("PosLonMin").Text(),
            E("PosLonSec").Text(),         L("LonPrefix").SelectedText(), E("PosAlt").Text()};
  }
  // Presses Send and gives back the record sent, after checking the read request behind it.
  std::vector<uint8_t> SendRecord() {
    Sent();
    panel.Get<ui::Button>("InitPosSend").Click();
    auto sent = Sent();
    // Send writes the record and then a read request with an empty payload under the same code, so
    // exactly two frames are expected.
    EXPECT_EQ(sent.size(), 2u);
    // Returning empty makes the caller's comparison fail instead of indexing past the end of sent.
    if (sent.size() != 2u) return {};
    EXPECT_EQ(sent[0].code, link::kCodeInitialPosition);
    EXPECT_EQ(sent[1].code, link::kCodeInitialPosition);
    EXPECT_TRUE(sent[1].payload.empty());
    return sent[0].payload;
  }

  CoreRig rig;
  TInitPosPanel panel{rig.ctx};
};

TEST_F(InitPosTest, OpeningShowsTheStoredDefaultAndSendsNothing) {
  EXPECT_EQ(panel.Caption(), "Initial Position");
  EXPECT_EQ(panel.HelpContext(), 9);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  // Longitude degrees take three places and minutes two, padded with spaces; seconds and metres
  // show truncated.
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"47", " 4", "14", "N", " 15", "26", "22", "E", "412"}));
  EXPECT_EQ(panel.State.Caption(), "Default");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClBlue);
  EXPECT_EQ(panel.Led1.Caption(), "i");
  EXPECT_EQ(panel.Led1.FontColour(), ui::kClWhite);
  EXPECT_FALSE(panel.Get<ui::CheckBox>("InitPosPreset").Checked());
}

TEST_F(InitPosTest, SendIsByteExactWithDoublesInTheClocksWordOrder) {
  Type("45", "30", "0", 0, "10", "15", "36", 0, "365");
  EXPECT_EQ(panel.State.Caption(), "Changed");
  EXPECT_EQ(SendRecord(), Cat({kLat45_30N, kLon10_15_36W, kAlt365}));
  // While the read-back is awaited, both buttons stay disabled and the exchange stays pending.
  EXPECT_EQ(panel.State.Caption(), "Receive");
  EXPECT_FALSE(panel.Get<ui::Button>("InitPosSend").Enabled());
  EXPECT_FALSE(panel.Get<ui::Button>("InitPosRefresh").Enabled());
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);

  // The read-back shows what the clock stored and gives the buttons back; 36 seconds come
  // back as 35.99999... and show as 35, cut rather than rounded.
  Reply(Cat({kLat45_30N, kLon10_15_36W, kAlt365}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"45", "30", " 0", "N", " 10", "15", "35", "W", "365"}));
  EXPECT_EQ(panel.State.Caption(), "Updated");
  EXPECT_EQ(panel.Led1.GetColour(), ui::kClGreen);
  EXPECT_EQ(panel.Led1.FontColour(), ui::kClBlack);
  EXPECT_TRUE(panel.Get<ui::Button>("InitPosSend").Enabled());
  EXPECT_TRUE(panel.Get<ui::Button>("InitPosRefresh").Enabled());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST_F(InitPosTest, ZeroNorthSendsZeroAndAZeroReplyShowsSouth) {
  Type("0", "0", "0", 0, "0", "0", "0", 1, "1");
  // Zero typed under N goes out as all-zero fields, so the letter chosen leaves no trace in the
  // record.
  EXPECT_EQ(SendRecord(), Cat({kZero, kZero, kOne}));
  Reply(Cat({kZero, kZero, kOne}));
  // A zero reply shows S and W, the same letters as negative values such as -0.5 rad below.
  EXPECT_EQ(L("LatPrefix").SelectedText(), "S");
  EXPECT_EQ(L("LonPrefix").SelectedText(), "W");
  EXPECT_EQ(E("PosLatDeg").Text(), " 0");
  EXPECT_EQ(E("PosAlt").Text(), "  1");
}

struct ShownCase {
  const char* what;
  double latitude;  // radians
  double altitude;
  std::vector<std::string> lat;  // degrees, minutes, seconds, letter
  const char* alt;
};

TEST_F(InitPosTest, RepliesShowTruncatedDegreesMinutesSecondsAndMetres) {
  const double rad = rig.ctx.geodesy.RadPerDeg();
  // Worked example for -0.5 rad: 28.6479 degrees gives 28, 0.6479 x 60 = 38.87 gives 38, and 0.87
  // x 60 = 52.4 gives 52, each part cut rather than rounded, with S for the sign.
  const std::vector<ShownCase> cases = {
      {"-0.5 rad", -0.5, 0.0, {"28", "38", "52", "S"}, "  0"},
      {"seconds cut, not rounded",
       (10 + 20 / 60.0 + 58.9999 / 3600) * rad,
       99.99,
       {"10", "20", "58", "N"},
       " 99"},
      {"negative altitude cut toward zero", 0.25, -12.9, {"14", "19", "26", "N"}, "-12"},
      {"pole", 90 * rad, 8848.86, {"90", " 0", " 0", "N"}, "8848"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.what);
    InitialPositionRecord r{c.latitude, 0.0, c.altitude};
    auto b = r.Bytes();
    Reply({b.begin(), b.end()});
    EXPECT_EQ(E("PosLatDeg").Text(), c.lat[0]);
    EXPECT_EQ(E("PosLatMin").Text(), c.lat[1]);
    EXPECT_EQ(E("PosLatSec").Text(), c.lat[2]);
    EXPECT_EQ(L("LatPrefix").SelectedText(), c.lat[3]);
    EXPECT_EQ(E("PosAlt").Text(), c.alt);
    EXPECT_EQ(panel.State.Caption(), "Updated");
  }
}

TEST_F(InitPosTest, EmptyAltitudeSendsZero) {
  Type("45", "30", "0", 0, "10", "15", "36", 0, "");
  EXPECT_EQ(SendRecord(), Cat({kLat45_30N, kLon10_15_36W, kZero}));
}

TEST_F(InitPosTest, LenientTextsAndNoRangeCheck) {
  // Degrees and minutes read up to the first other character, seconds with their fraction
  // (typing stops at two characters: "1.5" becomes "1."); minutes of 75 are converted as they
  // are.
  Type(" 1x", "75", "1.5", 1, "abc", "", "", 1, "12.9");
  // ControlsToRecord builds the record from the controls without sending, so the parsing rules can
  // be checked directly.
  const InitialPositionRecord r = panel.ControlsToRecord();
  const double rad = rig.ctx.geodesy.RadPerDeg();
  // Latitude prefix index 1 makes the value negative, and minutes are not limited to 59.
  EXPECT_DOUBLE_EQ(r.latitude, -(1 + 75 / 60.0 + 1.0 / 3600) * rad);
  EXPECT_EQ(r.longitude, 0.0);
  EXPECT_DOUBLE_EQ(r.altitude, 12.9);
}

TEST_F(InitPosTest, SaveStoresUnsentEditsAsTheNewDefaultOnClose) {
  Type("45", "30", "0", 0, "10", "15", "36", 0, "1234");
  panel.Get<ui::CheckBox>("InitPosPreset").SetChecked(true);
  Sent();
  // Closing sends nothing and ends the pending exchange.
  panel.Close();
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  const GeoPosition& p = rig.ctx.setup.position;
  // These are the same doubles the hand-written bytes decode to, so the stored default matches
  // what Send would write for these edits.
  EXPECT_DOUBLE_EQ(p.latitude, 0.7941248096574199);
  EXPECT_DOUBLE_EQ(p.longitude, -0.1790707812546182);
  EXPECT_EQ(p.altitude, 1234.0);
  EXPECT_EQ(p.latitude_dms, (DmsAngle{'N', 45, 30, 0.0}));
  EXPECT_EQ(p.longitude_dms, (DmsAngle{'W', 10, 15, 36.0}));
  EXPECT_EQ(p.x, 4194000.5);
}

TEST_F(InitPosTest, ClosingWithoutSaveKeepsTheDefault) {
  const GeoPosition before = rig.ctx.setup.position;
  Type("1", "2", "3", 1, "4", "5", "6", 1, "7");
  panel.Close();
  EXPECT_EQ(rig.ctx.setup.position, before);
}

TEST_F(InitPosTest, OtherCodesAndShortRepliesLeaveTheWindowAlone) {
  Reply(Cat({kLat45_30N, kLon10_15_36W, kAlt365}), link::kCodePositionXYZ);
  // 23 bytes is one short of the record's 24 and is ignored too, so state, texts and the pending
  // flag all stay as they were on opening.
  Reply(std::vector<uint8_t>(23, 0));
  EXPECT_EQ(panel.State.Caption(), "Default");
  EXPECT_EQ(E("PosLatDeg").Text(), "47");
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST_F(InitPosTest, ReadRequestsThePosition) {
  Sent();
  panel.Get<ui::Button>("InitPosRefresh").Click();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, link::kCodeInitialPosition);
  EXPECT_TRUE(sent[0].payload.empty());
  EXPECT_EQ(panel.State.Caption(), "Receive");
}

// Extreme but legal positions come back unchanged from record to controls to record: the
// screen shows whole seconds and metres, but what the operator did not touch is sent as read.
TEST_F(InitPosTest, RecordToControlsToRecordKeepsUntouchedValues) {
  const double rad = rig.ctx.geodesy.RadPerDeg();
  const std::vector<InitialPositionRecord> cases = {
      {90 * rad, 180 * rad, 9999.0},
      {-90 * rad, -180 * rad, -999.0},
      {(10 + 20 / 60.0 + 58.9999 / 3600) * rad, -(179 + 59 / 60.0 + 59.99 / 3600) * rad, 0.5},
      {0.0, 0.0, 0.0},
      {-1e-9, 1e-9, -0.25},
  };
  for (const InitialPositionRecord& r : cases) {
    SCOPED_TRACE(r.latitude);
    auto b = r.Bytes();
    Reply({b.begin(), b.end()});
    // Exact equality: for fields the operator did not touch, the window keeps the values it read,
    // not values rebuilt from the truncated texts.
    EXPECT_EQ(panel.ControlsToRecord(), r);
    EXPECT_EQ(SendRecord(), std::vector<uint8_t>(b.begin(), b.end()));
  }
  // Touching one value sends that one as typed and leaves the others as read.
  InitialPositionRecord r{0.7, -0.3, 412.75};
  auto b = r.Bytes();
  Reply({b.begin(), b.end()});
  E("PosAlt").Type("500");
  const InitialPositionRecord sent = panel.ControlsToRecord();
  EXPECT_EQ(sent.latitude, 0.7);
  EXPECT_EQ(sent.longitude, -0.3);
  EXPECT_EQ(sent.altitude, 500.0);
  E("PosLatSec").Type("0");
  // Once a latitude part is typed, the latitude is rebuilt from the shown texts and no longer
  // equals the value read.
  EXPECT_NE(panel.ControlsToRecord().latitude, 0.7);
}

TEST(InitialPositionRecordLayout, HandWrittenBytes) {
  const auto bytes = Cat({kLat45_30N, kLon10_15_36W, kAlt365});
  // Decode reads latitude, longitude and altitude from 24 bytes in that order, and Bytes writes
  // the same bytes back.
  const InitialPositionRecord r = InitialPositionRecord::Decode(bytes);
  EXPECT_DOUBLE_EQ(r.latitude, 0.7941248096574199);
  EXPECT_DOUBLE_EQ(r.longitude, -0.1790707812546182);
  EXPECT_EQ(r.altitude, 365.0);
  auto back = r.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), bytes);
  EXPECT_EQ(InitialPositionRecord::kSize, 24u);
}

}  // namespace
}  // namespace quartell::reference
