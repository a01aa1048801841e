/*
 * Renders a canvas's recorded drawing ops into an image. Layer 0 is painted over the canvas's
 * resolved background. If layer 1 has any ops, it is painted onto black in a second image and
 * merged into the first by a bitwise OR of each pixel. Each layer is drawn at the device pixel
 * ratio, multiplied by the caller's scale and shifted by that layer's offset, with every op
 * dispatched by its kind through one visitor. PaintCanvas renders the image and then stretches it
 * into a target rectangle.
 */
#include "gui/canvas_render.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "gui/convert.h"

namespace quartell::gui {

namespace {

// Each op colour goes through the desktop palette, so system colours follow the current theme.
QColor OpColour(ui::Colour c) {
  return ShownQColor(c);
}

// Merges the lambdas into one visitor for std::visit; the deduction guide below lets it be built
// from lambdas without naming their types.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

QPen OpPen(ui::Colour c, int width, bool dotted) {
  // A width of zero or less still draws a one-pixel line.
  QPen pen(OpColour(c), std::max(1, width));
  if (dotted) {
    // One dot, one gap, in canvas pixels whatever the scale.
    pen.setStyle(Qt::CustomDashLine);
    // Qt measures dash lengths in multiples of the pen width, so a width-2 dotted line gets
    // 2-pixel dots and 4-pixel gaps.
    pen.setDashPattern({1.0, 2.0});
    // The default square cap would lengthen each dot by half the width at both ends and close the
    // gaps.
    pen.setCapStyle(Qt::FlatCap);
  }
  return pen;
}

// Every op sets its own render hints, pen and brush, because the painter keeps the last op's
// state; ops are drawn in order, so later ones cover earlier ones.
void DrawOps(QPainter& p, const std::vector<ui::Canvas::Op>& ops) {
  for (const auto& op : ops) {
    std::visit(Overloaded{
                   [&](const ui::Canvas::LineOp& o) {
                     p.setRenderHint(QPainter::Antialiasing, true);
                     p.setPen(OpPen(o.colour, o.width, o.dotted));
                     // Through the middle of the pixels, as a one-pixel line on the screen would
                     // go.
                     p.drawLine(QPointF(o.x1 + 0.5, o.y1 + 0.5), QPointF(o.x2 + 0.5, o.y2 + 0.5));
                   },
                   [&](const ui::Canvas::CircleOp& o) {
                     p.setRenderHint(QPainter::Antialiasing, true);
                     p.setPen(OpPen(o.colour, 1, o.dotted));
                     p.setBrush(Qt::NoBrush);
                     p.drawEllipse(QPointF(o.cx + 0.5, o.cy + 0.5), o.r, o.r);
                   },
                   [&](const ui::Canvas::DiscOp& o) {
                     p.setRenderHint(QPainter::Antialiasing, true);
                     // The outline has the fill's colour, so the disc's edge does not differ from
                     // its inside.
                     p.setPen(QPen(OpColour(o.colour), 1));
                     p.setBrush(OpColour(o.colour));
                     p.drawEllipse(QPointF(o.cx + 0.5, o.cy + 0.5), o.r, o.r);
                   },
                   [&](const ui::Canvas::RectOp& o) {
                     p.setRenderHint(QPainter::Antialiasing, false);
                     // Right and bottom are outside the rectangle, as the clock program drew them.
                     const QRect r(o.left, o.top, o.right - o.left, o.bottom - o.top);
                     if (o.filled) {
                       p.fillRect(r, OpColour(o.colour));
                     } else {
                       p.setPen(QPen(OpColour(o.colour), 1));
                       p.setBrush(Qt::NoBrush);
                       // A one-pixel outline covers width plus one pixels; with left 10 and right
                       // 20, the shrunk rectangle keeps the outline on columns 10 to 19.
                       p.drawRect(r.adjusted(0, 0, -1, -1));
                     }
                   },
                   [&](const ui::Canvas::TextOp& o) {
                     p.setRenderHint(QPainter::Antialiasing, true);
                     p.setRenderHint(QPainter::TextAntialiasing, true);
                     p.setPen(OpColour(o.colour));
                     // A box around the anchor point large enough for any text, aligned so
                     // that the anchor is the edge or centre the op names.
                     constexpr int kBox = 10000;
                     int left = o.x, top = o.y;
                     Qt::Alignment align;
                     switch (o.h) {
                       case ui::Canvas::HAlign::Left:
                         align = Qt::AlignLeft;
                         break;
                       case ui::Canvas::HAlign::Centre:
                         // With x 100, the box runs from -4900 to 5100, so centred text centres on
                         // 100.
                         left -= kBox / 2, align = Qt::AlignHCenter;
                         break;
                       case ui::Canvas::HAlign::Right:
                         left -= kBox, align = Qt::AlignRight;
                         break;
                     }
                     switch (o.v) {
                       case ui::Canvas::VAlign::Top:
                         align |= Qt::AlignTop;
                         break;
                       case ui::Canvas::VAlign::Middle:
                         top -= kBox / 2, align |= Qt::AlignVCenter;
                         break;
                       case ui::Canvas::VAlign::Bottom:
                         top -= kBox, align |= Qt::AlignBottom;
                         break;
                     }
                     p.drawText(QRect(left, top, kBox, kBox), align, ToQ(o.text));
                   },
                   [&](const ui::Canvas::PixelOp& o) {
                     p.setRenderHint(QPainter::Antialiasing, false);
                     // Under the painter's scale, a 1×1 fill covers scale × scale
                     // device-independent pixels.
                     p.fillRect(o.x, o.y, 1, 1, OpColour(o.colour));
                   },
               },
               op);
  }
}

QImage RenderLayer(const ui::Canvas& canvas, int layer, QSize size, double scale, double dpr,
                   QColor fill) {
  // Sized in device pixels and rounded up: 200×100 logical at ratio 1.5 gives 300×150.
  QImage img(QSize(static_cast<int>(std::ceil(size.width() * dpr)),
                   static_cast<int>(std::ceil(size.height() * dpr))),
             QImage::Format_RGB32);
  // With the ratio set, the painter works in logical coordinates and Qt maps them to the denser
  // pixels.
  img.setDevicePixelRatio(dpr);
  img.fill(fill);
  QPainter p(&img);
  // Scaling comes before the translation, so the layer offset is given in canvas units and is
  // scaled too.
  p.scale(scale, scale);
  const ui::Canvas::Offset off = canvas.LayerOffset(layer);
  p.translate(off.dx, off.dy);
  QFont f = p.font();
  f.setPixelSize(11);  // the plot's coordinates were laid out for an 8-point font at 96 dpi
  p.setFont(f);
  DrawOps(p, canvas.Ops(layer));
  // Painting must be finished before the image is returned.
  p.end();
  return img;
}

}  // namespace

QImage RenderCanvas(const ui::Canvas& canvas, QSize size, double scale, double dpr) {
  // A ratio below 1 is raised to 1, so the picture is never coarser than logical pixels.
  dpr = std::max(dpr, 1.0);
  // A background of the toolkit's own (a lamp on the button face) follows the desktop's palette.
  const QColor background = ShownQColor(canvas.Background());
  QImage base = RenderLayer(canvas, 0, size, scale, dpr, background);
  // With nothing on layer 1, the second image and the merge are skipped.
  if (canvas.Ops(1).empty()) return base;
  // Black is all-zero RGB, so the OR leaves the base unchanged wherever layer 1 drew nothing; base
  // 0xFF808080 with a green 0xFF00FF00 mark gives 0xFF80FF80.
  const QImage top = RenderLayer(canvas, 1, size, scale, dpr, Qt::black);
  for (int y = 0; y < base.height(); ++y) {
    auto* dst = reinterpret_cast<QRgb*>(base.scanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(top.constScanLine(y));
    // Both layers were rendered with the same size and ratio, so their widths and heights match
    // line for line.
    for (int x = 0; x < base.width(); ++x) dst[x] |= src[x];
  }
  return base;
}

void PaintCanvas(QPainter& p, const QRect& target, const ui::Canvas& canvas, double scale,
                 double dpr) {
  const QImage img = RenderCanvas(canvas, target.size(), scale, dpr);
  // The image is stretched to the target, so a higher ratio puts more pixels into the same area.
  p.drawImage(target, img);
}

}  // namespace quartell::gui
