// Small translations between the window model's plain values and Qt's.
#pragma once

#include <QColor>
#include <QString>
#include <string>

#include "ui/controls.h"
#include "ui/palette.h"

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
// The desktop's palette (the application's, which follows the desktop theme and -style) in the
// window model's terms, and a colour of the model in it (system colours resolved).
ui::Palette DesktopPalette();
QColor ShownQColor(ui::Colour c);

// "Desc (*.cfg)|*.cfg|All files (*.*)|*.*" to "Desc (*.cfg);;All files (*)".
QString ToQtFilter(const std::string& filter);

// The Windows virtual key of a Qt key (16 Shift, 17 Control, 'A'..'Z', ...); 0 when it has none.
int VirtualKey(int qt_key);
// What the forms hear for a key without a virtual key of its own: a code no key sequence waits
// for, so that such a key still breaks a sequence being typed.
inline constexpr int kVkUnmapped = 0xFF;

}  // namespace quartell::gui
