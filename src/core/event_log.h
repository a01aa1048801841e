// The program's events: those read back from the event file at start and those recorded since,
// each written to the file as it is recorded; the operator's acknowledgements of alarms; and
// whoever wants to hear of each new event (the events window, the status bar, a notification,
// `quartell-cli watch`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/event_journal.h"

namespace quartell::core {

class EventLog {
 public:
  // The most the log keeps in memory: the file keeps more.
  static constexpr size_t kKeptInMemory = 20000;

  // Reads back what the file at `path` holds and writes every later event there. Until this is
  // called, events are kept in memory only.
  void Open(const std::filesystem::path& path, uintmax_t rotate_bytes = EventJournal::kRotateBytes);
  bool IsOpen() const { return journal_.has_value(); }

  // Records an event: gives it the next id, writes its line, keeps it and tells the listeners.
  const Event& Add(Event e);
  // The events, oldest first.
  const std::deque<Event>& Events() const { return events_; }

  int UnacknowledgedAlarms() const { return unacknowledged_; }
  // Acknowledges an alarm (written to the file too); false when there is no such open alarm.
  bool Acknowledge(uint64_t id, std::chrono::system_clock::time_point when);

  // One line for the operator about the file: what reading it back skipped, or why a line could
  // not be written (told once until writing works again). Empty when there is nothing to say.
  const std::string& Notice() const { return notice_; }

  // Told of every new event, in the order they were added.
  using Listener = std::function<void(const Event&)>;
  // Returns a handle; dropping the handle (or calling Forget) stops the calls.
  size_t Listen(Listener l);
  void Forget(size_t handle);
  // Told whenever the count of unacknowledged alarms or the notice changed.
  std::function<void()> on_change;
  // Told each line the notice takes (the desktop shows it in its message log, the command line
  // on standard error).
  std::function<void(const std::string&)> tell;

 private:
  void SetNotice(const std::string& text);
  void Changed() {
    if (on_change) on_change();
  }

  std::optional<EventJournal> journal_;
  std::deque<Event> events_;
  uint64_t next_id_ = 1;
  int unacknowledged_ = 0;
  bool write_failed_ = false;
  std::string notice_;
  std::vector<std::pair<size_t, Listener>> listeners_;
  size_t next_handle_ = 1;
};

}  // namespace quartell::core
