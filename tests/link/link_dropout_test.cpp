// The far end goes away while the link is being polled: the adapter is pulled, the module closes
// or resets the connection. The link must carry on quietly and let the silence counter grow.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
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
#include "link/terminal.h"

namespace quartell::link {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A reply frame of code 0x0007 with one payload byte.
const std::vector<uint8_t> kReply = {0x01, 0x07, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0D, 0x00, 0x05};

// One far end: how to reach it, how to make it answer and how to make it vanish.
struct FarEnd {
  virtual ~FarEnd() = default;
  virtual std::unique_ptr<Terminal> Open() = 0;
  virtual void Send(const std::vector<uint8_t>& bytes) = 0;
  virtual void Vanish() = 0;
};

class PulledAdapter : public FarEnd {
 public:
  PulledAdapter() {
    std::string tmpl = (fs::temp_directory_path() / "quartell-dropout-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    int slave = -1;
    char name[256] = {};
    ::openpty(&master_, &slave, name, nullptr, nullptr);
    ::close(slave);
    fs::create_symlink(name, dir_ / "COM7");
  }
  ~PulledAdapter() override {
    Vanish();
    fs::remove_all(dir_);
  }
  std::unique_ptr<Terminal> Open() override {
    SerialSettings s;
    s.port_name = "COM7";
    return std::make_unique<Terminal>(LinkKind::Serial, std::make_unique<Comport>(s, dir_));
  }
  void Send(const std::vector<uint8_t>& bytes) override {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Vanish() override {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  fs::path dir_;
  int master_ = -1;
};

class ClosingModule : public FarEnd {
 public:
  explicit ClosingModule(bool reset) : reset_(reset) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ClosingModule() override {
    Vanish();
    ::close(listener_);
  }
  std::unique_ptr<Terminal> Open() override {
    NetworkSettings s;
    s.ip = "127.0.0.1";
    s.port = port_;
    s.flags = 0;
    auto link = Terminal::OpenNetwork(s);
    peer_ = ::accept(listener_, nullptr, nullptr);
    return link;
  }
  void Send(const std::vector<uint8_t>& bytes) override {
    ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void Vanish() override {
    if (peer_ < 0) return;
    if (reset_) {
      const linger hard{1, 0};  // close with a reset instead of an orderly end
      ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(peer_);
    peer_ = -1;
  }

 private:
  bool reset_;
  int listener_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
};

struct Way {
  const char* name;
  std::function<std::unique_ptr<FarEnd>()> make;
};

class Dropout : public ::testing::TestWithParam<Way> {};

// Polls like the 200 ms timer does (without the wait) until a frame came or a second passed.
bool PollForFrame(Terminal& link, const int& frames) {
  const int before = frames;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (frames == before && Clock::now() < deadline) {
    link.Poll(Terminal::kPollBufferSize);
    link.AliveTick(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return frames > before;
}

TEST_P(Dropout, TheLinkGoesSilentWithoutHarm) {
  auto far = GetParam().make();
  auto link = far->Open();
  ASSERT_TRUE(link->IsOpen());
  int frames = 0;
  link->OnFrame = [&](const LinkFrame&, uint16_t) { ++frames; };

  far->Send(kReply);
  ASSERT_TRUE(PollForFrame(*link, frames));
  EXPECT_EQ(link->Silence(), 1u);  // reset by the frame, then one tick

  far->Vanish();
  uint8_t buf[Terminal::kPollBufferSize];
  for (int tick = 0; tick < 30; ++tick) {
    EXPECT_GE(link->Poll(Terminal::kPollBufferSize), 0);
    link->AliveTick(20);
    link->Request(0x0400);  // the periodic burst goes on into the void
    link->Request(0x0002);
    EXPECT_EQ(link->GetTransport()->Read(buf, sizeof buf), 0);
  }
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(link->IsOpen());  // the link stays, silent, until the operator reconnects
  EXPECT_EQ(link->Silence(), 21u);
  EXPECT_EQ(link->AliveTick(20), -1);  // what the poll timer shows as "Communication lost !"
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Dropout,
    ::testing::Values(Way{"AdapterPulled", [] { return std::make_unique<PulledAdapter>(); }},
                      Way{"ModuleCloses", [] { return std::make_unique<ClosingModule>(false); }},
                      Way{"ModuleResets", [] { return std::make_unique<ClosingModule>(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartell::link
