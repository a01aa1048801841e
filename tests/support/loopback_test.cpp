#include "support/loopback.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/sockets.h"

namespace quartell::test {
namespace {

// A TCP socket listening on ip:port, or an invalid Fd.
Fd Listen(const std::string& ip, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return Fd(-1);
  }
  return Fd(fd);
}

// What another test process sees: true when it could take the lock of `ip` now.
bool OtherProcessCouldTake(const std::string& ip) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(("/tmp/quartell-test-loopback/" + ip).c_str(), O_RDONLY);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LoopbackLease, LeasesHeldAtOnceHaveAddressesOfTheirOwn) {
  const LoopbackLease a = LoopbackLease::Take(10001);
  const LoopbackLease b = LoopbackLease::Take(10001);
  EXPECT_NE(a.Ip(), b.Ip());
  EXPECT_EQ(a.Ip().rfind("127.", 0), 0u);
  EXPECT_EQ(a.Port(), 10001);
  EXPECT_EQ(a.Address(), a.Ip() + ":10001");
  const Fd la = Listen(a.Ip(), 10001), lb = Listen(b.Ip(), 10001);
  EXPECT_GE(la.get(), 0);
  EXPECT_GE(lb.get(), 0);
}

TEST(LoopbackLease, AnotherProcessCannotTakeAHeldAddress) {
  std::string ip;
  {
    const LoopbackLease lease = LoopbackLease::Take(10001);
    ip = lease.Ip();
    EXPECT_FALSE(OtherProcessCouldTake(ip));
  }
  EXPECT_TRUE(OtherProcessCouldTake(ip));
}

TEST(LoopbackLease, AnAddressWhosePortIsInUseIsPassedOver) {
  std::string first;
  Fd listener;
  {
    const LoopbackLease lease = LoopbackLease::Take(10001);
    first = lease.Ip();
    listener.Reset(::dup(Listen(first, 10001).get()));
    ASSERT_GE(listener.get(), 0);
  }
  // The search starts where it started before: the free lock is met first, the port is not free.
  const LoopbackLease next = LoopbackLease::Take(10001);
  EXPECT_NE(next.Ip(), first);
}

TEST(LoopbackLease, PortZeroLeavesThePortToTheKernel) {
  const LoopbackLease lease = LoopbackLease::Take();
  EXPECT_NE(lease.Port(), 0);
  EXPECT_GE(Listen(lease.Ip(), lease.Port()).get(), 0);
}

}  // namespace
}  // namespace quartell::test
