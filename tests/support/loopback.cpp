#include "support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace quartell::test {

namespace {

constexpr const char* kLockDir = "/tmp/quartell-test-loopback";
// 127.90.0.1 and on: 20 x 256 x 254 addresses, clear of 127.0.0.0/16 where the tests that let
// the kernel choose a port on 127.0.0.1 live.
constexpr unsigned kFirstSecondOctet = 90;
constexpr unsigned kAddresses = 20u * 256u * 254u;
constexpr unsigned kTries = 4096;

std::string AddressAt(unsigned i) {
  const unsigned host = i % 254 + 1;
  const unsigned third = (i / 254) % 256;
  const unsigned second = kFirstSecondOctet + i / (254 * 256);
  return "127." + std::to_string(second) + "." + std::to_string(third) + "." + std::to_string(host);
}

// The port bound on `ip` (0: the kernel's choice), or 0 when it cannot be bound.
uint16_t ProbeTcp(const std::string& ip, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  uint16_t bound = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) bound = ntohs(a.sin_port);
  }
  ::close(fd);
  return bound;
}

}  // namespace

LoopbackLease LoopbackLease::Take(uint16_t port) {
  // Open to every user's tests (sticky, as /tmp itself).
  if (::mkdir(kLockDir, 01777) == 0) ::chmod(kLockDir, 01777);
  // Processes start their search at different places, so that they seldom meet.
  const unsigned start = (static_cast<unsigned>(::getpid()) * 2654435761u) % kAddresses;
  for (unsigned n = 0; n < kTries; ++n) {
    const std::string ip = AddressAt((start + n) % kAddresses);
    const std::string lock = std::string(kLockDir) + "/" + ip;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    // Another lease holds it (in this process the lock is per open file, so it conflicts too).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    const uint16_t bound = ProbeTcp(ip, port);
    if (bound == 0) {
      ::close(fd);
      continue;
    }
    return LoopbackLease(ip, bound, fd);
  }
  throw std::runtime_error("no free loopback address for port " + std::to_string(port));
}

LoopbackLease::LoopbackLease(LoopbackLease&& other) noexcept
    : ip_(std::move(other.ip_)), port_(other.port_), lock_fd_(std::exchange(other.lock_fd_, -1)) {}

LoopbackLease& LoopbackLease::operator=(LoopbackLease&& other) noexcept {
  if (this != &other) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    ip_ = std::move(other.ip_);
    port_ = other.port_;
    lock_fd_ = std::exchange(other.lock_fd_, -1);
  }
  return *this;
}

LoopbackLease::~LoopbackLease() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace quartell::test
