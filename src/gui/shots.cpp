// quartell_shots: runs the program on Qt's offscreen platform and saves pictures of its windows,
// so that their look can be checked without a display.
//
//   quartell_shots OUTDIR [--network ADDR [--password TEXT]] [--wait SECONDS]
//                  [--open MENUENTRY]... [--press CLASS.CONTROL]... [--hold SECONDS]
//                  [--click CONTROL]... [--print] [--dark] [--compare FILE]
//                  [switches of the program]
//
// Run it in a directory as the program would be run (the working directory "data" is made
// below it). With --network the setup file is first set to a network connection to ADDR, so
// that the password dialog appears; with --password it is answered with TEXT (after its
// picture), otherwise cancelled. The main window is taken after --wait seconds (3). Pictures:
// main.png, menu_<entry>.png for every top-level menu, popup_<control>.png for every context
// menu of the main window, <WindowClass>.png for every window shown
// (taken after --hold seconds, 2 by default, then the window is closed; with --press, the named
// controls of that window class are clicked first, in order), message_<n>.png for every message
// box (answered with its default). In every window shown, the labels and buttons named by
// --click are clicked at once; each of its drawing canvases is saved through the host as
// <WindowClass>_<canvas>.png; with --print the window is printed too, into <WindowClass>.pdf.
// With --compare, "Compare with File..." opens on FILE instead of asking for one.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/setup_file.h"
#include "gui/convert.h"
#include "gui/form_view.h"
#include "gui/program_windows.h"
#include "gui/qt_host.h"
#include "setup/config_compare_panel.h"

namespace {

using quartell::gui::FormView;
using quartell::gui::GrabToPng;
using quartell::gui::QtHost;
namespace ui = quartell::ui;

void Say(const QString& s) {
  std::fprintf(stdout, "%s\n", qPrintable(s));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  QStringList cli = QCoreApplication::arguments();
  cli.removeFirst();
  constexpr const char* kUsage =
      "usage: quartell_shots OUTDIR [--network ADDR [--password TEXT]] "
      "[--wait SECONDS] [--open ENTRY]... [--press CLASS.CONTROL]... [--hold SECONDS] "
      "[--click CONTROL]... [--print] [--dark] [--compare FILE] [switches]\n";
  if (!cli.isEmpty() && (cli.front() == "--help" || cli.front() == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option in place of the folder is a mistake, not a folder to make.
  if (cli.isEmpty() || cli.front().startsWith('-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Absolute, since the program changes into its working folder before the first picture.
  const QDir out(QDir(cli.takeFirst()).absolutePath());
  QDir().mkpath(out.path());
  std::vector<std::string> switches;
  QStringList to_open;
  std::vector<std::pair<std::string, std::string>> presses;  // window class, control
  std::optional<std::string> password;
  int wait_ms = 3000;
  int hold_ms = 2000;
  QStringList to_click;
  bool print = false;
  std::optional<std::string> compare_file;
  for (qsizetype i = 0; i < cli.size(); ++i) {
    if (cli[i] == "--network" && i + 1 < cli.size()) {
      namespace core = quartell::core;
      core::SetupRecord setup = core::SetupRecord::Defaults();
      setup.connection_mode = core::kModeNetwork;
      setup.network.ip = cli[++i].toStdString();
      QDir().mkpath("data");
      core::WriteSetup(setup, std::filesystem::path("data") / core::kSetupFileName);
    } else if (cli[i] == "--wait" && i + 1 < cli.size()) {
      wait_ms = std::clamp(cli[++i].toInt(), 1, 600) * 1000;
    } else if (cli[i] == "--password" && i + 1 < cli.size()) {
      password = cli[++i].toStdString();
    } else if (cli[i] == "--open" && i + 1 < cli.size()) {
      to_open << cli[++i];
    } else if (cli[i] == "--press" && i + 1 < cli.size()) {
      const QString what = cli[++i];
      const qsizetype dot = what.indexOf('.');
      if (dot > 0)
        presses.emplace_back(what.left(dot).toStdString(), what.mid(dot + 1).toStdString());
    } else if (cli[i] == "--hold" && i + 1 < cli.size()) {
      hold_ms = std::clamp(cli[++i].toInt(), 1, 3600) * 1000;
    } else if (cli[i] == "--click" && i + 1 < cli.size()) {
      to_click << cli[++i];
    } else if (cli[i] == "--dark") {
      // A dark desktop theme, as the desktop would give one: Fusion with a dark palette.
      QApplication::setStyle("Fusion");
      QPalette dark;
      dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
      dark.setColor(QPalette::WindowText, Qt::white);
      dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
      dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
      dark.setColor(QPalette::Text, Qt::white);
      dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
      dark.setColor(QPalette::ButtonText, Qt::white);
      dark.setColor(QPalette::ToolTipBase, QColor(0x2A, 0x2A, 0x2A));
      dark.setColor(QPalette::ToolTipText, Qt::white);
      dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
      dark.setColor(QPalette::HighlightedText, Qt::black);
      dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
      dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
      dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
      QApplication::setPalette(dark);
    } else if (cli[i] == "--compare" && i + 1 < cli.size()) {
      compare_file = QDir(cli[++i]).absolutePath().toStdString();
    } else if (cli[i] == "--print") {
      print = true;
    } else {
      switches.push_back(cli[i].toStdString());
    }
  }

  QtHost host;
  host.SetUrlOpener([](const QUrl& url) {
    Say("help: " + url.toString());
    return true;
  });
  int messages = 0;
  host.SetMessageHook([&](QMessageBox& box) -> std::optional<ui::Answer> {
    box.show();
    const QString name = QString("message_%1.png").arg(++messages);
    GrabToPng(box, out.filePath(name));
    Say(QString("%1: [%2] %3").arg(name, box.windowTitle(), box.text()));
    box.hide();
    switch (box.standardButton(box.defaultButton())) {
      case QMessageBox::Yes:
        return ui::Answer::Yes;
      case QMessageBox::Cancel:
        return ui::Answer::Cancel;
      case QMessageBox::No:
        return ui::Answer::No;
      default:
        return ui::Answer::Ok;
    }
  });
  ui::Form* main_form = nullptr;
  host.SetShowHook([&](ui::Form& form, QWidget& window) {
    if (&form == main_form) return;
    QPointer<QWidget> w(&window);
    for (const QString& name : to_click) {
      ui::Control* c = form.Find(name.toStdString());
      if (auto* label = dynamic_cast<ui::Label*>(c)) label->Click();
      if (auto* button = dynamic_cast<ui::Button*>(c)) button->Click();
    }
    auto grab = [&form, w, &out, &host, &password, print] {
      if (FormView* v = host.ViewOf(form)) v->FlushLayout();
      const QString cls = quartell::gui::ToQ(form.ClassName());
      const QString name = cls + ".png";
      if (w) GrabToPng(*w, out.filePath(name));
      // The window's own title as the desktop shows it, which the picture leaves out.
      Say(name + ": " + (w ? w->windowTitle() : QString("?")));
      for (const auto& c : form.Controls()) {
        if (c->GetKind() != ui::Kind::Canvas || !c->Visible()) continue;
        const QString file = cls + "_" + quartell::gui::ToQ(c->Name()) + ".png";
        if (host.SaveCanvasPicture(static_cast<const ui::Canvas&>(*c),
                                   out.filePath(file).toStdString()))
          Say(file);
      }
      if (print) {
        QFile::remove(host.PrintFileOf(form));
        if (host.PrintForm(form) &&
            QFile::rename(host.PrintFileOf(form), out.filePath(cls + ".pdf")))
          Say(cls + ".pdf");
      }
      if (password && form.ClassName() == "TSecurityPanel") {
        form.Get<ui::Edit>("CurrentPassword").SetText(*password);
        form.Get<ui::Button>("ConfirmButton").Click();
      }
      if (!form.Closed()) form.Close(ui::ModalResult::Cancel);
    };
    bool pressing = false;
    for (const auto& p : presses) pressing = pressing || p.first == form.ClassName();
    if (!pressing) {
      QTimer::singleShot(hold_ms, &window, grab);
      return;
    }
    QTimer::singleShot(500, &window, [&form, &window, grab, &presses, hold_ms] {
      for (const auto& [cls, control] : presses) {
        if (cls != form.ClassName() || form.Closed()) continue;
        if (auto* b = dynamic_cast<ui::Button*>(form.Find(control))) {
          Say(quartell::gui::ToQ("press " + cls + "." + control));
          b->Click();
        } else {
          Say(quartell::gui::ToQ("no button " + cls + "." + control));
        }
      }
      QTimer::singleShot(std::max(hold_ms - 500, 1), &window, grab);
    });
  });

  auto app = std::make_unique<quartell::core::Application>(
      host, switches, QCoreApplication::applicationDirPath().toStdString(),
      QDir::currentPath().toStdString());
  main_form = &app->MainForm();
  host.SetMainCloseHandler([&app] { app->Exit(); });

  // The script: let the clock answer, take the main window and its menus, open windows, end.
  auto script = [&] {
    FormView* view = host.ViewOf(*main_form);
    QWidget* main = host.WindowOf(*main_form);
    if (!view || !main) {
      Say("no main window");
      app->Exit();
      return;
    }
    view->FlushLayout();
    GrabToPng(*main, out.filePath("main.png"));
    Say("main.png: " + main->windowTitle());
    for (const auto& top : main_form->Menu().Children()) {
      QMenu* menu = view->MenuOf(top->Name());
      if (!menu || !top->Visible()) continue;
      menu->popup(main->mapToGlobal(QPoint(0, 0)));
      GrabToPng(*menu, out.filePath(QString("menu_%1.png").arg(quartell::gui::ToQ(top->Name()))));
      menu->hide();
    }
    for (const auto& control : main_form->Controls()) {
      if (!control->PopupMenu() || !control->Visible()) continue;
      const QString name = "popup_" + quartell::gui::ToQ(control->Name()) + ".png";
      if (QMenu* popup = view->OpenPopupMenu(control->Name())) {
        GrabToPng(*popup, out.filePath(name));
        Say(name);
        popup->close();
      }
    }
    for (const QString& entry : to_open) {
      if (ui::MenuItem* item = main_form->FindMenu(entry.toStdString())) {
        Say("open " + entry);
        item->Click();  // returns when the window has been closed again
      } else {
        Say("no menu entry " + entry);
      }
    }
    app->Exit();
  };

  quartell::gui::RegisterProgramWindows(app->Context());
  if (compare_file) {
    quartell::core::AppContext& ctx = app->Context();
    ctx.windows["CompareWithFile"] = [&ctx, &compare_file] {
      quartell::setup::OpenConfigCompareFile(ctx, *compare_file);
    };
  }
  app->Start();
  // Counted from the end of the start-up, so a password dialog held for its picture does not
  // eat into the clock's time to answer.
  QTimer::singleShot(wait_ms, script);
  if (!host.QuitRequested()) QApplication::exec();
  host.DetachAll();
  app.reset();
  return 0;
}
