// Runs the simulated clock as a child process on ports of its own choosing and talks to it with
// the program's link object, over TCP (with the login) or over its pseudo-terminal.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/bytes.h"
#include "link/codes.h"
#include "link/terminal.h"

namespace quartell::test {

using Clock = std::chrono::steady_clock;

inline std::string SimBinary() {
  return QUARTELL_BINARY_DIR "/tools/clocksim/clocksim";
}

// A temporary file name unique to this process and call.
inline std::string TempPath(const std::string& stem) {
  static int counter = 0;
  return "/tmp/clocksim_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
         stem;
}

// How often `text` occurs in `log`.
inline size_t Occurrences(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

class SimProcess {
 public:
  // Starts clocksim with `args` plus ephemeral ports and a log file; waits for "ready".
  explicit SimProcess(std::vector<std::string> args, bool ephemeral = true) {
    log_path_ = TempPath("log.txt");
    if (ephemeral) {
      args.insert(args.begin(), {"--tcp", "127.0.0.1:0", "--udp-port", "0"});
    }
    args.push_back("--log");
    args.push_back(log_path_);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::string bin = SimBinary();
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    out_fd_ = out[0];
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (!ReadLine(line, deadline)) break;
      if (line.rfind("tcp ", 0) == 0)
        tcp_port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
      if (line.rfind("udp ", 0) == 0) udp_port = static_cast<uint16_t>(std::stoi(line.substr(4)));
      if (line.rfind("serial ", 0) == 0) serial = line.substr(7);
      if (line.rfind("link ", 0) == 0) link = line.substr(5);
      if (line == "ready") {
        ready = true;
        break;
      }
    }
  }

  ~SimProcess() {
    Stop();
    if (out_fd_ >= 0) close(out_fd_);
    std::remove(log_path_.c_str());
  }

  // Sends SIGTERM and returns the exit status (-1 when it did not end normally).
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int st = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }

  std::string Log() const {
    std::ifstream in(log_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Waits until the log holds `text` (at or after offset `after`, a LogSize() taken earlier).
  bool WaitForLog(const std::string& text, int timeout_ms = 3000, size_t after = 0) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      if (Log().find(text, after) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Log().find(text, after) != std::string::npos;
  }
  size_t LogSize() const { return Log().size(); }

  bool ready = false;
  uint16_t tcp_port = 0;
  uint16_t udp_port = 0;
  std::string serial;
  std::string link;

 private:
  bool ReadLine(std::string& line, Clock::time_point deadline) {
    line.clear();
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return false;
      pollfd p{out_fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char c = 0;
      if (read(out_fd_, &c, 1) != 1) return false;
      if (c == '\n') return true;
      line.push_back(c);
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int status_ = -1;
  std::string log_path_;
};

// A socket or a serial device as the link's transport, reading whatever is queued.
class FdTransport : public link::Transport {
 public:
  explicit FdTransport(int fd) : fd_(fd) {}
  ~FdTransport() override { close(fd_); }
  int Read(uint8_t* buf, int max) override {
    ssize_t n = read(fd_, buf, static_cast<size_t>(max));
    if (n == 0) closed = true;
    return n > 0 ? static_cast<int>(n) : 0;
  }
  int Write(const uint8_t* buf, int count) override {
    return static_cast<int>(write(fd_, buf, static_cast<size_t>(count)));
  }
  int fd() const { return fd_; }
  bool closed = false;

 private:
  int fd_;
};

struct Received {
  uint16_t cmd;
  uint16_t code;
  std::vector<uint8_t> payload;
  Clock::time_point when;
};

// The program's side of a link to the simulator.
class Client {
 public:
  // `receive_buffer` (bytes, 0 = the system's) bounds what the socket takes in while unread.
  static std::unique_ptr<Client> Tcp(uint16_t port, int receive_buffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      close(fd);
      return nullptr;
    }
    // As the program's own transport: a frame is not held back waiting for the last one's
    // acknowledgement (which would cost every request some 40 ms).
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return std::unique_ptr<Client>(new Client(fd, link::LinkKind::Network));
  }

  static std::unique_ptr<Client> Serial(const std::string& device) {
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<Client>(new Client(fd, link::LinkKind::Serial));
  }

  link::Terminal& link() { return *link_; }

  // Sets the line speed of a serial client's port, as the program does on reconfiguring it.
  bool SetLineSpeed(speed_t speed) {
    termios tio{};
    if (tcgetattr(transport_->fd(), &tio) != 0) return false;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(transport_->fd(), TCSANOW, &tio) == 0;
  }
  bool Closed() const { return transport_->closed; }

  // Polls like the program's timer does until `done` is true or the time is up.
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      link_->Poll(400);
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      // Until more arrives, or 10 ms at most: the link is polled again as soon as there is data.
      pollfd p{transport_->fd(), POLLIN, 0};
      if (transport_->closed || poll(&p, 1, 10) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(transport_->closed ? 10 : 0));
    }
  }
  // Takes in everything the other side has written so far (once the simulator's log shows that
  // it has handled what was sent, its answers are all queued here).
  void TakeQueued() {
    for (;;) {
      pollfd p{transport_->fd(), POLLIN, 0};
      if (transport_->closed || poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return;
      link_->Poll(link::Terminal::kPollBufferSize);
    }
  }

  // The first frame received with `code` (after index `from`), waiting for it if need be.
  const Received* Await(uint16_t code, int timeout_ms = 2000, size_t from = 0) {
    const Received* found = nullptr;
    PumpUntil(
        [&] {
          for (size_t i = from; i < frames.size(); ++i) {
            if (frames[i].code == code) {
              found = &frames[i];
              return true;
            }
          }
          return false;
        },
        timeout_ms);
    return found;
  }

  size_t Count(uint16_t code) const {
    size_t n = 0;
    for (auto& f : frames) n += f.code == code ? 1 : 0;
    return n;
  }

  // The password record: log in with `password`, and change it to `next` if that is not empty.
  static std::vector<uint8_t> PasswordRecord(const std::string& password,
                                             const std::string& next = "") {
    std::vector<uint8_t> rec(102, 0);
    link::PutU32(rec, 0, next.empty() ? 0 : 1);
    link::PutText(rec, 38, 32, password);
    link::PutText(rec, 70, 32, next);
    return rec;
  }
  static std::array<uint8_t, 16> Key(const std::string& password) {
    std::array<uint8_t, 16> k{};
    for (size_t i = 0; i < password.size() && i < 16; ++i) k[i] = static_cast<uint8_t>(password[i]);
    return k;
  }

  // The login record under the key from `password`, sent without waiting for an answer.
  void SendLogin(const std::string& password) {
    auto key = Key(password);
    link_->SetSessionKey(key.data());
    link_->SendRecord(link::kCodePassword, PasswordRecord(password));
  }

  // The program's login: key from the password, the record encrypted, wait for the
  // acknowledgement (0x0901 with bit 14). True when it came.
  bool Login(const std::string& password, int timeout_ms = 2000) {
    const size_t from = frames.size();
    SendLogin(password);
    const Received* ack = Await(link::kCodePassword, timeout_ms, from);
    return ack && (ack->cmd & link::kCmdFlagAck);
  }

  std::deque<Received> frames;  // a deque: the pointers Await gives stay valid
  std::vector<std::string> lines;

 private:
  Client(int fd, link::LinkKind kind) {
    auto t = std::make_unique<FdTransport>(fd);
    transport_ = t.get();
    link_ = std::make_unique<link::Terminal>(kind, std::move(t));
    link_->OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
      frames.push_back({f.cmd, code, {f.payload.begin(), f.payload.end()}, Clock::now()});
    };
    link_->OnTextLine = [this](const char* line) { lines.emplace_back(line); };
  }

  FdTransport* transport_ = nullptr;
  std::unique_ptr<link::Terminal> link_;
};

}  // namespace quartell::test
