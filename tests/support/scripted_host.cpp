/*
 * Each dialog call records its request before taking an answer from the front of its queue, so
 * tests can check what was asked even when the queue ran dry and a default was used. ShowModal
 * reopens the form, logs its class, runs on_activate and then the script for that class, and
 * closes the form with Cancel if it is still open. FireTick is the only place the simulated clock
 * moves, and Tick and ProcessMessages both go through it.
 */
#include "support/scripted_host.h"

namespace quartell::test {

namespace {
// Used when timer_interval is 0 or negative, so the clock still moves: with no interval set, each
// tick adds 200 ms.
constexpr int kDefaultInterval = 200;
}

size_t ScriptedHost::Count(const std::string& text) const {
  size_t n = 0;
  // Only exact, whole-text matches count, so a message that merely contains `text` is not counted.
  for (const MessageRecord& m : messages) n += m.text == text ? 1 : 0;
  return n;
}

ui::Answer ScriptedHost::Message(const std::string& text, const std::string& caption,
                                 ui::Buttons buttons, ui::Icon icon) {
  // Recorded before answering, so boxes answered by the fallback still show up in `messages` and
  // `Count`.
  messages.push_back({text, caption, buttons, icon});
  if (!answers.empty()) {
    const ui::Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  // An empty queue is not an error; the answer then depends only on the buttons shown.
  return ui::UnattendedAnswer(buttons);
}

std::optional<std::string> ScriptedHost::OpenFile(const ui::FileDialogSpec& spec) {
  open_requests.push_back(spec);
  if (open_answers.empty()) return std::nullopt;
  auto a = open_answers.front();
  open_answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedHost::SaveFile(const ui::FileDialogSpec& spec) {
  save_requests.push_back(spec);
  if (save_answers.empty()) return std::nullopt;
  auto a = save_answers.front();
  save_answers.pop_front();
  return a;
}

ui::ModalResult ScriptedHost::ShowModal(ui::Form& form) {
  // Reopened before anything checks Closed(), so a form closed during an earlier showing gets this
  // showing's on_activate and script.
  form.Reopen();
  modal_log.push_back(form.ClassName());
  if (form.on_activate) form.on_activate();
  // on_activate may already have closed the form, and then the script is skipped.
  if (!form.Closed()) {
    auto it = scripts_.find(form.ClassName());
    if (it != scripts_.end()) {
      // Replacing this class's entry in scripts_ while the script runs would destroy the function
      // being called; the copy keeps it alive.
      ModalScript script = it->second;  // the script may register others meanwhile
      script(form);
    }
  }
  if (!form.Closed()) form.Close(ui::ModalResult::Cancel);
  return form.GetModalResult();
}

void ScriptedHost::FireTick() {
  // The clock advances before the guard, so a nested ProcessMessages inside a running tick still
  // moves time even though no tick fires.
  now += std::chrono::milliseconds(timer_interval > 0 ? timer_interval : kDefaultInterval);
  // Like a toolkit timer, a tick does not start again while it is still running.
  if (!timer_running || in_tick_ || !tick_) return;
  in_tick_ = true;
  // StopTimer sets tick_ to null, so calling tick_ directly could destroy the callback while it
  // runs.
  std::function<void()> tick = tick_;  // the tick may stop the timer
  // Counts only ticks that ran, not calls that were turned away by the guard.
  ++ticks_fired;
  tick();
  in_tick_ = false;
}

void ScriptedHost::Tick(int n) {
  for (int i = 0; i < n; ++i) FireTick();
}

void ScriptedHost::ProcessMessages() {
  if (arrive_while_waiting) Arrive();
  FireTick();
}

// Replaces any earlier callback; nothing fires until Tick or ProcessMessages calls FireTick.
void ScriptedHost::StartTimer(int interval_ms, std::function<void()> tick) {
  timer_interval = interval_ms;
  tick_ = std::move(tick);
  timer_running = true;
}

void ScriptedHost::StopTimer() {
  timer_running = false;
  tick_ = nullptr;
}

}  // namespace quartell::test
