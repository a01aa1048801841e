// Loopback addresses of the exporter's tests: the simulated clocks listen on the LAN module's
// own port, so each needs an address of its own. Clock k of a test process keeps one lease of
// the tests' loopback allocator for the whole process, so the same k names the same address
// and no other test process can be given it meanwhile.
#pragma once

#include <map>
#include <string>

#include "support/loopback.h"

namespace quartell::test {

inline std::string ClockAddress(unsigned k) {
  static std::map<unsigned, LoopbackLease> leases;
  auto it = leases.find(k);
  if (it == leases.end()) it = leases.emplace(k, LoopbackLease::Take(10001)).first;
  return it->second.Ip();
}

}  // namespace quartell::test
