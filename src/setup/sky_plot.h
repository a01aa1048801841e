// The two plots of the satellite view, drawn on window model canvases: the sky plot (every
// satellite in view by azimuth and elevation) and the position plot (the scatter of the
// receiver's positions around the first one, with an arrow for the direction they drift in).
// Everything here is plain drawing arithmetic; the window decides when to draw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geo/geodesy.h"
#include "setup/sv_records.h"
#include "ui/controls.h"

namespace quartell::setup {

// The display option bits of the satellite view (kept in the setup record).
enum SvViewOption : uint32_t {
  kOptShowSet = 1u << 0,     // sky plot: join the four used satellites
  kOptPersistent = 1u << 1,  // sky plot: keep earlier dots
  kOptJoinSvs = 1u << 2,     // sky plot: join the fully tracked satellites, dotted
  kOptRawData = 1u << 3,     // position plot: raw instead of filtered positions
  kOptJoinDots = 1u << 4,    // position plot: join consecutive positions
  kOptCenter = 1u << 5,      // position plot: follow the running centre of the positions
};

// Where a plot's disc lies on its canvas.
struct PlotGeometry {
  int width = 0;
  int height = 0;
  int cx = 0;
  int cy = 0;
  int r = 0;
};
// The sky plot of a canvas of that size: centred, three pixels inside the shorter edge.
PlotGeometry SkyGeometry(int width, int height);
// The position plot: centred, two pixels inside the shorter edge.
PlotGeometry PositionGeometry(int width, int height);

struct GridStyle {
  int mask_elevation;  // 0: no mask circle
  ui::Colour background;
  ui::Colour disc;
  ui::Colour grid;
};
inline constexpr GridStyle kSkyGrid{8, ui::kClBlack, ui::kClNavy, ui::kClTeal};
inline constexpr GridStyle kPositionGrid{0, ui::kClBlack, ui::kClBlack, ui::kClDarkGreen};
inline constexpr ui::Colour kClLime = 0x00FF00;
inline constexpr ui::Colour kClMagenta = 0xFF00FF;

// The height and width of one character of the plots' font, in canvas pixels.
inline constexpr int kPlotTextHeight = 13;
inline constexpr int kPlotCharWidth = 7;

// The box a text of the plots takes when drawn at (x, y) anchored as given, in the plots' font.
ui::Rect PlotTextBox(int x, int y, size_t chars, ui::Canvas::HAlign h, ui::Canvas::VAlign v);
bool BoxesOverlap(const ui::Rect& a, const ui::Rect& b);
// The boxes of the four compass letters that DrawGrid draws at the rim.
std::vector<ui::Rect> CompassBoxes(const PlotGeometry& g);

// Background, frame, disc, the four rings, the mask circle, the diameters, the diagonals and
// the four compass letters, on layer 0 of the canvas (cleared first).
void DrawGrid(ui::Canvas& canvas, const PlotGeometry& g, const GridStyle& style);

struct PlotPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};
// Elevation 90 at the centre, 0 on the outer circle; azimuth 0 up (north), 90 to the right.
PlotPoint SkyPoint(const PlotGeometry& g, double elevation, double azimuth_degrees);

// The radius of a satellite's mark. Two pixels are barely a speck on today's screens, so the
// marks are drawn larger, with the satellite's number beside them.
inline constexpr int kSatelliteMark = 4;

class SkyPlot {
 public:
  SkyPlot(ui::Canvas& canvas, PlotGeometry g) : canvas_(canvas), g_(g) {}
  const PlotGeometry& Geometry() const { return g_; }
  ui::Canvas& Canvas() { return canvas_; }

  // Draws the plot from the table: the grid (unless "Persistent" keeps what is there), a mark
  // per plotted satellite (magenta when used, yellow otherwise), and the "ShowSet" and
  // "Join Svs" lines.
  void Redraw(const SatelliteTable& table, const UsedSatellites& used, uint32_t options);

  // The status bar text for the mouse at (x, y).
  std::string MouseText(int x, int y, const SatelliteTable& table) const;

 private:
  ui::Canvas& canvas_;
  PlotGeometry g_;
  // With "Persistent", marks already on the plot are not recorded again: the satellites move
  // slowly, and the same marks would pile up by the thousand over an hour.
  std::set<std::tuple<int, int, ui::Colour>> kept_;
  bool grid_drawn_ = false;
};

// The radius ladder of the position plot, in metres: 5, 10, 15, 20, 25, 50, 75, 100, 200, 300,
// 400, 500, 1000, 1500, ...
int ZoomOut(int radius);  // "dec. Resoltion"
int ZoomIn(int radius);   // "inc. Resolution"; never below 5
// "±%dm", or "±%d.%dkm" from 1000 m on.
std::string ScaleText(int radius);

// What the position plot keeps for the whole program run: the first position ever seen.
struct PositionReference {
  bool taken = false;
  double latitude = 0;  // radians
  double longitude = 0;
};

class PositionPlot {
 public:
  static constexpr double kEarthRadius = 6369426.751592357;  // metres per radian
  static constexpr size_t kDriftSlots = 8;
  // At most this many positions are kept to redraw the dots at another radius.
  static constexpr size_t kKeptSamples = 20000;

  PositionPlot(ui::Canvas& canvas, PlotGeometry g, PositionReference& reference,
               const geo::Geodesy& geodesy)
      : canvas_(canvas), g_(g), reference_(reference), geodesy_(geodesy) {}
  const PlotGeometry& Geometry() const { return g_; }

  // One receiver status record. Records without a position (quality 0 or below) change nothing.
  void Update(const ReceiverStatus372& status, uint32_t options, int radius);
  // Draws the grid, the scale, the drift arrow and the placement of the dots again (after the
  // radius or an option changed); the dots are drawn again at the new radius.
  void Redraw(uint32_t options, int radius);

  // Where a position is drawn, relative to the reference, at a radius (metres).
  PlotPoint PointOf(double latitude, double longitude, int radius) const;
  // The direction of the drift arrow in radians clockwise from up, if there is a drift.
  std::optional<double> DriftAngle() const;
  PlotPoint CentringOffset() const { return {h_offset_, v_offset_}; }

 private:
  struct Sample {
    double latitude;
    double longitude;
  };
  void DrawBase(uint32_t options, int radius);
  void DrawDots(int radius, bool join);
  void DrawDot(const PlotPoint& p, const std::optional<PlotPoint>& from, bool join);

  ui::Canvas& canvas_;
  PlotGeometry g_;
  PositionReference& reference_;
  const geo::Geodesy& geodesy_;
  std::optional<Sample> previous_sample_;  // for the drift
  std::vector<Sample> samples_;            // every position drawn or to be drawn
  std::optional<PlotPoint> previous_point_;
  int h_offset_ = 0;
  int v_offset_ = 0;
  std::array<Sample, kDriftSlots> drift_{};
  size_t drift_count_ = 0;
  size_t drift_next_ = 0;
  std::set<std::tuple<int, int, int, int>> drawn_;  // dots and joins already on layer 1
};

}  // namespace quartell::setup
