// One run of the program's core for a command: a private start folder whose setup file holds the
// connection the command line asked for (the operator's setup file is read, never written), the
// application started on the CLI host, and waits bounded by --timeout.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/args.h"
#include "cli/cli_host.h"
#include "core/application.h"
#include "core/status_display.h"

namespace quartell::cli {

class Session {
 public:
  Session(CliHost& host, const Invocation& inv, std::filesystem::path program_dir);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Prepares the connection and connects: kDone with an open link, else the exit status (after
  // a message saying what to check).
  int Open();
  // Runs the loop until `done` or the time-out; false on the time-out.
  bool WaitFor(const std::function<bool()>& done);
  // Runs the loop until the clock has described itself as the main window shows it before an
  // operator would use the menu: the receiver information with the serial string types (their
  // names go into a configuration file's head), or for an older clock without receiver
  // information its identification. False on the time-out.
  bool WaitUntilDescribed();
  // Runs the loop until `done` without a time-out (ends early when asked to stop).
  void RunUntil(const std::function<bool()>& done);
  // The program's end: the link release goes out.
  void Close();

  core::AppContext& Ctx() { return app_->Context(); }
  ui::Form& MainForm() { return app_->MainForm(); }
  core::TMainForm& Main();
  // The clock's last current-time record, as the main window showed it.
  const std::optional<core::ClockTime>& LastTime() const { return time_; }
  bool PositionKnown() const { return position_known_; }
  // Counts every current-time record, for commands that print on each update.
  unsigned TimeUpdates() const { return time_updates_; }

  // Set by the signal handling: the loop ends at once and Close releases the link.
  std::function<bool()> stop_requested;

 private:
  int PrepareStartDir();
  int ReadPassword();

  CliHost& host_;
  const Invocation& inv_;
  std::filesystem::path program_dir_;
  std::filesystem::path start_dir_;
  std::unique_ptr<core::Application> app_;
  std::optional<core::ClockTime> time_;
  bool position_known_ = false;
  unsigned time_updates_ = 0;
};

}  // namespace quartell::cli
