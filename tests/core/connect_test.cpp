/*
 * Tests how the main window makes, checks and ends a link to the clock over real endpoints. A
 * loopback TCP listener plays the LAN module, a UDP socket answers or ignores the address check,
 * and a pseudo-terminal linked under a COM name plays the serial port. Each test builds a
 * ConnectRig, sets the connection mode and addresses in the setup, and calls Connect. It then
 * pumps the scripted host's timer and reads back what reached the far end with ParseFrames. The
 * check-mode tests drive Connect from an input file and read the result file it leaves, and the
 * program-end tests check the release frame, the stored setup and that ending twice does nothing.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/security_panel.h"
#include "core/setup_file.h"
#include "core_rig.h"
#include "link/comport.h"
#include "link/ktrsockw.h"
#include "link/receiver_info.h"
#include "support/sockets.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using test::ClockFrame;
using test::CoreRig;
using test::Fd;
using test::Loopback;
using test::ParseFrames;
using test::TempDir;

// A listening TCP socket on 127.0.0.1 standing in for the LAN module.
struct Module {
  // Declared before port on purpose: port's initialiser binds this socket, and members are
  // initialised in declaration order.
  Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
  // Empty until Accept succeeds; Send and Received use it, so both need a successful Accept first.
  Fd peer;
  uint16_t port = test::BindLoopback(listener.get());
  // Listening starts only after port's initialiser has bound the socket, and a backlog of 4 queues
  // the program's connect until Accept takes it.
  Module() { ::listen(listener.get(), 4); }
  bool Accept() {
    pollfd p{listener.get(), POLLIN, 0};
    // Waits up to two seconds for a queued connection, and returns false on a timeout instead of
    // blocking the test.
    if (::poll(&p, 1, 2000) != 1) return false;
    peer.Reset(::accept(listener.get(), nullptr, nullptr));
    return peer.get() >= 0;
  }
  void Send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in the test process, and
    // a short send fails the assertion.
    ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  std::vector<uint8_t> Received() {
    std::vector<uint8_t> out;
    pollfd p{peer.get(), POLLIN, 0};
    // Collects until 200 ms pass with nothing readable, so it returns what the program has sent so
    // far; a closed peer or an error from recv ends it early.
    while (::poll(&p, 1, 200) == 1) {
      uint8_t buf[512];
      const ssize_t n = ::recv(peer.get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
};

// A port on 127.0.0.1 where nobody listens.
uint16_t ClosedPort() {
  // Binding without listen yields a free loopback port, and s closes on return, so a connect to
  // that port is refused.
  Fd s(::socket(AF_INET, SOCK_STREAM, 0));
  return test::BindLoopback(s.get());
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as bytes; a missing file leaves the stream failed and gives an empty
  // string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything the program wrote to the clock's end of a line, until the line stays quiet.
std::vector<test::SentFrame> FramesFrom(int fd) {
  std::vector<uint8_t> bytes;
  pollfd p{fd, POLLIN, 0};
  // Stops after 100 ms of quiet, or as soon as read returns 0 or an error.
  while (::poll(&p, 1, 100) == 1) {
    uint8_t buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return ParseFrames(bytes);
}

// Waits until the link's own port or socket has something to read.
void WaitForData(link::Terminal& t) {
  int fd = -1;
  // Only these two transports give a descriptor here; any other leaves fd at -1 and fails the
  // assertion below.
  if (auto* c = dynamic_cast<link::Comport*>(t.GetTransport())) fd = c->Fd();
  if (auto* k = dynamic_cast<link::KTRSockw*>(t.GetTransport())) fd = k->Fd();
  ASSERT_GE(fd, 0);
  pollfd p{fd, POLLIN, 0};
  // Waits at most five seconds, so the Tick that follows finds the reply already readable instead
  // of racing the sender.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
}

// A 0x0015 reply whose payload is a ReceiverInfo with model 7 and every other field as
// default-constructed, encoded to kSize bytes.
std::vector<uint8_t> ReceiverInfoFrame() {
  link::ReceiverInfo ri;
  ri.model = 7;
  std::vector<uint8_t> p(link::ReceiverInfo::kSize);
  ri.Encode(p);
  return ClockFrame(0x0015, p);
}

struct ConnectRig : CoreRig {
  TempDir dir;
  std::vector<bool> logins;  // check_mode of every login
  // Codes given to the status handler, kept as decimal strings, so 0x000D is recorded as "13".
  std::vector<std::string> replies;
  ConnectRig() {
    ctx.working_dir = dir.Path();
    // The setup file and the COM links are made in this directory, so the current directory moves
    // there; TempDir's destructor moves it back.
    fs::current_path(dir.Path());
    StartTimer();
    // This default login only records check_mode and leaves exchange_pending as Connect set it.
    form.login = [this](bool check_mode) { logins.push_back(check_mode); };
    form.status_handler = [this](const link::LinkFrame&, uint16_t code) {
      replies.push_back(std::to_string(code));
    };
  }
  void Network(uint16_t port, uint16_t flags) {
    ctx.setup.connection_mode = kModeNetwork;
    ctx.setup.network.ip = "127.0.0.1";
    ctx.setup.network.port = port;
    ctx.setup.network.flags = flags;
  }
  // A pseudo-terminal given the COM name `com` in the working directory, as the serial port.
  bool SerialOnPty(const char* com) {
    int master = -1, slave = -1;
    char name[256] = {};
    // openpty puts the slave's device path in name; the symlink makes that path reachable as the
    // COM name, and the test plays the clock on the master.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    pty_master.Reset(master);
    pty_slave.Reset(slave);
    fs::create_symlink(name, dir.Path() / com);
    ctx.setup.serial.port_name = com;
    return true;
  }
  Fd pty_master;
  Fd pty_slave;
};

TEST(Connect, SerialPortByItsComName) {
  ConnectRig rig;
  ASSERT_TRUE(rig.SerialOnPty("COM7"));

  // A serial link needs no login: logins stays empty and link_busy is already cleared when Connect
  // returns.
  rig.form.Connect();
  ASSERT_TRUE(rig.ctx.Link().IsOpen());
  EXPECT_EQ(rig.ctx.Link().Kind(), link::LinkKind::Serial);
  EXPECT_FALSE(rig.ctx.poll.link_busy);
  EXPECT_TRUE(rig.logins.empty());
  rig.form.SetCommStateLabel();
  EXPECT_EQ(rig.form.SerialButton().Caption(), "Comm: active");

  // Replies from the clock reach the dispatcher; the burst reaches the clock.
  const std::vector<uint8_t> frame = ClockFrame(0x000D, {0, 0, 4, 0, 8, 0});
  // Bytes written to the master are what the program reads through its COM name on the slave end.
  ASSERT_EQ(::write(rig.pty_master.get(), frame.data(), frame.size()),
            static_cast<ssize_t>(frame.size()));
  WaitForData(rig.ctx.Link());
  // Eleven ticks give the poll cycle time to read the reply and send its own requests, the first
  // of which must carry 0x0400.
  rig.host.Tick(11);
  EXPECT_EQ(rig.replies, std::vector<std::string>{"13"});
  auto sent = FramesFrom(rig.pty_master.get());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().code, 0x0400);

  // The connect button drops the link (releasing the clock) and makes it again.
  rig.form.SerialButton().SetVisible(true);
  // A click while connected sends a last 0x0001 frame, closes the link and shows the standby
  // caption in font colour 0x0000FF; the second click connects again.
  rig.form.SerialButton().Click();
  EXPECT_FALSE(rig.ctx.Link().IsOpen());
  EXPECT_EQ(rig.form.SerialButton().Caption(), "Comm: Standby");
  EXPECT_EQ(rig.form.SerialButton().FontColour(), 0x0000FFu);
  sent = FramesFrom(rig.pty_master.get());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().code, 0x0001);
  rig.form.SerialButton().Click();
  EXPECT_TRUE(rig.ctx.Link().IsOpen());
  EXPECT_EQ(rig.form.SerialButton().Caption(), "Comm: active");
}

TEST(Connect, PortThatCannotBeOpenedLeavesAnIdleLink) {
  ConnectRig rig;
  // No link with this name exists in the working directory, so opening fails with a single Error
  // message and the idle link stays in place.
  rig.ctx.setup.serial.port_name = "COM98";
  rig.form.Connect();
  EXPECT_FALSE(rig.ctx.Link().IsOpen());
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, " Init Connection failed");
  EXPECT_EQ(rig.host.messages[0].caption, "Error");
  EXPECT_FALSE(rig.ctx.poll.link_busy);
  rig.host.Tick(11);
  EXPECT_EQ(rig.form.StatusMain().Text(), kNoConnectionText);
}

TEST(Connect, NetworkLinkOpensThePasswordDialog) {
  ConnectRig rig;
  Module module;
  rig.Network(module.port, link::NetworkSettings::kFlagNonBlocking);
  bool slot_filled_in_login = false;
  // This login replaces the rig's default. It fills the reply slot, checks that exchange_pending
  // is set while the login runs, and clears the flag as a successful login would, so the ticks
  // that follow poll.
  rig.form.login = [&](bool check_mode) {
    rig.logins.push_back(check_mode);
    rig.ctx.reply_handler = [](const link::LinkFrame&, uint16_t) {};
    slot_filled_in_login = true;
    // Until the login has succeeded, nothing is polled.
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
    rig.ctx.poll.exchange_pending = false;
  };
  rig.form.Connect();
  ASSERT_TRUE(rig.ctx.Link().IsOpen());
  EXPECT_EQ(rig.ctx.Link().Kind(), link::LinkKind::Network);
  EXPECT_EQ(rig.logins, std::vector<bool>{false});
  EXPECT_TRUE(slot_filled_in_login);
  // The slot the login filled is empty again once Connect has returned.
  EXPECT_FALSE(static_cast<bool>(rig.ctx.reply_handler));
  EXPECT_TRUE(rig.host.messages.empty());

  ASSERT_TRUE(module.Accept());
  module.Send(ClockFrame(0x000D, {0, 0, 4, 0, 8, 0}));
  WaitForData(rig.ctx.Link());
  rig.host.Tick(11);
  EXPECT_EQ(rig.replies, std::vector<std::string>{"13"});
  // Received reads until 200 ms of quiet, so it collects everything the eleven ticks sent to the
  // module.
  const auto sent = ParseFrames(module.Received());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().code, 0x0801);  // network links also ask the LAN module
}

TEST(Connect, ModuleThatCannotBeReachedLeavesAnIdleLink) {
  ConnectRig rig;
  // The connection is refused, so the failure message comes before any login.
  rig.Network(ClosedPort(), link::NetworkSettings::kFlagNonBlocking);
  rig.form.Connect();
  EXPECT_FALSE(rig.ctx.Link().IsOpen());
  EXPECT_TRUE(rig.host.Asked(" Init Connection failed"));
  EXPECT_TRUE(rig.logins.empty());
}

TEST(Connect, AddressCheckFailureStopsBeforeConnecting) {
  ConnectRig rig;
  Fd silent(::socket(AF_INET, SOCK_DGRAM, 0));  // receives the query and never answers
  rig.ctx.address_check_options.udp_port = test::BindLoopback(silent.get());
  // A 100 ms reply timeout keeps the failing check short.
  rig.ctx.address_check_options.reply_timeout_ms = 100;
  rig.Network(10001, link::NetworkSettings::kFlagAddressCheck);
  int opens = 0;
  // Counts open attempts: the failed address check must stop before any network link is opened, so
  // port 10001 is never tried.
  rig.ctx.open_network = [&](const link::NetworkSettings&) -> std::unique_ptr<link::Terminal> {
    ++opens;
    return nullptr;
  };
  rig.form.Connect();
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Current IP-Address invalid, please check settings !");
  EXPECT_EQ(rig.host.messages[0].caption, "Error");
  EXPECT_EQ(opens, 0);
  EXPECT_FALSE(rig.ctx.Link().IsOpen());
  EXPECT_FALSE(rig.ctx.poll.link_busy);
  // exchange_pending is left set after the failed check, so nothing is polled.
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
}

TEST(Connect, AddressCheckAnsweredGoesOnToConnect) {
  ConnectRig rig;
  Fd udp(::socket(AF_INET, SOCK_DGRAM, 0));
  rig.ctx.address_check_options.udp_port = test::BindLoopback(udp.get());
  Module module;
  rig.Network(module.port, link::NetworkSettings::kFlagAddressCheck);
  // Answers the program's 4-byte query with a 30-byte reply that carries the module's port
  // little-endian at bytes 24 and 25. It gives up after three seconds, or on a query of any other
  // size.
  std::thread responder([&] {
    pollfd p{udp.get(), POLLIN, 0};
    if (::poll(&p, 1, 3000) != 1) return;
    uint8_t q[16];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    if (::recvfrom(udp.get(), q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &len) != 4)
      return;
    std::vector<uint8_t> reply(30, 0);
    reply[3] = 0xF9;
    reply[24] = static_cast<uint8_t>(module.port);
    reply[25] = static_cast<uint8_t>(module.port >> 8);
    ::sendto(udp.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  });
  rig.form.Connect();
  // Joined after Connect, so the thread is finished before udp and module go out of scope.
  responder.join();
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_TRUE(rig.ctx.Link().IsOpen());
  EXPECT_EQ(rig.logins, std::vector<bool>{false});
}

TEST(Connect, ANewConnectionStartsWithoutAPendingExchange) {
  ConnectRig rig;
  ASSERT_TRUE(rig.SerialOnPty("COM7"));
  // A refused login left the flag set; the serial connection made next must still be polled.
  rig.ctx.poll.exchange_pending = true;
  rig.form.Connect();
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// --- connection check mode ---

struct CheckRig : ConnectRig {
  // With this switch Connect reads xptchk.dat and writes its verdict to xptchrslt.txt.
  CheckRig() { ctx.switches = kSwChkXptConn; }
  std::string Result() { return ReadText(dir.Path() / "xptchrslt.txt"); }
  // The temporary stream closes at the end of the statement, so the file is complete before
  // Connect reads it.
  void Input(const std::string& text) { std::ofstream(dir.Path() / "xptchk.dat") << text; }
};

// Each block has its own rig and therefore its own directory; the first writes no input file, the
// second an empty one.
TEST(ConnectCheck, MissingOrEmptyInputFile) {
  {
    CheckRig rig;
    rig.form.Connect();
    EXPECT_EQ(rig.Result(), "xptchk.dat missing");
    EXPECT_TRUE(rig.form.Exited());
    EXPECT_TRUE(rig.host.quit);
  }
  {
    CheckRig rig;
    rig.Input("");
    rig.form.Connect();
    EXPECT_EQ(rig.Result(), "xptchk.dat invalid");
    EXPECT_TRUE(rig.form.Exited());
  }
}

TEST(ConnectCheck, ReceiverInformationArrivingMeansSuccess) {
  CheckRig rig;
  Module module;
  rig.Input("127.0.0.1\n");
  rig.ctx.setup.network.port = module.port;
  rig.ctx.setup.connection_mode = kModeSerial;  // the check always goes over the network
  rig.form.login = [&](bool check_mode) {
    rig.logins.push_back(check_mode);
    // Accept runs inside the login hook, which Connect reaches only after the TCP connect. The
    // receiver information is sent and awaited before returning, so the check finds it readable.
    ASSERT_TRUE(module.Accept());
    module.Send(ReceiverInfoFrame());
    WaitForData(rig.ctx.Link());
    rig.ctx.poll.exchange_pending = false;  // logged in, as the dialog would have it
  };
  rig.form.Connect();
  EXPECT_EQ(rig.logins, std::vector<bool>{true});
  EXPECT_EQ(rig.Result(), "127.0.0.1success");
  EXPECT_EQ(rig.ctx.setup.connection_mode, kModeNetwork);
  EXPECT_EQ(rig.ctx.setup.network.flags, 2);
  EXPECT_TRUE(rig.form.Exited());
  EXPECT_TRUE(rig.host.quit);
  // What the check asked for.
  std::vector<uint16_t> codes;
  for (const auto& f : ParseFrames(module.Received())) codes.push_back(f.code);
  // The module must see 0x0400 first and then 0x0015, the code that ReceiverInfoFrame answers.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], 0x0400);
  EXPECT_EQ(codes[1], 0x0015);
}

TEST(ConnectCheck, EveryFailureEndsWithTheAddressAndFailed) {
  enum class Way { RefusedPassword, Unreachable, NoReply };
  // SCOPED_TRACE tags any failure with 0, 1 or 2 for the way being run.
  for (Way way : {Way::RefusedPassword, Way::Unreachable, Way::NoReply}) {
    SCOPED_TRACE(static_cast<int>(way));
    CheckRig rig;
    Module module;
    rig.Input("127.0.0.1");
    // Unreachable points the port at a closed one; NoReply accepts the connection and then sends
    // nothing.
    rig.ctx.setup.network.port = way == Way::Unreachable ? ClosedPort() : module.port;
    rig.form.login = [&](bool check_mode) {
      ASSERT_TRUE(module.Accept());
      // The real login against a module that never acknowledges: it drops the link.
      if (way == Way::RefusedPassword) RunNetworkLogin(rig.ctx, check_mode);
    };
    rig.form.Connect();
    EXPECT_EQ(rig.Result(), "127.0.0.1failed");
    EXPECT_TRUE(rig.form.Exited());
    EXPECT_TRUE(rig.host.quit);
    // The password message must appear for RefusedPassword only, and must be absent for the other
    // two ways.
    EXPECT_EQ(rig.host.Asked("Incorrect Password, access denied !"), way == Way::RefusedPassword);
  }
}

TEST(ConnectCheck, AddressFromTheInputFileWithoutItsLineEnd) {
  CheckRig rig;
  rig.Input("  127.0.0.1 \r\nsecond line");
  rig.ctx.setup.network.port = ClosedPort();
  rig.form.Connect();
  EXPECT_EQ(rig.ctx.setup.network.ip, "127.0.0.1");
  EXPECT_EQ(rig.Result(), "127.0.0.1failed");
}

// --- program end ---

// Records what is written into a vector that outlives the link.
class RecordingTransport : public link::Transport {
 public:
  // out_ is a reference, so the vector must outlive the transport; the test declares it before the
  // link that owns the transport.
  explicit RecordingTransport(std::vector<uint8_t>& out) : out_(out) {}
  // Never yields bytes, so nothing ever comes back from this link.
  int Read(uint8_t*, int) override { return 0; }
  int Write(const uint8_t* buf, int count) override {
    out_.insert(out_.end(), buf, buf + count);
    return count;
  }

 private:
  std::vector<uint8_t>& out_;
};

TEST(ProgramEnd, ReleasesTheLinkAndStoresTheSetup) {
  ConnectRig rig;
  std::vector<uint8_t> written;
  // Put in place directly, with no OnFrame attached; only what is written matters here.
  rig.ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Serial,
                                                  std::make_unique<RecordingTransport>(written));
  rig.form.SetPosition(250, 130);

  // Exit must write exactly one frame, 0x0001, stop the timer, close the link, quit, and store the
  // window position 250, 130 in the setup file.
  rig.form.Exit();
  const auto frames = ParseFrames(written);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].code, 0x0001);
  EXPECT_FALSE(rig.host.timer_running);
  EXPECT_FALSE(rig.ctx.Link().IsOpen());
  EXPECT_TRUE(rig.host.quit);
  EXPECT_TRUE(rig.form.Closed());
  SetupRecord stored;
  ASSERT_EQ(ReadSetup(stored, rig.dir.Path() / kSetupFileName), 0);
  EXPECT_EQ(stored.left, 250);
  EXPECT_EQ(stored.top, 130);
  EXPECT_TRUE(rig.host.messages.empty());

  // Once is enough: a second close does nothing.
  rig.host.quit = false;
  rig.form.Close();
  rig.form.Exit();
  EXPECT_FALSE(rig.host.quit);
}

TEST(ProgramEnd, ClosingTheWindowRunsTheEnd) {
  ConnectRig rig;
  rig.form.Close();
  EXPECT_TRUE(rig.form.Exited());
  EXPECT_TRUE(rig.host.quit);
  EXPECT_TRUE(fs::exists(rig.dir.Path() / kSetupFileName));
}

TEST(ProgramEnd, SetupThatCannotBeWrittenIsReported) {
  ConnectRig rig;
  // A working directory that does not exist makes the setup write fail, and the program still
  // quits after the message.
  rig.ctx.working_dir = rig.dir.Path() / "gone";
  rig.form.Exit();
  EXPECT_TRUE(rig.host.Asked("Cannot Write Setup !"));
  EXPECT_TRUE(rig.host.quit);
}

}  // namespace
}  // namespace quartell::core
