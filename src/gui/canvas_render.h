// Draws a window model canvas: layer 0 over the background, layer 1 merged into it by OR of the
// pixel colours, the way the sky plot's moving marks are laid over its fixed grid.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>

#include "ui/controls.h"

namespace quartell::gui {

// `size` is the picture in logical pixels; the canvas coordinates are multiplied by `scale` (the
// window's font factor). With a device pixel ratio above 1 the picture has that many more
// pixels per logical pixel, so that lines, circles and texts stay sharp on a dense screen.
// Lines, circles and texts are drawn antialiased; rectangles and single pixels are not (they
// lie on whole pixels and must keep their exact colours).
QImage RenderCanvas(const ui::Canvas& canvas, QSize size, double scale = 1.0,
                    double device_pixel_ratio = 1.0);

// Draws the canvas into `target` at `logical` size, through a picture of the given resolution
// factor (used to print a canvas sharper than the screen shows it).
void PaintCanvas(QPainter& p, const QRect& target, const ui::Canvas& canvas, double scale,
                 double device_pixel_ratio);

}  // namespace quartell::gui
