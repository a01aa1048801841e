// What the serial and the network transport share: reads that take what is queued without
// waiting, never more than asked for, bytes passed untouched both ways, and writes that give up
// after a bounded wait when the far end takes nothing more, reporting how much went out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/comport.h"
#include "link/ktrsockw.h"
#include "support/sockets.h"

namespace quartell::link {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Reads from `fd` until `n` bytes have come or a second has passed.
Bytes ReceiveFrom(int fd, size_t n) {
  Bytes out;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (out.size() < n && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[512];
    const ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got <= 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

// The program's transport and, at the far end, what stands for the clock.
class Ends {
 public:
  virtual ~Ends() = default;
  virtual Transport& Near() = 0;
  virtual int NearFd() const = 0;
  virtual int FarFd() const = 0;
  void Send(const Bytes& bytes) const {
    ASSERT_EQ(::write(FarFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  Bytes Receive(size_t n) const { return ReceiveFrom(FarFd(), n); }
  // True once `n` bytes wait to be read by the program.
  bool Queued(int n) const {
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    int queued = 0;
    while (Clock::now() < deadline) {
      if (::ioctl(NearFd(), FIONREAD, &queued) == 0 && queued >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

// A pseudo-terminal whose slave the port's working directory calls "COM7".
class SerialEnds : public Ends {
 public:
  SerialEnds() {
    std::string tmpl = (fs::temp_directory_path() / "quartell-transport-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave);
    fs::create_symlink(name, dir_ / "COM7");
    SerialSettings s;
    s.port_name = "COM7";
    port_ = std::make_unique<Comport>(s, dir_);
  }
  ~SerialEnds() override {
    port_.reset();
    if (master_ >= 0) ::close(master_);
    fs::remove_all(dir_);
  }
  Transport& Near() override { return *port_; }
  int NearFd() const override { return port_->Fd(); }
  int FarFd() const override { return master_; }

 private:
  fs::path dir_;
  int master_ = -1;
  std::unique_ptr<Comport> port_;
};

// A module on loopback that accepted the program's connection. Its receive buffer and the
// program's send buffer are small, so that a module that stops reading fills them soon.
class NetworkEnds : public Ends {
 public:
  NetworkEnds() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const int small = 16 * 1024;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const uint16_t port = test::BindLoopback(listener_.get());
    ::listen(listener_.get(), 1);
    NetworkSettings s;
    s.ip = "127.0.0.1";
    s.port = port;
    sock_ = std::make_unique<KTRSockw>(s);
    ::setsockopt(sock_->Fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    pollfd p{listener_.get(), POLLIN, 0};
    if (::poll(&p, 1, 1000) == 1) peer_.Reset(::accept(listener_.get(), nullptr, nullptr));
  }
  Transport& Near() override { return *sock_; }
  int NearFd() const override { return sock_->Fd(); }
  int FarFd() const override { return peer_.get(); }

 private:
  test::Fd listener_;
  std::unique_ptr<KTRSockw> sock_;
  test::Fd peer_;
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<Ends>()> make;
};

class TransportTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ends_ = GetParam().make();
    ASSERT_GE(ends_->FarFd(), 0);
  }
  std::unique_ptr<Ends> ends_;
};

TEST_P(TransportTest, ExchangesBytesUntouchedBothWays) {
  const Bytes out = {0x01, 0x15, 0, 0, 0, 0, 0, 0x15, 0};
  EXPECT_EQ(ends_->Near().Write(out.data(), static_cast<int>(out.size())), 9);
  EXPECT_EQ(ends_->Receive(9), out);

  // Line ends, XON/XOFF, zero and 0xFF pass untouched.
  const Bytes in = {0x01, 0x0A, 0x0D, 0x00, 0xFF, 0x11, 0x13, 0x7F, 0x80, 0x03};
  ends_->Send(in);
  ASSERT_TRUE(ends_->Queued(10));
  uint8_t buf[400] = {};
  ASSERT_EQ(ends_->Near().Read(buf, 400), 10);
  EXPECT_EQ(Bytes(buf, buf + 10), in);
}

TEST_P(TransportTest, ReadsWithNothingQueuedDoNotWait) {
  uint8_t buf[400];
  // A hundred reads together take less than a second, so none of them waits for bytes.
  const auto start = Clock::now();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ends_->Near().Read(buf, sizeof buf), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST_P(TransportTest, ReadTakesAtMostTheMaximumAndLeavesTheRestQueued) {
  const Bytes sent = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ends_->Send(sent);
  ASSERT_TRUE(ends_->Queued(10));
  uint8_t buf[400] = {};
  ASSERT_EQ(ends_->Near().Read(buf, 4), 4);
  int queued = -1;
  ASSERT_EQ(::ioctl(ends_->NearFd(), FIONREAD, &queued), 0);
  EXPECT_EQ(queued, 6);
  ASSERT_EQ(ends_->Near().Read(buf + 4, 400), 6);
  EXPECT_EQ(Bytes(buf, buf + 10), sent);
}

// The far end takes nothing: the write gives up after its bounded wait and says how much of
// the bytes went out, some but not all.
TEST_P(TransportTest, WriteToAFarEndThatStoppedReadingReturnsAPartialCount) {
  const Bytes big(8 << 20, 0x55);
  const auto start = Clock::now();
  const int sent = ends_->Near().Write(big.data(), static_cast<int>(big.size()));
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(big.size()));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TransportTest,
    ::testing::Values(Kind{"Serial", [] { return std::make_unique<SerialEnds>(); }},
                      Kind{"Network", [] { return std::make_unique<NetworkEnds>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartell::link
