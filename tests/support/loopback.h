// Loopback addresses for tests that listen on a port they cannot choose (the LAN module's 10001)
// or that want an address of their own. One lease is one address of 127.0.0.0/8 that no other
// lease holds at the same time, in this process or in any other test process on the machine
// (each lease holds an flock on /tmp/quartell-test-loopback/<address>, which ends with the lease
// or with the process), and on which the port asked for was free when it was taken.
//
//   test::LoopbackLease module = test::LoopbackLease::Take(10001);
//   sim_args = {"--tcp", module.Address(), ...};   // "127.a.b.c:10001"
//   setup.network.ip = module.Ip();
//
//   test::LoopbackLease any = test::LoopbackLease::Take();  // port 0: the kernel picks one
//   any.Port();                                             // the port it picked
//
// Keep the lease alive for as long as anything listens there. Take() throws std::runtime_error
// when no address is left (it tries some thousands).
#pragma once

#include <cstdint>
#include <string>

namespace quartell::test {

class LoopbackLease {
 public:
  // An address on which TCP `port` can be bound now; with port 0 the kernel chooses the port.
  static LoopbackLease Take(uint16_t port = 0);

  LoopbackLease(LoopbackLease&& other) noexcept;
  LoopbackLease& operator=(LoopbackLease&& other) noexcept;
  LoopbackLease(const LoopbackLease&) = delete;
  LoopbackLease& operator=(const LoopbackLease&) = delete;
  ~LoopbackLease();

  const std::string& Ip() const { return ip_; }  // "127.a.b.c"
  uint16_t Port() const { return port_; }
  std::string Address() const { return ip_ + ":" + std::to_string(port_); }

 private:
  LoopbackLease(std::string ip, uint16_t port, int lock_fd)
      : ip_(std::move(ip)), port_(port), lock_fd_(lock_fd) {}
  std::string ip_;
  uint16_t port_ = 0;
  int lock_fd_ = -1;
};

}  // namespace quartell::test
