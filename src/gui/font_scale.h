// How much the windows, laid out for an 8-point font at 96 dpi, grow for the desktop's font. On
// its own (Qt Gui only), so that the idle benchmark's reference window takes the program's size.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>

namespace quartell::gui {

// The factor by which forms laid out for an 8-point font at 96 dpi grow for the current font,
// so that no caption is cut off; never below 1.
inline double FontScale(const QFont& font) {
  // An 8-point sans serif at 96 dpi: 5.5 pixels per average letter, 13 pixels per line.
  const QFontMetricsF fm(font);
  const double avg =
      fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) /
      52.0;
  const double s = std::max(avg / 5.5, fm.height() / 13.0);
  return std::clamp(s, 1.0, 3.0);
}

}  // namespace quartell::gui
