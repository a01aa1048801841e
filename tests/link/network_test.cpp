#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/ktrsockw.h"
#include "link/terminal.h"
#include "support/sockets.h"

namespace quartell::link {
namespace {

using Clock = std::chrono::steady_clock;
using test::Fd;
using test::Loopback;
using test::PortOf;

// A listening socket on 127.0.0.1 standing in for the LAN module.
class Module {
 public:
  explicit Module(int backlog = 4) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in a = Loopback(0);
    ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::listen(listener_.get(), backlog);
    port_ = PortOf(listener_.get());
  }
  uint16_t port() const { return port_; }
  int listener() const { return listener_.get(); }
  NetworkSettings Settings(uint16_t flags) const {
    NetworkSettings s;
    s.ip = "127.0.0.1";
    s.port = port_;
    s.flags = flags;
    return s;
  }
  bool Accept() {
    pollfd p{listener_.get(), POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) return false;
    peer_.Reset(::accept(listener_.get(), nullptr, nullptr));
    return peer_.get() >= 0;
  }
  int peer() const { return peer_.get(); }
  void Send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(::send(peer_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  std::vector<uint8_t> Receive(size_t n) const {
    std::vector<uint8_t> out;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (out.size() < n && Clock::now() < deadline) {
      pollfd p{peer_.get(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[512];
      const ssize_t got = ::recv(peer_.get(), buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }
  void ClosePeer() { peer_.Reset(); }

 private:
  Fd listener_;
  Fd peer_;
  uint16_t port_ = 0;
};

// Polls `done` until it holds or five seconds have passed.
template <class F>
bool WaitUntil(F done) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A loopback port with nobody listening.
uint16_t ClosedPort() {
  Fd s(::socket(AF_INET, SOCK_STREAM, 0));
  const sockaddr_in a = Loopback(0);
  ::bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
  return PortOf(s.get());
}

class Connect : public ::testing::TestWithParam<uint16_t> {};

// Each request is a small frame that waits for its reply: one held back for the acknowledgement
// of the one before would wait for a delayed acknowledgement (40 ms on Linux) every time.
TEST(NetworkTransport, SmallFramesAreNotHeldBack) {
  for (uint16_t flags : {uint16_t{0}, NetworkSettings::kFlagNonBlocking}) {
    Module module;
    KTRSockw sock(module.Settings(flags));
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(::getsockopt(sock.Fd(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    EXPECT_EQ(nodelay, 1) << "flags " << flags;
  }
}

TEST(NetworkTransport, PeerCloseEndsTheReadsAfterTheLastBytes) {
  Module module;
  KTRSockw sock(module.Settings(0));
  ASSERT_TRUE(module.Accept());
  module.Send({0xA1, 0xA2, 0xA3});
  module.ClosePeer();

  std::vector<uint8_t> got;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (!sock.Failed() && Clock::now() < deadline) {
    uint8_t buf[400];
    const int n = sock.Read(buf, sizeof buf);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_TRUE(sock.Failed());
  EXPECT_EQ(got, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
  uint8_t buf[4];
  EXPECT_EQ(sock.Read(buf, sizeof buf), 0);
  EXPECT_EQ(sock.Write(buf, sizeof buf), 0);
}

TEST(NetworkTransport, WritingToAClosedConnectionFailsWithoutASignal) {
  Module module;
  KTRSockw sock(module.Settings(0));
  ASSERT_TRUE(module.Accept());
  module.ClosePeer();
  // The first send may still be taken by the local stack; the reset makes a later one fail.
  const uint8_t bytes[16] = {};
  int result = 0;
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = sock.Write(bytes, sizeof bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(sock.Failed());
}

// The module's spontaneous frames are often still unread when the link closes; the frame
// written last (the link release) must reach the module all the same, and a module that never
// closes its side holds the close up only for a moment.
TEST(NetworkTransport, ClosingWithUnreadDataStillDeliversTheLastWrite) {
  for (const bool module_closes : {true, false}) {
    SCOPED_TRACE(module_closes ? "module closes" : "module stays open");
    Module module;
    auto sock = std::make_unique<KTRSockw>(module.Settings(0));
    ASSERT_TRUE(module.Accept());
    module.Send(std::vector<uint8_t>(4096, 0x5A));
    // All of it waits unread at the link's socket.
    ASSERT_TRUE(WaitUntil([&sock] {
      int queued = 0;
      return ::ioctl(sock->Fd(), FIONREAD, &queued) == 0 && queued >= 4096;
    }));
    // Small frames in quick succession, as a burst ends: the last may still wait in the send
    // queue for the acknowledgement of the ones before it.
    std::vector<uint8_t> sent;
    for (uint8_t i = 0; i < 20; ++i) {
      const std::vector<uint8_t> frame = {0x01, i, 0, 0, 0, 0, 0, i, 0};
      ASSERT_EQ(sock->Write(frame.data(), static_cast<int>(frame.size())), 9);
      sent.insert(sent.end(), frame.begin(), frame.end());
    }

    const auto start = Clock::now();
    std::thread closer([&sock] { sock.reset(); });
    // The close is under way (the link has shut its sending side) before the module reads.
    pollfd hup{module.peer(), POLLRDHUP, 0};
    EXPECT_EQ(::poll(&hup, 1, 5000), 1);
    EXPECT_EQ(module.Receive(sent.size()), sent);
    if (module_closes) module.ClosePeer();
    closer.join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  }
}

TEST_P(Connect, RefusedForAllRoundsRaises) {
  NetworkSettings s;
  s.ip = "127.0.0.1";
  s.port = ClosedPort();
  s.flags = GetParam();
  const auto start = Clock::now();
  EXPECT_THROW(KTRSockw{s}, KTRSockw::InitException);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_THROW(Terminal::OpenNetwork(s), Terminal::InitException);
}

TEST_P(Connect, TextsThatAreNoModuleAddressRaise) {
  for (const char* ip : {"", "0.0.0.0", "127.0.0", "localhost", "256.1.1.1", "1.2.3.4.5"}) {
    NetworkSettings s;
    s.ip = ip;
    s.flags = GetParam();
    EXPECT_THROW(KTRSockw{s}, KTRSockw::InitException) << ip;
  }
}

// A module whose accept queue is full drops the connection request, so the connect never
// finishes. Waiting out a round is no success, and no round waits longer than its bound, blocking
// or not: after all rounds the socket gives up.
TEST_P(Connect, AConnectThatNeverFinishesRaisesAfterBoundedRounds) {
  Module module(0);
  std::vector<std::unique_ptr<Fd>> fillers;
  for (int i = 0; i < 4; ++i) {
    auto f = std::make_unique<Fd>(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    const sockaddr_in a = Loopback(module.port());
    ::connect(f->get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    fillers.push_back(std::move(f));
  }
  // The queue has taken what it holds: the first request is connected, the rest wait.
  pollfd first{fillers[0]->get(), POLLOUT, 0};
  ASSERT_EQ(::poll(&first, 1, 5000), 1);
  const auto start = Clock::now();
  EXPECT_THROW(KTRSockw(module.Settings(0), {}, 30), KTRSockw::InitException);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(10 * 30));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(BlockingAndNot, Connect,
                         ::testing::Values(uint16_t{0}, NetworkSettings::kFlagNonBlocking),
                         [](const auto& info) {
                           return info.param ? std::string("NonBlocking") : std::string("Blocking");
                         });

TEST(SocketLibrary, AStartThatFailsRaisesWithItsText) {
  Module module;
  try {
    KTRSockw sock(module.Settings(0), [] { return false; });
    FAIL() << "constructed without a socket library";
  } catch (const KTRSockw::InitException& e) {
    EXPECT_STREQ(e.what(), "winsock.dll version too old");
  }
}

TEST(NetworkLink, OpenNetworkCarriesFramesBothWays) {
  Module module;
  auto link = Terminal::OpenNetwork(module.Settings(0));
  ASSERT_TRUE(module.Accept());
  EXPECT_TRUE(link->IsOpen());
  EXPECT_EQ(link->Kind(), LinkKind::Network);

  link->Request(0x0015);
  EXPECT_EQ(module.Receive(9), (std::vector<uint8_t>{0x01, 0x15, 0, 0, 0, 0, 0, 0x15, 0}));

  std::vector<uint16_t> codes;
  link->OnFrame = [&](const LinkFrame&, uint16_t code) { codes.push_back(code); };
  module.Send({0x01, 0x07, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0D, 0x00, 0x05});
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (codes.empty() && Clock::now() < deadline) {
    link->Poll(Terminal::kPollBufferSize);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(codes, std::vector<uint16_t>{0x0007});
}

}  // namespace
}  // namespace quartell::link
