// A host for tests: message boxes and file dialogs are answered from queues, modal windows run
// a script registered per window class, and time is simulated. ProcessMessages advances the
// clock by one timer interval and fires the timer, so every modal wait ends at once and the same
// way on every run.
//
//   ScriptedHost host;
//   host.answers.push_back(ui::Answer::Yes);              // the next message box says Yes
//   host.OnModal("TTzPanel", [&](ui::Form& f) {           // what the operator does in the window
//     host.Tick(3);                                       // let three timer ticks pass
//     f.Get<ui::Button>("SendTz").Click();
//     f.Close(ui::ModalResult::Ok);                       // left open, it is closed with Cancel
//   });
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/host.h"

namespace quartell::test {

class ScriptedHost : public ui::Host {
 public:
  struct MessageRecord {
    std::string text;
    std::string caption;
    ui::Buttons buttons;
    ui::Icon icon;
  };
  using ModalScript = std::function<void(ui::Form&)>;

  // --- scripted answers and what was asked ---
  // Answers for the next message boxes; when empty, Ok boxes say Ok, questions say No and
  // Ok/Cancel boxes say Cancel.
  std::deque<ui::Answer> answers;
  std::vector<MessageRecord> messages;
  // Answers for the next file dialogs; when empty, the dialog is cancelled.
  std::deque<std::optional<std::string>> open_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::vector<ui::FileDialogSpec> open_requests;
  std::vector<ui::FileDialogSpec> save_requests;

  // What the window of that class does while it is shown modally (after its on_activate).
  void OnModal(const std::string& class_name, ModalScript script) {
    scripts_[class_name] = std::move(script);
  }
  std::vector<std::string> modal_log;  // class names, in the order they were shown

  // Lets `n` timer ticks pass (each advances the simulated time by one interval).
  void Tick(int n = 1);

  // True when a message with exactly this text was shown; how many times.
  bool Asked(const std::string& text) const { return Count(text) > 0; }
  size_t Count(const std::string& text) const;

  // --- what the program did to the host ---
  ui::Form* main_form = nullptr;
  bool quit = false;
  bool timer_running = false;
  int timer_interval = 0;
  uint64_t ticks_fired = 0;
  std::string help_folder;
  std::vector<int> help_shown;  // context numbers; 0 for the contents
  std::vector<std::string> printed;
  std::vector<std::vector<std::string>> commands;
  int command_result = 0;
  std::vector<std::string> clipboard;  // every text put on the clipboard, in order
  std::chrono::system_clock::time_point now =
      std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  int watched_fd = -1;  // the descriptor the program watches for arriving data; -1: none
  // Set: every ProcessMessages first hands over what arrived on the watched descriptor, as a
  // toolkit's event loop does; this is how a modal wait that runs inside a tick (where no further
  // tick comes) still gets its reply.
  bool arrive_while_waiting = false;

  // Data arrives on the watched descriptor: calls the watch once, as the event loop would when
  // the descriptor becomes readable. False when nothing is watched.
  bool Arrive() {
    const auto call = on_readable_;  // the call may replace the watch
    if (watched_fd < 0 || !call) return false;
    call();
    return true;
  }

  // --- ui::Host ---
  ui::Answer Message(const std::string& text, const std::string& caption, ui::Buttons buttons,
                     ui::Icon icon) override;
  std::optional<std::string> OpenFile(const ui::FileDialogSpec& spec) override;
  std::optional<std::string> SaveFile(const ui::FileDialogSpec& spec) override;
  void ShowMain(ui::Form& form) override { main_form = &form; }
  ui::ModalResult ShowModal(ui::Form& form) override;
  void ProcessMessages() override;
  void Quit() override { quit = true; }
  void StartTimer(int interval_ms, std::function<void()> tick) override;
  void SetTimerInterval(int interval_ms) override { timer_interval = interval_ms; }
  void StopTimer() override;
  void WatchDescriptor(int fd, std::function<void()> on_readable) override {
    watched_fd = on_readable ? fd : -1;
    on_readable_ = std::move(on_readable);
  }
  std::chrono::system_clock::time_point Now() override { return now; }
  void SetHelpFolder(const std::string& folder) override { help_folder = folder; }
  void ShowHelp(int context) override { help_shown.push_back(context); }
  void ShowHelpContents() override { help_shown.push_back(0); }
  bool PrintForm(ui::Form& form) override {
    printed.push_back(form.ClassName());
    return true;
  }
  bool SaveCanvasPicture(const ui::Canvas&, const std::string&) override { return true; }
  int RunCommand(const std::vector<std::string>& argv) override {
    commands.push_back(argv);
    return command_result;
  }
  void SetClipboardText(const std::string& text) override { clipboard.push_back(text); }

 private:
  void FireTick();
  std::map<std::string, ModalScript> scripts_;
  std::function<void()> tick_;
  bool in_tick_ = false;
  std::function<void()> on_readable_;
};

}  // namespace quartell::test
