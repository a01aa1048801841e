#include "reference/qrf_chart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/core_rig.h"
#include "core/setup_file.h"
#include "link/codes.h"
#include "reference/ref_settings_panel.h"

namespace quartell::reference {
namespace {

using test::CoreRig;
using Bytes = std::vector<uint8_t>;

void Le16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Le32(Bytes& b, size_t at, int64_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
// A slot of 34 bytes: index, type, instance, n at 30, p at 31.
Bytes SlotBytes(uint16_t index, uint8_t type, uint8_t n, uint8_t p) {
  Bytes b(34, 0);
  Le16(b, 0, index);
  b[2] = type;
  b[30] = n;
  b[31] = p;
  return b;
}
// The clock's current time: channel 0xFFFF, GPS week, second of the week.
Bytes TimeBytes(uint16_t week, uint32_t second_of_week) {
  Bytes b(32, 0);
  Le16(b, 0, 0xFFFF);
  Le16(b, 2, week);
  Le32(b, 4, second_of_week);
  b[21] = static_cast<uint8_t>(second_of_week % 60);
  return b;
}
Bytes StatusBytes(uint16_t index, int32_t ns, int32_t s = 0) {
  Bytes b(18, 0);
  Le16(b, 0, index);
  b[4] = 0x20;
  Le32(b, 6, ns);
  Le32(b, 10, s);
  return b;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.AttachMemoryLink();
    rig.ctx.switches |= core::kSwPlotQrf;
    rig.ctx.working_dir = dir.Path();
  }
  void Reply(uint16_t code, const Bytes& payload) {
    link::LinkFrame f;
    f.cmd = code;
    f.len = static_cast<uint16_t>(payload.size());
    f.payload = payload;
    panel->OnReply(f, code);
  }
  void Open() {
    panel = std::make_unique<TRefSettingsPanel>(rig.ctx);
    panel->on_activate();
  }
  void TwoSources() {
    Reply(link::kCodeQrfInstance, SlotBytes(0, 0, 2, 1));
    Reply(link::kCodeQrfInstance, SlotBytes(1, 5, 2, 1));
    Reply(link::kCodeQrfInstance, SlotBytes(2, 255, 2, 1));
  }
  // The points drawn so far: pixels in the first two sources' colours (blue, red).
  std::vector<std::pair<QrfChart::Point, ui::Colour>> Points() const {
    std::vector<std::pair<QrfChart::Point, ui::Colour>> out;
    for (const auto& op : panel->Chart()->Canvas().Ops()) {
      if (const auto* px = std::get_if<ui::Canvas::PixelOp>(&op);
          px && (px->colour == 0xFF0000 || px->colour == 0x0000FF))
        out.push_back({{px->x, px->y}, px->colour});
    }
    return out;
  }

  // The hour labels under the plot area, left to right.
  std::vector<std::string> HourLabels() const {
    std::vector<std::string> out;
    const int y = panel->Chart()->Bottom() + 4;
    for (const auto& op : panel->Chart()->Canvas().Ops()) {
      // The offset axis's unit stands in the same row, left of the hours.
      if (const auto* t = std::get_if<ui::Canvas::TextOp>(&op); t && t->y == y && t->x > 2)
        out.push_back(t->text);
    }
    return out;
  }
  // How many of this process's open files are `name` in the test's folder.
  int OpenHandles(const std::string& name) const {
    int n = 0;
    const std::filesystem::path want = std::filesystem::canonical(dir.Path()) / name;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec) == want) ++n;
    }
    return n;
  }

  test::TempDir dir;
  CoreRig rig;
  std::unique_ptr<TRefSettingsPanel> panel;
};

TEST_F(ChartTest, NoChartWithoutTheSwitch) {
  rig.ctx.switches = 0;
  Open();
  TwoSources();
  EXPECT_EQ(panel->Chart(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "graph0.txt"));
}

TEST_F(ChartTest, AKnownRunOfOffsetsLandsOnItsPixelsAndInBothLogs) {
  // An earlier run's log is emptied.
  std::ofstream(dir.Path() / "graph0.txt") << "old\n";
  Open();
  TwoSources();
  QrfChart* chart = panel->Chart();
  ASSERT_NE(chart, nullptr);
  // Two frames made the window 290 + 2 x 35 = 360 high; the chart, half of that high, stands
  // beside them at the top, as wide as they are, so that the window grows no taller.
  EXPECT_EQ(panel->ClientHeight(), 360);
  const ui::Rect r = chart->Canvas().Geometry();
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.height, 180);
  EXPECT_EQ(r.left, TRefSettingsPanel::kClientWidth);
  EXPECT_EQ(r.width, panel->ClientWidth() - TRefSettingsPanel::kClientWidth);
  // The offset axis says its unit at its foot.
  bool unit = false;
  for (const auto& op : chart->Canvas().Ops())
    if (const auto* t = std::get_if<ui::Canvas::TextOp>(&op); t && t->text == "\xC2\xB5s")
      unit = t->x < chart->Left() && t->y > chart->Bottom();
  EXPECT_TRUE(unit);
  // Plot area: x 36..477 (441 wide), y 8..160 (152 high).
  ASSERT_EQ(chart->Left(), 36);
  ASSERT_EQ(chart->Right(), 477);
  ASSERT_EQ(chart->Top(), 8);
  ASSERT_EQ(chart->Bottom(), 160);

  constexpr uint16_t week = 2300;
  constexpr uint32_t start = 100000;
  Reply(link::kCodeTimeRecord, TimeBytes(week, start));  // the origin: elapsed 0
  Reply(link::kCodeQrfStatus, StatusBytes(0, 0));        // middle line
  Reply(link::kCodeTimeRecord, TimeBytes(week, start + 30));
  Reply(link::kCodeQrfStatus, StatusBytes(1, 250));  // three quarters up
  Reply(link::kCodeTimeRecord, TimeBytes(week, start + 43200));
  // A second off is far out of range, whatever its nanoseconds say.
  Reply(link::kCodeQrfStatus, StatusBytes(0, 100, 1));
  Reply(link::kCodeQrfStatus, StatusBytes(1, 999999999, -1));
  Reply(link::kCodeQrfStatus, StatusBytes(0, -600));     // below the range: bottom edge
  Reply(link::kCodeQrfStatus, StatusBytes(1, 1000000));  // above it: top edge
  Reply(link::kCodeTimeRecord, TimeBytes(week, start + 86401));

  const std::vector<std::pair<QrfChart::Point, ui::Colour>> expected = {
      {{36, 84}, 0xFF0000},  // 0 s, 0 ns: 160 - 152 / 2
      {{36, 46}, 0x0000FF},  // 30 s is less than half a pixel; 160 - 0.75 x 152
      {{257, 8}, 0xFF0000},  // half a day: 36 + 220.5 rounded
      {{257, 160}, 0x0000FF}, {{257, 160}, 0xFF0000}, {{257, 8}, 0x0000FF},
  };
  EXPECT_EQ(Points(), expected);

  // Each line is on disk as soon as it is written.
  // A line per time record with the offsets stored when it came; a whole minute goes to both.
  EXPECT_EQ(ReadFile(dir.Path() / "graph0.txt"),
            "0 0 0\n30 0 0\n43200 0 250\n86401 -600 1000000\n");
  EXPECT_EQ(ReadFile(dir.Path() / "graph1.txt"), "0 0 0\n43200 0 250\n");
  EXPECT_EQ(OpenHandles("graph0.txt"), 1);
  EXPECT_EQ(OpenHandles("graph1.txt"), 1);

  panel->Close();
  EXPECT_EQ(panel->Chart(), nullptr);
  EXPECT_EQ(OpenHandles("graph0.txt"), 0);
  EXPECT_EQ(OpenHandles("graph1.txt"), 0);
}

// Past the day's right end the time axis moves on by six hours at a time, the labels with it,
// and the points still in view are drawn again where they now belong.
TEST_F(ChartTest, PointsPastTheRightEndScrollTheTimeAxis) {
  Open();
  TwoSources();
  QrfChart* chart = panel->Chart();
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->Left(), 36);  // plot area x 36..477, y 8..160 as above
  ASSERT_EQ(chart->Right(), 477);
  ASSERT_EQ(chart->Bottom(), 160);
  constexpr ui::Colour blue = 0xFF0000, red = 0x0000FF;
  using Drawn = std::vector<std::pair<QrfChart::Point, ui::Colour>>;
  struct Step {
    uint32_t second;  // of the week; the run starts at 100000
    int instance;
    int32_t ns;
    uint32_t start;  // the axis's left end afterwards, in elapsed seconds
    std::string first_label, last_label;
    Drawn points;  // everything in view afterwards
  };
  const Step steps[] = {
      {100000, 0, 0, 0, "0", "24", {{{36, 84}, blue}}},
      {143200, 1, 250, 0, "0", "24", {{{36, 84}, blue}, {{257, 46}, red}}},
      // The right end itself is still inside.
      {186400, 0, -500, 0, "0", "24", {{{36, 84}, blue}, {{257, 46}, red}, {{477, 160}, blue}}},
      // One second more: a quarter of a day on; the first point leaves the view.
      {186401, 0, 100, 21600, "6", "30", {{{146, 46}, red}, {{367, 160}, blue}, {{367, 69}, blue}}},
      // A long silence: the fewest whole steps that bring the point in (five, to 36 h).
      {300000, 1, -250, 129600, "36", "60", {{{395, 122}, red}}},
  };
  for (const Step& s : steps) {
    Reply(link::kCodeTimeRecord, TimeBytes(2300, s.second));
    Reply(link::kCodeQrfStatus, StatusBytes(static_cast<uint16_t>(s.instance), s.ns));
    EXPECT_EQ(chart->Start(), s.start) << s.second;
    const std::vector<std::string> labels = HourLabels();
    ASSERT_EQ(labels.size(), 13u);
    EXPECT_EQ(labels.front(), s.first_label) << s.second;
    EXPECT_EQ(labels.back(), s.last_label) << s.second;
    EXPECT_EQ(Points(), s.points) << s.second;
  }

  // A reload restarts the elapsed time: the axis goes back to its first day, without the points
  // of the later hours.
  TwoSources();
  Reply(link::kCodeTimeRecord, TimeBytes(2300, 400000));
  Reply(link::kCodeQrfStatus, StatusBytes(1, 0));
  EXPECT_EQ(chart->Start(), 0u);
  EXPECT_EQ(HourLabels().front(), "0");
  EXPECT_EQ(Points(), (Drawn{{{36, 84}, red}}));
  panel->Close();
}

TEST_F(ChartTest, AReloadRestartsTheTimeButKeepsTheOneChart) {
  Open();
  TwoSources();
  QrfChart* chart = panel->Chart();
  Reply(link::kCodeTimeRecord, TimeBytes(2300, 5000));
  Reply(link::kCodeTimeRecord, TimeBytes(2300, 5120));
  EXPECT_EQ(panel->Elapsed(), 120u);
  const int height = panel->ClientHeight();
  TwoSources();
  EXPECT_EQ(panel->Chart(), chart);
  EXPECT_EQ(panel->ClientHeight(), height);
  Reply(link::kCodeTimeRecord, TimeBytes(2301, 0));
  EXPECT_EQ(panel->Elapsed(), 0u);
  panel->Close();
  EXPECT_EQ(ReadFile(dir.Path() / "graph1.txt"), "0 0 0\n120 0 0\n0 0 0\n");
}

TEST_F(ChartTest, ALogThatCannotBeCreatedIsReportedOnceAndTheChartStillDraws) {
  rig.ctx.working_dir = dir.Path() / "no such folder";
  Open();
  auto& bar = panel->Get<ui::StatusBar>("StatusBar1");
  EXPECT_FALSE(bar.Visible());
  TwoSources();
  ASSERT_NE(panel->Chart(), nullptr);
  EXPECT_TRUE(bar.Visible());
  EXPECT_NE(bar.Text().find("graph0.txt"), std::string::npos);
  EXPECT_NE(bar.Text().find("graph1.txt"), std::string::npos);
  EXPECT_FALSE(panel->Chart()->LogOpen(0));
  bar.SetText("");
  for (uint32_t s = 0; s < 120; s += 30) {
    Reply(link::kCodeTimeRecord, TimeBytes(2300, s));
    Reply(link::kCodeQrfStatus, StatusBytes(0, 0));
  }
  EXPECT_EQ(bar.Text(), "") << "reported once only";
  EXPECT_EQ(Points().size(), 4u);
  panel->Close();
}

}  // namespace
}  // namespace quartell::reference
