// The event file: `events.jsonl` in the working directory, one JSON object a line, each line
// written and flushed as its event happens, so that a crash loses nothing written before it.
// At 10 MB the file moves to events.jsonl.1 (the older ones one number up, the sixth dropped),
// so that five full files of the past are kept beside the current one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/event.h"

namespace quartell::core {

inline constexpr const char* kEventFileName = "events.jsonl";

class EventJournal {
 public:
  static constexpr uintmax_t kRotateBytes = 10u * 1024 * 1024;
  static constexpr int kKeptFiles = 5;

  explicit EventJournal(std::filesystem::path file, uintmax_t rotate_bytes = kRotateBytes)
      : file_(std::move(file)), rotate_bytes_(rotate_bytes) {}

  const std::filesystem::path& File() const { return file_; }
  // events.jsonl.N
  std::filesystem::path Rotated(int n) const;

  // What the files hold, oldest first, with the acknowledgements applied. `message` is one line
  // for the operator when something was skipped (a line torn by a crash), else empty.
  struct Past {
    std::vector<Event> events;
    uint64_t next_id = 1;
    std::string message;
  };
  Past Read() const;

  // Appends one line (without its line break) and flushes it; rotates first when the line would
  // take the file beyond the limit. False with one line in `error` when it could not be written.
  bool Append(const std::string& line, std::string& error);

 private:
  void Rotate();

  std::filesystem::path file_;
  uintmax_t rotate_bytes_;
};

}  // namespace quartell::core
