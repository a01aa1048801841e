/*
 * Stands in for a link transport in tests. Fed bytes wait in a deque and Read drains them, up to
 * `max` and `read_limit`, after first releasing any scheduled feeds whose read number has come.
 * Write records each call, both concatenated and one entry per call.
 */
#include "support/memory_transport.h"

#include <algorithm>

namespace quartell::test {

void MemoryTransport::Feed(std::span<const uint8_t> bytes) {
  incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

int MemoryTransport::Read(uint8_t* buf, int max) {
  // The call is counted before scheduled feeds are checked, so the nth read counts from 1 and its
  // bytes are readable in that same call.
  read_requests.push_back(max);
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->first <= read_requests.size()) {
      Feed(it->second);
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
  // A call with max below 1 still counts and releases scheduled bytes, but returns 0.
  if (max < 1) return 0;
  size_t n = std::min(static_cast<size_t>(max), incoming_.size());
  if (read_limit >= 0) n = std::min(n, static_cast<size_t>(read_limit));
  std::copy_n(incoming_.begin(), n, buf);
  incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

int MemoryTransport::Write(const uint8_t* buf, int count) {
  if (count > 0) {
    written.insert(written.end(), buf, buf + count);
    writes.emplace_back(buf, buf + count);
  } else {
    // A zero or negative count is still recorded, as an empty write.
    writes.emplace_back();
  }
  // A set write_result lets a test mimic a short or failing write.
  return write_result >= 0 ? write_result : count;
}

}  // namespace quartell::test
