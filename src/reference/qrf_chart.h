// The offset chart of the reference window (start-up switch "plot_qrf"): one pixel per status
// record in the source's colour, over a day horizontally and -0.5 to +0.5 microseconds
// vertically, and two log files of the offsets of the first two sources. A point past the day's
// right end moves the time axis on by a quarter of a day at a time, so a clock watched for days
// keeps its last 18 hours or more in view.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/form.h"

namespace quartell::reference {

inline constexpr const char* kChartLogEvery = "graph0.txt";   // a line per time record
inline constexpr const char* kChartLogMinute = "graph1.txt";  // a line per minute
inline constexpr uint32_t kChartSpan = 24 * 3600;             // seconds across the chart
inline constexpr uint32_t kChartScrollStep = 6 * 3600;        // how far one scroll moves it

class QrfChart {
 public:
  // The plot area inside the canvas: the labels sit left of it and below it.
  static constexpr int kMarginLeft = 36;
  static constexpr int kMarginRight = 12;
  static constexpr int kMarginTop = 8;
  static constexpr int kMarginBottom = 20;

  struct Point {
    int x;
    int y;
    friend bool operator==(const Point&, const Point&) = default;
  };

  // Draws the empty chart on a canvas of `width` x `height` at (0, top) of `form`, and creates
  // (empties) the two log files in `dir`. A log that cannot be created is reported once through
  // `report` and left out; the chart works without it.
  QrfChart(ui::Form& form, int left, int top, int width, int height,
           const std::filesystem::path& dir, const std::function<void(const std::string&)>& report);
  ~QrfChart();
  QrfChart(const QrfChart&) = delete;
  QrfChart& operator=(const QrfChart&) = delete;

  // One point for source `instance`: `elapsed` seconds since the chart's origin, the measured
  // offset in seconds and ns. Points beyond the vertical range sit on its edge; so does any
  // offset of a second or more, on the side of its sign (it is not a small offset because its
  // nanoseconds are). A point past the right end
  // scrolls the time axis on by whole steps until it fits; one before the left end (the origin
  // restarted after a reload) scrolls it back to the step that holds it. A scroll redraws the
  // points kept that are still in view.
  void Plot(int instance, uint32_t elapsed, int32_t offset_s, int32_t offset_ns);
  // The log line "elapsed ns0 ns1" in the first file, and in the second when elapsed is a whole
  // minute. Each line is flushed at once.
  void Log(uint32_t elapsed, int32_t ns0, int32_t ns1);
  // Closes both logs (the destructor does it too).
  void CloseLogs();

  // Where a point falls with the time axis as it is now (clamped to the plot area).
  Point PointFor(uint32_t elapsed, int32_t offset_s, int32_t offset_ns) const;
  // The elapsed seconds at the left end of the time axis (0 until the first scroll).
  uint32_t Start() const { return start_; }
  static ui::Colour InstanceColour(int instance);
  ui::Canvas& Canvas() const { return canvas_; }
  int Left() const { return kMarginLeft; }
  int Right() const { return width_ - kMarginRight; }
  int Top() const { return kMarginTop; }
  int Bottom() const { return height_ - kMarginBottom; }
  bool LogOpen(int which) const { return logs_[which] != nullptr; }

 private:
  struct Sample {
    int instance;
    uint32_t elapsed;
    int32_t offset_s;
    int32_t offset_ns;
  };
  void DrawGrid();
  void ScrollTo(uint32_t start);

  ui::Canvas& canvas_;
  int width_;
  int height_;
  uint32_t start_ = 0;
  // The points in view, to draw again after a scroll.
  std::deque<Sample> shown_;
  std::FILE* logs_[2] = {nullptr, nullptr};
};

}  // namespace quartell::reference
