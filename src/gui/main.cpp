// quartell: monitors and configures a reference clock over a serial line or the network.
#include <QApplication>
#include <QDir>
#include <memory>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/setup_file.h"
#include "gui/program_windows.h"
#include "gui/qt_host.h"
#include "gui/signal_watcher.h"

int main(int argc, char** argv) {
  // Before Qt starts any thread, so that every thread leaves these signals to the watcher.
  quartell::gui::SignalWatcher::BlockTerminationSignals();
  // The connection check shows no window and must run where there is no display.
  if (quartell::core::StartupSwitches(std::vector<std::string>(argv + 1, argv + argc)) &
      quartell::core::kSwChkXptConn)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);

  quartell::gui::QtHost host;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto app = std::make_unique<quartell::core::Application>(
      host, std::move(args), QCoreApplication::applicationDirPath().toStdString(),
      QDir::currentPath().toStdString());
  host.SetMainCloseHandler([&app] { app->Exit(); });
  quartell::gui::SignalWatcher terminations([&app, &host](int) {
    app->Exit();
    if (!host.QuitRequested()) host.Quit();
  });

  quartell::gui::RegisterProgramWindows(app->Context());
  app->Start();
  if (!host.QuitRequested()) QApplication::exec();
  // The windows' views let go of the forms before the program's objects that own them go.
  host.DetachAll();
  const int exit_code = app->ExitCode();
  app.reset();
  return exit_code;
}
