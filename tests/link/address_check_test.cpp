/*
 * Tests AddressCheck, which sends a four-byte UDP query to a module and judges whatever comes
 * back. A Responder thread on loopback takes one datagram and may answer it, either from its own
 * socket or from another one, and Reply builds the answers. Options points the query at the
 * responder's system-chosen port and sets the reply timeout. The cases cover well-formed and
 * malformed replies, a reply from the wrong address, silence, addresses that cannot be sent to,
 * and a startup hook that fails. Query() joins the thread, so it is read only after AddressCheck
 * has returned.
 */
#include "link/address_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/require.h"

namespace quartell::link {
namespace {

using Clock = std::chrono::steady_clock;

class UdpSocket {
 public:
  // sin_port stays zero, so bind lets the system pick a free port, and getsockname reads that port
  // back. bound() reports whether bind succeeded, which the second-address test relies on.
  explicit UdpSocket(const char* ip) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpSocket() { ::close(fd_); }
  // Copying is deleted because the destructor closes fd_, and a copy would close the same
  // descriptor a second time.
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  int fd() const { return fd_; }
  bool bound() const { return bound_; }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  bool bound_ = false;
  uint16_t port_ = 0;
};

// The module's side: takes one query and, if told to, answers it from `answer_from`.
class Responder {
 public:
  Responder() : listen_("127.0.0.1") {}
  ~Responder() {
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return listen_.port(); }

  // The thread waits up to 3000 ms for one datagram, records it, and answers the sender's address
  // unless reply is nullopt. answer_from makes the answer leave from another socket, and so from
  // another address.
  void Start(std::optional<std::vector<uint8_t>> reply, const UdpSocket* answer_from = nullptr) {
    thread_ = std::thread([this, reply, answer_from] {
      pollfd p{listen_.fd(), POLLIN, 0};
      // If nothing arrives within 3 s, the thread ends and query_ stays empty, so Query() cannot
      // block forever.
      if (::poll(&p, 1, 3000) != 1) return;
      uint8_t buf[256];
      sockaddr_in client{};
      socklen_t len = sizeof client;
      const ssize_t n =
          ::recvfrom(listen_.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&client), &len);
      if (n > 0) query_.assign(buf, buf + n);
      if (!reply) return;
      const int out = answer_from ? answer_from->fd() : listen_.fd();
      ::sendto(out, reply->data(), reply->size(), 0, reinterpret_cast<const sockaddr*>(&client),
               len);
    });
  }
  // The query as it arrived; call after the check returned.
  const std::vector<uint8_t>& Query() {
    // The join is what makes query_ safe to read, because the responder thread writes it.
    if (thread_.joinable()) thread_.join();
    return query_;
  }

 private:
  UdpSocket listen_;
  std::thread thread_;
  std::vector<uint8_t> query_;
};

// A module's reply: 00 00 00 F9, and the TCP port little-endian at offset 24.
std::vector<uint8_t> Reply(uint16_t port, size_t size = 30) {
  // Every byte starts as 0xEE so that only the magic and the port are meaningful. The buffer has
  // at least 26 bytes so the port can always be written before the resize. Example: Reply(10001)
  // puts 0x11 at 24 and 0x27 at 25, while Reply(10001, 25) cuts off the 0x27.
  std::vector<uint8_t> r(std::max<size_t>(size, 26), 0xEE);
  r[0] = r[1] = r[2] = 0;
  r[3] = 0xF9;
  r[24] = static_cast<uint8_t>(port);
  r[25] = static_cast<uint8_t>(port >> 8);
  r.resize(size);  // shorter replies are cut off
  return r;
}

AddressCheckOptions Options(uint16_t udp_port, int timeout_ms = 1000) {
  AddressCheckOptions o;
  o.udp_port = udp_port;
  o.reply_timeout_ms = timeout_ms;
  return o;
}

TEST(AddressCheck, RepliesTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    int expected;
  };
  // An 0xF8 here matches the query's own last byte, as an echoed query would.
  std::vector<uint8_t> wrong_magic = Reply(10001);
  wrong_magic[3] = 0xF8;
  std::vector<uint8_t> big_endian_port = Reply(10001);
  // After the swap the port reads 0x1127, which is 4391, not 10001.
  std::swap(big_endian_port[24], big_endian_port[25]);
  const Case cases[] = {
      {"answer", Reply(10001), 0},
      {"smallest answer", Reply(10001, 26), 0},
      {"largest answer", Reply(10001, 256), 0},
      {"other port", Reply(10002), -9},
      {"port in network order", big_endian_port, -9},
      {"query echoed", wrong_magic, -9},
      {"too short for the port", Reply(10001, 25), -9},
      {"magic only", Reply(10001, 4), -9},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh responder, so it has its own port and thread.
    Responder module;
    module.Start(c.reply);
    EXPECT_EQ(AddressCheck("127.0.0.1", 10001, Options(module.port())), c.expected) << c.what;
    EXPECT_EQ(module.Query(), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xF8})) << c.what;
  }
}

TEST(AddressCheck, ReplyFromAnotherAddress) {
  UdpSocket other("127.0.0.2");
  QUARTELL_REQUIRE(other.bound(), "a second loopback address (127.0.0.2)");
  Responder module;
  module.Start(Reply(10001), &other);
  EXPECT_EQ(AddressCheck("127.0.0.1", 10001, Options(module.port())), kAddressOtherSender);
}

TEST(AddressCheck, NoReplyWithinTheTimeOut) {
  Responder module;
  module.Start(std::nullopt);
  const auto start = Clock::now();
  // The timeout is 300 ms, so the wait must last at least that long but end well within 1500 ms.
  EXPECT_EQ(AddressCheck("127.0.0.1", 10001, Options(module.port(), 300)), kAddressNoReply);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(module.Query().size(), 4u);
}

TEST(AddressCheck, QueryThatCannotBeSent) {
  // No responder listens on port 30718. Each of these addresses must be reported as a query that
  // could not be sent, within 50 ms.
  for (const char* ip : {"", "0.0.0.0", "not an address", "300.1.1.1"}) {
    EXPECT_EQ(AddressCheck(ip, 10001, Options(30718, 50)), kAddressQueryNotSent) << ip;
  }
}

TEST(AddressCheck, SocketLibraryThatCannotStart) {
  Responder module;
  module.Start(Reply(10001));
  AddressCheckOptions o = Options(module.port());
  // A startup hook that returns false stands in for a socket library that does not start.
  o.startup = [] { return false; };
  EXPECT_EQ(AddressCheck("127.0.0.1", 10001, o), kAddressNoSocketLibrary);
  // Nothing was sent: unblock the responder ourselves.
  UdpSocket poke("127.0.0.1");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(module.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // This one byte ends the responder's wait at once, instead of after 3 s. Reading it back as the
  // only query shows that AddressCheck sent nothing first.
  const uint8_t marker = 0x55;
  ::sendto(poke.fd(), &marker, 1, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  EXPECT_EQ(module.Query(), std::vector<uint8_t>{0x55});
}

}  // namespace
}  // namespace quartell::link
