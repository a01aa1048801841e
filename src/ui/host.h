// Everything a window asks of the desktop around it. The Qt front end implements it for real;
// tests implement it with a script and simulated time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/form.h"

namespace quartell::ui {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };
enum class Icon { None, Information, Warning, Error, Question };

struct FileDialogSpec {
  std::string title;
  std::string filter;       // "Configuration files (*.cfg)|*.cfg|All files (*.*)|*.*"
  std::string initial_dir;  // empty: the current directory
  std::string default_ext;  // without the dot
  std::string file_name;    // proposed name
};

// The answer when nobody is there to give one: OK to a notice, and to a question the answer that
// changes nothing (No, or Cancel).
inline Answer UnattendedAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return Answer::No;
    case Buttons::OkCancel:
      break;
  }
  return Answer::Cancel;
}

class Host {
 public:
  virtual ~Host() = default;

  // A message box. An empty caption means "no caption of its own": the application's title.
  virtual Answer Message(const std::string& text, const std::string& caption,
                         Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
  virtual std::optional<std::string> OpenFile(const FileDialogSpec& spec) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogSpec& spec) = 0;

  // Shows the main window (not modal); returns at once.
  virtual void ShowMain(Form& form) = 0;
  // Shows a window modally: runs its on_activate, keeps the timer running, and returns when the
  // window has been closed (Form::Close) with its modal result.
  virtual ModalResult ShowModal(Form& form) = 0;
  // Handles what is pending once, waiting at most until the next timer tick; modal waits call it
  // in a loop until their countdown has run out.
  virtual void ProcessMessages() = 0;
  // Ends the application's event loop (after the main window's close sequence ran).
  virtual void Quit() = 0;

  // The one repeating timer of the program.
  virtual void StartTimer(int interval_ms, std::function<void()> tick) = 0;
  virtual void SetTimerInterval(int interval_ms) = 0;
  virtual void StopTimer() = 0;
  // Calls `on_readable` from the event loop whenever `fd` (the link's descriptor) has data to
  // read, until another descriptor is given; -1 stops watching. One descriptor at a time. A host
  // without this service keeps it as it is: the timer's tick then reads the link.
  virtual void WatchDescriptor(int fd, std::function<void()> on_readable) {
    (void)fd;
    (void)on_readable;
  }
  // Wall-clock time (simulated in tests).
  virtual std::chrono::system_clock::time_point Now() = 0;

  // Help: the folder of the help pages (per language) and the topic of a context number.
  virtual void SetHelpFolder(const std::string& folder) = 0;
  virtual void ShowHelp(int context) = 0;
  virtual void ShowHelpContents() = 0;

  virtual bool PrintForm(Form& form) = 0;
  virtual bool SaveCanvasPicture(const Canvas& canvas, const std::string& path) = 0;
  // Runs an external program without a shell; returns its exit code or -1 if it could not run.
  virtual int RunCommand(const std::vector<std::string>& argv) = 0;
  // Puts a text on the desktop's clipboard. A host without a clipboard drops it.
  virtual void SetClipboardText(const std::string& text) { (void)text; }
};

}  // namespace quartell::ui
