// Draws a window model canvas: layer 0 over the background, layer 1 merged into it by OR of the
// pixel colours, the way the sky plot's moving marks are laid over its fixed grid.
#pragma once

#include <QImage>
#include <QSize>

#include "ui/controls.h"

namespace quartell::gui {

// `size` is the image in pixels; the canvas coordinates are multiplied by `scale`.
QImage RenderCanvas(const ui::Canvas& canvas, QSize size, double scale = 1.0);

}  // namespace quartell::gui
