// The program as a whole: command line, the main window with its logic, and the end sequence.
// The desktop front end creates one, hands it a host, and runs the host's event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/host.h"

namespace quartell::link {
class Recorder;
}

namespace quartell::core {

struct AppContext;
class TMainForm;

class Application {
 public:
  // `args` are the command-line words after the program name; `program_dir` is the folder of
  // the executable (help pages are found below it); `start_dir` is the current directory at
  // start, below which the working directory "data" is made.
  Application(ui::Host& host, std::vector<std::string> args, std::string program_dir,
              std::string start_dir);
  ~Application();

  // Creates the main window: reads the setup file, connects, shows the window through the host.
  // In connection check mode the whole check runs here and the application asks the host to
  // quit when it is done.
  void Start();
  ui::Form& MainForm();
  AppContext& Context();
  // The main window's close sequence (also for SIGINT/SIGTERM): link release, setup file
  // written, host asked to quit. Safe to call more than once.
  void Exit();
  bool Exited() const;
  // The program's exit status: 0 normally, 1 when the connection check could not write its
  // result file (the failure is reported on standard error).
  int ExitCode() const;
  // With the start-up word record=FILE: why the recording could not be made ("" when it was, or
  // when none was asked for). Start shows it; the session goes on without a recording.
  const std::string& RecordError() const { return record_error_; }

 private:
  void StartRecording(const std::string& path);
  void RecordLinks();

  // Declared first so that it outlives every link, which reports its frames to it.
  std::unique_ptr<link::Recorder> recorder_;
  std::string record_error_;
  std::unique_ptr<AppContext> ctx_;
  std::unique_ptr<TMainForm> main_;
};

}  // namespace quartell::core
