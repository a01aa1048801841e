/*
 * Translates between the window model's plain values and Qt's: strings, colours packed as
 * 0x00BBGGRR, the desktop palette, file-dialog filters and key codes. Text is read as UTF-8 only
 * when the byte check passes, otherwise as Latin-1. Model colours are resolved against the palette
 * that is read from QApplication on each call.
 */
#include "gui/convert.h"

#include <QApplication>
#include <QPalette>

#include <QStringList>

namespace quartell::gui {

namespace {

// The lead byte fixes how many continuation bytes follow; the leads C0, C1 and F5 to FF are
// rejected. "é" as C3 A9 passes, while the single Latin-1 byte E9 fails because it opens a
// three-byte sequence.
bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    // With s of size 1 and extra 2, 0 + 2 >= 1, so the sequence runs past the end.
    if (i + extra >= s.size() && extra > 0) return false;  // cut short
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// One pattern list of a Windows filter ("*.cfg;*.txt") as Qt wants it ("*.cfg *.txt").
QString QtPatterns(const QString& windows_patterns) {
  QStringList out;
  for (const QString& p : windows_patterns.split(';', Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    // "*.cfg; *.*" becomes "*.cfg *".
    out << (t == "*.*" ? QString("*") : t);
  }
  return out.join(' ');
}

}  // namespace

QString ToQ(const std::string& s) {
  if (IsValidUtf8(s)) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromQ(const QString& s) {
  return s.toStdString();
}

QColor ToQColor(ui::Colour c) {
  // A nonzero high byte marks a system colour.
  if (IsSystemColour(c)) return QColor();
  // The red channel is the low byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

namespace {
// The high byte stays 0, so a colour read from Qt never counts as a system colour.
ui::Colour Plain(const QColor& q) {
  return static_cast<ui::Colour>(q.red()) | (static_cast<ui::Colour>(q.green()) << 8) |
         (static_cast<ui::Colour>(q.blue()) << 16);
}
}  // namespace

ui::Palette DesktopPalette() {
  const QPalette p = QApplication::palette();
  return {Plain(p.color(QPalette::Window)), Plain(p.color(QPalette::WindowText)),
          Plain(p.color(QPalette::Base)),   Plain(p.color(QPalette::Text)),
          Plain(p.color(QPalette::Button)), Plain(p.color(QPalette::ButtonText))};
}

QColor ShownQColor(ui::Colour c) {
  // The palette is read anew on each call, so a theme change shows on the next repaint.
  return ToQColor(ui::Resolve(c, DesktopPalette()));
}

QString ToQtFilter(const std::string& filter) {
  const QStringList parts = ToQ(filter).split('|');
  QStringList entries;
  // Parts are taken in description/pattern pairs; "Logs (*.log;*.txt)|*.log;*.txt" gives "Logs
  // (*.log *.txt)", with the old parenthesised list replaced.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i].trimmed();
    const QString patterns = QtPatterns(parts[i + 1]);
    // Qt reads the patterns from the parentheses of the description.
    const qsizetype open = desc.lastIndexOf('(');
    if (open >= 0) desc = desc.left(open).trimmed();
    entries << QString("%1 (%2)").arg(desc, patterns);
  }
  // A lone pattern list without "|", such as "*.cfg;*.ini", becomes "*.cfg *.ini" with no
  // description.
  if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty() && entries.isEmpty())
    entries << QtPatterns(parts.back());
  return entries.join(";;");
}

int VirtualKey(int qt_key) {
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
  // Letters and digits map to their ASCII codes and F1 to F24 map to 112 onward, so F5 gives 116;
  // this relies on Qt numbering each of these ranges contiguously.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 112 + (qt_key - Qt::Key_F1);
  switch (qt_key) {
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

}  // namespace quartell::gui
