// Small translations between the window model's plain values and Qt's.
#pragma once

#include <QColor>
#include <QString>
#include <string>

#include "ui/controls.h"

namespace quartell::gui {

// Texts of the program are UTF-8; texts that came from a clock may be 8-bit single-byte text,
// which is shown as Latin-1 rather than as replacement characters.
QString ToQ(const std::string& s);
std::string FromQ(const QString& s);

// True when the colour names one of the toolkit's own colours rather than an RGB value.
inline bool IsSystemColour(ui::Colour c) {
  return (c & 0xFF000000u) != 0;
}
// 0x00BBGGRR to a QColor; system colours give an invalid QColor (the caller keeps the palette's).
QColor ToQColor(ui::Colour c);

// "Desc (*.cfg)|*.cfg|All files (*.*)|*.*" to "Desc (*.cfg);;All files (*)".
QString ToQtFilter(const std::string& filter);

// The Windows virtual key of a Qt key (16 Shift, 17 Control, 'A'..'Z', ...); 0 when it has none.
int VirtualKey(int qt_key);
// What the forms hear for a key without a virtual key of its own: a code no key sequence waits
// for, so that such a key still breaks a sequence being typed.
inline constexpr int kVkUnmapped = 0xFF;

}  // namespace quartell::gui
