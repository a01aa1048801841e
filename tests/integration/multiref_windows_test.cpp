// The reference window and the changeover unit window of the headless program against the
// simulated clock's multi-reference and changeover unit profiles: the clock's model runs in this
// process on simulated time, so the sources' six-second cycle passes without waiting for it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "integration/program_rig.h"
#include "reference/qrf_status_frame.h"
#include "reference/reference_windows.h"
#include "support/require.h"
#include "support/scripted_host.h"

namespace quartell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MultiRefWindows : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Three slots, two of them priority slots; the sources' cycle is six seconds.
    StartModelSerial({"--multiref", "3,2,6", "--scu", "--sync-after", "0", "--text-every", "0"},
                     "COM9");
    ASSERT_EQ(core::WriteSetup(setup_, dir_ / "data" / core::kSetupFileName), 0);
    app_ = std::make_unique<core::Application>(host_, switches_, dir_.string(), dir_.string());
    OpenModelLine(app_->Context());
    reference::AddReferenceWindows(app_->Context());
    app_->Start();
    ASSERT_TRUE(link::LinkIsOpen(app_->Context().Link()));
  }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
    return ProgramTest::PumpUntil(done, limit);
  }
  // Opens a window from its menu entry once the entry is offered, and runs `script` in it.
  void Open(const char* entry, const char* window, const std::function<void(ui::Form&)>& script) {
    ASSERT_TRUE(PumpUntil([&] { return Main().MenuEntry(entry).Visible(); })) << entry;
    bool ran = false;
    host_.OnModal(window, [&](ui::Form& f) {
      script(f);
      ran = true;
      f.Close(ui::ModalResult::Ok);
    });
    Main().MenuEntry(entry).Click();
    EXPECT_TRUE(ran);
  }

  // The lines of a text file, as far as written.
  static std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // How many of this process's open files are `p`.
  static int OpenHandles(const fs::path& p) {
    int n = 0;
    std::error_code ec;
    const fs::path want = fs::canonical(p, ec);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      if (fs::read_symlink(fd.path(), ec) == want) ++n;
    }
    return n;
  }

  std::vector<std::string> switches_;
};

TEST_F(MultiRefWindows, TheWindowFillsAndAPriorityChangeRoundTrips) {
  Open("ReferenceSettings", "TRefSettingsPanel", [&](ui::Form& f) {
    auto& tabs = f.Get<ui::TabControl>("TabControl");
    auto& prio = f.Get<ui::ComboBox>("Prio");
    auto& state = f.Get<ui::Label>("State");
    ASSERT_TRUE(PumpUntil([&] { return tabs.Tabs().size() == 3 && state.Caption() == "Updated"; }))
        << state.Caption();
    EXPECT_EQ(tabs.Tabs(), (std::vector<std::string>{"Prio 0", "Prio 1", "Src. 2"}));
    EXPECT_EQ(prio.Items(),
              (std::vector<std::string>{"GPS ( 0|0 )", "IRIG ( 0|0 )", "PPS in ( 0|0 )"}));
    EXPECT_EQ(prio.SelectedText(), "GPS ( 0|0 )");
    EXPECT_FALSE(app_->Context().poll.exchange_pending);
    EXPECT_TRUE(f.Get<ui::GroupBox>("HaveQuickInputSettings").Enabled());
    EXPECT_EQ(f.Get<ui::ComboBox>("IrigCode").SelectedText(), "IEEE1344");
    EXPECT_EQ(f.Get<ui::Edit>("RefOffset").Text(), "1");

    // The PPS input into the first priority slot, with a path delay.
    for (size_t i = 0; i < prio.Items().size(); ++i)
      if (prio.Items()[i] == "PPS in ( 0|0 )") prio.SetIndex(static_cast<int>(i));
    f.Get<ui::Edit>("RefDelay").Type("33");
    f.Get<ui::Button>("SetPrio").Click();
    ASSERT_TRUE(PumpUntil([&] { return state.Caption() == "Updated"; }));
    ASSERT_EQ(tabs.Index(), 0);
    EXPECT_EQ(prio.SelectedText(), "PPS in ( 0|0 )");
    EXPECT_EQ(f.Get<ui::Edit>("RefDelay").Text(), "33");
    ASSERT_TRUE(tabs.RequestIndex(2));
    EXPECT_EQ(prio.SelectedText(), "GPS ( 0|0 )");
  });
}

TEST_F(MultiRefWindows, TheStatusFramesFollowTheSourcesOverTime) {
  Open("ReferenceSettings", "TRefSettingsPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return f.Find("QRFSTF2") != nullptr; }));
    // The last source fails for half of every cycle: its frame shows it gone and back.
    std::set<ui::Colour> avail;
    std::set<std::string> active_names;
    ASSERT_TRUE(PumpUntil(
        [&] {
          avail.insert(
              f.Get<ui::Canvas>("QRFSTF2avPrio").Ops().empty()
                  ? 0
                  : std::get<ui::Canvas::DiscOp>(f.Get<ui::Canvas>("QRFSTF2avPrio").Ops()[0])
                        .colour);
          return avail.count(reference::kQrfLightRed) && avail.count(reference::kQrfPaleGreen);
        },
        20000ms));
    EXPECT_EQ(f.Get<ui::Label>("QRFSTF2RefName").Caption(), "PPS in ( 0|0 )");
    // GPS is followed: its lamps are the bright ones, and its offset is shown.
    const auto& master = f.Get<ui::Canvas>("QRFSTF0MstrPrio").Ops();
    ASSERT_FALSE(master.empty());
    EXPECT_EQ(std::get<ui::Canvas::DiscOp>(master[0]).colour, reference::kQrfLime);
    EXPECT_NE(f.Get<ui::Label>("QRFSTF0delayPrio").Caption(), "-?-");
    EXPECT_EQ(f.Get<ui::Label>("QRFSTF0RefName").Caption(), "GPS ( 0|0 )");
  });
}

TEST_F(MultiRefWindows, AMasterChangeShowsInTheUnitsNextStatus) {
  Open("SCUControl1", "TSCUPanel", [&](ui::Form& f) {
    auto lamp = [&f](const char* name) { return f.Get<ui::Lamp>(name).GetColour(); };
    ASSERT_TRUE(PumpUntil([&] { return lamp("Remote_Led") == ui::kClGreen; }));
    EXPECT_EQ(lamp("SelMaster1Led"), ui::kClGreen);
    EXPECT_EQ(lamp("Master1_Led"), ui::kClGreen);
    f.Get<ui::Button>("SelMaster2").Click();
    ASSERT_TRUE(PumpUntil([&] { return lamp("SelMaster2Led") == ui::kClGreen; }));
    EXPECT_EQ(lamp("Master2_Led"), ui::kClGreen);
    EXPECT_EQ(lamp("Master1_Led"), ui::kClBtnFace);
    f.Get<ui::Button>("DisOutputs").Click();
    ASSERT_TRUE(PumpUntil([&] { return lamp("DisOutputsLed") == ui::kClGreen; }));
    EXPECT_EQ(lamp("ENA_Led"), ui::kClRed);
    EXPECT_EQ(lamp("Master2_Led"), ui::kClBtnFace);
  });
}

// The same clock with the switch plot_qrf: the chart and its logs follow the sources live.
class MultiRefChart : public MultiRefWindows {
 protected:
  MultiRefChart() { switches_ = {"plot_qrf"}; }
};

TEST_F(MultiRefChart, TheChartDrawsAndLogsTheSourcesLiveAndClosesItsLogs) {
  fs::path log;
  Open("ReferenceSettings", "TRefSettingsPanel", [&](ui::Form& f) {
    ASSERT_TRUE(PumpUntil([&] { return f.Find("QrfChart") != nullptr; }));
    log = app_->Context().working_dir / "graph0.txt";
    // The sources' points: pixels in the colours of the three slots (blue, red, green).
    auto points = [&f] {
      int n = 0;
      for (const auto& op : f.Get<ui::Canvas>("QrfChart").Ops()) {
        const auto* px = std::get_if<ui::Canvas::PixelOp>(&op);
        if (px && (px->colour == 0xFF0000 || px->colour == 0x0000FF || px->colour == 0x008000)) ++n;
      }
      return n;
    };
    // A line per time record: elapsed seconds from 0 on, then the first two sources' offsets,
    // which are not all zero once their status has come.
    auto offsets_logged = [&log] {
      for (const std::string& line : Lines(log)) {
        long elapsed = 0, ns0 = 0, ns1 = 0;
        if (std::sscanf(line.c_str(), "%ld %ld %ld", &elapsed, &ns0, &ns1) == 3 &&
            (ns0 != 0 || ns1 != 0))
          return true;
      }
      return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return points() >= 3 && offsets_logged(); }, 20000ms))
        << points() << " points, " << Lines(log).size() << " lines";
    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().substr(0, 2), "0 ");
    long before = -1;
    for (const std::string& line : lines) {
      long elapsed = 0, ns0 = 0, ns1 = 0;
      char rest = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %ld%c", &elapsed, &ns0, &ns1, &rest), 3) << line;
      EXPECT_GT(elapsed, before) << line;
      before = elapsed;
    }
    EXPECT_EQ(OpenHandles(log), 1);
  });
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(OpenHandles(log), 0) << "closed with the window";
}

}  // namespace
}  // namespace quartell
