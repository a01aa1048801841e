// One QApplication for a whole test program, on the offscreen platform, made on first use.
#pragma once

#include <QApplication>
#include <QByteArray>

// Fontconfig keeps a cache it never frees; the leak checker of sanitizer builds is told so.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace quartell::gui::testing {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "quartell_gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace quartell::gui::testing
