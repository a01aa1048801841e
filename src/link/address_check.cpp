/*
 * Sends one 4-byte UDP query to the module and judges the single datagram that comes back, with a
 * distinct negative code for each step that can fail. A small socket wrapper closes the descriptor
 * on every return path. The reply's leading word is read big-endian here, while its port field
 * goes through the little-endian GetU16 of bytes.h.
 */
#include "link/address_check.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "link/bytes.h"

namespace quartell::link {

namespace {

constexpr uint32_t kQuery = 0x000000F8;
constexpr uint32_t kReply = 0x000000F9;
constexpr size_t kReplyMax = 256;
constexpr size_t kPortOffset = 24;

// Big-endian, unlike GetU32 in bytes.h: the bytes 00 00 00 F9 give 0xF9, which equals kReply. It
// does no bounds check, so the caller must already know that four bytes exist at `off`.
uint32_t GetU32BigEndian(std::span<const uint8_t> b, size_t off) {
  return (static_cast<uint32_t>(b[off]) << 24) | (static_cast<uint32_t>(b[off + 1]) << 16) |
         (static_cast<uint32_t>(b[off + 2]) << 8) | static_cast<uint32_t>(b[off + 3]);
}

class UdpSocket {
 public:
  // When socket() fails, fd_ stays negative; AddressCheck tests for that before any use, and the
  // destructor then has nothing to close.
  UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int AddressCheck(const std::string& ip, uint16_t port, const AddressCheckOptions& options) {
  if (options.startup && !options.startup()) return kAddressNoSocketLibrary;

  sockaddr_in module{};
  UdpSocket sock;
  // A bad socket and an address that cannot be parsed both yield kAddressQueryNotSent, the same
  // code as a failed send.
  if (sock.fd() < 0 || !ParsePeerAddress(ip, options.udp_port, module)) {
    return kAddressQueryNotSent;
  }
  const uint8_t query[4] = {static_cast<uint8_t>(kQuery >> 24), static_cast<uint8_t>(kQuery >> 16),
                            static_cast<uint8_t>(kQuery >> 8), static_cast<uint8_t>(kQuery)};
  if (::sendto(sock.fd(), query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&module),
               sizeof module) != static_cast<ssize_t>(sizeof query)) {
    return kAddressQueryNotSent;
  }

  pollfd p{sock.fd(), POLLIN, 0};
  int ready;
  // A signal that interrupts poll retries the wait rather than reporting kAddressWaitFailed; each
  // retry starts the full timeout again.
  do {
    ready = ::poll(&p, 1, options.reply_timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return kAddressWaitFailed;
  if (ready == 0) return kAddressNoReply;

  std::array<uint8_t, kReplyMax> reply{};
  sockaddr_in sender{};
  socklen_t sender_len = sizeof sender;
  // Non-blocking, since poll has already reported the socket readable. Only one datagram is read,
  // and any bytes past 256 are dropped.
  const ssize_t got = ::recvfrom(sock.fd(), reply.data(), reply.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sender), &sender_len);
  if (got < 0) return kAddressReceiveFailed;
  // Only the sender's address is compared, not its port.
  if (sender.sin_family != AF_INET || sender.sin_addr.s_addr != module.sin_addr.s_addr) {
    return kAddressOtherSender;
  }
  // A reply too short to hold the port field cannot confirm anything.
  const std::span<const uint8_t> r(reply.data(), static_cast<size_t>(got));
  // For port 10000 (0x2710), a matching reply has at least 26 bytes, starts with 00 00 00 F9, and
  // has 0x10 at byte 24 and 0x27 at byte 25.
  if (r.size() < kPortOffset + 2 || GetU32BigEndian(r, 0) != kReply ||
      GetU16(r, kPortOffset) != port) {
    return kAddressWrongReply;
  }
  return kAddressOk;
}

}  // namespace quartell::link
