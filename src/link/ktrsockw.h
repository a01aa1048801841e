// The TCP connection to the clock's LAN module.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "link/settings.h"
#include "link/transport.h"

namespace quartell::link {

// The text shown when the socket library cannot be used. Linux sockets need no library start, so
// only a start-up hook handed in by a test can make this happen.
inline constexpr const char* kSocketLibraryTooOld = "winsock.dll version too old";

// Starts the socket library; false when it cannot be used. Empty means "nothing to start".
using SocketLibraryStartup = std::function<bool()>;

// The dotted-decimal address text as a peer address; nothing for a text that is not one, or for
// 0.0.0.0, which names no module (Linux would quietly take it for this host).
bool ParsePeerAddress(const std::string& ip, uint16_t port, sockaddr_in& out);

class KTRSockw : public Transport {
 public:
  struct InitException : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  static constexpr int kConnectRounds = 10;
  static constexpr int kRoundTimeoutMs = 2000;
  // How long one write waits for room in the socket's send buffer before it gives up.
  static constexpr int kWriteStallMs = 200;
  // How long closing waits for the module to close its side after ours.
  static constexpr std::chrono::milliseconds kReleaseLinger{300};

  // Connects to settings.ip:settings.port, blocking or (flag kFlagNonBlocking) not, in at most
  // kConnectRounds rounds; raises InitException when the module cannot be reached.
  explicit KTRSockw(const NetworkSettings& settings, const SocketLibraryStartup& startup = {},
                    int round_timeout_ms = kRoundTimeoutMs);
  ~KTRSockw() override;
  KTRSockw(const KTRSockw&) = delete;
  KTRSockw& operator=(const KTRSockw&) = delete;

  // What has arrived, at most `max` bytes, without waiting. 0 once the socket has failed; a peer
  // that closed the connection counts as a failure.
  int Read(uint8_t* buf, int max) override;
  // Sends all `count` bytes and returns how many went out, or -1 when the socket failed.
  int Write(const uint8_t* buf, int count) override;

  bool Failed() const override { return failed_; }
  int Fd() const { return fd_; }
  int Descriptor() const override { return fd_; }

 private:
  void ConnectBlocking(int round_timeout_ms);
  void ConnectNonBlocking(int round_timeout_ms);
  void NewSocket();
  void CloseSocket();
  void Release();

  int fd_ = -1;
  sockaddr_in peer_{};
  bool failed_ = false;
};

}  // namespace quartell::link
