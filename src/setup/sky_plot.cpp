/*
 * Draws the two polar plots of the satellite view on canvases: the sky plot of satellites by
 * elevation and azimuth, and the position plot of receiver positions around a fixed reference.
 * Both use Centred geometry, DrawGrid and Polar, which measures angles clockwise from north with y
 * growing downwards. SkyPlot::Redraw puts each satellite number on the first free side of its
 * mark, tracking occupied text boxes with PlotTextBox and BoxesOverlap. PositionPlot keeps the
 * reference, a bounded list of samples and a ring of recent drift steps. Update adds a sample and
 * redraws the base, while Redraw replays all samples, for instance after a zoom step.
 */
#include "setup/sky_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quartell::setup {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// Text as the plots write it: the degree and plus-minus signs in UTF-8.
constexpr const char* kDegreeSign = "\xC2\xB0";
constexpr const char* kPlusMinus = "\xC2\xB1";

PlotGeometry Centred(int width, int height, int inset) {
  PlotGeometry g;
  g.width = width;
  g.height = height;
  g.cx = width / 2;
  g.cy = height / 2;
  // The radius is the smaller half-side less the inset and never negative: a 200 x 150 sky canvas
  // gives centre (100, 75) and radius 72.
  g.r = std::max(0, std::min(g.cx, g.cy) - inset);
  return g;
}

// Angle 0 points north (up) and grows clockwise, so pi/2 points east (right).
PlotPoint Polar(const PlotGeometry& g, double angle, double r) {
  // Rounded, not cut: a point straight east must not drop a pixel for a sine of 1e-16.
  return {static_cast<int>(std::lround(g.cx + std::sin(angle) * r)),
          static_cast<int>(std::lround(g.cy - std::cos(angle) * r))};
}

}  // namespace

PlotGeometry SkyGeometry(int width, int height) {
  return Centred(width, height, 3);
}

PlotGeometry PositionGeometry(int width, int height) {
  return Centred(width, height, 2);
}

void DrawGrid(ui::Canvas& canvas, const PlotGeometry& g, const GridStyle& style) {
  canvas.Clear(0);
  canvas.SetBackground(style.background);
  canvas.Rectangle(0, 0, g.width, g.height, style.background, true);
  canvas.Rectangle(0, 0, g.width, g.height, ui::kClBlack, false);
  const int cx = g.cx, cy = g.cy, r = g.r;
  canvas.Disc(cx, cy, r, style.disc);
  canvas.Circle(cx, cy, r, ui::kClBlack);
  canvas.Circle(cx, cy, r, style.grid);
  // The rings at 3/4, 1/2 and 1/4 of the radius mark elevations 22.5, 45 and 67.5 degrees on the
  // sky plot.
  canvas.Circle(cx, cy, r * 3 / 4, style.grid);
  canvas.Circle(cx, cy, r / 2, style.grid);
  canvas.Circle(cx, cy, r / 4, style.grid);
  // The mask circle lies where SkyPoint places that elevation: mask 10 with radius 72 gives 80 *
  // 72 / 90 = 64.
  if (style.mask_elevation != 0)
    canvas.DottedCircle(cx, cy, (90 - style.mask_elevation) * r / 90, kClLime);
  canvas.Line(cx, cy - r, cx, cy + r, style.grid);
  canvas.Line(cx - r, cy, cx + r, cy, style.grid);
  // d = r / sqrt(2) puts the ends of both diagonals on the outer circle.
  const int d = static_cast<int>(r / std::sqrt(2.0));
  canvas.Line(cx - d, cy - d, cx + d, cy + d, style.grid);
  canvas.Line(cx + d, cy - d, cx - d, cy + d, style.grid);
  using H = ui::Canvas::HAlign;
  using V = ui::Canvas::VAlign;
  // CompassBoxes describes the boxes of these four letters, so moving a letter here needs the same
  // change there.
  canvas.Text(cx, cy - r, "N", ui::kClWhite);
  canvas.AlignedText(cx, cy + r, "S", ui::kClWhite, H::Left, V::Bottom);
  canvas.Text(cx - r, cy, "W", ui::kClWhite);
  canvas.AlignedText(cx + r, cy, "O", ui::kClWhite, H::Right, V::Top);
}

ui::Rect PlotTextBox(int x, int y, size_t chars, ui::Canvas::HAlign h, ui::Canvas::VAlign v) {
  // The box is estimated from the character count at a fixed width per character, not measured
  // from the font.
  const int w = static_cast<int>(chars) * kPlotCharWidth;
  const int left = h == ui::Canvas::HAlign::Left    ? x
                   : h == ui::Canvas::HAlign::Right ? x - w
                                                    : x - w / 2;
  const int top = v == ui::Canvas::VAlign::Top      ? y
                  : v == ui::Canvas::VAlign::Bottom ? y - kPlotTextHeight
                                                    : y - kPlotTextHeight / 2;
  return {left, top, w, kPlotTextHeight};
}

bool BoxesOverlap(const ui::Rect& a, const ui::Rect& b) {
  // The comparisons are strict, so boxes that only share an edge do not overlap.
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

std::vector<ui::Rect> CompassBoxes(const PlotGeometry& g) {
  using H = ui::Canvas::HAlign;
  using V = ui::Canvas::VAlign;
  return {PlotTextBox(g.cx, g.cy - g.r, 1, H::Left, V::Top),
          PlotTextBox(g.cx, g.cy + g.r, 1, H::Left, V::Bottom),
          PlotTextBox(g.cx - g.r, g.cy, 1, H::Left, V::Top),
          PlotTextBox(g.cx + g.r, g.cy, 1, H::Right, V::Top)};
}

PlotPoint SkyPoint(const PlotGeometry& g, double elevation, double azimuth_degrees) {
  // Elevation 90 lands on the centre, 0 on the rim and 45 on half the radius.
  const double r = (90.0 - elevation) * g.r / 90.0;
  return Polar(g, azimuth_degrees * kDegree, r);
}

// ---------------------------------------------------------------------------------------------

void SkyPlot::Redraw(const SatelliteTable& table, const UsedSatellites& used, uint32_t options) {
  const bool persistent = (options & kOptPersistent) != 0;
  // A persistent plot draws the grid once and then lets marks build up; otherwise the grid and the
  // set of kept marks are rebuilt on each call.
  if (!persistent || !grid_drawn_) {
    DrawGrid(canvas_, g_, kSkyGrid);
    kept_.clear();
    grid_drawn_ = true;
  }
  struct Mark {
    int number;
    double azimuth;
    PlotPoint at;
  };
  std::vector<Mark> used_marks;
  // Where texts already stand: a number goes on the first side of its mark where it meets
  // none of them (nor leaves the canvas), or is left out.
  std::vector<ui::Rect> taken = CompassBoxes(g_);
  for (const SatelliteRecord& s : table) {
    if (!s.Plotted()) continue;
    const PlotPoint p = SkyPoint(g_, s.elevation, s.azimuth);
    const bool is_used = IsUsed(used, s.number);
    const ui::Colour outline = is_used ? kClMagenta : ui::kClYellow;
    // The first four used satellites in table order are collected before the persistent check, so
    // a mark skipped as already drawn still counts.
    if (is_used && used_marks.size() < 4) used_marks.push_back({s.number, double(s.azimuth), p});
    // kept_ holds position and colour, so a mark already drawn at the same pixel in the same
    // colour is not drawn again.
    if (persistent && !kept_.insert({p.x, p.y, outline}).second) continue;
    canvas_.Disc(p.x, p.y, kSatelliteMark, ui::kClNavy);
    canvas_.Circle(p.x, p.y, kSatelliteMark, outline);
    // The numbers would smear into a trail on a persistent plot.
    // A number that would run off the canvas goes on the mark's left instead.
    if (!persistent) {
      using H = ui::Canvas::HAlign;
      using V = ui::Canvas::VAlign;
      const int m = kSatelliteMark + 1;
      const struct {
        int x, y;
        H h;
        V v;
      } sides[] = {{p.x + m, p.y, H::Left, V::Bottom},   {p.x - m, p.y, H::Right, V::Bottom},
                   {p.x + m, p.y, H::Left, V::Top},      {p.x - m, p.y, H::Right, V::Top},
                   {p.x, p.y - m, H::Centre, V::Bottom}, {p.x, p.y + m, H::Centre, V::Top}};
      std::string number = std::to_string(s.number);
      for (const auto& side : sides) {
        const ui::Rect box = PlotTextBox(side.x, side.y, number.size(), side.h, side.v);
        if (box.left < 0 || box.top < 0 || box.left + box.width > g_.width ||
            box.top + box.height > g_.height)
          continue;
        if (std::any_of(taken.begin(), taken.end(),
                        [&box](const ui::Rect& t) { return BoxesOverlap(box, t); }))
          continue;
        taken.push_back(box);
        // number is moved only here, right before the break, so no later try reads it.
        canvas_.AlignedText(side.x, side.y, std::move(number), outline, side.h, side.v);
        break;
      }
    }
  }
  // The outline needs exactly four collected marks, that is, at least four used satellites
  // plotted. Sorting by azimuth joins them in order around the circle into one closed
  // quadrilateral.
  if ((options & kOptShowSet) && used_marks.size() == 4) {
    std::stable_sort(used_marks.begin(), used_marks.end(),
                     [](const Mark& a, const Mark& b) { return a.azimuth < b.azimuth; });
    for (size_t i = 0; i < 4; ++i) {
      const PlotPoint& a = used_marks[i].at;
      const PlotPoint& b = used_marks[(i + 1) % 4].at;
      canvas_.Line(a.x, a.y, b.x, b.y, kClMagenta);
    }
  }
  if (options & kOptJoinSvs) {
    std::vector<const SatelliteRecord*> tracked;
    for (const SatelliteRecord& s : table)
      if (s.FullyTracked()) tracked.push_back(&s);
    // Fewer than three tracked satellites make no polygon; the last satellite is joined back to
    // the first.
    if (tracked.size() >= 3) {
      std::stable_sort(tracked.begin(), tracked.end(),
                       [](auto* a, auto* b) { return a->azimuth < b->azimuth; });
      for (size_t i = 0; i < tracked.size(); ++i) {
        const SatelliteRecord& a = *tracked[i];
        const SatelliteRecord& b = *tracked[(i + 1) % tracked.size()];
        const PlotPoint pa = SkyPoint(g_, a.elevation, a.azimuth);
        const PlotPoint pb = SkyPoint(g_, b.elevation, b.azimuth);
        canvas_.DottedLine(pa.x, pa.y, pb.x, pb.y, ui::kClYellow);
      }
    }
  }
}

std::string SkyPlot::MouseText(int x, int y, const SatelliteTable& table) const {
  const int dx = x - g_.cx;
  const int dy = g_.cy - y;
  const int d = static_cast<int>(std::sqrt(double(dx) * dx + double(dy) * dy));
  // A point outside the circle, or a circle with no radius, gives no text.
  if (d > g_.r || g_.r <= 0) return "";
  // Every point on the horizontal line through the centre, the centre included, gets this text
  // instead of a position.
  if (dy == 0) return " out of range ";
  double azimuth = std::atan2(double(dx), double(dy)) / kDegree;
  if (azimuth < 0) azimuth += 360.0;
  // Elevation falls linearly from 90 at the centre to 0 at the rim, so half the radius out reads
  // 45.
  const double elevation = (1.0 - double(d) / g_.r) * 90.0;
  const int el = static_cast<int>(elevation);
  const int az = static_cast<int>(azimuth);
  const SatelliteRecord* found = nullptr;
  for (const SatelliteRecord& s : table) {
    if (!s.Plotted()) continue;
    // Azimuths are compared around the circle: 359 and 1 degrees lie two degrees apart.
    const int daz = std::abs(((s.azimuth - az) % 360 + 540) % 360 - 180);
    // A satellite matches when it is within 2 degrees of the truncated elevation and azimuth; the
    // first match in table order wins.
    if (std::abs(s.elevation - el) <= 2 && daz <= 2) {
      found = &s;
      break;
    }
  }
  char buf[96];
  if (found) {
    std::snprintf(buf, sizeof buf, " El.: %6.1f%s Az.: %6.1f%s   SV: %d", elevation, kDegreeSign,
                  azimuth, kDegreeSign, found->number);
  } else {
    std::snprintf(buf, sizeof buf, " El.: %6.1f%s Az.: %6.1f%s", elevation, kDegreeSign, azimuth,
                  kDegreeSign);
  }
  return buf;
}

// ---------------------------------------------------------------------------------------------

int ZoomOut(int radius) {
  // Steps grow with the radius: 20 becomes 25, 75 becomes 100, 150 becomes 200 (250 cut to
  // hundreds) and 600 becomes 1100.
  if (radius < 25) return radius + 5;
  if (radius < 100) return radius + 25;
  const int r = radius < 500 ? radius + 100 : radius + 500;
  return r / 100 * 100;
}

int ZoomIn(int radius) {
  int r;
  if (radius <= 25) {
    r = radius - 5;
  } else if (radius <= 100) {
    r = radius - 25;
  } else {
    r = (radius <= 500 ? radius - 100 : radius - 500) / 100 * 100;
  }
  // For example, 100 becomes 75, 300 becomes 200 and 1100 becomes 600; a result below 1, as from
  // 5, gives 5 instead.
  return r < 1 ? 5 : r;
}

std::string ScaleText(int radius) {
  char buf[32];
  if (radius >= 1000) {
    // Kilometres keep one decimal, cut rather than rounded: 1500 gives 1.5km and 1099 gives 1.0km
    // after the plus-minus sign.
    std::snprintf(buf, sizeof buf, "%s%d.%dkm", kPlusMinus, radius / 1000, radius % 1000 / 100);
  } else {
    std::snprintf(buf, sizeof buf, "%s%dm", kPlusMinus, radius);
  }
  return buf;
}

// ---------------------------------------------------------------------------------------------

PlotPoint PositionPlot::PointOf(double latitude, double longitude, int radius) const {
  // Latitude and longitude differences are in radians; multiplied by kEarthRadius they become
  // distances, and radius of that distance maps to g_.r pixels. A radius below 1 is taken as 1.
  const double scale = g_.r * kEarthRadius / std::max(radius, 1);
  // East to the right, as the compass letters of the grid say, and a degree of longitude only
  // as long as it is at this latitude.
  const double east = (longitude - reference_.longitude) * std::cos(reference_.latitude);
  const double north = latitude - reference_.latitude;
  // Rounded: cut towards zero, a position a hair west of the reference would already sit a
  // pixel off the centre line.
  return {static_cast<int>(std::lround(g_.cx + east * scale)),
          static_cast<int>(std::lround(g_.cy - north * scale))};
}

std::optional<double> PositionPlot::DriftAngle() const {
  if (drift_count_ == 0) return std::nullopt;
  // Takes the mean of up to kDriftSlots recent sample-to-sample steps; a mean of exactly zero has
  // no direction, so no arrow is drawn.
  double dlat = 0, dlon = 0;
  for (size_t i = 0; i < drift_count_; ++i) {
    dlat += drift_[i].latitude;
    dlon += drift_[i].longitude;
  }
  dlat /= double(drift_count_);
  dlon /= double(drift_count_);
  if (dlat == 0 && dlon == 0) return std::nullopt;
  // The bearing runs clockwise from north, with east scaled as in PointOf, and is brought into
  // 0..2pi for Polar.
  double a = std::atan2(dlon * std::cos(reference_.latitude), dlat);
  if (a < 0) a += 2 * kPi;
  return a;
}

void PositionPlot::Update(const ReceiverStatus372& status, uint32_t options, int radius) {
  // Written as !(quality > 0) so that a NaN quality is rejected along with zero or negative ones.
  if (!(status.quality > 0)) return;
  const std::array<double, 3>& xyz = (options & kOptRawData) ? status.raw : status.filtered;
  geo::GeoPosition pos;
  pos.x = xyz[0];
  pos.y = xyz[1];
  pos.z = xyz[2];
  geodesy_.EcefToLatLonAlt(pos);
  if (!std::isfinite(pos.latitude) || !std::isfinite(pos.longitude)) return;
  const Sample now{pos.latitude, pos.longitude};
  // A drift step needs a previous sample; once kDriftSlots entries are filled, the ring overwrites
  // its oldest one.
  if (previous_sample_) {
    drift_[drift_next_] = {now.latitude - previous_sample_->latitude,
                           now.longitude - previous_sample_->longitude};
    drift_next_ = (drift_next_ + 1) % kDriftSlots;
    drift_count_ = std::min(drift_count_ + 1, kDriftSlots);
  }
  previous_sample_ = now;
  // The first usable sample becomes the reference and is neither kept nor plotted as a dot.
  if (!reference_.taken) {
    reference_ = {true, now.latitude, now.longitude};
    DrawBase(options, radius);
    return;
  }
  // Samples beyond kKeptSamples are still drawn live but are lost to a later Redraw.
  if (samples_.size() < kKeptSamples) samples_.push_back(now);
  const PlotPoint p = PointOf(now.latitude, now.longitude, radius);
  // The offsets are a running average that halves the old value with each sample: starting from 0,
  // two samples 10 pixels east give 5, then (5 + 10) / 2 = 7.
  h_offset_ = (h_offset_ + p.x - g_.cx) / 2;
  v_offset_ = (v_offset_ + g_.cy - p.y) / 2;
  // A point is drawn only once a previous one exists; the first point after the reference only
  // sets previous_point_.
  if (previous_point_) DrawDot(p, previous_point_, (options & kOptJoinDots) != 0);
  previous_point_ = p;
  DrawBase(options, radius);
}

void PositionPlot::Redraw(uint32_t options, int radius) {
  DrawDots(radius, (options & kOptJoinDots) != 0);
  DrawBase(options, radius);
}

void PositionPlot::DrawBase(uint32_t options, int radius) {
  // The grid is redrawn on every call; the dots live on layer 1, which DrawDots clears and whose
  // offset is set below.
  DrawGrid(canvas_, g_, kPositionGrid);
  canvas_.AlignedText(g_.width - 4, g_.height - 2, ScaleText(radius), kClLime,
                      ui::Canvas::HAlign::Right, ui::Canvas::VAlign::Bottom);
  if (const std::optional<double> a = DriftAngle()) {
    const int r = g_.r;
    // The arrow's shaft runs from three quarters of the radius to the rim, and the two head
    // strokes start 3 degrees to each side at eleven twelfths of it.
    const PlotPoint tail = Polar(g_, *a, r - r / 4);
    const PlotPoint tip = Polar(g_, *a, r);
    const PlotPoint left = Polar(g_, *a - 3 * kDegree, r - r / 12);
    const PlotPoint right = Polar(g_, *a + 3 * kDegree, r - r / 12);
    canvas_.Line(tail.x, tail.y, tip.x, tip.y, kClLime);
    canvas_.Line(left.x, left.y, tip.x, tip.y, kClLime);
    canvas_.Line(right.x, right.y, tip.x, tip.y, kClLime);
  }
  const bool centre = (options & kOptCenter) != 0;
  // With centring on, layer 1 is shifted back by the averaged displacement; only the horizontal
  // offset is negated, because v_offset_ is measured upwards.
  canvas_.SetLayerOffset(1,
                         centre ? ui::Canvas::Offset{-h_offset_, v_offset_} : ui::Canvas::Offset{});
}

void PositionPlot::DrawDots(int radius, bool join) {
  canvas_.Clear(1);
  // Everything derived from the samples is reset, so replaying them at a new radius rebuilds the
  // offsets and the set of drawn dots from scratch.
  drawn_.clear();
  previous_point_.reset();
  h_offset_ = v_offset_ = 0;
  for (const Sample& s : samples_) {
    const PlotPoint p = PointOf(s.latitude, s.longitude, radius);
    h_offset_ = (h_offset_ + p.x - g_.cx) / 2;
    v_offset_ = (v_offset_ + g_.cy - p.y) / 2;
    if (previous_point_) DrawDot(p, previous_point_, join);
    previous_point_ = p;
  }
}

void PositionPlot::DrawDot(const PlotPoint& p, const std::optional<PlotPoint>& from, bool join) {
  if (join && from) {
    // drawn_ skips a segment or pixel already drawn since the last DrawDots, so a receiver that
    // stays put does not redraw the same dot.
    if (drawn_.insert({from->x, from->y, p.x, p.y}).second)
      canvas_.Line(from->x, from->y, p.x, p.y, kClLime, 1, 1);
  } else if (drawn_.insert({p.x, p.y, p.x, p.y}).second) {
    canvas_.Pixel(p.x, p.y, kClLime, 1);
  }
}

}  // namespace quartell::setup
