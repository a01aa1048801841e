// One QApplication for a whole test program, on the offscreen platform, made on first use.
#pragma once

#include <QApplication>
#include <QByteArray>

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
