// The desktop services the windows ask for: modal showing with the timer running behind,
// message boxes, file dialogs, keys to the main window, help pages, printing, other programs
// and the end of the program on SIGINT/SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <memory>

#include "demo_form.h"
#include "gui/convert.h"
#include "gui/form_view.h"
#include "gui/qt_host.h"
#include "gui/signal_watcher.h"
#include "qt_test_app.h"

namespace quartell::gui {
namespace {

using testing::DemoForm;
using testing::TestApp;

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    host_ = std::make_unique<QtHost>();
  }
  void TearDown() override {
    const bool quit = host_->QuitRequested();
    host_->DetachAll();
    host_.reset();
    // Ending the application's loop holds every later loop shut until the next exec().
    if (quit) {
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
      QCoreApplication::exec();
    }
  }
  // Runs `f` on the modal widget (message box or dialog) once it is up.
  template <class W, class F>
  void WhenModal(F f) {
    auto check = std::make_shared<std::function<void()>>();
    *check = [f, check] {
      if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
        f(w);
        *check = nullptr;  // the timer's copy keeps this alive until it has run
      } else {
        QTimer::singleShot(5, [check] {
          if (*check) (*check)();
        });
      }
    };
    QTimer::singleShot(0, [check] { (*check)(); });
  }

  DemoForm main_form_;  // outlives the host's main window
  std::unique_ptr<QtHost> host_;
};

TEST_F(HostTest, MessageBoxTextCaptionAndButtons) {
  const struct {
    const char* caption;
    ui::Buttons buttons;
    const char* expect_title;
    QMessageBox::StandardButtons expect_buttons;
    QMessageBox::StandardButton press;
    ui::Answer expect_answer;
  } cases[] = {
      {"", ui::Buttons::Ok, "QUARTELL ", QMessageBox::Ok, QMessageBox::Ok, ui::Answer::Ok},
      {"Attention", ui::Buttons::YesNo, "Attention", QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No, ui::Answer::No},
      {"Error", ui::Buttons::OkCancel, "Error", QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Cancel, ui::Answer::Cancel},
      {"Attention", ui::Buttons::YesNoCancel, "Attention",
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, ui::Answer::Yes},
  };
  for (const auto& c : cases) {
    QString seen_text, seen_title;
    QMessageBox::StandardButtons seen_buttons;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      seen_text = box->text();
      seen_title = box->windowTitle();
      seen_buttons = box->standardButtons();
      box->button(c.press)->click();
    });
    const ui::Answer a = host_->Message(" Init Connection failed", c.caption, c.buttons);
    EXPECT_EQ(seen_text, " Init Connection failed");
    EXPECT_EQ(seen_title, c.expect_title);
    EXPECT_EQ(seen_buttons, c.expect_buttons);
    EXPECT_EQ(a, c.expect_answer);
  }
}

TEST_F(HostTest, MessageHookAnswersWithoutShowing) {
  QString title;
  host_->SetMessageHook([&](QMessageBox& box) -> std::optional<ui::Answer> {
    title = box.windowTitle();
    return ui::Answer::Yes;
  });
  EXPECT_EQ(host_->Message("Overwrite ?", "Attention", ui::Buttons::YesNo), ui::Answer::Yes);
  EXPECT_EQ(title, "Attention");
}

TEST_F(HostTest, ModalRunsActivateOnceKeepsTimerAndEndsOnClose) {
  DemoForm form;
  int activations = 0, ticks_seen_in_activate = -1;
  int ticks = 0;
  host_->StartTimer(10, [&] {
    ++ticks;
    if (ticks == 5) form.Close(ui::ModalResult::Ok);
  });
  form.on_activate = [&] {
    ++activations;
    ticks_seen_in_activate = ticks;
    EXPECT_NE(host_->WindowOf(form), nullptr);
  };
  int closes = 0;
  form.on_close = [&] { ++closes; };
  EXPECT_EQ(host_->ShowModal(form), ui::ModalResult::Ok);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(ticks_seen_in_activate, 0);
  EXPECT_EQ(ticks, 5);  // the timer ran behind the window
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(host_->WindowOf(form), nullptr);
  EXPECT_EQ(form.view_observer, nullptr);
  // Shown again, it is a fresh showing.
  ticks = 0;
  EXPECT_EQ(host_->ShowModal(form), ui::ModalResult::Ok);
  EXPECT_EQ(activations, 2);
}

TEST_F(HostTest, AStoredPositionIsAppliedEvenAtTheOrigin) {
  const QPoint places[] = {{0, 0}, {40, 30}};
  for (const QPoint& at : places) {
    SCOPED_TRACE(at.x());
    DemoForm form;
    form.SetPosition(at.x(), at.y());
    QPoint shown(-1, -1);
    WhenModal<QDialog>([&](QDialog* d) {
      shown = d->pos();
      d->close();
    });
    host_->ShowModal(form);
    EXPECT_EQ(shown, at);
  }
  main_form_.SetPosition(0, 0);
  host_->ShowMain(main_form_);
  EXPECT_EQ(host_->WindowOf(main_form_)->pos(), QPoint(0, 0));
}

TEST_F(HostTest, UserClosingTheWindowCancels) {
  DemoForm form;
  int closes = 0;
  form.on_close = [&] { ++closes; };
  WhenModal<QDialog>([](QDialog* d) { d->close(); });
  EXPECT_EQ(host_->ShowModal(form), ui::ModalResult::Cancel);
  EXPECT_EQ(closes, 1);
}

TEST_F(HostTest, EscapePressesTheCancelButtonOnly) {
  DemoForm form;
  auto& cancel = form.Get<ui::Button>("CancelButton");
  int presses = 0;
  cancel.on_click = [&] {
    ++presses;
    form.Close(ui::ModalResult::Cancel);
  };
  // Without a cancel button Escape does nothing; then the button becomes the cancel button.
  WhenModal<QDialog>([&](QDialog* d) {
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(form.Closed());
    cancel.SetCancel(true);
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(host_->ShowModal(form), ui::ModalResult::Cancel);
  EXPECT_EQ(presses, 1);
}

TEST_F(HostTest, ButtonInModalClosesWithItsResult) {
  DemoForm form;
  form.Get<ui::Button>("SendButton").on_click = [&] { form.Close(ui::ModalResult::Ok); };
  form.Get<ui::Edit>("Name").on_change = [&] {};
  WhenModal<QDialog>([&](QDialog*) {
    auto* le = static_cast<QLineEdit*>(host_->ViewOf(form)->WidgetOf("Name"));
    le->selectAll();
    QTest::keyClicks(le, "GPS");
    QTest::mouseClick(host_->ViewOf(form)->WidgetOf("SendButton"), Qt::LeftButton);
  });
  EXPECT_EQ(host_->ShowModal(form), ui::ModalResult::Ok);
  EXPECT_EQ(form.Get<ui::Edit>("Name").Text(), "GPS");
}

TEST_F(HostTest, QuitEndsAModalWindowAndLaterOnesAtOnce) {
  DemoForm form;
  host_->StartTimer(10, [&] { host_->Quit(); });
  EXPECT_EQ(host_->ShowModal(form), ui::ModalResult::Cancel);
  EXPECT_TRUE(host_->QuitRequested());
  DemoForm second;
  int activations = 0;
  second.on_activate = [&] { ++activations; };
  EXPECT_EQ(host_->ShowModal(second), ui::ModalResult::Cancel);
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(host_->Message("x", ""), ui::Answer::Ok);
}

TEST_F(HostTest, ProcessMessagesWaitsAtMostAboutOneTick) {
  QElapsedTimer t;
  t.start();
  host_->ProcessMessages();  // no timer running: bounded by its own wake-up
  EXPECT_LT(t.elapsed(), 1000);
  int ticks = 0;
  host_->StartTimer(20, [&] { ++ticks; });
  t.restart();
  while (ticks < 3 && t.elapsed() < 2000) host_->ProcessMessages();
  EXPECT_EQ(ticks, 3);
  host_->StopTimer();
  EXPECT_FALSE(host_->TimerActive());
}

TEST_F(HostTest, MainWindowKeysReachTheMainFormOnce) {
  DemoForm& form = main_form_;
  std::vector<int> down, up;
  form.on_key_down = [&](int k) { down.push_back(k); };
  form.on_key_up = [&](int k) { up.push_back(k); };
  host_->ShowMain(form);
  QWidget* main = host_->WindowOf(form);
  ASSERT_NE(main, nullptr);
  // The keys go to a focused edit inside the window; the form still hears each one once.
  host_->ViewOf(form)->WidgetOf("Name")->setFocus();
  QWindow* window = main->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::keyPress(window, Qt::Key_Shift);
  QTest::keyPress(window, Qt::Key_Control);
  QTest::keyPress(window, Qt::Key_S);
  // Holding the keys: the repeats (a release and a press each, as X11 sends them) are not heard,
  // so the combination stays in effect until a key is really let go.
  const auto held = Qt::ControlModifier | Qt::ShiftModifier;
  for (int i = 0; i < 3; ++i) {
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, held, QString(), true);
    QCoreApplication::sendEvent(window, &release);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, held, QString(), true);
    QCoreApplication::sendEvent(window, &press);
  }
  QTest::keyRelease(window, Qt::Key_S);
  EXPECT_EQ(down, (std::vector<int>{16, 17, 'S'}));
  EXPECT_EQ(up, (std::vector<int>{'S'}));
  // A key without a virtual key is still heard, as a code no sequence waits for.
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent eject(type, Qt::Key_Eject, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &eject);
  }
  EXPECT_EQ(down, (std::vector<int>{16, 17, 'S', kVkUnmapped}));
  EXPECT_EQ(up, (std::vector<int>{'S', kVkUnmapped}));
  down.clear();

  // Keys of a modal window are its own.
  DemoForm dialog;
  WhenModal<QDialog>([&](QDialog* d) {
    QTest::keyPress(d->windowHandle(), Qt::Key_A);
    dialog.Close();
  });
  host_->ShowModal(dialog);
  EXPECT_TRUE(down.empty());
}

TEST_F(HostTest, ClosingTheMainWindowRunsTheEndSequence) {
  DemoForm& form = main_form_;
  int ends = 0;
  host_->SetMainCloseHandler([&] {
    ++ends;
    host_->Quit();
  });
  host_->ShowMain(form);
  host_->WindowOf(form)->close();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(host_->QuitRequested());
}

TEST_F(HostTest, HelpPagesByContextWithContentsAsFallback) {
  QTemporaryDir tmp;
  ASSERT_TRUE(QDir(tmp.path()).mkpath("help/en"));
  for (const char* page : {"help/en/8.html", "help/en/index.html"}) {
    QFile f(tmp.filePath(page));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::vector<QString> opened;
  host_->SetUrlOpener([&](const QUrl& url) {
    opened.push_back(QFileInfo(url.toLocalFile()).fileName());
    return true;
  });
  // The folder may be given with a file name and Windows separators.
  host_->SetHelpFolder((tmp.path() + "\\help\\en\\tell32.hlp").toStdString());
  EXPECT_EQ(host_->HelpFolder(), QFileInfo(tmp.filePath("help/en")).absoluteFilePath());
  host_->ShowHelp(8);
  host_->ShowHelp(99);
  host_->ShowHelpContents();
  EXPECT_EQ(opened, (std::vector<QString>{"8.html", "index.html", "index.html"}));

  // F1 in a window opens the topic of its help context.
  DemoForm form;
  form.SetHelpContext(8);
  opened.clear();
  WhenModal<QDialog>([&](QDialog* d) {
    QTest::keyPress(d->windowHandle(), Qt::Key_F1);
    // Held down: the repeats open nothing more.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(d->windowHandle(), &repeat);
    QTest::keyRelease(d->windowHandle(), Qt::Key_F1);
    form.Close();
  });
  host_->ShowModal(form);
  EXPECT_EQ(opened, (std::vector<QString>{"8.html"}));
}

// The help viewer is started like every other program: with the signals this program keeps
// blocked for itself unblocked, and a viewer that cannot show the page is reported.
TEST_F(HostTest, HelpViewerStartsWithTheSignalsUnblocked) {
  QTemporaryDir tmp;
  const QString report = tmp.filePath("viewer.txt");
  host_->SetHelpFolder(tmp.path().toStdString());
  host_->SetHelpViewer({"sh", "-c", "{ echo \"$1\"; grep SigBlk /proc/self/status; } > \"$0\"",
                        report.toStdString()});
  std::vector<std::string> messages;
  host_->SetMessageHook([&](QMessageBox& box) -> std::optional<ui::Answer> {
    messages.push_back(box.text().toStdString());
    return ui::Answer::Ok;
  });
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &old);
  host_->ShowHelp(3);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  QElapsedTimer t;
  t.start();
  QStringList lines;
  while (lines.size() < 2 && t.elapsed() < 5000) {
    host_->ProcessMessages();
    QFile f(report);
    if (f.open(QIODevice::ReadOnly))
      lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  ASSERT_EQ(lines.size(), 2) << report.toStdString();
  EXPECT_EQ(lines[0], QUrl::fromLocalFile(QDir(tmp.path()).filePath("index.html")).toString());
  EXPECT_EQ(lines[1].simplified(), "SigBlk: 0000000000000000");
  EXPECT_TRUE(messages.empty());
}

TEST_F(HostTest, HelpThatCannotBeShownIsReported) {
  QTemporaryDir tmp;
  host_->SetHelpFolder(tmp.path().toStdString());
  std::vector<QString> messages;
  host_->SetMessageHook([&](QMessageBox& box) -> std::optional<ui::Answer> {
    messages.push_back(box.windowTitle() + ": " + box.text());
    return ui::Answer::Ok;
  });
  const std::vector<std::vector<std::string>> viewers = {
      {"/nonexistent/viewer"}, {"sh", "-c", "exit 3"}, {}};
  for (const auto& viewer : viewers) {
    messages.clear();
    host_->SetHelpViewer(viewer);
    host_->ShowHelpContents();
    QElapsedTimer t;
    t.start();
    while (messages.empty() && t.elapsed() < 5000) host_->ProcessMessages();
    ASSERT_EQ(messages.size(), 1u) << (viewer.empty() ? "" : viewer.front());
    EXPECT_TRUE(messages[0].startsWith("Help: The help page could not be opened."))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QDir(tmp.path()).filePath("index.html")))
        << messages[0].toStdString();
  }
  // A page the opener could not show is reported the same way.
  messages.clear();
  host_->SetUrlOpener([](const QUrl&) { return false; });
  host_->ShowHelp(8);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(HostTest, FileDialogsTakeTitleFilterAndAnswer) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath("clock.cfg");
  QFile(file).open(QIODevice::WriteOnly);
  ui::FileDialogSpec spec{"Load Configuration", "Configuration files (*.cfg)|*.cfg",
                          tmp.path().toStdString(), "cfg", ""};
  QString title;
  QStringList filters;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    filters = d->nameFilters();
    d->selectFile(file);
    static_cast<QDialog*>(d)->accept();
  });
  const auto chosen = host_->OpenFile(spec);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(QFileInfo(QString::fromStdString(*chosen)), QFileInfo(file));
  EXPECT_EQ(title, "Load Configuration");
  EXPECT_EQ(filters, QStringList{"Configuration files (*.cfg)"});

  // Saving adds the default extension; cancelling gives nothing.
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    d->selectFile(tmp.filePath("newclock"));
    static_cast<QDialog*>(d)->accept();
  });
  const auto saved = host_->SaveFile(spec);
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(QString::fromStdString(*saved).endsWith("newclock.cfg"));
  WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(host_->SaveFile(spec).has_value());
}

TEST_F(HostTest, RunCommandReportsExitCodeWithoutAShell) {
  EXPECT_EQ(host_->RunCommand({"true"}), 0);
  EXPECT_EQ(host_->RunCommand({"sh", "-c", "exit 3"}), 3);
  // Shell syntax is not interpreted: the whole word is the program's name.
  EXPECT_EQ(host_->RunCommand({"true; false"}), -1);
  EXPECT_EQ(host_->RunCommand({"/nonexistent/program"}), -1);
  EXPECT_EQ(host_->RunCommand({}), -1);
}

TEST_F(HostTest, CanvasPictureAndPrintedForm) {
  QTemporaryDir tmp;
  ui::Canvas canvas("Plot", nullptr, {0, 0, 30, 20});
  canvas.SetBackground(ui::kClBlack);
  canvas.Rectangle(0, 0, 30, 20, ui::kClNavy, true);
  canvas.Pixel(3, 4, ui::kClRed, 1);
  const std::string png = tmp.filePath("plot.png").toStdString();
  ASSERT_TRUE(host_->SaveCanvasPicture(canvas, png));
  const QImage img(QString::fromStdString(png));
  EXPECT_EQ(img.size(), QSize(30, 20));
  EXPECT_EQ(QColor(img.pixel(3, 4)), QColor(255, 0, 128));  // red OR navy
  EXPECT_FALSE(host_->SaveCanvasPicture(canvas, "/nonexistent/dir/plot.png"));

  // Offscreen there is no printer to ask: the form goes to a PDF in the working directory.
  const QString old = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  DemoForm form;
  EXPECT_TRUE(host_->PrintForm(form));
  QDir::setCurrent(old);
  const QFileInfo pdf(tmp.filePath("TDemoForm.pdf"));
  EXPECT_TRUE(pdf.exists());
  EXPECT_GT(pdf.size(), 1000);
  EXPECT_EQ(form.view_observer, nullptr);  // the view made for printing let go of the form
}

TEST(SignalWatcher, TerminationSignalsArriveOnTheEventLoop) {
  TestApp();
  SignalWatcher::BlockTerminationSignals();
  std::vector<int> seen;
  SignalWatcher watcher([&](int sig) { seen.push_back(sig); });
  ASSERT_TRUE(watcher.Active());
  raise(SIGTERM);
  raise(SIGINT);
  QElapsedTimer t;
  t.start();
  while (seen.size() < 2 && t.elapsed() < 2000) QCoreApplication::processEvents();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{SIGINT, SIGTERM}));
}

}  // namespace
}  // namespace quartell::gui
