// The receiver information window: its texts, the ROM checksum line, the DAC hint and the
// rubidium calibration bar.
#include "setup/rec_info_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "ui/palette.h"

namespace quartell::setup {
namespace {

using test::CoreRig;

template <class T>
std::vector<T> OpsOf(const ui::Canvas& c) {
  std::vector<T> out;
  for (const auto& op : c.Ops())
    if (const T* t = std::get_if<T>(&op)) out.push_back(*t);
  return out;
}

TEST(FixedFrequency, Texts) {
  const struct {
    uint16_t m;
    int16_t e;
    const char* text;
  } cases[] = {
      {0, 3, "N/A"},
      {10, 3, "10.00MHz"},
      {5, 3, "5.000MHz"},
      {100, -3, "100.0Hz"},
      {5, -4, "0.500Hz"},
      {10, 0, "10.00kHz"},
      {50, -6, "50.0mHz"},
      {1, -6, "1.000mHz"},
      {1, 5, "100.0MHz"},
      {1, -7, "0.000100Hz"},
      {1, 6, "1000000000.000000Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "e" << c.e);
    EXPECT_EQ(FormatFixedFrequency(c.m, c.e), c.text);
  }
}

TEST(CalibrationBarDrawing, FillsTheInsideByPercentAtLeastOnePixel) {
  ui::Canvas c("CalBar", nullptr, {0, 0, 102, 20});
  const struct {
    int percent, right;
  } cases[] = {{0, 2}, {1, 2}, {50, 51}, {100, 101}, {250, 101}, {-5, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.percent);
    DrawCalibrationBar(c, {k.percent, ui::kClBlue, ui::kClRed, "uncalibrated"});
    const auto rects = OpsOf<ui::Canvas::RectOp>(c);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_TRUE(rects[0].filled);
    EXPECT_EQ(rects[0].colour, ui::kClWhite);
    EXPECT_FALSE(rects[1].filled);
    EXPECT_EQ(rects[1].colour, ui::kClBlack);
    EXPECT_EQ((std::vector<int>{rects[2].left, rects[2].top, rects[2].right, rects[2].bottom}),
              (std::vector<int>{1, 1, k.right, 19}));
    EXPECT_EQ(rects[2].colour, ui::kClBlue);
    const auto texts = OpsOf<ui::Canvas::TextOp>(c);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "uncalibrated");
    // Red, in a shade that reads on what stands under the text's middle (the bar or white).
    const ui::Colour under = k.right >= 102 / 2 ? ui::kClBlue : ui::kClWhite;
    EXPECT_GE(ui::Contrast(texts[0].colour, under), ui::kMinContrast);
    EXPECT_EQ((texts[0].colour >> 8) & 0xFF, (texts[0].colour >> 16) & 0xFF);
    // Centred on the bar by the renderer, which knows the font.
    EXPECT_EQ(texts[0].x, 102 / 2);
    EXPECT_EQ(texts[0].h, ui::Canvas::HAlign::Centre);
    EXPECT_EQ(texts[0].v, ui::Canvas::VAlign::Middle);
  }
}

class RecInfoPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    // Receiver information as an 86-byte reply would bring it, hand-laid.
    std::vector<uint8_t> b(86, 0);
    b[0] = 0x05;  // model word
    const char model[] = "ZRT705", serial[] = "314000012345", epld[] = "EPLD14";
    std::copy(model, model + 6, b.begin() + 22);
    std::copy(serial, serial + 12, b.begin() + 39);
    std::copy(epld, epld + 6, b.begin() + 56);
    b[65] = 12;                                              // channels
    b[66] = 0x80, b[67] = 0x96, b[68] = 0x98, b[69] = 0x00;  // 10000000 ticks
    b[70] = 0x41, b[71] = 0x00, b[72] = 0x00, b[73] = 0x08;  // bits 0, 6 and 27
    b[74] = 10, b[75] = 0;                                   // mantissa 10
    b[76] = 3, b[77] = 0;                                    // exponent 3
    b[78] = 12;                                              // oscillator type
    b[79] = 0x05;                                            // oscillator flags
    b[80] = 2, b[81] = 3, b[82] = 4, b[83] = 3;              // captures, ports, -, outputs
    b[84] = 0x34, b[85] = 0x12;                              // flags
    info = b;
    rig.ctx.receiver_info = link::ReceiverInfo::Decode(info);
  }
  void Open() {
    panel = std::make_unique<TRecInfoPanel>(rig.ctx);
    panel->on_activate();
  }
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    link::LinkFrame f;
    f.cmd = code;
    f.len = static_cast<uint16_t>(payload.size());
    f.payload = payload;
    panel->OnReply(f, code);
  }
  std::string L(const char* name) { return panel->Get<ui::Label>(name).Caption(); }

  CoreRig rig;
  std::vector<uint8_t> info;
  std::unique_ptr<TRecInfoPanel> panel;
};

TEST_F(RecInfoPanelTest, ValueLabelsStartUnknown) {
  panel = std::make_unique<TRecInfoPanel>(rig.ctx);
  EXPECT_EQ(panel->Caption(), "Receiver Info");
  for (const char* name : {"ModelName", "SerNum", "EPLDName", "OscillatorType", "Channels",
                           "nUcaps", "nComports", "TicksPerSec", "nProgOuts", "OscFlags", "Flags"})
    EXPECT_EQ(L(name), "-?-") << name;
  EXPECT_EQ(panel->Get<ui::Label>("OscillatorLabel").Caption(), "Oscillator :");
  EXPECT_EQ(panel->Get<ui::Button>("CloseButton").Caption(), "&Close");
}

TEST_F(RecInfoPanelTest, ActivationShowsTheRecordAndAsksForTheRomChecksum) {
  Open();
  EXPECT_EQ(L("ModelName"), "ZRT705");
  EXPECT_EQ(L("SerNum"), "314000012345");
  EXPECT_EQ(L("EPLDName"), "EPLD14");
  EXPECT_EQ(L("OscillatorType"), "[unknown]");  // type 12
  EXPECT_EQ(L("Channels"), "12");
  EXPECT_EQ(L("TicksPerSec"), "10000000");
  EXPECT_EQ(L("nUcaps"), "2");
  EXPECT_EQ(L("nComports"), "3");
  EXPECT_EQ(L("nProgOuts"), "3");
  EXPECT_EQ(L("OscFlags"), "0x005");
  EXPECT_EQ(L("Flags"), "0x01234");
  EXPECT_EQ(panel->FeatureLines(),
            (std::vector<std::string>{"Fixed Freq. = 10.00MHz", "Pulse Per Second",
                                      "IPv4 LAN Interface", "Unknown Feature"}));
  EXPECT_EQ(panel->HelpContext(), 27);
  EXPECT_EQ(rig.TakeSentCodes(), (std::vector<uint16_t>{link::kCodeRomChecksum}));
  // Not a rubidium: no calibration bar on a click.
  panel->Get<ui::Label>("OscillatorType").Click();
  EXPECT_FALSE(panel->BarShown());
}

TEST_F(RecInfoPanelTest, NoFixedFrequencyLineForMantissaZero) {
  rig.ctx.receiver_info.fixed_freq_mantissa = 0;
  rig.ctx.receiver_info.features = 0;
  Open();
  EXPECT_TRUE(panel->FeatureLines().empty());
}

// The checksum is no feature: it stands on its own line below the list, the first answer's.
TEST_F(RecInfoPanelTest, RomChecksumBelowTheListOnlyOnceAndTheDacHint) {
  Open();
  const std::vector<std::string> features = panel->FeatureLines();
  EXPECT_EQ(L("RomChecksum"), "");
  EXPECT_EQ(panel->RomChecksum(), "");
  Reply(link::kCodeRomChecksum, {0xC3, 0xA5});
  Reply(link::kCodeRomChecksum, {0x01, 0x00});
  EXPECT_EQ(panel->FeatureLines(), features);
  EXPECT_EQ(L("RomChecksum"), "ROM-Checksum : 0x0a5c3");
  EXPECT_EQ(panel->RomChecksum(), "0x0a5c3");
  const ui::Rect list = panel->Get<ui::RichText>("Features").Geometry();
  const ui::Rect line = panel->Get<ui::Label>("RomChecksum").Geometry();
  EXPECT_GE(line.top, list.top + list.height);
  EXPECT_LT(line.top + line.height, panel->Get<ui::Label>("Label11").Geometry().top + 1);
  // A short reply adds nothing; opening again asks again and starts without a line.
  panel->on_activate();
  EXPECT_EQ(panel->RomChecksum(), "");
  Reply(link::kCodeRomChecksum, {0x01});
  EXPECT_EQ(panel->RomChecksum(), "");
  Reply(link::kCodeRomChecksum, {0x34, 0x12});
  EXPECT_EQ(L("RomChecksum"), "ROM-Checksum : 0x01234");

  rig.TakeSentCodes();
  panel->Get<ui::Label>("OscillatorLabel").Click();
  EXPECT_EQ(rig.TakeSentCodes(), (std::vector<uint16_t>{link::kCodeDacCalibration}));
  Reply(link::kCodeDacCalibration, {0x11, 0x08});  // 2065
  EXPECT_EQ(panel->Get<ui::Label>("OscillatorLabel").Hint(), "DAC Cal :17");
  Reply(link::kCodeDacCalibration, {0x00, 0x00});
  EXPECT_EQ(panel->Get<ui::Label>("OscillatorLabel").Hint(), "DAC Cal :-2048");
}

// The current time record: channel 0xFFFF, the seconds of the week, the status word whose bit
// 11 (bit 3 of byte 31) says the rubidium is not yet calibrated.
std::vector<uint8_t> Time(uint32_t seconds, bool uncalibrated) {
  std::vector<uint8_t> b(32, 0);
  b[0] = 0xFF, b[1] = 0xFF;
  b[4] = static_cast<uint8_t>(seconds), b[5] = static_cast<uint8_t>(seconds >> 8);
  b[6] = static_cast<uint8_t>(seconds >> 16), b[7] = static_cast<uint8_t>(seconds >> 24);
  if (uncalibrated) b[31] = 0x08;
  return b;
}

// A 372-byte status record with the calibration reference: taken (1), 2, and 1000.0 s.
std::vector<uint8_t> Reference() {
  std::vector<uint8_t> b(372, 0);
  b[0] = 0x01, b[2] = 0x02;
  const uint8_t t[8] = {0x8F, 0x40, 0x00, 0x40, 0, 0, 0, 0};  // 1000.0, words reversed
  std::copy(std::begin(t), std::end(t), b.begin() + 4);
  return b;
}

TEST_F(RecInfoPanelTest, RubidiumCalibrationBar) {
  rig.ctx.receiver_info.osc_type = kRubidium;
  Open();
  auto& osc = panel->Get<ui::Label>("OscillatorType");
  EXPECT_EQ(osc.Caption(), "RUBIDIUM");
  EXPECT_EQ(osc.FontColour(), ui::kClDarkGreen);
  EXPECT_TRUE(osc.Underlined());
  EXPECT_EQ(osc.Hint(), "Click for calibration state");

  const int height = panel->ClientHeight();
  osc.Click();
  ASSERT_TRUE(panel->BarShown());
  EXPECT_EQ(panel->ClientHeight(), height + 20);
  EXPECT_EQ(panel->Bar()->Geometry().height, 20);
  EXPECT_EQ(panel->Bar()->Hint(), "calibration state");
  EXPECT_EQ(panel->BarState(), (CalibrationBar{0, ui::kClBlue, ui::kClRed, "waiting..."}));

  // No reference yet: the time records change nothing.
  Reply(link::kCodeTimeRecord, Time(2800, true));
  EXPECT_EQ(panel->BarState().text, "waiting...");
  Reply(link::kCodeReceiverStatus, Reference());
  // 1800 s since the reference of 1000 s: half of the hour.
  Reply(link::kCodeTimeRecord, Time(2800, true));
  EXPECT_EQ(panel->BarState(), (CalibrationBar{50, ui::kClBlue, ui::kClRed, "uncalibrated"}));
  // A later reference does not replace the first.
  std::vector<uint8_t> other = Reference();
  other[4] = 0;  // 0.0
  other[5] = 0;
  Reply(link::kCodeReceiverStatus, other);
  Reply(link::kCodeTimeRecord, Time(100, true));  // 900 s before: the distance counts
  EXPECT_EQ(panel->BarState().percent, 25);
  // Another channel's time record is not the current time.
  std::vector<uint8_t> capture = Time(1000 + 3600, true);
  capture[0] = capture[1] = 0;
  Reply(link::kCodeTimeRecord, capture);
  EXPECT_EQ(panel->BarState().percent, 25);

  // Two DAC replies 225 s apart: the interval is half of 450 s and now decides the bar.
  Reply(link::kCodeDacValue, {0x00, 0x08});
  rig.host.now += std::chrono::seconds(225);
  Reply(link::kCodeDacValue, {0x00, 0x08});
  Reply(link::kCodeTimeRecord, Time(1000 + 3000, true));
  EXPECT_EQ(panel->BarState().percent, 50);

  Reply(link::kCodeTimeRecord, Time(4000, false));
  EXPECT_EQ(panel->BarState(), (CalibrationBar{100, 0x00FF00, ui::kClDarkGreen, "calibrated"}));
  const auto rects = OpsOf<ui::Canvas::RectOp>(*panel->Bar());
  EXPECT_EQ(rects.back().colour, 0x00FF00u);

  osc.Click();
  EXPECT_FALSE(panel->BarShown());
  EXPECT_EQ(panel->ClientHeight(), height);
  Reply(link::kCodeTimeRecord, Time(2800, true));  // a hidden bar is not drawn
  EXPECT_EQ(panel->BarState().text, "calibrated");
}

}  // namespace
}  // namespace quartell::setup
