#include "gui/qt_host.h"

#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "gui/canvas_render.h"
#include "gui/convert.h"
#include "gui/form_view.h"

namespace quartell::gui {

namespace {

// The application's title; message boxes without a caption of their own carry it.
constexpr const char* kAppTitle = "QUARTELL ";

// Every program started from here: no shell between, its output where ours goes, and the
// signals this program keeps blocked for its own use (SIGINT, SIGTERM) unblocked again.
void PrepareChild(QProcess& process, const std::vector<std::string>& argv) {
  process.setProgram(ToQ(argv.front()));
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << ToQ(argv[i]);
  process.setArguments(args);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setChildProcessModifier([] {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
  });
}

bool Headless() {
  const QString p = QGuiApplication::platformName();
  return p == "offscreen" || p == "minimal";
}

// Follows the form's caption, size and position in its window.
void WatchForm(ui::Form& form, FormView& view, QWidget* window) {
  window->setWindowTitle(ToQ(form.Caption()));
  auto last = std::make_shared<QPoint>(form.Left(), form.Top());
  form.view_observer = [&view, window, last](ui::Form& f) {
    if (window->windowTitle() != ToQ(f.Caption())) window->setWindowTitle(ToQ(f.Caption()));
    if (QPoint(f.Left(), f.Top()) != *last) {
      *last = QPoint(f.Left(), f.Top());
      window->move(*last);
    }
    view.Relayout();
  };
}

}  // namespace

// Passes the main window's key presses and releases (also while one of its menus is open) to
// the main form, once per key event: the event is caught on its way to the window itself,
// before Qt hands it to the focused widget and its parents.
class KeyForwarder : public QObject {
 public:
  explicit KeyForwarder(QtHost& host) : host_(host) {}

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !obj->isWindowType())
      return false;
    auto* window = static_cast<QWindow*>(obj);
    const auto* key = static_cast<QKeyEvent*>(e);
    // A held F1 opens its topic once, not once per repeat.
    if (key->key() == Qt::Key_F1 && e->type() == QEvent::KeyPress &&
        (key->isAutoRepeat() ? IsShown(window) : HelpKey(window)))
      return true;
    QWidget* main = host_.main_window_;
    // A modal window's keys go to its own form (the connection window watches Control).
    for (const auto& s : host_.shown_) {
      if (!s.window || s.window == main || s.window->windowHandle() != window) continue;
      if (!key->isAutoRepeat()) Forward(*s.form, key, e->type() == QEvent::KeyPress);
      return false;
    }
    if (!main || host_.shown_.empty()) return false;
    bool ours = window == main->windowHandle();
    if (!ours) {
      if (QWidget* popup = QApplication::activePopupWidget();
          popup && popup->windowHandle() == window) {
        for (QWidget* w = popup; w; w = w->parentWidget()) ours = ours || w == main;
      }
    }
    if (!ours) return false;
    // A held key repeats as further presses (and releases, on X11); the forms hear it once, so
    // that a key combination stays in effect for as long as it is held.
    if (key->isAutoRepeat()) return false;
    Forward(*host_.shown_.front().form, key, e->type() == QEvent::KeyPress);
    return false;
  }

 private:
  static void Forward(ui::Form& form, const QKeyEvent* key, bool press) {
    int vk = VirtualKey(key->key());
    if (vk == 0) vk = kVkUnmapped;
    if (press) {
      if (form.on_key_down) form.on_key_down(vk);
    } else if (form.on_key_up) {
      form.on_key_up(vk);
    }
  }
  bool IsShown(QWindow* window) const {
    for (const auto& s : host_.shown_) {
      if (s.window && s.window->windowHandle() == window) return true;
    }
    return false;
  }
  // F1 in one of the program's windows opens the help topic of that window.
  bool HelpKey(QWindow* window) {
    for (const auto& s : host_.shown_) {
      if (!s.window || s.window->windowHandle() != window) continue;
      if (s.form->HelpContext() > 0) {
        host_.ShowHelp(s.form->HelpContext());
      } else {
        host_.ShowHelpContents();
      }
      return true;
    }
    return false;
  }
  QtHost& host_;
};

class MainWindow : public QMainWindow {
 public:
  MainWindow(QtHost& host, ui::Form& form) : host_(host), view_(form, host.Scale()) {
    setCentralWidget(view_.Client());
    if (view_.MenuBar()) setMenuBar(view_.MenuBar());
    if (view_.StatusBar()) setStatusBar(view_.StatusBar());
    view_.on_status_bar_added = [this](QStatusBar* bar) { setStatusBar(bar); };
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    WatchForm(form, view_, this);
    if (form.Placed()) move(form.Left(), form.Top());
  }
  ~MainWindow() override = default;
  FormView& View() { return view_; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    host_.MainCloseRequested();
  }
  void moveEvent(QMoveEvent* e) override {
    QMainWindow::moveEvent(e);
    // Where the user puts the window is remembered at the end of the program.
    ui::Form& f = view_.GetForm();
    if (e->spontaneous() && isVisible() && (f.Left() != x() || f.Top() != y()))
      f.SetPosition(x(), y());
  }

 private:
  QtHost& host_;
  FormView view_;
};

class ModalDialog : public QDialog {
 public:
  ModalDialog(QtHost& host, ui::Form& form, QWidget* parent)
      : QDialog(parent), form_(form), view_(form, host.Scale()) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (view_.MenuBar()) box->setMenuBar(view_.MenuBar());
    box->addWidget(view_.Client());
    if (view_.StatusBar()) box->addWidget(view_.StatusBar());
    view_.on_status_bar_added = [box](QStatusBar* bar) { box->addWidget(bar); };
    box->setSizeConstraint(QLayout::SetFixedSize);
    WatchForm(form, view_, this);
    if (form.Placed()) move(form.Left(), form.Top());
    form.close_observer = [this](ui::Form&) { done(QDialog::Rejected); };
  }
  ~ModalDialog() override {
    view_.Detach();
    form_.close_observer = nullptr;
    form_.view_observer = nullptr;
  }
  FormView& View() { return view_; }

  void reject() override {
    if (!form_.Closed()) form_.Close(ui::ModalResult::Cancel);
    QDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (!form_.Closed()) form_.Close(ui::ModalResult::Cancel);
    e->accept();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      // Escape presses the window's cancel button, if it has one, and does nothing otherwise.
      for (const auto& c : form_.Controls()) {
        if (c->GetKind() != ui::Kind::Button) continue;
        auto& b = static_cast<ui::Button&>(*c);
        if (b.IsCancel() && b.Enabled() && b.Visible()) {
          b.Click();
          break;
        }
      }
      e->accept();
      return;
    }
    QDialog::keyPressEvent(e);
  }

 private:
  ui::Form& form_;
  FormView view_;
};

QtHost::QtHost() : scale_(FontScale(QApplication::font())), keys_(new KeyForwarder(*this)) {
  QApplication::setQuitOnLastWindowClosed(false);
  // The tick paces the poll of the clock and nothing that needs millisecond accuracy: a coarse
  // timer lets the system wake this program together with others.
  timer_.setTimerType(Qt::CoarseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { OnTick(); });
  wake_.setSingleShot(true);
  qApp->installEventFilter(keys_.get());
}

QtHost::~QtHost() {
  // Help viewers still running are ended with the host and have nothing more to report.
  for (QObject* viewer : viewers_.children()) viewer->disconnect();
  qApp->removeEventFilter(keys_.get());
  timer_.stop();
  DetachAll();
  delete main_window_.data();
}

void QtHost::DetachAll() {
  for (auto& s : shown_) {
    if (s.view) s.view->Detach();
    s.form->view_observer = nullptr;
    s.form->close_observer = nullptr;
  }
  shown_.clear();
}

FormView* QtHost::ViewOf(const ui::Form& form) const {
  for (const auto& s : shown_) {
    if (s.form == &form) return s.view;
  }
  return nullptr;
}

QWidget* QtHost::WindowOf(const ui::Form& form) const {
  for (const auto& s : shown_) {
    if (s.form == &form) return s.window;
  }
  return nullptr;
}

QWidget* QtHost::TopWindow() const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (it->window && it->window->isVisible()) return it->window;
  }
  return nullptr;
}

ui::Answer QtHost::Message(const std::string& text, const std::string& caption, ui::Buttons buttons,
                           ui::Icon icon) {
  ui::Answer fallback = ui::Answer::Ok;
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  QMessageBox::StandardButton first = QMessageBox::Ok;
  switch (buttons) {
    case ui::Buttons::Ok:
      break;
    case ui::Buttons::OkCancel:
      set = QMessageBox::Ok | QMessageBox::Cancel;
      fallback = ui::Answer::Cancel;
      break;
    case ui::Buttons::YesNo:
      set = QMessageBox::Yes | QMessageBox::No;
      first = QMessageBox::Yes;
      fallback = ui::Answer::No;
      break;
    case ui::Buttons::YesNoCancel:
      set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      first = QMessageBox::Yes;
      fallback = ui::Answer::Cancel;
      break;
  }
  if (quit_requested_) return fallback;
  QMessageBox::Icon qicon = QMessageBox::NoIcon;
  switch (icon) {
    case ui::Icon::None:
      break;
    case ui::Icon::Information:
      qicon = QMessageBox::Information;
      break;
    case ui::Icon::Warning:
      qicon = QMessageBox::Warning;
      break;
    case ui::Icon::Error:
      qicon = QMessageBox::Critical;
      break;
    case ui::Icon::Question:
      qicon = QMessageBox::Question;
      break;
  }
  QMessageBox box(qicon, caption.empty() ? QString(kAppTitle) : ToQ(caption), ToQ(text), set,
                  TopWindow());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(first);
  if (message_hook_) {
    if (auto answer = message_hook_(box)) return *answer;
  }
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
      return ui::Answer::Ok;
    case QMessageBox::Cancel:
      return ui::Answer::Cancel;
    case QMessageBox::Yes:
      return ui::Answer::Yes;
    case QMessageBox::No:
      return ui::Answer::No;
    default:
      return fallback;
  }
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* parent, const ui::FileDialogSpec& spec,
                                         bool save) {
  const QString dir = spec.initial_dir.empty() ? QDir::currentPath() : ToQ(spec.initial_dir);
  QFileDialog dlg(parent, ToQ(spec.title), dir, ToQtFilter(spec.filter));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!spec.default_ext.empty()) dlg.setDefaultSuffix(ToQ(spec.default_ext));
  if (!spec.file_name.empty()) dlg.selectFile(ToQ(spec.file_name));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return FromQ(dlg.selectedFiles().front());
}

}  // namespace

std::optional<std::string> QtHost::OpenFile(const ui::FileDialogSpec& spec) {
  if (quit_requested_) return std::nullopt;
  return RunFileDialog(TopWindow(), spec, false);
}

std::optional<std::string> QtHost::SaveFile(const ui::FileDialogSpec& spec) {
  if (quit_requested_) return std::nullopt;
  return RunFileDialog(TopWindow(), spec, true);
}

void QtHost::ShowMain(ui::Form& form) {
  if (quit_requested_) return;
  if (!main_window_) {
    auto* win = new MainWindow(*this, form);
    main_window_ = win;
    form.close_observer = [this](ui::Form&) { Quit(); };
    shown_.insert(shown_.begin(), Shown{&form, &win->View(), win});
    win->show();
    if (form.on_activate) form.on_activate();
    WindowActivated(form, *win);
  } else {
    main_window_->show();
    main_window_->raise();
  }
}

ui::ModalResult QtHost::ShowModal(ui::Form& form) {
  if (quit_requested_) return ui::ModalResult::Cancel;
  form.Reopen();
  ModalDialog dlg(*this, form, TopWindow());
  shown_.push_back(Shown{&form, &dlg.View(), &dlg});
  QTimer::singleShot(0, &dlg, [this, &form, &dlg] {
    if (form.on_activate) form.on_activate();
    if (!form.Closed()) WindowActivated(form, dlg);
  });
  dlg.exec();
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                              [&form](const Shown& s) { return s.form == &form; }),
               shown_.end());
  // Ended by the end of the program rather than by the window itself.
  if (!form.Closed()) form.Close(ui::ModalResult::Cancel);
  return form.GetModalResult();
}

void QtHost::WindowActivated(ui::Form& form, QWidget& window) {
  if (!show_hook_) return;
  if (FormView* v = ViewOf(form)) v->FlushLayout();
  show_hook_(form, window);
}

void QtHost::ProcessMessages() {
  if (quit_requested_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // Waits for something to handle, but never past the next tick.
  wake_.start(timer_.isActive() ? std::max(1, timer_.interval()) : 200);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wake_.stop();
}

void QtHost::Quit() {
  quit_requested_ = true;
  for (auto& s : shown_) {
    if (s.window) s.window->hide();
  }
  QCoreApplication::exit(0);
}

void QtHost::MainCloseRequested() {
  if (main_close_) {
    main_close_();
  } else if (!shown_.empty()) {
    shown_.front().form->Close(ui::ModalResult::Cancel);
  }
  if (!quit_requested_) Quit();
}

void QtHost::StartTimer(int interval_ms, std::function<void()> tick) {
  tick_ = std::move(tick);
  timer_.start(std::max(1, interval_ms));
}

void QtHost::SetTimerInterval(int interval_ms) {
  // Setting the interval restarts the timer; the main window sets the same one on every tick.
  const int ms = std::max(1, interval_ms);
  if (timer_.interval() != ms) timer_.setInterval(ms);
}

void QtHost::StopTimer() {
  timer_.stop();
}

void QtHost::WatchDescriptor(int fd, std::function<void()> on_readable) {
  // This may run from inside the notifier's own signal (the link replaced by a frame handler):
  // the old notifier is only switched off here and deleted once the event loop has left it.
  if (link_notifier_) {
    link_notifier_->setEnabled(false);
    link_notifier_->deleteLater();
    link_notifier_ = nullptr;
  }
  on_readable_ = std::move(on_readable);
  if (fd < 0 || !on_readable_) return;
  link_notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, &timer_);
  QObject::connect(link_notifier_, &QSocketNotifier::activated, link_notifier_, [this] {
    const auto call = on_readable_;  // the call may replace on_readable_
    if (call) call();
  });
}

void QtHost::OnTick() {
  if (in_tick_) return;
  in_tick_ = true;
  if (tick_) tick_();
  for (auto& s : shown_) {
    if (s.view) s.view->SyncNewControls();
  }
  in_tick_ = false;
}

std::chrono::system_clock::time_point QtHost::Now() {
  return std::chrono::system_clock::now();
}

void QtHost::SetHelpFolder(const std::string& folder) {
  QString f = ToQ(folder);
  f.replace('\\', '/');
  const QFileInfo info(f);
  if (info.isFile() || (!info.exists() && !info.suffix().isEmpty())) f = info.path();
  while (f.size() > 1 && f.endsWith('/')) f.chop(1);
  if (QFileInfo(f).isDir()) {
    help_folder_ = QFileInfo(f).absoluteFilePath();
    return;
  }
  // The folder named is not there: look for the same language below the program, where a build
  // keeps it, and in the installed layout.
  const QString lang = QFileInfo(f).fileName();
  const QDir exe(QCoreApplication::applicationDirPath());
  for (const QString& base : {exe.filePath("help"), exe.filePath("../share/quartell/help")}) {
    const QString candidate = lang.isEmpty() ? base : base + "/" + lang;
    if (QFileInfo(candidate).isDir()) {
      help_folder_ = QFileInfo(candidate).canonicalFilePath();
      return;
    }
  }
  help_folder_ = f;
}

void QtHost::ShowHelp(int context) {
  if (help_folder_.isEmpty()) return;
  const QDir dir(help_folder_);
  QString page = dir.filePath(QString::number(context) + ".html");
  if (!QFileInfo::exists(page)) page = dir.filePath("index.html");
  OpenHelpPage(QUrl::fromLocalFile(page));
}

void QtHost::ShowHelpContents() {
  if (help_folder_.isEmpty()) return;
  OpenHelpPage(QUrl::fromLocalFile(QDir(help_folder_).filePath("index.html")));
}

void QtHost::OpenHelpPage(const QUrl& page) {
  if (url_opener_) {
    if (!url_opener_(page)) HelpNotShown(page, QString());
    return;
  }
  if (help_viewer_.empty() || help_viewer_.front().empty()) {
    HelpNotShown(page, "There is no program set to show it.");
    return;
  }
  std::vector<std::string> argv = help_viewer_;
  argv.push_back(FromQ(page.toString()));
  // Not waited for: the viewer may stay until its browser is closed. Its end is looked at only
  // to tell the user when it could not show the page.
  auto* viewer = new QProcess(&viewers_);
  PrepareChild(*viewer, argv);
  const QString name = ToQ(help_viewer_.front());
  QObject::connect(viewer, &QProcess::errorOccurred, viewer,
                   [this, viewer, page, name](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     viewer->deleteLater();
                     HelpNotShown(page,
                                  QString("The program \"%1\" could not be started.").arg(name));
                   });
  QObject::connect(viewer, &QProcess::finished, viewer,
                   [this, viewer, page, name](int code, QProcess::ExitStatus status) {
                     viewer->deleteLater();
                     if (status == QProcess::NormalExit && code == 0) return;
                     HelpNotShown(page, QString("The program \"%1\" failed (exit code %2).")
                                            .arg(name)
                                            .arg(status == QProcess::NormalExit ? code : -1));
                   });
  viewer->start();
}

void QtHost::HelpNotShown(const QUrl& page, const QString& reason) {
  QString text = "The help page could not be opened.";
  if (!reason.isEmpty()) text += "\n" + reason;
  text += "\n\nOpen this file in a web browser instead:\n" + page.toLocalFile();
  Message(FromQ(text), "Help", ui::Buttons::Ok, ui::Icon::Warning);
}

QString QtHost::PrintFileOf(const ui::Form& form) const {
  return QDir::current().filePath(ToQ(form.ClassName()) + ".pdf");
}

bool QtHost::PrintForm(ui::Form& form) {
  std::unique_ptr<FormView> temporary;
  QWidget* target = WindowOf(form);
  if (!target) {
    temporary = std::make_unique<FormView>(form, scale_);
    target = temporary->Client();
  }
  QPrinter printer(QPrinter::HighResolution);
  if (Headless()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PrintFileOf(form));
  } else if (QPrinterInfo::availablePrinters().isEmpty()) {
    // No printer set up: the page goes into a PDF file the user names.
    ui::FileDialogSpec spec;
    spec.title = "Print to PDF";
    spec.filter = "PDF files (*.pdf)|*.pdf";
    spec.default_ext = "pdf";
    spec.file_name = form.ClassName() + ".pdf";
    const std::optional<std::string> path = SaveFile(spec);
    if (!path) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQ(*path));
  } else {
    QPrintDialog dlg(&printer, TopWindow());
    if (dlg.exec() != QDialog::Accepted) return false;
  }
  QPainter p;
  if (!p.begin(&printer)) return false;
  // As large as on the screen, made smaller only if the page is too small for it; drawn with as
  // many pixels as the printer resolves at that size (at most four per screen pixel), so that
  // plots and texts come out sharp rather than as an enlarged screen picture.
  const QRect page = p.viewport();
  const QSize logical = target->size();
  const double screen_dpi = std::max(1, target->logicalDpiX());
  double f = printer.resolution() / screen_dpi;
  f = std::min({f, page.width() / std::max(1.0, double(logical.width())),
                page.height() / std::max(1.0, double(logical.height()))});
  QPixmap picture(QSize(static_cast<int>(std::ceil(logical.width() * std::clamp(f, 1.0, 4.0))),
                        static_cast<int>(std::ceil(logical.height() * std::clamp(f, 1.0, 4.0)))));
  picture.setDevicePixelRatio(std::clamp(f, 1.0, 4.0));
  picture.fill(target->palette().color(QPalette::Window));
  target->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawPixmap(
      QRect(0, 0, static_cast<int>(logical.width() * f), static_cast<int>(logical.height() * f)),
      picture);
  return p.end();
}

bool QtHost::SaveCanvasPicture(const ui::Canvas& canvas, const std::string& path) {
  const ui::Rect& g = canvas.Geometry();
  if (g.width <= 0 || g.height <= 0) return false;
  // One picture pixel per canvas pixel, times the screen's pixel density: on a dense screen the
  // file is as sharp as what the window shows.
  double dpr = 1.0;
  if (qGuiApp && qGuiApp->primaryScreen()) dpr = qGuiApp->primaryScreen()->devicePixelRatio();
  dpr = std::max(1.0, dpr);
  QImage img = RenderCanvas(canvas, QSize(g.width, g.height), 1.0, dpr);
  img.setDevicePixelRatio(1.0);
  return img.save(ToQ(path), "PNG");
}

int QtHost::RunCommand(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return -1;
  QProcess process;
  PrepareChild(process, argv);
  process.start();
  if (!process.waitForStarted()) return -1;
  // The windows stay alive (and the timer runs) while the program runs.
  while (process.state() != QProcess::NotRunning && !quit_requested_) ProcessMessages();
  if (process.state() != QProcess::NotRunning) return -1;
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

void QtHost::SetClipboardText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQ(text));
}

bool GrabToPng(QWidget& widget, const QString& path) {
  return widget.grab().toImage().save(path, "PNG");
}

}  // namespace quartell::gui
