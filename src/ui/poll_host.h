// A host without a window system: a POSIX poll loop that runs the program's timer and reads the
// link as soon as its descriptor is readable. The dialogs (messages, file names) are left to the
// front end that builds on it, such as the command-line program or a benchmark.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui/host.h"

namespace quartell::ui {

class PollHost : public Host {
 public:
  // Modal windows have no screen here: on_activate runs, then the loop runs until the window is
  // closed (by a reply handler, a script of the front end, or Quit).
  ModalResult ShowModal(Form& form) override;
  void ShowMain(Form& form) override { (void)form; }
  // Waits for the link's descriptor or the next tick, whichever comes first, and handles it.
  void ProcessMessages() override;
  void Quit() override { quit_ = true; }
  bool QuitRequested() const { return quit_; }

  void StartTimer(int interval_ms, std::function<void()> tick) override;
  void SetTimerInterval(int interval_ms) override;
  void StopTimer() override { timer_running_ = false; }
  void WatchDescriptor(int fd, std::function<void()> on_readable) override;
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }

  void SetHelpFolder(const std::string& folder) override { (void)folder; }
  void ShowHelp(int context) override { (void)context; }
  void ShowHelpContents() override {}
  bool PrintForm(Form& form) override {
    (void)form;
    return false;
  }
  bool SaveCanvasPicture(const Canvas& canvas, const std::string& path) override {
    (void)canvas;
    (void)path;
    return false;
  }
  // Runs the program without a shell; its exit code, or -1 when it could not be run.
  int RunCommand(const std::vector<std::string>& argv) override;

  // Runs the loop until Quit, or until `done` reports true.
  void Run(const std::function<bool()>& done = {});

  // Called for every modal window once its on_activate ran: where a front end without a screen
  // answers the window (fills a password, presses a button) or leaves it to its reply handler.
  std::function<void(Form&)> on_modal_shown;
  // When the timer's ticks ran (steady clock), for those who measure its regularity.
  std::function<void(std::chrono::steady_clock::time_point)> on_tick_fired;

 private:
  using Clock = std::chrono::steady_clock;
  void FireTickIfDue(Clock::time_point now);

  bool quit_ = false;
  bool timer_running_ = false;
  bool in_tick_ = false;
  std::chrono::milliseconds interval_{200};
  Clock::time_point next_tick_{};
  std::function<void()> tick_;
  int watched_fd_ = -1;
  std::function<void()> on_readable_;
};

}  // namespace quartell::ui
