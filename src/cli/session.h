// One run of the program's core for a command: a private start folder whose setup file holds the
// connection the command line asked for (the operator's setup file is read, never written), the
// application started on the CLI host, and waits bounded by --timeout.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
  // Runs the loop until `done` or the time-out (--timeout, or `limit` when shorter); false on
  // the time-out.
  bool WaitFor(const std::function<bool()>& done,
               std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // Runs the loop until the clock has described itself as the main window shows it before an
  // operator would use the menu: the receiver information with the serial string types (their
  // names go into a configuration file's head), or for an older clock without receiver
  // information its identification. False on the time-out.
  bool WaitUntilDescribed();
  // Whether the clock has described itself so far (see WaitUntilDescribed).
  bool Described();
  // A path in the command's private folder, removed with the session.
  std::filesystem::path ScratchFile(const std::string& name) const { return start_dir_ / name; }
  // True when the clock is a long-wave correlation receiver (its identification holds "QLW").
  bool LongWave();
  // Whether a reply of this code has come since the link opened.
  bool Seen(uint16_t code) const { return seen_.count(code) != 0; }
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

  // Called with the program's context before it starts: where a test puts a line of its own.
  std::function<void(core::AppContext&)> on_context;

  // Set by the signal handling: the loop ends at once and Close releases the link.
  std::function<bool()> stop_requested;
  bool Stopped() const { return stop_requested && stop_requested(); }

  // The password the command line names, checked as the module's login takes it: kDone, or
  // kRefused after one line saying why. Public for the tests.
  static int CheckPassword(const std::string& password, const std::string& source,
                           std::string& why);

 private:
  int PrepareStartDir();
  int ReadPassword();
  // The serial device the command names: present, free and permitted, or one line why not.
  int CheckSerialDevice(const std::filesystem::path& device, const std::string& named);
  // Why a network connection could not be made, found by a connection of our own.
  std::string DiagnoseNetwork(const std::string& ip, uint16_t port);
  // Asks at once for what the poll cycle would ask for on its next burst, and for the time.
  void AskFirst();

  CliHost& host_;
  const Invocation& inv_;
  std::filesystem::path program_dir_;
  std::filesystem::path start_dir_;
  std::unique_ptr<core::Application> app_;
  std::optional<core::ClockTime> time_;
  bool position_known_ = false;
  unsigned time_updates_ = 0;
  std::set<uint16_t> seen_;
  std::optional<std::string> open_failure_;
  std::string device_text_;  // the serial device, and the COM name that led to it
  std::optional<std::chrono::system_clock::time_point>
      ident_seen_;  // what the link said when it could not be opened
};

}  // namespace quartell::cli
