#include "ui/poll_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ui/form.h"

namespace quartell::ui {

ModalResult PollHost::ShowModal(Form& form) {
  form.Reopen();
  if (form.on_activate) form.on_activate();
  if (on_modal_shown && !form.Closed()) on_modal_shown(form);
  while (!form.Closed() && !quit_) ProcessMessages();
  if (!form.Closed()) form.Close(ModalResult::Cancel);
  return form.GetModalResult();
}

void PollHost::StartTimer(int interval_ms, std::function<void()> tick) {
  tick_ = std::move(tick);
  interval_ = std::chrono::milliseconds(std::max(1, interval_ms));
  next_tick_ = Clock::now() + interval_;
  timer_running_ = true;
}

void PollHost::SetTimerInterval(int interval_ms) {
  const std::chrono::milliseconds ms(std::max(1, interval_ms));
  if (ms == interval_) return;  // the main window sets the same interval on every tick
  interval_ = ms;
  next_tick_ = Clock::now() + interval_;
}

void PollHost::WatchDescriptor(int fd, std::function<void()> on_readable) {
  on_readable_ = std::move(on_readable);
  watched_fd_ = on_readable_ ? fd : -1;
}

void PollHost::FireTickIfDue(Clock::time_point now) {
  if (!timer_running_ || in_tick_ || !tick_ || now < next_tick_) return;
  // The next tick keeps the rhythm; after a stall it comes one interval from now, not at once
  // again for every interval missed.
  next_tick_ += interval_;
  if (next_tick_ <= now) next_tick_ = now + interval_;
  in_tick_ = true;
  if (on_tick_fired) on_tick_fired(now);
  const auto tick = tick_;  // the tick may stop or restart the timer
  tick();
  in_tick_ = false;
}

void PollHost::ProcessMessages() {
  Clock::time_point now = Clock::now();
  auto wait = std::chrono::milliseconds(200);
  if (timer_running_ && !in_tick_) {
    wait = std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(next_tick_ - now));
  }
  pollfd p{watched_fd_, POLLIN, 0};
  const int n = ::poll(&p, watched_fd_ >= 0 ? 1 : 0, static_cast<int>(wait.count()));
  if (n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    const auto call = on_readable_;  // the call may replace the watch
    if (call) call();
  } else if (n > 0 && (p.revents & POLLNVAL) != 0) {
    watched_fd_ = -1;  // closed under us: the tick reads (and renews the watch) from now on
  }
  FireTickIfDue(Clock::now());
}

void PollHost::Run(const std::function<bool()>& done) {
  while (!quit_ && !(done && done())) ProcessMessages();
}

int PollHost::RunCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return WEXITSTATUS(status);
}

}  // namespace quartell::ui
