#include "reference/qrf_chart.h"

// GCC 12 takes the text member of the canvas's drawing variant for uninitialised when a drawing
// without text is appended (a false alarm of its variant analysis at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace quartell::reference {

namespace {

constexpr ui::Colour kGridGrey = 0x808080;
constexpr ui::Colour kMiddleTeal = 0x808000;
constexpr int kHourStep = 2;     // a vertical grid line every two hours
constexpr int kTenthSteps = 10;  // horizontal lines every 0.1 us

// Every other pixel of a line, as a dotted pen draws it.
void DottedLine(ui::Canvas& c, int x1, int y1, int x2, int y2, ui::Colour colour) {
  if (x1 == x2) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); y += 2) c.Pixel(x1, y, colour);
  } else {
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); x += 2) c.Pixel(x, y1, colour);
  }
}

std::string Label(const char* format, double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

QrfChart::QrfChart(ui::Form& form, int left, int top, int width, int height,
                   const std::filesystem::path& dir,
                   const std::function<void(const std::string&)>& report)
    : canvas_(form.Add<ui::Canvas>("QrfChart", nullptr, ui::Rect{left, top, width, height})),
      width_(width),
      height_(height) {
  // White in every desktop palette: the grid, the points and the black labels are chosen for it.
  canvas_.SetBackground(ui::kClWhite);
  DrawGrid();
  std::string failed;
  const char* names[2] = {kChartLogEvery, kChartLogMinute};
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path path = dir / names[i];
    logs_[i] = std::fopen(path.string().c_str(), "w");
    if (!logs_[i]) {
      if (!failed.empty()) failed += ", ";
      failed += path.string() + " (" + std::strerror(errno) + ")";
    }
  }
  // One notice for whatever could not be created; the chart goes on without those logs.
  if (!failed.empty() && report) report("Chart log not written: " + failed);
}

QrfChart::~QrfChart() {
  CloseLogs();
}

void QrfChart::CloseLogs() {
  for (std::FILE*& f : logs_) {
    if (f) std::fclose(f);
    f = nullptr;
  }
}

void QrfChart::DrawGrid() {
  const int l = Left(), r = Right(), t = Top(), b = Bottom();
  // Hours since the origin: 0 to 24 until the axis scrolls, then on from its left end.
  const double first_hour = start_ / 3600.0;
  for (int h = 0; h <= 24; h += kHourStep) {
    const int x = l + static_cast<int>(std::lround((r - l) * h / 24.0));
    if (h == 0) {
      canvas_.Line(x, t, x, b, kGridGrey);
    } else {
      DottedLine(canvas_, x, t, x, b, kGridGrey);
    }
    canvas_.Text(x - 4, b + 4, Label("%1.0lf", first_hour + h), ui::kClBlack);
  }
  for (int k = 0; k <= kTenthSteps; ++k) {
    // From the bottom edge (-0.5 us) upwards.
    const int y = b - static_cast<int>(std::lround((b - t) * k / double(kTenthSteps)));
    if (k == 0) {
      canvas_.Line(l, y, r, y, kGridGrey);
    } else if (k == kTenthSteps / 2) {
      DottedLine(canvas_, l, y, r, y, kMiddleTeal);
    } else {
      DottedLine(canvas_, l, y, r, y, kGridGrey);
    }
    canvas_.Text(2, y - 6, Label("%2.1lf", -0.5 + 0.1 * k), ui::kClBlack);
  }
  // The offset axis's unit, at its foot, left of the hours.
  canvas_.Text(2, b + 4, "\xC2\xB5s", ui::kClBlack);
}

QrfChart::Point QrfChart::PointFor(uint32_t elapsed, int32_t offset_s, int32_t offset_ns) const {
  const int l = Left(), r = Right(), t = Top(), b = Bottom();
  const double across = std::clamp(
      (static_cast<double>(elapsed) - static_cast<double>(start_)) / kChartSpan, 0.0, 1.0);
  // The offset in microseconds, moved from -0.5..+0.5 into 0..1.
  const double up = offset_s > 0   ? 1.0
                    : offset_s < 0 ? 0.0
                                   : std::clamp(offset_ns * 1e-9 / 1e-6 + 0.5, 0.0, 1.0);
  return {l + static_cast<int>(std::lround(across * (r - l))),
          b - static_cast<int>(std::lround(up * (b - t)))};
}

ui::Colour QrfChart::InstanceColour(int instance) {
  // blue, red, green, aqua, yellow, fuchsia, lime, navy, teal, maroon (0x00BBGGRR)
  static constexpr ui::Colour kColours[10] = {0xFF0000, 0x0000FF, 0x008000, 0xFFFF00, 0x00FFFF,
                                              0xFF00FF, 0x00FF00, 0x800000, 0x808000, 0x000080};
  return instance >= 0 && instance < 10 ? kColours[instance] : ui::kClBlack;
}

void QrfChart::ScrollTo(uint32_t start) {
  start_ = start;
  // Not in time order once the origin has restarted: every point is checked.
  std::erase_if(shown_, [this](const Sample& s) {
    return s.elapsed < start_ || s.elapsed - start_ > kChartSpan;
  });
  canvas_.Clear();
  DrawGrid();
  for (const Sample& s : shown_) {
    const Point p = PointFor(s.elapsed, s.offset_s, s.offset_ns);
    canvas_.Pixel(p.x, p.y, InstanceColour(s.instance));
  }
}

void QrfChart::Plot(int instance, uint32_t elapsed, int32_t offset_s, int32_t offset_ns) {
  if (elapsed < start_) {
    ScrollTo(elapsed / kChartScrollStep * kChartScrollStep);
  } else if (elapsed - start_ > kChartSpan) {
    // Whole steps, the fewest that bring the point inside (the right end itself is inside).
    const uint32_t over = elapsed - start_ - kChartSpan;
    const uint32_t steps = (over + kChartScrollStep - 1) / kChartScrollStep;
    ScrollTo(start_ + steps * kChartScrollStep);
  }
  shown_.push_back({instance, elapsed, offset_s, offset_ns});
  const Point p = PointFor(elapsed, offset_s, offset_ns);
  canvas_.Pixel(p.x, p.y, InstanceColour(instance));
}

void QrfChart::Log(uint32_t elapsed, int32_t ns0, int32_t ns1) {
  auto line = [&](std::FILE* f) {
    if (!f) return;
    std::fprintf(f, "%lu %ld %ld\n", static_cast<unsigned long>(elapsed), static_cast<long>(ns0),
                 static_cast<long>(ns1));
    std::fflush(f);
  };
  line(logs_[0]);
  if (elapsed % 60 == 0) line(logs_[1]);
}

}  // namespace quartell::reference
