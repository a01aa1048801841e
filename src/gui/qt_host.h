// The desktop around the program's windows, made of Qt Widgets: the main window, modal windows,
// the timer, message boxes, file dialogs, help pages, printing and running other programs.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/host.h"

class QMessageBox;
class QWidget;
class QObject;

namespace quartell::gui {

class FormView;
class KeyForwarder;

class QtHost : public ui::Host {
 public:
  // Needs a QApplication.
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  ui::Answer Message(const std::string& text, const std::string& caption,
                     ui::Buttons buttons = ui::Buttons::Ok,
                     ui::Icon icon = ui::Icon::None) override;
  std::optional<std::string> OpenFile(const ui::FileDialogSpec& spec) override;
  std::optional<std::string> SaveFile(const ui::FileDialogSpec& spec) override;
  void ShowMain(ui::Form& form) override;
  ui::ModalResult ShowModal(ui::Form& form) override;
  void ProcessMessages() override;
  void Quit() override;
  void StartTimer(int interval_ms, std::function<void()> tick) override;
  void SetTimerInterval(int interval_ms) override;
  void StopTimer() override;
  void WatchDescriptor(int fd, std::function<void()> on_readable) override;
  std::chrono::system_clock::time_point Now() override;
  void SetHelpFolder(const std::string& folder) override;
  void ShowHelp(int context) override;
  void ShowHelpContents() override;
  bool PrintForm(ui::Form& form) override;
  bool SaveCanvasPicture(const ui::Canvas& canvas, const std::string& path) override;
  int RunCommand(const std::vector<std::string>& argv) override;
  void SetClipboardText(const std::string& text) override;

  // What the user's closing of the main window runs (the program's end sequence); without one
  // the main form is closed and the event loop ends.
  void SetMainCloseHandler(std::function<void()> handler) { main_close_ = std::move(handler); }
  bool QuitRequested() const { return quit_requested_; }
  // Forgets every form before the objects that own them go away.
  void DetachAll();

  double Scale() const { return scale_; }
  const QString& HelpFolder() const { return help_folder_; }
  // The view and the window of a form that is shown now (main or modal), or null.
  FormView* ViewOf(const ui::Form& form) const;
  QWidget* WindowOf(const ui::Form& form) const;
  bool TimerActive() const { return timer_.isActive(); }

  // Seams for tests and screenshots.
  // Called with each message box before it is shown; an answer given skips showing it.
  using MessageHook = std::function<std::optional<ui::Answer>(QMessageBox&)>;
  void SetMessageHook(MessageHook hook) { message_hook_ = std::move(hook); }
  // Called once a window is shown and activated (after its on_activate ran).
  using ShowHook = std::function<void(ui::Form&, QWidget&)>;
  void SetShowHook(ShowHook hook) { show_hook_ = std::move(hook); }
  // Opens help pages in place of the help viewer; false reports the page as not opened.
  using UrlOpener = std::function<bool(const QUrl&)>;
  void SetUrlOpener(UrlOpener opener) { url_opener_ = std::move(opener); }
  // The program that shows help pages (the desktop's browser through xdg-open by default), with
  // its first words; the page's address is added as the last one.
  void SetHelpViewer(std::vector<std::string> command) { help_viewer_ = std::move(command); }
  // Where PrintForm writes its PDF when there is no printer dialog to ask (offscreen runs).
  QString PrintFileOf(const ui::Form& form) const;

 private:
  struct Shown {
    ui::Form* form;
    FormView* view;
    QPointer<QWidget> window;
  };
  friend class MainWindow;
  friend class ModalDialog;
  friend class KeyForwarder;

  QWidget* TopWindow() const;
  void MainCloseRequested();
  void OnTick();
  void WindowActivated(ui::Form& form, QWidget& window);
  void OpenHelpPage(const QUrl& page);
  void HelpNotShown(const QUrl& page, const QString& reason);

  double scale_;
  QTimer timer_;
  QTimer wake_;
  std::function<void()> tick_;
  QPointer<QSocketNotifier> link_notifier_;
  std::function<void()> on_readable_;
  bool quit_requested_ = false;
  bool in_tick_ = false;
  std::function<void()> main_close_;
  std::vector<Shown> shown_;  // the main window first, then the modal stack
  QPointer<QWidget> main_window_;
  std::unique_ptr<KeyForwarder> keys_;
  QString help_folder_;
  MessageHook message_hook_;
  ShowHook show_hook_;
  UrlOpener url_opener_;
  std::vector<std::string> help_viewer_{"xdg-open"};
  QObject viewers_;  // the help viewers still running, as its children
};

// Saves a picture of a widget as it is drawn now.
bool GrabToPng(QWidget& widget, const QString& path);

}  // namespace quartell::gui
