#include "link/comport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/terminal.h"

namespace quartell::link {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A scratch directory that goes away with the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quartell-comport-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A pseudo-terminal pair whose slave the working directory calls "COM7".
class PtyPort {
 public:
  explicit PtyPort(const fs::path& dir) {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave);
    slave_name_ = name;
    fs::remove(dir / "COM7");
    fs::create_symlink(slave_name_, dir / "COM7");
  }
  ~PtyPort() { CloseMaster(); }
  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& slave_name() const { return slave_name_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads from the master until `n` bytes have come or a second has passed.
  std::vector<uint8_t> Receive(size_t n) const {
    std::vector<uint8_t> out;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (out.size() < n && Clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[512];
      const ssize_t got = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_name_;
};

// Bytes written on the master reach the slave's queue a moment later.
bool WaitQueued(int fd, int n) {
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  int queued = 0;
  while (Clock::now() < deadline) {
    if (::ioctl(fd, FIONREAD, &queued) == 0 && queued >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

SerialSettings Com7(const char* framing = "8N1", uint32_t baud = 19200) {
  SerialSettings s;
  s.port_name = "COM7";
  s.data_bits = framing[0];
  s.parity = framing[1];
  s.stop_bits = framing[2];
  s.baud = baud;
  return s;
}

class ComportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }
  TempDir dir_;
  PtyPort pty_{dir_.path()};
};

// --- Name resolution ---------------------------------------------------------------------------

TEST(ResolvePortName, WorkingDirectoryEntryWinsThenTheDeviceFamilies) {
  TempDir dir;
  fs::create_symlink("/dev/null", dir.path() / "COM7");
  std::ofstream(dir.path() / "COM3") << "not a device";

  struct Case {
    const char* name;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"COM7", dir.path() / "COM7"},     // symbolic link in the working directory
      {"COM3", fs::path("/dev/ttyS2")},  // a plain file there is no port name
      {"COM1", fs::path("/dev/ttyS0")},
      {"COM12", fs::path("/dev/ttyS11")},
      {"USB0", fs::path("/dev/ttyUSB0")},
      {"ACM2", fs::path("/dev/ttyACM2")},
      {"COM0", std::nullopt},
      {"COM", std::nullopt},
      {"COM1a", std::nullopt},
      {"COM-1", std::nullopt},
      {"LPT1", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePortName(c.name, dir.path()), c.expected) << c.name;
  }
}

TEST(ResolvePortName, DeviceEntryInTheWorkingDirectory) {
  // Any device of that name counts, whatever it is called.
  EXPECT_EQ(ResolvePortName("null", "/dev"), fs::path("/dev/null"));
}

// --- Line settings -----------------------------------------------------------------------------

TEST(LineSettings, FramingAndBaudTable) {
  struct Case {
    const char* framing;
    uint32_t baud;
    tcflag_t before;  // parity and stop bits the port had
    tcflag_t size;
    bool parity;
    bool odd;
    bool two_stop;
    speed_t speed;
  };
  const Case cases[] = {
      {"8E1", 9600, PARENB | PARODD | CSTOPB, CS8, true, false, false, B9600},
      {"8N1", 19200, PARENB, CS8, false, false, false, B19200},
      {"7O2", 300, 0, CS7, true, true, true, B300},
      {"7E1", 38400, 0, CS7, true, false, false, B38400},
      {"X??", 4800, 0, CS7, false, false, true, B4800},               // any non-'8'
      {"8?1", 1200, PARENB | PARODD, CS8, true, true, false, B1200},  // parity kept
      {"8x1", 2400, PARENB, CS8, true, false, false, B2400},          // parity kept
      {"8Nx", 600, 0, CS8, false, false, true, B600},                 // non-'1': two
      {"8N1", 12345, 0, CS8, false, false, false, B1200},             // speed kept
  };
  for (const Case& c : cases) {
    termios before{};
    before.c_cflag = c.before | CS8;
    cfsetispeed(&before, B1200);
    cfsetospeed(&before, B1200);
    const termios t = LineSettings(before, Com7(c.framing, c.baud));
    SCOPED_TRACE(std::string(c.framing) + " " + std::to_string(c.baud));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
    if (c.parity) {
      EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    }
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
  }
}

TEST(LineSettings, RawBinaryWithoutFlowControlKeepingInputXonXoffAndParityCheck) {
  termios cooked{};
  cooked.c_iflag = ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXANY | BRKINT | PARMRK | IXOFF | INPCK;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  cooked.c_cflag = CS8 | CRTSCTS;
  cooked.c_cc[VMIN] = 1;
  cooked.c_cc[VTIME] = 5;
  const termios t = LineSettings(cooked, Com7("8N1", 19200));
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXANY | BRKINT | PARMRK), 0u);
  EXPECT_EQ(t.c_iflag & (IXOFF | INPCK), IXOFF | INPCK);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// A pseudo-terminal stores speed and stop bits but always reports 8 data bits without parity, so
// data bits and parity are checked on the computed settings above, the rest on the device here.
TEST_F(ComportTest, DeviceTakesTheSettings) {
  Comport port(Com7("8E1", 9600), dir_.path());
  termios t = port.CurrentSettings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);

  port.Configure(Com7("8N2", 19200));
  t = port.CurrentSettings();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

// --- Reading and writing -----------------------------------------------------------------------

// A port whose driver counts line errors (pseudo-terminals keep no counters); the test raises
// the counts as a line would.
class CountingPort : public Comport {
 public:
  using Comport::Comport;
  // Counter 0 framing, 1 parity, 2 overrun, 3 break, 4 buffer overrun.
  void AddError(size_t counter = 0) { ++counts_.at(counter); }

 protected:
  std::optional<ErrorCounts> ReadErrorCounts() const override { return counts_; }

 private:
  ErrorCounts counts_{};
};

TEST_F(ComportTest, LineErrorMetByAWriteIsNotReportedAgainByTheNextRead) {
  CountingPort port(Com7(), dir_.path());
  const std::vector<uint8_t> request = {0x01, 0x02, 0x03};
  port.AddError();
  EXPECT_EQ(port.Write(request.data(), 3), 3);
  EXPECT_EQ(pty_.Receive(3), request);

  // The reply that follows is read: the write has already reported the error.
  const std::vector<uint8_t> reply = {0x04, 0x05};
  pty_.Send(reply);
  ASSERT_TRUE(WaitQueued(port.Fd(), 2));
  uint8_t buf[16] = {};
  ASSERT_EQ(port.Read(buf, sizeof buf), 2);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 2), reply);

  // An error of any kind that no write has met costs one read, and the bytes wait for the next.
  for (size_t counter = 0; counter < 5; ++counter) {
    SCOPED_TRACE(counter);
    pty_.Send(reply);
    ASSERT_TRUE(WaitQueued(port.Fd(), 2));
    port.AddError(counter);
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_EQ(port.Read(buf, sizeof buf), 2);
  }
}

TEST_F(ComportTest, FrameFromTheLinkArrivesByteExactAndTheReplyIsDelivered) {
  Terminal link(LinkKind::Serial, std::make_unique<Comport>(Com7(), dir_.path()));
  link.Request(0x0015);
  EXPECT_EQ(pty_.Receive(9), (std::vector<uint8_t>{0x01, 0x15, 0, 0, 0, 0, 0, 0x15, 0}));

  link.SendWord(0x001A, 3);
  EXPECT_EQ(pty_.Receive(11),
            (std::vector<uint8_t>{0x01, 0x1A, 0, 0x02, 0, 0x03, 0, 0x1F, 0, 3, 0}));

  std::vector<uint16_t> codes;
  std::vector<uint8_t> payload;
  link.OnFrame = [&](const LinkFrame& f, uint16_t code) {
    codes.push_back(code);
    payload.assign(f.payload.begin(), f.payload.end());
  };
  pty_.Send({0x01, 0x07, 0x40, 0x02, 0x00, 0x03, 0x00, 0x4C, 0x00, 0x01, 0x02});
  ASSERT_TRUE(WaitQueued(static_cast<Comport*>(link.GetTransport())->Fd(), 11));
  EXPECT_EQ(link.Poll(Terminal::kPollBufferSize), 0);
  EXPECT_EQ(codes, std::vector<uint16_t>{0x0007});
  EXPECT_EQ(payload, (std::vector<uint8_t>{0x01, 0x02}));
}

// --- The device going away ---------------------------------------------------------------------

// Each way a port's device goes: a pulled USB adapter hangs the line up (as closing the other
// side of a pseudo-terminal does), and its name then leads nowhere or, plugged in again, to a
// new device.
struct GoneCase {
  const char* name;
  bool write_first;  // the first call after the loss is a write rather than a read
  std::function<void(PtyPort& pty, const fs::path& dir, std::optional<PtyPort>& other)> lose;
};

class ComportGone : public ComportTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ComportGone, PortFailsAndStaysSilent) {
  Comport port(Com7(), dir_.path());
  uint8_t buf[16] = {};
  const uint8_t request[3] = {1, 2, 3};
  // A quiet line is not a lost one.
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  EXPECT_FALSE(port.Failed());

  std::optional<PtyPort> other;
  GetParam().lose(pty_, dir_.path(), other);
  if (GetParam().write_first) {
    EXPECT_LE(port.Write(request, 3), 0);
  }
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  EXPECT_TRUE(port.Failed());
  EXPECT_EQ(port.Write(request, 3), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ComportGone,
    ::testing::Values(
        GoneCase{"LineHungUp", false, [](PtyPort& p, auto&, auto&) { p.CloseMaster(); }},
        GoneCase{"LineHungUpMetByAWrite", true, [](PtyPort& p, auto&, auto&) { p.CloseMaster(); }},
        GoneCase{"NameRemoved", false,
                 [](PtyPort&, const fs::path& dir, auto&) { fs::remove(dir / "COM7"); }},
        GoneCase{"NameLeadsToANewDevice", false,
                 [](PtyPort&, const fs::path& dir, std::optional<PtyPort>& other) {
                   other.emplace(dir);  // the old device is still there, the name moved on
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComportTest, QueuedBytesAreReadUpToTheLoss) {
  Comport port(Com7(), dir_.path());
  pty_.Send({0x01, 0x02});
  ASSERT_TRUE(WaitQueued(port.Fd(), 2));
  fs::remove(dir_.path() / "COM7");
  uint8_t buf[16] = {};
  EXPECT_EQ(port.Read(buf, sizeof buf), 2);
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  EXPECT_TRUE(port.Failed());
}

TEST(PortPresent, OnlyANameLeadingToADevice) {
  TempDir dir;
  int master = -1;
  int slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  fs::create_symlink(name, dir.path() / "COM7");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "COM8");
  std::ofstream(dir.path() / "plain") << "x";
  fs::create_symlink(dir.path() / "plain", dir.path() / "COM9");
  EXPECT_TRUE(PortPresent("COM7", dir.path()));
  EXPECT_TRUE(PortPresent("COM7", dir.path(), dir.path() / "COM7"));
  for (const char* absent : {"COM8", "COM9", "USB97", "LPT1", ""})
    EXPECT_FALSE(PortPresent(absent, dir.path())) << absent;
  // COM1 was given to a device by a link that is gone now: the built-in first port, which the
  // name stands for without the link, is not the port that was lost.
  EXPECT_FALSE(PortPresent("COM1", dir.path(), dir.path() / "COM1"));
  ::close(slave);
  ::close(master);  // the pseudo-terminal goes with its last side
  // A test running beside this one may be given the same number at once: the name follows
  // whatever device is there now.
  EXPECT_EQ(PortPresent("COM7", dir.path()), fs::exists(name));
}

// --- Opening -----------------------------------------------------------------------------------

TEST(ComportOpen, PortsThatCannotBeOpenedRaise) {
  TempDir dir;
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "COM8");  // dangling
  std::ofstream(dir.path() / "plain") << "x";
  fs::create_symlink(dir.path() / "plain", dir.path() / "COM9");  // not a serial line
  for (const char* name : {"COM8", "COM9", "USB97", "LPT1", ""}) {
    SerialSettings s;
    s.port_name = name;
    EXPECT_THROW(Comport(s, dir.path()), Comport::InitException) << name;
  }
}

TEST_F(ComportTest, AHeldPortCannotBeOpenedAgainUntilReleased) {
  std::optional<Comport> first(std::in_place, Com7(), dir_.path());
  EXPECT_THROW(Comport(Com7(), dir_.path()), Comport::InitException);
  first.reset();
  EXPECT_NO_THROW(Comport(Com7(), dir_.path()));
}

// Terminal::OpenSerial looks in the working directory; each test runs it from its own one.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~WorkingDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST_F(ComportTest, OpenSerialUsesTheWorkingDirectoryName) {
  WorkingDirectory cwd(dir_.path());
  auto link = Terminal::OpenSerial(Com7());
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->IsOpen());
  EXPECT_EQ(link->Kind(), LinkKind::Serial);
  link->Request(0x0400);
  EXPECT_EQ(pty_.Receive(9), (std::vector<uint8_t>{0x01, 0x00, 0x04, 0, 0, 0, 0, 0x04, 0}));
}

TEST(ComportOpen, OpenSerialRaisesTheLinkException) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  SerialSettings s;
  s.port_name = "USB97";
  EXPECT_THROW(Terminal::OpenSerial(s), Terminal::InitException);
}

// --- Reconfiguring -----------------------------------------------------------------------------

TEST_F(ComportTest, ReconfigureKeepsTheOpenPortAndAppliesTheSettings) {
  WorkingDirectory cwd(dir_.path());
  auto link = Terminal::OpenSerial(Com7("8N1", 19200));
  Transport* before = link->GetTransport();
  link->ReconfigureSerial(Com7("8N2", 9600));
  EXPECT_TRUE(link->IsOpen());
  ASSERT_EQ(link->GetTransport(), before);
  const termios t = static_cast<Comport*>(before)->CurrentSettings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST_F(ComportTest, ReconfigureOfAVanishedPortFailsAndALaterOneOpensAnew) {
  WorkingDirectory cwd(dir_.path());
  auto link = Terminal::OpenSerial(Com7());
  pty_.CloseMaster();  // the adapter is pulled
  EXPECT_THROW(link->ReconfigureSerial(Com7("8N1", 9600)), Terminal::InitException);
  EXPECT_FALSE(link->IsOpen());

  PtyPort replugged(dir_.path());  // COM7 now names a new device
  ASSERT_TRUE(replugged.ok());
  link->ReconfigureSerial(Com7("8N1", 9600));
  EXPECT_TRUE(link->IsOpen());
  link->Request(0x0015);
  EXPECT_EQ(replugged.Receive(9), (std::vector<uint8_t>{0x01, 0x15, 0, 0, 0, 0, 0, 0x15, 0}));
}

TEST(ComportOpen, ReconfigureLeavesOtherLinksAlone) {
  Terminal idle;
  EXPECT_NO_THROW(idle.ReconfigureSerial(Com7()));
  EXPECT_FALSE(idle.IsOpen());
}

}  // namespace
}  // namespace quartell::link
