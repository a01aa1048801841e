// The reference of the idle benchmark: a bare Qt Widgets window of the main status window's size
// (its 480 x 330 grown for the desktop's font as the program grows it, so that both draw into
// as many pixels), with 14 labels of which 3 change every second (time, date, a counter).
// Whatever the program spends beyond this while idle is its own.
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cmath>

#include "gui/font_scale.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare");
  auto* grid = new QGridLayout(&window);
  std::array<QLabel*, 14> labels{};
  for (int i = 0; i < 14; ++i) {
    labels[static_cast<size_t>(i)] = new QLabel(QString("label %1").arg(i), &window);
    grid->addWidget(labels[static_cast<size_t>(i)], i % 7, i / 7);
  }
  int count = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    const QDateTime now = QDateTime::currentDateTime();
    labels[0]->setText(now.toString("hh:mm:ss"));
    labels[1]->setText(now.toString("dd.MM.yyyy"));
    labels[2]->setText(QString::number(++count));
  });
  timer.start(1000);
  const double scale = quartell::gui::FontScale(QApplication::font());
  window.resize(static_cast<int>(std::lround(480 * scale)),
                static_cast<int>(std::lround(330 * scale)));
  window.show();
  return app.exec();
}
