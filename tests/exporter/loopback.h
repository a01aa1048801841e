// Loopback addresses of the exporter's tests: the simulated clocks listen on the LAN module's
// own port, so each needs an address of its own. Clock k (1 to 3) of a test process gets
// 127.0.0.0 + (k << 22 | process id): the whole id is in it, so test processes side by side never
// meet, and none of them is 127.0.0.1.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

namespace quartell::test {

inline std::string ClockAddress(unsigned k) {
  const uint32_t v =
      (static_cast<uint32_t>(k & 3u) << 22) | (static_cast<uint32_t>(::getpid()) & 0x3FFFFFu);
  return "127." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
         std::to_string(v & 0xFF);
}

}  // namespace quartell::test
