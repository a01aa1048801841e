// Network namespaces for the tests that broadcast, touch the neighbour table or connect to made-up
// addresses: nothing of theirs may reach a real network. The test program moves itself into a
// namespace of its own (only loopback, brought up) before anything else; a second namespace,
// joined to it by a veth pair, plays the other side.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/require.h"

namespace quartell::test {

inline bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Moves the calling thread (and everything it starts later) into a new network namespace with
// loopback up. Empty on success, else why it could not be done.
inline std::string EnterNewNetworkNamespace() {
  if (::unshare(CLONE_NEWNET) != 0) return "cannot make a network namespace (needs root)";
  if (!Run("ip link set lo up")) return "cannot bring loopback up (is iproute2's ip there?)";
  return {};
}

// Once per test program: every test of the program runs in the same private namespace.
inline const std::string& PrivateNamespace() {
  static const std::string why = EnterNewNetworkNamespace();
  return why;
}

#define QUARTELL_NEED_NAMESPACE()                                \
  QUARTELL_REQUIRE(::quartell::test::PrivateNamespace().empty(), \
                   "a network namespace: " + ::quartell::test::PrivateNamespace())

// True when this namespace has no interface but loopback and those named with `prefix` (the
// test's own ends of veth pairs): nothing sent here can reach a real network.
inline bool OnlyTestInterfaces(const std::string& prefix) {
  struct if_nameindex* list = ::if_nameindex();
  bool only = list != nullptr;
  for (struct if_nameindex* i = list; i && i->if_index != 0; ++i) {
    const std::string name = i->if_name;
    if (name != "lo" && name.rfind(prefix, 0) != 0) only = false;
  }
  if (list) ::if_freenameindex(list);
  return only;
}

// A second namespace joined to ours by a veth pair: `ours` in this namespace, `theirs` there,
// each with the address given ("10.77.0.1/24"). Work runs there through In().
class PeerNamespace {
 public:
  PeerNamespace(const std::string& ours, const std::string& our_address, const std::string& theirs,
                const std::string& their_address) {
    std::promise<std::string> made;
    std::thread([&] {
      std::string why;
      if (::unshare(CLONE_NEWNET) != 0) {
        why = "unshare";
      } else {
        fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        // Commands started from this thread run in its namespace.
        if (fd_ < 0 || !Run("ip link set lo up") ||
            !Run("ip link add " + theirs + " type veth peer name " + ours + " netns " +
                 std::to_string(::getpid())) ||
            !Run("ip addr add " + their_address + " dev " + theirs) ||
            !Run("ip link set " + theirs + " up"))
          why = "veth pair";
      }
      made.set_value(why);
    }).join();
    error_ = made.get_future().get();
    if (error_.empty() && (!Run("ip addr add " + our_address + " dev " + ours) ||
                           !Run("ip link set " + ours + " up")))
      error_ = "our end of the veth pair";
  }
  ~PeerNamespace() {
    if (fd_ >= 0) ::close(fd_);
  }
  PeerNamespace(const PeerNamespace&) = delete;
  PeerNamespace& operator=(const PeerNamespace&) = delete;

  const std::string& Error() const { return error_; }

  // Runs `f` on a thread inside the peer namespace and waits for it; sockets it makes stay in
  // that namespace whoever uses them later.
  template <class F>
  auto In(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    std::thread([&] {
      if (::setns(fd_, CLONE_NEWNET) != 0) ADD_FAILURE() << "setns";
      task();
    }).join();
    return result.get();
  }
  // Runs a command there.
  bool Command(const std::string& command) {
    return In([&] { return Run(command); });
  }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace quartell::test
