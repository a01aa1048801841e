#include "link/ktrsockw.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quartell::link {

namespace {

// -1 on error, 0 on time-out, else the events seen.
int WaitFor(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r <= 0 ? r : p.revents;
}

}  // namespace

bool ParsePeerAddress(const std::string& ip, uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip.c_str(), &out.sin_addr) != 1) return false;
  return out.sin_addr.s_addr != htonl(INADDR_ANY);
}

KTRSockw::KTRSockw(const NetworkSettings& settings, const SocketLibraryStartup& startup,
                   int round_timeout_ms) {
  if (startup && !startup()) {
    failed_ = true;
    throw InitException(kSocketLibraryTooOld);
  }
  if (!ParsePeerAddress(settings.ip, settings.port, peer_)) {
    failed_ = true;
    throw InitException("'" + settings.ip + "' is not a module address");
  }
  if (settings.flags & NetworkSettings::kFlagNonBlocking) {
    ConnectNonBlocking(round_timeout_ms);
  } else {
    ConnectBlocking(round_timeout_ms);
  }
}

KTRSockw::~KTRSockw() {
  Release();
}

// Closing a socket that still holds unread data makes the kernel reset the connection, and the
// reset can throw away what the module has not yet read: the last frames sent (the link
// release) would be lost. So the sending side is shut first, and whatever the module still
// sends is read away until it closes its side too, for a short bounded time.
void KTRSockw::Release() {
  if (fd_ >= 0 && !failed_ && ::shutdown(fd_, SHUT_WR) == 0) {
    const auto deadline = std::chrono::steady_clock::now() + kReleaseLinger;
    uint8_t sink[512];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (WaitFor(fd_, POLLIN, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
  }
  CloseSocket();
}

void KTRSockw::CloseSocket() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void KTRSockw::NewSocket() {
  CloseSocket();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    failed_ = true;
    throw InitException(std::string("socket: ") + std::strerror(errno));
  }
  // Requests are small frames that each wait for their reply: held back for the acknowledgement
  // of the one before (Nagle), each would cost a delayed acknowledgement, 40 ms on Linux.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A host that silently drops connection requests would hold a plain blocking connect for the
// system's connect time-out (about two minutes here) in every round, freezing the window for
// the better part of half an hour; each round is bounded like the non-blocking ones instead.
void KTRSockw::ConnectBlocking(int round_timeout_ms) {
  const timeval bound{round_timeout_ms / 1000, (round_timeout_ms % 1000) * 1000};
  for (int round = 0; round < kConnectRounds; ++round) {
    // A socket whose connect failed is not used again: each round starts afresh.
    NewSocket();
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) == 0) {
      const timeval none{0, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
      return;
    }
  }
  const std::string why = std::strerror(errno == EINPROGRESS ? ETIMEDOUT : errno);
  CloseSocket();
  failed_ = true;
  throw InitException("connect: " + why);
}

// Each round waits for the connect to finish (the socket becomes writable) and asks the socket
// how it ended. A round that times out keeps waiting on the same attempt in the next round; a
// refused or unreachable attempt is started again. Only a finished connect counts as success.
void KTRSockw::ConnectNonBlocking(int round_timeout_ms) {
  bool pending = false;
  int last_error = ETIMEDOUT;
  for (int round = 0; round < kConnectRounds; ++round) {
    if (!pending) {
      NewSocket();
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
      if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) == 0) return;
      if (errno != EINPROGRESS) {
        last_error = errno;
        continue;
      }
      pending = true;
    }
    const int ready = WaitFor(fd_, POLLOUT, round_timeout_ms);
    if (ready == 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    if (ready < 0) {
      err = errno;
    } else if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
      err = errno;
    }
    if (err == 0) return;
    last_error = err;
    pending = false;
  }
  CloseSocket();
  failed_ = true;
  throw InitException(std::string("connect: ") + std::strerror(last_error));
}

int KTRSockw::Read(uint8_t* buf, int max) {
  if (failed_ || fd_ < 0 || buf == nullptr || max < 1) return 0;
  int total = 0;
  for (;;) {
    const int ready = WaitFor(fd_, POLLIN, 0);
    if (ready < 0) {
      failed_ = true;
      return total;
    }
    if (ready == 0) return total;
    const ssize_t n = ::recv(fd_, buf + total, static_cast<size_t>(max - total), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return total;
      // Whatever arrived before the error is still good data; the link is silent from now on.
      failed_ = true;
      return total;
    }
    if (n == 0) {  // readable but nothing to read: the module closed the connection
      failed_ = true;
      return total;
    }
    total += static_cast<int>(n);
    if (total == max) return total;
  }
}

int KTRSockw::Write(const uint8_t* buf, int count) {
  if (failed_ || fd_ < 0 || buf == nullptr || count < 1) return 0;
  int sent = 0;
  while (sent < count) {
    // Never SIGPIPE for a closed connection, and never block the user-interface thread on a
    // module that stopped taking data.
    const ssize_t n =
        ::send(fd_, buf + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        const int ready = WaitFor(fd_, POLLOUT, kWriteStallMs);
        if (ready > 0 && (ready & POLLOUT) != 0) continue;
        return sent;
      }
      failed_ = true;
      return -1;
    }
    sent += static_cast<int>(n);
  }
  return sent;
}

}  // namespace quartell::link
