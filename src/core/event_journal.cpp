/*
 * Reads and writes the event file and its rotated predecessors. Read goes from the oldest rotated
 * file to the current one, so events come out oldest first and an acknowledgement can only mark an
 * alarm read before it. Append rotates by renaming when the limit would be passed, then adds one
 * flushed line.
 */
#include "core/event_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace quartell::core {

namespace fs = std::filesystem;

fs::path EventJournal::Rotated(int n) const {
  fs::path p = file_;
  p += "." + std::to_string(n);
  return p;
}

EventJournal::Past EventJournal::Read() const {
  Past past;
  std::map<uint64_t, size_t> alarms;  // id -> index in events
  size_t torn = 0;
  size_t unreadable = 0;
  // Goes from events.jsonl.5 down to events.jsonl (n = 0); files that cannot be opened are
  // skipped.
  for (int n = kKeptFiles; n >= 0; --n) {
    const fs::path p = n == 0 ? file_ : Rotated(n);
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const bool whole = end != std::string::npos;
      const std::string_view line(text.data() + at, (whole ? end : text.size()) - at);
      at = whole ? end + 1 : text.size();
      if (line.empty()) continue;
      ParsedLine parsed = ParseEventLine(line);
      if (parsed.event) {
        // next_id ends one past the highest id seen, whatever the line order.
        if (parsed.event->id >= past.next_id) past.next_id = parsed.event->id + 1;
        if (parsed.event->severity == Severity::kAlarm)
          alarms[parsed.event->id] = past.events.size();
        past.events.push_back(std::move(*parsed.event));
      } else if (parsed.acknowledged) {
        if (auto it = alarms.find(*parsed.acknowledged); it != alarms.end())
          past.events[it->second].acknowledged = true;
      } else if (!whole) {
        ++torn;
      } else {
        ++unreadable;
      }
    }
  }
  if (torn + unreadable > 0) {
    const std::string name = file_.filename().string();
    if (unreadable == 0)
      past.message = name + ": its last line was cut off (the program ended while writing it) " +
                     "and was skipped; the events before it are shown";
    else
      past.message = name + ": " + std::to_string(torn + unreadable) +
                     " lines could not be read and were skipped; the other events are shown";
  }
  return past;
}

void EventJournal::Rotate() {
  std::error_code ec;
  // Errors go to ec and are ignored: .5 is dropped, .4 to .1 move up one, then the current file
  // becomes .1.
  fs::remove(Rotated(kKeptFiles), ec);
  for (int n = kKeptFiles - 1; n >= 1; --n) {
    if (fs::exists(Rotated(n), ec)) fs::rename(Rotated(n), Rotated(n + 1), ec);
  }
  fs::rename(file_, Rotated(1), ec);
}

bool EventJournal::Append(const std::string& line, std::string& error) {
  std::error_code ec;
  const uintmax_t size = fs::exists(file_, ec) ? fs::file_size(file_, ec) : 0;
  // With the limit of 10485760 bytes, a file of 10485700 bytes and a 100-byte line give 10485801,
  // so it rotates. An empty file never rotates, so an overlong line is still written.
  if (!ec && size > 0 && size + line.size() + 1 > rotate_bytes_) Rotate();
  std::FILE* f = std::fopen(file_.c_str(), "a+b");
  if (!f) {
    error = "cannot write " + file_.string() + ": " + std::strerror(errno) +
            "; check that the working directory is writable";
    return false;
  }
  // A line cut off by a crash is ended first, so that the new line stands on its own.
  std::string out;
  if (std::fseek(f, -1, SEEK_END) == 0) {
    const int last = std::fgetc(f);
    if (last != EOF && last != '\n') out += '\n';
  }
  out += line;
  out += '\n';
  // C streams need a positioning call between reading the last byte and writing.
  std::fseek(f, 0, SEEK_END);
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size() && std::fflush(f) == 0;
  // errno is kept before fclose, which may change it.
  const int saved = errno;
  std::fclose(f);
  if (!ok) {
    error = "cannot write " + file_.string() + ": " + std::strerror(saved) +
            "; check the free space of the working directory";
    return false;
  }
  return true;
}

}  // namespace quartell::core
