/*
 * Keeps recent events in memory, mirrors each into the journal once it is opened, counts
 * unacknowledged alarms and tells listeners of each new event. Ids come only from next_id_, which
 * Open raises past the journal's highest id.
 */
#include "core/event_log.h"

#include <algorithm>

namespace quartell::core {

void EventLog::Open(const std::filesystem::path& path, uintmax_t rotate_bytes) {
  journal_.emplace(path, rotate_bytes);
  EventJournal::Past past = journal_->Read();
  // Events recorded before the file was known (none, usually) follow the past ones.
  std::deque<Event> recent = std::move(events_);
  events_.assign(std::make_move_iterator(past.events.begin()),
                 std::make_move_iterator(past.events.end()));
  next_id_ = std::max(next_id_, past.next_id);
  // These get ids after the past events; their write errors are dropped.
  for (Event& e : recent) {
    e.id = next_id_++;
    std::string error;
    journal_->Append(EventLine(e), error);
    events_.push_back(std::move(e));
  }
  while (events_.size() > kKeptInMemory) events_.pop_front();
  unacknowledged_ = static_cast<int>(std::count_if(events_.begin(), events_.end(), [](auto& e) {
    return e.severity == Severity::kAlarm && !e.acknowledged;
  }));
  if (!past.message.empty()) SetNotice(past.message);
  Changed();
}

const Event& EventLog::Add(Event e) {
  e.id = next_id_++;
  e.acknowledged = false;
  if (journal_) {
    std::string error;
    if (!journal_->Append(EventLine(e), error)) {
      // A write failure is shown once, until a later successful write clears the notice.
      if (!write_failed_) SetNotice(error);
      write_failed_ = true;
    } else if (write_failed_) {
      write_failed_ = false;
      SetNotice({});
    }
  }
  events_.push_back(std::move(e));
  // Dropping the oldest event takes it out of the count if it was an unacknowledged alarm.
  if (events_.size() > kKeptInMemory) {
    if (events_.front().severity == Severity::kAlarm && !events_.front().acknowledged)
      --unacknowledged_;
    events_.pop_front();
  }
  const Event& added = events_.back();
  if (added.severity == Severity::kAlarm) ++unacknowledged_;
  // A copy: a listener may stop listening while it is told.
  const auto listeners = listeners_;
  for (const auto& [handle, l] : listeners) l(added);
  // Only an alarm changes the unacknowledged count, and only then is Changed called.
  if (added.severity == Severity::kAlarm) Changed();
  return events_.back();
}

bool EventLog::Acknowledge(uint64_t id, std::chrono::system_clock::time_point when) {
  auto it = std::find_if(events_.begin(), events_.end(), [id](const Event& e) {
    return e.id == id && e.severity == Severity::kAlarm && !e.acknowledged;
  });
  // Only an alarm still in memory and not yet acknowledged can be acknowledged; anything else
  // returns false.
  if (it == events_.end()) return false;
  it->acknowledged = true;
  --unacknowledged_;
  if (journal_) {
    std::string error;
    if (!journal_->Append(AcknowledgementLine(id, when), error) && !write_failed_) {
      write_failed_ = true;
      SetNotice(error);
    }
  }
  Changed();
  return true;
}

size_t EventLog::Listen(Listener l) {
  listeners_.emplace_back(next_handle_, std::move(l));
  return next_handle_++;
}

void EventLog::Forget(size_t handle) {
  // An unknown handle removes nothing.
  std::erase_if(listeners_, [handle](const auto& p) { return p.first == handle; });
}

void EventLog::SetNotice(const std::string& text) {
  notice_ = text;
  // An empty text clears the notice without telling anyone.
  if (!text.empty() && tell) tell(text);
  Changed();
}

}  // namespace quartell::core
