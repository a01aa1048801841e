#include "cli/cli_host.h"

#include <ostream>

#include "ui/controls.h"
#include "ui/form.h"

namespace quartell::cli {

CliHost::CliHost(std::ostream& err) : err_(err) {
  on_modal_shown = [this](ui::Form& form) {
    if (form.ClassName() == "TSecurityPanel") {
      // The desktop asks an operator again after a refusal; a script has only the one password,
      // so a second ask after a refusal is cancelled (the link stays down and the command says
      // why) instead of repeating the refused login for ever.
      if (password_refused_) {
        form.Get<ui::Button>("CancelBtn").Click();
      } else {
        if (before_login) before_login();
        form.Get<ui::Edit>("CurrentPassword").SetText(password);
        form.Get<ui::Button>("ConfirmButton").Click();
      }
    } else if (on_window) {
      on_window(form);
    }
    // A window nobody here answers would wait for an operator for ever.
    if (!form.Closed()) {
      Say("the window \"" + form.Caption() + "\" needs an operator; it was closed");
      form.Close(ui::ModalResult::Cancel);
    }
  };
}

void CliHost::StartTimer(int interval_ms, std::function<void()> tick) {
  (void)interval_ms;  // the first tick sets the interval again
  ui::PollHost::StartTimer(1, std::move(tick));
}

void CliHost::Say(const std::string& text) {
  std::string line;
  bool blank = true;  // drops leading blanks and folds runs of line breaks
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && blank) continue;
    blank = c == ' ';
    line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  last_said_ = line;
  err_ << "quartell-cli: " << line << "\n" << std::flush;
}

ui::Answer CliHost::Message(const std::string& text, const std::string& caption,
                            ui::Buttons buttons, ui::Icon icon) {
  (void)icon;
  messages.push_back(text);
  if (text.rfind("Incorrect Password", 0) == 0) password_refused_ = true;
  if (buttons == ui::Buttons::Ok) {
    if (hold)
      held.push_back(text);
    else
      Say(text);
    return ui::Answer::Ok;
  }
  // A question is one line with what answered it, so that a log shows what was decided.
  const std::string asked = caption.empty() ? text : caption + ": " + text;
  if (!answer) {
    unanswered = true;
    Say(asked);
    Say("this question needs --yes or --no; nothing was done");
    return ui::UnattendedAnswer(buttons);
  }
  Say(asked + (*answer ? " yes (--yes)" : " no (--no)"));
  if (buttons == ui::Buttons::OkCancel) return *answer ? ui::Answer::Ok : ui::Answer::Cancel;
  return *answer ? ui::Answer::Yes : ui::Answer::No;
}

std::optional<std::string> CliHost::OpenFile(const ui::FileDialogSpec& spec) {
  (void)spec;
  return file;
}
std::optional<std::string> CliHost::SaveFile(const ui::FileDialogSpec& spec) {
  (void)spec;
  return file;
}

}  // namespace quartell::cli
