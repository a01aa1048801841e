// The plots of the satellite view, checked on the canvas's recorded drawing operations.
#include "setup/sky_plot.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace quartell::setup {
namespace {

using Canvas = ui::Canvas;

template <class T>
std::vector<T> OpsOf(const Canvas& c, int layer = 0) {
  std::vector<T> out;
  for (const auto& op : c.Ops(layer))
    if (const T* t = std::get_if<T>(&op)) out.push_back(*t);
  return out;
}

// The satellite marks: outlines of the mark radius in yellow or magenta.
std::vector<Canvas::CircleOp> Marks(const Canvas& c) {
  std::vector<Canvas::CircleOp> out;
  for (const auto& o : OpsOf<Canvas::CircleOp>(c))
    if (o.r == kSatelliteMark && (o.colour == ui::kClYellow || o.colour == kClMagenta))
      out.push_back(o);
  return out;
}

SatelliteRecord Sat(uint16_t number, int16_t elevation, int16_t azimuth, uint16_t flags = 0x0102) {
  SatelliteRecord s;
  s.number = number;
  s.flags = flags;
  s.elevation = elevation;
  s.azimuth = azimuth;
  return s;
}

// A 186-pixel canvas: centre (93, 93), radius 90, so that degrees and pixels are easy to relate.
class SkyPlotTest : public ::testing::Test {
 protected:
  Canvas canvas{"SkyPlot", nullptr, {0, 0, 186, 186}};
  SkyPlot plot{canvas, SkyGeometry(186, 186)};
  SatelliteTable table{};
};

TEST_F(SkyPlotTest, GeometryIsCentredThreePixelsInside) {
  const PlotGeometry g = plot.Geometry();
  EXPECT_EQ(g.cx, 93);
  EXPECT_EQ(g.cy, 93);
  EXPECT_EQ(g.r, 90);
  EXPECT_EQ(PositionGeometry(186, 186).r, 91);
  EXPECT_EQ(SkyGeometry(200, 120).r, 57);  // the shorter edge decides
}

TEST_F(SkyPlotTest, ElevationAndAzimuthPlaceTheMarks) {
  const struct {
    int16_t elevation, azimuth;
    int x, y;
  } cases[] = {
      {90, 0, 93, 93},    // overhead: the centre
      {90, 123, 93, 93},  // overhead whatever the azimuth
      {0, 0, 93, 3},      // horizon, north: top of the outer circle
      {0, 90, 183, 93},   // horizon, east: right
      {0, 180, 93, 183},  // south: bottom
      {0, 270, 3, 93},    // west: left
      {45, 90, 138, 93},  // halfway up, east
      {60, 180, 93, 123},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "el " << c.elevation << " az " << c.azimuth);
    table = {};
    table[7] = Sat(7, c.elevation, c.azimuth);
    plot.Redraw(table, kNoUsedSatellites, 0);
    const auto marks = Marks(canvas);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].cx, c.x);
    EXPECT_EQ(marks[0].cy, c.y);
    EXPECT_EQ(marks[0].colour, ui::kClYellow);
  }
}

TEST_F(SkyPlotTest, OnlySatellitesWithBothPlotFlagsAreDrawnUsedOnesInMagenta) {
  table[1] = Sat(1, 30, 10, 0x0102);
  table[2] = Sat(2, 30, 20, 0x0002);  // bit 8 missing
  table[3] = Sat(3, 30, 30, 0x0100);  // bit 1 missing
  table[4] = Sat(4, 30, 40, 0x010F);
  const UsedSatellites used = {4, kNoSatellite, kNoSatellite, kNoSatellite};
  plot.Redraw(table, used, 0);
  const auto marks = Marks(canvas);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].colour, ui::kClYellow);
  EXPECT_EQ(marks[1].colour, kClMagenta);
  // Each mark is filled navy and carries its number.
  EXPECT_EQ(OpsOf<Canvas::DiscOp>(canvas).back().colour, ui::kClNavy);
  EXPECT_EQ(OpsOf<Canvas::TextOp>(canvas).back().text, "4");
}

TEST_F(SkyPlotTest, GridHasDiscRingsMaskCircleAxesAndCompassLetters) {
  plot.Redraw(table, kNoUsedSatellites, 0);
  EXPECT_EQ(canvas.Background(), ui::kClBlack);
  const auto discs = OpsOf<Canvas::DiscOp>(canvas);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0].r, 90);
  EXPECT_EQ(discs[0].colour, ui::kClNavy);
  std::vector<int> rings, dotted;
  for (const auto& c : OpsOf<Canvas::CircleOp>(canvas)) {
    if (c.dotted) {
      dotted.push_back(c.r);
      EXPECT_EQ(c.colour, kClLime);
    } else if (c.colour == ui::kClTeal) {
      rings.push_back(c.r);
    }
  }
  EXPECT_EQ(rings, (std::vector<int>{90, 67, 45, 22}));
  EXPECT_EQ(dotted, (std::vector<int>{82}));  // mask elevation 8 degrees
  const auto lines = OpsOf<Canvas::LineOp>(canvas);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ((std::vector<int>{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
            (std::vector<int>{93, 3, 93, 183}));
  EXPECT_EQ((std::vector<int>{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
            (std::vector<int>{3, 93, 183, 93}));
  EXPECT_EQ((std::vector<int>{lines[2].x1, lines[2].y1, lines[2].x2, lines[2].y2}),
            (std::vector<int>{30, 30, 156, 156}));  // d = 90 / sqrt 2 = 63
  // Each letter names the point of the ring it stands against; the renderer, which knows the
  // font, keeps "S" above the bottom and "O" inside the right edge.
  std::vector<std::tuple<std::string, int, int, Canvas::HAlign, Canvas::VAlign>> letters;
  for (const auto& t : OpsOf<Canvas::TextOp>(canvas))
    letters.emplace_back(t.text, t.x, t.y, t.h, t.v);
  using H = Canvas::HAlign;
  using V = Canvas::VAlign;
  EXPECT_EQ(letters, (decltype(letters){{"N", 93, 3, H::Left, V::Top},
                                        {"S", 93, 183, H::Left, V::Bottom},
                                        {"W", 3, 93, H::Left, V::Top},
                                        {"O", 183, 93, H::Right, V::Top}}));
}

TEST_F(SkyPlotTest, NumbersStayOnTheCanvas) {
  // Low in the east the mark touches the right edge: its number goes on the mark's left.
  table[7] = Sat(7, 0, 90);
  table[12] = Sat(12, 0, 270);
  plot.Redraw(table, {kNoSatellite, kNoSatellite, kNoSatellite, kNoSatellite}, 0);
  std::vector<std::tuple<std::string, int, Canvas::HAlign>> numbers;
  for (const auto& t : OpsOf<Canvas::TextOp>(canvas))
    if (t.text.size() > 0 && std::isdigit(static_cast<unsigned char>(t.text[0])))
      numbers.emplace_back(t.text, t.x, t.h);
  EXPECT_EQ(numbers, (decltype(numbers){{"7", 183 - kSatelliteMark - 1, Canvas::HAlign::Right},
                                        {"12", 3 + kSatelliteMark + 1, Canvas::HAlign::Left}}));
}

// A crowded sky: twelve satellites within a few degrees of the zenith, and others low at the
// compass points. No two numbers overlap, none covers a compass letter or leaves the canvas.
TEST_F(SkyPlotTest, NumbersNearTheZenithAndAtTheRimDoNotOverlap) {
  for (uint16_t i = 0; i < 12; ++i)
    table[i] = Sat(static_cast<uint16_t>(i + 10), static_cast<int16_t>(84 + i % 3 * 2),
                   static_cast<int16_t>(i * 30));
  const int16_t rim[] = {0, 90, 180, 270, 2, 88, 178, 272};
  for (size_t i = 0; i < 8; ++i) table[12 + i] = Sat(static_cast<uint16_t>(20 + i), 1, rim[i]);
  plot.Redraw(table, kNoUsedSatellites, 0);
  const PlotGeometry g = SkyGeometry(186, 186);
  const std::vector<ui::Rect> compass = CompassBoxes(g);
  std::vector<ui::Rect> numbers;
  for (const auto& t : OpsOf<Canvas::TextOp>(canvas)) {
    if (t.text.empty() || !std::isdigit(static_cast<unsigned char>(t.text[0]))) continue;
    const ui::Rect box = PlotTextBox(t.x, t.y, t.text.size(), t.h, t.v);
    for (const ui::Rect& c : compass) EXPECT_FALSE(BoxesOverlap(box, c)) << t.text;
    for (const ui::Rect& other : numbers) EXPECT_FALSE(BoxesOverlap(box, other)) << t.text;
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.left + box.width, 186);
    numbers.push_back(box);
  }
  // Crowded, but not emptied: at least half of the twenty found a free side.
  EXPECT_GE(numbers.size(), 10u);
}

TEST_F(SkyPlotTest, ShowSetJoinsTheFourUsedSatellitesInAzimuthOrder) {
  table[1] = Sat(1, 0, 270);
  table[2] = Sat(2, 0, 0);
  table[3] = Sat(3, 0, 180);
  table[4] = Sat(4, 0, 90);
  table[5] = Sat(5, 0, 45);  // not used
  const UsedSatellites used = {1, 2, 3, 4};
  plot.Redraw(table, used, kOptShowSet);
  std::vector<std::vector<int>> joins;
  for (const auto& l : OpsOf<Canvas::LineOp>(canvas))
    if (l.colour == kClMagenta) joins.push_back({l.x1, l.y1, l.x2, l.y2});
  // North, east, south, west and back to north.
  EXPECT_EQ(joins, (std::vector<std::vector<int>>{
                       {93, 3, 183, 93}, {183, 93, 93, 183}, {93, 183, 3, 93}, {3, 93, 93, 3}}));

  // Three used satellites: no quadrilateral.
  plot.Redraw(table, {1, 2, 3, kNoSatellite}, kOptShowSet);
  for (const auto& l : OpsOf<Canvas::LineOp>(canvas)) EXPECT_NE(l.colour, kClMagenta);
}

TEST_F(SkyPlotTest, JoinSvsNeedsThreeFullyTrackedSatellites) {
  table[1] = Sat(1, 0, 0, 0x010F);
  table[2] = Sat(2, 0, 90, 0x010F);
  table[3] = Sat(3, 0, 180, 0x0107);  // not fully tracked
  auto dotted_lines = [&] {
    size_t n = 0;
    for (const auto& l : OpsOf<Canvas::LineOp>(canvas)) n += l.dotted && l.colour == ui::kClYellow;
    return n;
  };
  plot.Redraw(table, kNoUsedSatellites, kOptJoinSvs);
  EXPECT_EQ(dotted_lines(), 0u);
  table[3].flags = 0x010F;
  plot.Redraw(table, kNoUsedSatellites, kOptJoinSvs);
  EXPECT_EQ(dotted_lines(), 3u);  // 1-2, 2-3 and 3 back to 1
  plot.Redraw(table, kNoUsedSatellites, 0);
  EXPECT_EQ(dotted_lines(), 0u);
}

TEST_F(SkyPlotTest, PersistentKeepsTheGridAndEarlierMarksWithoutRepeatingThem) {
  table[1] = Sat(1, 30, 0);
  plot.Redraw(table, kNoUsedSatellites, kOptPersistent);
  const size_t first = canvas.Ops().size();
  plot.Redraw(table, kNoUsedSatellites, kOptPersistent);  // nothing moved
  EXPECT_EQ(canvas.Ops().size(), first);
  table[1] = Sat(1, 31, 0);
  plot.Redraw(table, kNoUsedSatellites, kOptPersistent);
  EXPECT_EQ(Marks(canvas).size(), 2u);  // the old place and the new one
  plot.Redraw(table, kNoUsedSatellites, 0);
  EXPECT_EQ(Marks(canvas).size(), 1u);
}

TEST_F(SkyPlotTest, MouseTextGivesElevationAzimuthAndTheSatelliteUnderThePointer) {
  table[5] = Sat(5, 46, 359);
  table[6] = Sat(6, 10, 90, 0x0002);  // not plotted: never named
  const struct {
    int x, y;
    const char* text;
  } cases[] = {
      {93 + 91, 93 - 1, ""},                                     // beyond the outer circle
      {150, 93, " out of range "},                               // on the horizontal line
      {93, 93, " out of range "},                                // the centre lies on it too
      {93, 48, " El.:   45.0\u00B0 Az.:    0.0\u00B0   SV: 5"},  // 359 is within 2 of 0
      {93, 3, " El.:    0.0\u00B0 Az.:    0.0\u00B0"},
      {93 + 72, 93 - 1, " El.:   18.0\u00B0 Az.:   89.2\u00B0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(plot.MouseText(c.x, c.y, table), c.text);
  }
}

TEST(RadiusLadder, StepsInAndOut) {
  const struct {
    int radius, in, out;
  } cases[] = {
      {5, 5, 10},        {10, 5, 15},        {20, 15, 25},    {25, 20, 50},    {50, 25, 75},
      {75, 50, 100},     {100, 75, 200},     {200, 100, 300}, {400, 300, 500}, {500, 400, 1000},
      {1000, 500, 1500}, {1500, 1000, 2000}, {3, 5, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    EXPECT_EQ(ZoomIn(c.radius), c.in);
    EXPECT_EQ(ZoomOut(c.radius), c.out);
  }
  // Off the ladder, steps from 100 m on land on whole hundreds.
  EXPECT_EQ(ZoomOut(150), 200);
  EXPECT_EQ(ZoomIn(650), 100);
}

TEST(RadiusLadder, ScaleTexts) {
  EXPECT_EQ(ScaleText(10), "\u00B110m");
  EXPECT_EQ(ScaleText(500), "\u00B1500m");
  EXPECT_EQ(ScaleText(1000), "\u00B11.0km");
  EXPECT_EQ(ScaleText(1500), "\u00B11.5km");
}

// ---------------------------------------------------------------------------------------------
// The position plot, fed with positions a known number of metres from the first one.

class PositionPlotTest : public ::testing::Test {
 protected:
  static constexpr double kLat = 60.0;  // cos 60 = 0.5: east-west metres are not degrees
  static constexpr double kLon = 15.0;

  // A status record whose filtered (and raw, 3 m further north) position lies `north` and
  // `east` metres from (kLat, kLon), by the plot's own metres per radian.
  ReceiverStatus372 At(double north, double east, double quality = 1.5) {
    const double k = PositionPlot::kEarthRadius;
    const double d = geo.RadPerDeg();
    const double lat = kLat * d + north / k;
    const double lon = kLon * d + east / (k * std::cos(kLat * d));
    ReceiverStatus372 r;
    r.quality = quality;
    r.filtered = Ecef(lat, lon);
    r.raw = Ecef(lat + 3.0 / k, lon);
    return r;
  }
  std::array<double, 3> Ecef(double lat, double lon) {
    const geo::Ellipsoid& e = geo.EllipsoidAt(0);
    const double n = e.a / std::sqrt(1 - e.e2 * std::sin(lat) * std::sin(lat));
    const double h = 300.0;
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
            (n * (1 - e.e2) + h) * std::sin(lat)};
  }
  std::vector<std::pair<int, int>> Dots() {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : OpsOf<Canvas::PixelOp>(canvas, 1)) {
      EXPECT_EQ(p.colour, kClLime);
      out.push_back({p.x, p.y});
    }
    return out;
  }

  geo::Geodesy geo = geo::InitGeodesy();
  Canvas canvas{"PosPlot", nullptr, {0, 0, 200, 200}};  // centre (100, 100), radius 98
  PositionReference reference;
  PositionPlot plot{canvas, PositionGeometry(200, 200), reference, geo};
};

TEST_F(PositionPlotTest, FirstSampleIsTheReferenceSecondThePreviousThirdTheFirstDot) {
  plot.Update(At(0, 0), 0, 10);
  EXPECT_TRUE(reference.taken);
  EXPECT_TRUE(Dots().empty());
  plot.Update(At(0, 0), 0, 10);
  EXPECT_TRUE(Dots().empty());
  // 5.05 m of a 10 m radius is 49.49 of the 98 pixels: north is up, east is right (rounded).
  plot.Update(At(5.05, 0), 0, 10);
  plot.Update(At(0, 5.05), 0, 10);
  plot.Update(At(-5.05, -5.05), 0, 10);
  EXPECT_EQ(Dots(), (std::vector<std::pair<int, int>>{{100, 51}, {149, 100}, {51, 149}}));
  // The grid is the position plot's: black disc, green rings, no mask circle; the scale in lime.
  for (const auto& c : OpsOf<Canvas::CircleOp>(canvas)) EXPECT_FALSE(c.dotted);
  EXPECT_EQ(OpsOf<Canvas::DiscOp>(canvas)[0].colour, ui::kClBlack);
  EXPECT_EQ(OpsOf<Canvas::CircleOp>(canvas).back().colour, ui::kClDarkGreen);
  const auto texts = OpsOf<Canvas::TextOp>(canvas);
  EXPECT_EQ(texts.back().text, "\u00B110m");
  EXPECT_EQ(texts.back().colour, kClLime);
}

TEST_F(PositionPlotTest, SamplesWithoutQualityChangeNothing) {
  plot.Update(At(0, 0, 0.0), 0, 10);
  EXPECT_FALSE(reference.taken);
  EXPECT_TRUE(canvas.Ops().empty());
  plot.Update(At(0, 0, -1.0), 0, 10);
  EXPECT_FALSE(reference.taken);
}

TEST_F(PositionPlotTest, RawDataJoinDotsAndRadius) {
  plot.Update(At(0, 0), kOptRawData, 10);
  plot.Update(At(0, 0), kOptRawData, 10);
  plot.Update(At(0, 5.05), kOptRawData, 10);
  // The raw position lies 3 m north of the filtered one, and the reference was raw too.
  EXPECT_EQ(Dots(), (std::vector<std::pair<int, int>>{{149, 100}}));
  plot.Update(At(0, 0), kOptRawData | kOptJoinDots, 10);
  const auto joins = OpsOf<Canvas::LineOp>(canvas, 1);
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ((std::vector<int>{joins[0].x1, joins[0].y1, joins[0].x2, joins[0].y2}),
            (std::vector<int>{149, 100, 100, 100}));
  // Zooming out draws the kept positions again at the new radius.
  plot.Redraw(kOptRawData, 20);
  EXPECT_EQ(Dots(), (std::vector<std::pair<int, int>>{{125, 100}, {100, 100}}));
}

TEST_F(PositionPlotTest, DriftArrowPointsWhereThePositionsGo) {
  auto tip_lines = [&] {
    std::vector<std::vector<int>> out;
    for (const auto& l : OpsOf<Canvas::LineOp>(canvas))
      if (l.colour == kClLime) out.push_back({l.x1, l.y1, l.x2, l.y2});
    return out;
  };
  plot.Update(At(0, 0), 0, 100);
  EXPECT_TRUE(tip_lines().empty());  // no change seen yet
  plot.Update(At(0, 0), 0, 100);
  EXPECT_TRUE(tip_lines().empty());  // a change of nothing has no direction
  plot.Update(At(0, 2), 0, 100);     // eastwards
  auto lines = tip_lines();
  ASSERT_EQ(lines.size(), 3u);
  // Shaft from 3/4 of the radius to the rim, on the right; the head lines end at the tip.
  EXPECT_EQ(lines[0], (std::vector<int>{174, 100, 198, 100}));
  EXPECT_EQ(lines[1][2], 198);
  EXPECT_EQ(lines[2][2], 198);
  EXPECT_LT(lines[1][1], 100);  // 3 degrees either side of the shaft
  EXPECT_GT(lines[2][1], 100);
  ASSERT_TRUE(plot.DriftAngle());
  EXPECT_NEAR(*plot.DriftAngle(), std::numbers::pi / 2, 1e-6);

  // North-east by equal metres: 45 degrees, even where a degree of longitude is half as long.
  PositionReference fresh;
  PositionPlot other(canvas, PositionGeometry(200, 200), fresh, geo);
  other.Update(At(0, 0), 0, 100);
  other.Update(At(1, 1), 0, 100);
  EXPECT_NEAR(*other.DriftAngle(), std::numbers::pi / 4, 1e-6);
  // Southwards (no longitude change at all) still has a direction: down.
  PositionReference third;
  PositionPlot south(canvas, PositionGeometry(200, 200), third, geo);
  south.Update(At(0, 0), 0, 100);
  south.Update(At(-1, 0), 0, 100);
  EXPECT_NEAR(*south.DriftAngle(), std::numbers::pi, 1e-6);
}

TEST_F(PositionPlotTest, CentringOffsetsMoveTheDotLayerWithCenterPos) {
  plot.Update(At(0, 0), kOptCenter, 10);
  plot.Update(At(5.05, 5.05), kOptCenter, 10);  // (149, 51): h = 49 / 2, v = 49 / 2
  EXPECT_EQ(plot.CentringOffset(), (PlotPoint{24, 24}));
  EXPECT_EQ(canvas.LayerOffset(1), (Canvas::Offset{-24, 24}));
  plot.Update(At(5.05, -5.05), kOptCenter, 10);  // (51, 51): h = (24 - 49) / 2, v = (24 + 49) / 2
  EXPECT_EQ(plot.CentringOffset(), (PlotPoint{-12, 36}));
  plot.Update(At(5.05, 5.05), 0, 10);
  EXPECT_EQ(canvas.LayerOffset(1), (Canvas::Offset{0, 0}));  // without the option: in place
}

TEST_F(PositionPlotTest, TheReferenceOutlivesThePlot) {
  plot.Update(At(0, 0), 0, 10);
  PositionPlot next(canvas, PositionGeometry(200, 200), reference, geo);
  next.Update(At(5.05, 0), 0, 10);  // the window's first sample: only the previous point
  next.Update(At(5.05, 0), 0, 10);
  EXPECT_EQ(Dots(), (std::vector<std::pair<int, int>>{{100, 51}}));
}

}  // namespace
}  // namespace quartell::setup
