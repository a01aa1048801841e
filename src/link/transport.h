// What the link needs of a serial port or socket: a read that never waits and a write.
#pragma once

#include <cstdint>

namespace quartell::link {

class Transport {
 public:
  virtual ~Transport() = default;
  // Places at most `max` bytes of what is already queued into `buf` and returns how many; 0 when
  // nothing is queued, on a line error or once the transport has failed. Never blocks.
  virtual int Read(uint8_t* buf, int max) = 0;
  // Writes `count` bytes; returns what the underlying call reported (may be short or negative).
  virtual int Write(const uint8_t* buf, int count) = 0;
  // The descriptor that becomes readable when data arrives, so that the program can read on
  // arrival instead of waiting for its next tick; -1 where there is none.
  virtual int Descriptor() const { return -1; }
  // True once the transport can carry nothing any more (the peer closed the connection, the
  // device went away): only a new transport brings the link back.
  virtual bool Failed() const { return false; }
};

}  // namespace quartell::link
