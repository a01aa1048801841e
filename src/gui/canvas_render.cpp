#include "gui/canvas_render.h"

#include <QFont>
#include <QPainter>
#include <type_traits>

#include "gui/convert.h"

namespace quartell::gui {

namespace {

QColor OpColour(ui::Colour c) {
  const QColor q = ToQColor(c);
  return q.isValid() ? q : QColor(Qt::black);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void DrawOps(QPainter& p, const std::vector<ui::Canvas::Op>& ops) {
  for (const auto& op : ops) {
    std::visit(
        Overloaded{
            [&](const ui::Canvas::LineOp& o) {
              p.setPen(QPen(OpColour(o.colour), std::max(1, o.width)));
              p.drawLine(o.x1, o.y1, o.x2, o.y2);
            },
            [&](const ui::Canvas::CircleOp& o) {
              p.setPen(QPen(OpColour(o.colour), 1));
              p.setBrush(Qt::NoBrush);
              p.drawEllipse(QPoint(o.cx, o.cy), o.r, o.r);
            },
            [&](const ui::Canvas::DiscOp& o) {
              p.setPen(QPen(OpColour(o.colour), 1));
              p.setBrush(OpColour(o.colour));
              p.drawEllipse(QPoint(o.cx, o.cy), o.r, o.r);
            },
            [&](const ui::Canvas::RectOp& o) {
              // Right and bottom are outside the rectangle, as the clock program drew them.
              const QRect r(o.left, o.top, o.right - o.left, o.bottom - o.top);
              if (o.filled) {
                p.fillRect(r, OpColour(o.colour));
              } else {
                p.setPen(QPen(OpColour(o.colour), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0, 0, -1, -1));
              }
            },
            [&](const ui::Canvas::TextOp& o) {
              p.setPen(OpColour(o.colour));
              p.drawText(QRect(o.x, o.y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, ToQ(o.text));
            },
            [&](const ui::Canvas::PixelOp& o) { p.fillRect(o.x, o.y, 1, 1, OpColour(o.colour)); },
        },
        op);
  }
}

QImage RenderLayer(const ui::Canvas& canvas, int layer, QSize size, double scale, QColor fill) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(fill);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.scale(scale, scale);
  QFont f = p.font();
  f.setPixelSize(11);  // the plot's coordinates were laid out for an 8-point font at 96 dpi
  p.setFont(f);
  DrawOps(p, canvas.Ops(layer));
  p.end();
  return img;
}

}  // namespace

QImage RenderCanvas(const ui::Canvas& canvas, QSize size, double scale) {
  QColor background = ToQColor(canvas.Background());
  if (!background.isValid()) background = Qt::white;
  QImage base = RenderLayer(canvas, 0, size, scale, background);
  if (canvas.Ops(1).empty()) return base;
  const QImage top = RenderLayer(canvas, 1, size, scale, Qt::black);
  for (int y = 0; y < base.height(); ++y) {
    auto* dst = reinterpret_cast<QRgb*>(base.scanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(top.constScanLine(y));
    for (int x = 0; x < base.width(); ++x) dst[x] |= src[x];
  }
  return base;
}

}  // namespace quartell::gui
