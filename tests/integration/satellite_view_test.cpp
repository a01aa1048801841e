// The satellite view, the receiver information and the About box of the headless program,
// against the simulated clock's model on the serial link, on simulated time: the rows fill, the
// satellites and the wandering position are plotted, and the rubidium's calibration bar shows
// its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/program_rig.h"
#include "setup/rec_info_panel.h"
#include "setup/sv_info_panel.h"

namespace quartell {
namespace {

class SatelliteViewIntegration : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    // Satellites thirty times faster than real ones, so that they move within the test.
    StartModelSerial({"--sync-after", "0", "--sky-speed", "30", "--oscillator", "7"}, "COM5");
    StartProgram({"plot_lla", "svs"});
  }
  bool PumpUntil(const std::function<bool()>& done, Ms limit = Ms(15000)) {
    return ProgramTest::PumpUntil(done, limit);
  }
};

TEST_F(SatelliteViewIntegration, RowsSkyPlotPositionPlotAndExtendedView) {
  ASSERT_TRUE(PumpUntil([&] { return Ctx().receiver_type == 6 && Ctx().receiver_info.model; }));
  bool plots = false, positions = false;
  size_t marks = 0, in_sync = 0, listed = 0;
  bool arrow = false;
  host_.OnModal("TSvInfoPanel", [&](ui::Form& f) {
    auto& view = static_cast<setup::TSvInfoPanel&>(f);
    plots = PumpUntil([&] { return view.SkyCanvas() && view.PositionCanvas(); });
    if (!plots) return;
    // A few seconds of satellites and positions.
    positions = PumpUntil(
        [&] { return view.PositionCanvas()->Ops(1).size() >= 4 && view.Position()->DriftAngle(); });
    for (const auto& op : view.SkyCanvas()->Ops())
      if (const auto* c = std::get_if<ui::Canvas::CircleOp>(&op))
        marks += c->r == setup::kSatelliteMark;
    for (size_t i = 0; i < 12; ++i)
      if (view.Row(i) && view.Row(i)->Status.Caption() == "sync") ++in_sync;
    listed = view.SvList() ? view.SvList()->Items().size() : 0;
    arrow = view.Position()->DriftAngle().has_value();
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("UsedSvs").Click();
  ASSERT_EQ(host_.modal_log, std::vector<std::string>{"TSvInfoPanel"});
  EXPECT_TRUE(plots);
  EXPECT_TRUE(positions);
  EXPECT_GE(marks, 3u);
  EXPECT_GE(in_sync, 3u);
  EXPECT_GE(listed, 3u);
  EXPECT_TRUE(arrow);
}

TEST_F(SatelliteViewIntegration, ReceiverInformationWithTheCalibrationBar) {
  ASSERT_TRUE(PumpUntil([&] { return Main().MenuEntry("RecInfo").Visible(); }));
  std::string osc, bar, rom;
  int percent = -1;
  host_.OnModal("TRecInfoPanel", [&](ui::Form& f) {
    auto& info = static_cast<setup::TRecInfoPanel&>(f);
    osc = f.Get<ui::Label>("OscillatorType").Caption();
    f.Get<ui::Label>("OscillatorType").Click();
    PumpUntil([&] { return info.BarState().text == "uncalibrated"; });
    bar = info.BarState().text;
    percent = info.BarState().percent;
    PumpUntil([&] { return !info.RomChecksum().empty(); });
    rom = info.Get<ui::Label>("RomChecksum").Caption();
    f.Close(ui::ModalResult::Ok);
  });
  Main().MenuEntry("RecInfo").Click();
  EXPECT_EQ(osc, "RUBIDIUM");
  EXPECT_EQ(bar, "uncalibrated");  // the simulated rubidium takes 900 s
  EXPECT_GE(percent, 0);
  EXPECT_LT(percent, 10);
  EXPECT_EQ(rom, "ROM-Checksum : 0x0a5c3");

  std::string mem;
  host_.OnModal("TInfoPanel", [&](ui::Form& f) {
    mem = f.Get<ui::Label>("Mem").Caption();
    f.Get<ui::Button>("InfoOk").Click();
  });
  Main().MenuEntry("About").Click();
  EXPECT_NE(mem.find(" kB"), std::string::npos) << mem;
}

}  // namespace
}  // namespace quartell
