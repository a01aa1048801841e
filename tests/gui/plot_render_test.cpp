// The Qt drawing of plot canvases: layers, their placement, dotted lines, dense screens, and
// the satellite view printed and saved through the Qt host.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "gui/canvas_render.h"
#include "gui/qt_host.h"
#include "qt_test_app.h"

namespace quartell::gui {
namespace {

using testing::TestApp;

TEST(PlotRender, LayerOffsetMovesOnlyThatLayer) {
  TestApp();
  ui::Canvas canvas("Plot", nullptr, {0, 0, 20, 20});
  canvas.SetBackground(ui::kClBlack);
  canvas.Pixel(5, 5, ui::kClRed);
  canvas.Pixel(5, 5, ui::kClGreen, 1);
  canvas.SetLayerOffset(1, {3, -2});
  const QImage img = RenderCanvas(canvas, QSize(20, 20));
  EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(img.pixel(8, 3)), QColor(0, 255, 0));
}

TEST(PlotRender, DenseScreenGetsMorePixelsForTheSameDrawing) {
  TestApp();
  ui::Canvas canvas("Plot", nullptr, {0, 0, 20, 10});
  canvas.SetBackground(ui::kClBlack);
  canvas.Rectangle(10, 0, 20, 10, ui::kClBlue, true);
  const QImage img = RenderCanvas(canvas, QSize(20, 10), 1.0, 2.0);
  EXPECT_EQ(img.width(), 40);
  EXPECT_EQ(img.height(), 20);
  EXPECT_EQ(QColor(img.pixel(19, 10)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(img.pixel(21, 10)), QColor(0, 0, 255));
  // The font factor scales the drawing too.
  const QImage big = RenderCanvas(canvas, QSize(30, 15), 1.5);
  EXPECT_EQ(QColor(big.pixel(14, 7)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(big.pixel(16, 7)), QColor(0, 0, 255));
}

TEST(PlotRender, DottedLinesLeaveGapsSolidOnesDoNot) {
  TestApp();
  auto lit = [](bool dotted) {
    ui::Canvas canvas("Plot", nullptr, {0, 0, 40, 5});
    canvas.SetBackground(ui::kClBlack);
    if (dotted) {
      canvas.DottedLine(0, 2, 39, 2, ui::kClWhite);
    } else {
      canvas.Line(0, 2, 39, 2, ui::kClWhite);
    }
    const QImage img = RenderCanvas(canvas, QSize(40, 5));
    int n = 0;
    for (int x = 0; x < 40; ++x) n += qGray(img.pixel(x, 2)) > 128;
    return n;
  };
  EXPECT_GE(lit(false), 38);
  EXPECT_GT(lit(true), 8);
  EXPECT_LT(lit(true), 25);
}

// The lit box of a text drawn alone on a black canvas: left, top, right, bottom.
std::array<int, 4> TextBox(ui::Canvas::HAlign h, ui::Canvas::VAlign v) {
  ui::Canvas canvas("Plot", nullptr, {0, 0, 120, 60});
  canvas.SetBackground(ui::kClBlack);
  canvas.AlignedText(60, 30, "\u00B110m", ui::kClWhite, h, v);
  const QImage img = RenderCanvas(canvas, QSize(120, 60));
  std::array<int, 4> box{120, 60, -1, -1};
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x)
      if (qGray(img.pixel(x, y)) > 64)
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

TEST(PlotRender, AlignedTextStandsAgainstItsAnchor) {
  TestApp();
  using H = ui::Canvas::HAlign;
  using V = ui::Canvas::VAlign;
  // Whatever the font's width, a right-aligned text ends at the anchor and a left-aligned one
  // starts there; a centred one straddles it.
  const auto right = TextBox(H::Right, V::Bottom);
  ASSERT_GE(right[2], 0) << "nothing drawn";
  EXPECT_LE(right[2], 60);
  EXPECT_GE(right[2], 56);
  EXPECT_LE(right[3], 30);
  const auto left = TextBox(H::Left, V::Top);
  EXPECT_GE(left[0], 60);
  EXPECT_LE(left[0], 63);
  EXPECT_GE(left[1], 30);
  const auto centre = TextBox(H::Centre, V::Middle);
  EXPECT_LT(centre[0], 60);
  EXPECT_GT(centre[2], 60);
  EXPECT_LE(std::abs((centre[0] + centre[2]) / 2 - 60), 2);
  EXPECT_LT(centre[1], 30);
  EXPECT_GT(centre[3], 30);
}

TEST(PlotRender, PlotSavedAsPngAndWindowPrintedAsPdf) {
  TestApp();
  QtHost host;
  QTemporaryDir tmp;
  ui::Form form("TSvInfoPanel", "Sv Info", 220, 220);
  auto& sky = form.Add<ui::Canvas>("SkyPlot", nullptr, ui::Rect{4, 4, 200, 200});
  // A plot's disc and a satellite's ring halfway up in the east.
  sky.SetBackground(ui::kClBlack);
  sky.Disc(100, 100, 97, ui::kClNavy);
  sky.Disc(150, 100, 4, ui::kClNavy);
  sky.Circle(150, 100, 4, ui::kClYellow);
  const QString png = tmp.filePath("sky.png");
  ASSERT_TRUE(host.SaveCanvasPicture(sky, png.toStdString()));
  const QImage img(png);
  ASSERT_EQ(img.size(), QSize(200, 200));
  const QColor ring(img.pixel(150 + 4, 100));
  EXPECT_GT(ring.red(), 150);  // yellow, smoothed into the navy around it
  EXPECT_GT(ring.green(), 150);
  EXPECT_LT(ring.blue(), 100);
  EXPECT_EQ(QColor(img.pixel(60, 100)), QColor(0, 0, 128));
  EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(0, 0, 0));

  const QString old = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  EXPECT_TRUE(host.PrintForm(form));
  QDir::setCurrent(old);
  const QFileInfo pdf(tmp.filePath("TSvInfoPanel.pdf"));
  EXPECT_TRUE(pdf.exists());
  EXPECT_GT(pdf.size(), 1000);
}

}  // namespace
}  // namespace quartell::gui
