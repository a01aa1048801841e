// The satellite view, the receiver information and the About box of the headless program,
// against the simulated clock over its pseudo-terminal: the rows fill, the satellites and the
// wandering position are plotted, and the rubidium's calibration bar shows its state.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "integration/clocksim_harness.h"
#include "setup/rec_info_panel.h"
#include "setup/setup_windows.h"
#include "setup/sv_info_panel.h"
#include "support/scripted_host.h"

namespace quartell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SatelliteViewIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test::SimBinary())) GTEST_SKIP() << "clocksim is not built";
    dir_ = fs::path(QUARTELL_BINARY_DIR) / "test-tmp" /
           (std::string("SatelliteView-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    old_cwd_ = fs::current_path();
    const fs::path com = dir_ / "data" / "COM5";
    // Satellites thirty times faster than real ones, so that they move within the test.
    sim_ = std::make_unique<test::SimProcess>(
        std::vector<std::string>{"--no-tcp", "--no-udp", "--link", com.string(), "--sync-after",
                                 "0", "--sky-speed", "30", "--oscillator", "7"},
        false);
    ASSERT_TRUE(sim_->ready);
    core::SetupRecord setup = core::SetupRecord::Defaults();
    setup.connection_mode = core::kModeSerial;
    setup.serial.port_name = "COM5";
    ASSERT_EQ(core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName), 0);
    app_ = std::make_unique<core::Application>(host_, std::vector<std::string>{"plot_lla", "svs"},
                                               dir_.string(), dir_.string());
    setup::AddSetupWindows(app_->Context());
    app_->Start();
  }
  void TearDown() override {
    app_.reset();
    sim_.reset();
    std::error_code ec;
    fs::current_path(old_cwd_, ec);
    fs::remove_all(dir_, ec);
  }
  core::TMainForm& Main() { return static_cast<core::TMainForm&>(app_->MainForm()); }
  core::AppContext& Ctx() { return app_->Context(); }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.Tick();
      std::this_thread::sleep_for(40ms);
    }
    return done();
  }

  test::ScriptedHost host_;
  std::unique_ptr<test::SimProcess> sim_;
  std::unique_ptr<core::Application> app_;
  fs::path dir_, old_cwd_;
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
    PumpUntil([&] {
      const auto lines = info.FeatureLines();
      return !lines.empty() && lines.back().rfind("ROM-Checksum", 0) == 0;
    });
    rom = info.FeatureLines().empty() ? "" : info.FeatureLines().back();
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
