// quartell: monitors and configures a reference clock over a serial line or the network.
#include <QApplication>
#include <QDir>
#include <QString>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "gui/notifier.h"
#include "gui/program_windows.h"
#include "gui/qt_host.h"
#include "gui/signal_watcher.h"

namespace {

constexpr const char* kHelp =
    "Usage: quartell [WORD ...]\n"
    "Monitors and configures a reference clock over a serial line or the network,\n"
    "in a window. The connection is chosen in the program and kept in\n"
    "data/quartell.stp below the folder it was started in.\n"
    "Start-up words (any case, separated by blanks):\n"
    "  ext                 the Extended Controls menu entry\n"
    "  alm                 the almanac menu entries\n"
    "  c8                  the connection window probes COM1 to COM8 only\n"
    "  svs                 the extended satellite view\n"
    "  commcntl            connect buttons on the main window\n"
    "  msg_win             the message window for the clock's text lines\n"
    "  plot_lla, plot_qrf  the position and reference plots\n"
    "  socket_nonblocking  connect to a LAN module without its address check\n"
    "  noreconnect         no automatic reconnect after a lost connection\n"
    "  notify              alarms as desktop notifications too\n"
    "  chkxptconn          check the connection in data/xptchk.dat without a window\n"
    "  record=FILE         record the session's frames into FILE (pcapng, Wireshark)\n"
    "Options:\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "Qt's own options (-platform, -style, ...) are taken as well. For scripts and\n"
    "monitoring without a window: quartell-cli (see man quartell-cli).\n";

// Start-up words this program does not know, after Qt has taken its own options.
std::vector<std::string> UnknownWords(int argc, char** argv) {
  std::vector<std::string> unknown;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // record=FILE takes the rest of its argument as the file name, blanks and all.
    if (QString::fromStdString(arg).trimmed().startsWith("record=", Qt::CaseInsensitive)) continue;
    size_t pos = 0;
    while (pos < arg.size()) {
      const size_t start = arg.find_first_not_of(' ', pos);
      if (start == std::string::npos) break;
      const size_t end = std::min(arg.find(' ', start), arg.size());
      const std::string word = arg.substr(start, end - start);
      if (quartell::core::StartupSwitches({word}) == 0) unknown.push_back(word);
      pos = end;
    }
  }
  return unknown;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts: they need no display.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "quartell " << quartell::core::kVersionText << "\n";
      return 0;
    }
  }
  // Before Qt starts any thread, so that every thread leaves these signals to the watcher.
  quartell::gui::SignalWatcher::BlockTerminationSignals();
  // The connection check shows no window and must run where there is no display.
  if (quartell::core::StartupSwitches(std::vector<std::string>(argv + 1, argv + argc)) &
      quartell::core::kSwChkXptConn)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  for (const std::string& word : UnknownWords(argc, argv))
    std::cerr << "quartell: unknown switch " << word << " ignored (see quartell --help)\n";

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
  // Alarms as desktop notifications, while the operator wants them.
  quartell::core::AppContext& ctx = app->Context();
  quartell::gui::Notifier notifier;
  const size_t notifying = ctx.events.Listen([&ctx, &notifier](const quartell::core::Event& e) {
    if (e.severity != quartell::core::Severity::kAlarm || !ctx.notify_alarms) return;
    notifier.Alarm(QString::fromStdString("QUARTELL: " + e.text),
                   QString::fromStdString(e.clock.empty() ? std::string("the clock") : e.clock));
  });
  app->Start();
  if (!host.QuitRequested()) QApplication::exec();
  // The windows' views let go of the forms before the program's objects that own them go.
  host.DetachAll();
  ctx.events.Forget(notifying);
  const int exit_code = app->ExitCode();
  app.reset();
  return exit_code;
}
