// The host of quartell-cli: the window-less poll loop, with every message printed to standard
// error as one line, the questions answered from --yes / --no, and the network password dialog
// answered with the password the command line named.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ui/poll_host.h"

namespace quartell::cli {

class CliHost : public ui::PollHost {
 public:
  explicit CliHost(std::ostream& err);

  ui::Answer Message(const std::string& text, const std::string& caption, ui::Buttons buttons,
                     ui::Icon icon) override;
  // The commands hand their file names to the transfers directly; a dialog asked for anyway
  // gets the command's file.
  std::optional<std::string> OpenFile(const ui::FileDialogSpec& spec) override;
  std::optional<std::string> SaveFile(const ui::FileDialogSpec& spec) override;

  // The first tick comes at once instead of after a whole interval: the connect waits for one
  // pass of the loop, which would otherwise sit out 200 ms before the first request.
  void StartTimer(int interval_ms, std::function<void()> tick) override;

  // Prints one line "quartell-cli: TEXT" (line breaks inside become blanks).
  void Say(const std::string& text);
  // The last line Say printed, without its "quartell-cli: ".
  const std::string& LastSaid() const { return last_said_; }

  std::string password;
  std::optional<bool> answer;  // --yes / --no; empty: questions are refused
  std::optional<std::string> file;
  bool unanswered = false;  // a question came that neither --yes nor --no answered
  std::vector<std::string> messages;
  // While set, messages are kept in `held` instead of being printed (the connect, whose
  // failure gets a line of its own).
  bool hold = false;
  std::vector<std::string> held;
  // Called for every other modal window once it is shown: the command that opened it reads it
  // and closes it. A window still open afterwards is closed at once, with a line saying so.
  std::function<void(ui::Form&)> on_window;
  // Called as the login starts, before the password is given: the session has the new link
  // read as soon as the module answers, not on the next tick.
  std::function<void()> before_login;

 private:
  bool password_refused_ = false;
  std::ostream& err_;
  std::string last_said_;
};

}  // namespace quartell::cli
