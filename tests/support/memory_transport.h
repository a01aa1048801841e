// An in-memory transport for tests: bytes queued with Feed() come back from Read(), everything
// written is recorded, and a read limit can mimic a line that delivers only a few bytes at a time.
//
//   auto transport = std::make_unique<MemoryTransport>();
//   MemoryTransport* wire = transport.get();
//   Terminal link(LinkKind::Serial, std::move(transport));
//   wire->Feed({0x01, 0x15, ...});  // what the clock sends
//   link.Poll(400);
//   wire->written;                  // everything the link sent, writes concatenated
//   wire->writes;                   // the same, one entry per Write call
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "link/transport.h"

namespace quartell::test {

class MemoryTransport : public link::Transport {
 public:
  // Queues bytes to be read.
  void Feed(std::span<const uint8_t> bytes);
  void Feed(std::initializer_list<uint8_t> bytes) { Feed(std::span(bytes.begin(), bytes.size())); }

  // Places up to min(max, read_limit) queued bytes; 0 when the queue is empty.
  int Read(uint8_t* buf, int max) override;
  // Records the bytes and returns `write_result` if set, else `count`.
  int Write(const uint8_t* buf, int count) override;

  // Queues bytes that become readable only at the `nth` Read call of this transport (counting
  // from 1), so that a reply arrives on a chosen poll tick:
  //   wire->FeedOnRead(wire->read_requests.size() + 10, reply);  // on the tenth poll from now
  void FeedOnRead(size_t nth, std::vector<uint8_t> bytes) {
    scheduled_.push_back({nth, std::move(bytes)});
  }
  int Descriptor() const override { return descriptor; }
  bool Failed() const override { return failed; }

  size_t Pending() const { return incoming_.size(); }
  // Forgets what was written.
  void ClearWritten() {
    written.clear();
    writes.clear();
  }

  std::vector<uint8_t> written;              // every byte written, in order
  std::vector<std::vector<uint8_t>> writes;  // one entry per Write call
  std::vector<int> read_requests;            // the `max` of every Read call
  int read_limit = -1;                       // bytes per Read at most; -1 = no limit
  int write_result = -1;                     // what Write returns; -1 = the count
  int descriptor = -1;  // what the link reports to watch; a number of the test's choosing
  bool failed = false;  // what Failed() reports: the peer or the device is gone

 private:
  std::deque<uint8_t> incoming_;
  std::vector<std::pair<size_t, std::vector<uint8_t>>> scheduled_;
};

}  // namespace quartell::test
