#include "clocksim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>
#include <tuple>

#include "clocksim/codes.h"
#include "clocksim/wire.h"

namespace quartell::clocksim {

namespace {

constexpr size_t kMaxTcpSessions = 8;
constexpr int kTcpSendBuffer = 64 * 1024;
constexpr double kSecondAckDelays[] = {0.5, 1.5};

std::string Hex(std::span<const uint8_t> b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(b.size() * 2);
  for (uint8_t x : b) {
    s.push_back(digits[x >> 4]);
    s.push_back(digits[x & 15]);
  }
  return s;
}

std::string CmdText(uint16_t cmd) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", cmd);
  return buf;
}

std::string Dotted(uint32_t ip) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                ip & 255);
  return buf;
}

std::runtime_error SysError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The line speed of a baud rate the clock's COM0 can run at (up to 38400, where the PC's port
// goes on to faster ones).
std::optional<speed_t> LineSpeed(uint32_t baud) {
  switch (baud) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    default:
      return std::nullopt;
  }
}

// The vector a session's frames go out under: new at every key, sent in clear with each frame.
Block RandomVector() {
  std::random_device source;
  Block v{};
  for (uint8_t& b : v) b = static_cast<uint8_t>(source() & 0xFF);
  return v;
}

// Where a symbolic link points, or "" when `path` is none.
std::string LinkTarget(const std::string& path) {
  char target[4096];
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// Whether `dst` (most significant byte first) is a broadcast address of a network that `own`
// belongs to: the limited broadcast, or a directed broadcast (address OR NOT mask) of a local
// interface whose network holds `own`.
bool IsBroadcastFor(uint32_t dst, uint32_t own) {
  if (dst == 0xFFFFFFFFu) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_netmask || a->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t addr = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    const uint32_t mask =
        ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
    if (mask == 0xFFFFFFFFu) continue;
    found = (addr & mask) == (own & mask) && dst == (addr | ~mask);
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

// A connected socket or the pty master, written to. A frame may be written in pieces; they are
// gathered and go out whole with Commit, so that a frame is either sent complete or not at all.
// Nothing ever waits for the peer: what it cannot take yet waits in a backlog of at most one frame,
// and while that is there further frames are dropped, as on a serial line with nobody listening.
class FdTransport {
 public:
  FdTransport(int fd, bool socket) : fd_(fd), socket_(socket) {}
  void Write(std::span<const uint8_t> bytes) {
    staged_.insert(staged_.end(), bytes.begin(), bytes.end());
  }

  // Sends what was written since the last commit as one unit, its last byte damaged when
  // `corrupt`. False when it was dropped because the peer has not taken the previous one yet.
  bool Commit(bool corrupt) {
    std::vector<uint8_t> unit;
    unit.swap(staged_);
    if (unit.empty()) return true;
    if (!backlog_.empty()) return false;
    if (corrupt && unit.size() > 1) unit.back() ^= 0x5A;
    backlog_ = std::move(unit);
    Flush();
    return true;
  }

  // Sends as much of the backlog as the peer takes now.
  void Flush() {
    size_t sent = 0;
    while (sent < backlog_.size()) {
      const size_t left = backlog_.size() - sent;
      ssize_t n = socket_ ? send(fd_, backlog_.data() + sent, left, MSG_NOSIGNAL)
                          : write(fd_, backlog_.data() + sent, left);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      sent = backlog_.size();  // a broken connection: its end is noticed by reading
    }
    backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(sent));
  }

  bool Backlogged() const { return !backlog_.empty(); }

 private:
  int fd_;
  bool socket_;
  std::vector<uint8_t> staged_;
  std::vector<uint8_t> backlog_;
};

Block PasswordKey(const std::string& password) {
  Block key{};
  for (size_t i = 0; i < password.size() && i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(password[i]);
  return key;
}

Simulator::Simulator(const Options& options, std::ostream& out)
    : o_(options), out_(out), password_(options.password) {}

Simulator::~Simulator() {
  for (auto& s : sessions_) {
    if (s->fd >= 0) close(s->fd);
  }
  if (listen_fd_ >= 0) close(listen_fd_);
  if (udp_fd_ >= 0) close(udp_fd_);
  if (pty_slave_fd_ >= 0) close(pty_slave_fd_);
  // Only the link this run made goes; whatever has taken its place since stays.
  if (link_made_ && LinkTarget(o_.link_path) == slave_path_) unlink(o_.link_path.c_str());
}

double Simulator::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void Simulator::Log(const std::string& line) {
  *log_ << line << '\n';
  log_->flush();
}

void Simulator::Start() {
  if (!o_.log_path.empty()) {
    log_file_.open(o_.log_path, std::ios::out | std::ios::trunc);
    if (!log_file_) throw std::runtime_error("cannot open log file " + o_.log_path);
    log_ = &log_file_;
  } else {
    log_ = &out_;
  }
  in_addr addr{};
  if (inet_pton(AF_INET, o_.tcp_address.c_str(), &addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + o_.tcp_address);
  ip_ = ntohl(addr.s_addr);
  double now = Now();
  model_ = std::make_unique<ClockModel>(o_, now);
  if (!o_.replay_paths.empty()) {
    std::vector<RecordedFrame> recorded;
    for (const std::string& path : o_.replay_paths) {
      auto frames = ReadRecording(path);
      recorded.insert(recorded.end(), frames.begin(), frames.end());
    }
    replay_ = std::make_unique<Replay>(recorded);
  }
  last_second_ = std::floor(now);

  lan_ip_.assign(20, 0);
  const uint32_t mask = 0xFFFFFF00u;
  PutU32(lan_ip_, 0, ip_);
  PutU32(lan_ip_, 4, mask);
  PutU32(lan_ip_, 12, (ip_ & mask) | 1);

  if (o_.tcp) OpenTcp();
  if (o_.udp) OpenUdp();
  if (o_.pty) OpenPty();
  if (o_.tcp) out_ << "tcp " << o_.tcp_address << ':' << tcp_port_ << '\n';
  if (o_.udp) out_ << "udp " << udp_port_ << '\n';
  if (o_.pty) out_ << "serial " << slave_path_ << '\n';
  if (link_made_) out_ << "link " << o_.link_path << '\n';
  out_ << "ready" << std::endl;
  Log("ev start profile=" + std::string(ProfileName(o_.profile)) + " model=" + model_->ModelName());
  if (replay_)
    Log("ev replay files=" + std::to_string(o_.replay_paths.size()) +
        " requests=" + std::to_string(replay_->Requests()) +
        " unasked-seconds=" + std::to_string(replay_->UnaskedSeconds()));
}

// A socket of the given type bound to `ip` (most significant byte first) and `port` (0: the
// system chooses); gives the descriptor and the port it got.
std::pair<int, uint16_t> Simulator::BindSocket(int type, uint32_t ip, uint16_t port,
                                               const std::string& what) {
  const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SysError("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ip);
  sa.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
    close(fd);
    throw SysError(what);
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return {fd, ntohs(sa.sin_port)};
}

void Simulator::OpenTcp() {
  std::tie(listen_fd_, tcp_port_) =
      BindSocket(SOCK_STREAM, ip_, o_.tcp_port,
                 "cannot listen on " + o_.tcp_address + ":" + std::to_string(o_.tcp_port));
  if (listen(listen_fd_, 4) < 0) throw SysError("listen");
}

// The module search goes to directed broadcast addresses, which a socket bound to one address
// never sees; so the UDP socket listens on all addresses and the destination of each query
// decides whether it is for us.
void Simulator::OpenUdp() {
  std::tie(udp_fd_, udp_port_) = BindSocket(SOCK_DGRAM, INADDR_ANY, o_.udp_port,
                                            "cannot bind UDP port " + std::to_string(o_.udp_port));
  int one = 1;
  if (setsockopt(udp_fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) < 0)
    throw SysError("IP_PKTINFO");
}

void Simulator::OpenPty() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw SysError("posix_openpt");
  if (grantpt(master) < 0 || unlockpt(master) < 0) {
    close(master);
    throw SysError("pseudo-terminal");
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    throw SysError("ptsname");
  }
  slave_path_ = name;
  pty_slave_fd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty_slave_fd_ < 0) {
    close(master);
    throw SysError("open " + slave_path_);
  }
  // A raw line: no echo of what the clock sends, no line editing, no character translation.
  termios tio{};
  tcgetattr(pty_slave_fd_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tcsetattr(pty_slave_fd_, TCSANOW, &tio);
  SetNonBlocking(master);
  AddSession(master, true, "serial");

  if (!o_.link_path.empty()) {
    // Only a link nobody needs any more is replaced: a dangling one, or one to a
    // pseudo-terminal (left by an earlier run). A link to a real port stays untouched.
    const std::string& path = o_.link_path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode))
        throw std::runtime_error(path + " exists and is not a symbolic link; it is left alone");
      const std::string target = LinkTarget(path);
      struct stat dest {};
      const bool dangling = stat(path.c_str(), &dest) != 0;
      if (!dangling && target.rfind("/dev/pts/", 0) != 0)
        throw std::runtime_error(path + " links to " + target +
                                 ", not to a pseudo-terminal; it is left alone");
      if (unlink(path.c_str()) < 0) throw SysError("cannot replace " + path);
    }
    if (symlink(slave_path_.c_str(), o_.link_path.c_str()) < 0)
      throw SysError("cannot create " + o_.link_path);
    link_made_ = true;
  }
}

Simulator::Session& Simulator::AddSession(int fd, bool serial, const std::string& name) {
  auto s = std::make_unique<Session>();
  s->fd = fd;
  s->serial = serial;
  s->name = name;
  s->transport = std::make_unique<FdTransport>(fd, !serial);
  if (!serial) s->reader.SetKey(PasswordKey(password_));
  sessions_.push_back(std::move(s));
  return *sessions_.back();
}

void Simulator::Accept() {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd =
      accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  const std::string who =
      Dotted(ntohl(peer.sin_addr.s_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
  size_t tcp = 0;
  for (auto& s : sessions_) tcp += s->serial ? 0 : 1;
  if (tcp >= kMaxTcpSessions) {
    Log("ev refuse peer=" + who + " reason=busy");
    close(fd);
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof one);
  // A LAN module holds little for a peer that does not read; this bounds what piles up here
  // before frames are dropped (a few seconds of the heaviest traffic, far more than one poll).
  int send_buffer = kTcpSendBuffer;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  Session& s = AddSession(fd, false, "tcp" + std::to_string(next_tcp_id_++));
  Log("ev connect via=" + s.name + " peer=" + who);
}

void Simulator::AnswerUdp() {
  uint8_t buf[512];
  sockaddr_in peer{};
  iovec iov{buf, sizeof buf};
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr msg{};
  msg.msg_name = &peer;
  msg.msg_namelen = sizeof peer;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = recvmsg(udp_fd_, &msg, 0);
  if (n < 0) return;
  std::optional<uint32_t> dst;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      dst = ntohl(info.ipi_addr.s_addr);
    }
  }
  const std::string who =
      Dotted(ntohl(peer.sin_addr.s_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
  const std::string to = dst ? Dotted(*dst) : std::string("?");
  if (ip_ != INADDR_ANY && (!dst || (*dst != ip_ && !IsBroadcastFor(*dst, ip_)))) {
    Log("ev udp-ignored from=" + who + " to=" + to + " reason=not-ours");
    return;
  }
  if (n != 4 || buf[0] != 0 || buf[1] != 0 || buf[2] != 0 || buf[3] != 0xF8) {
    Log("ev udp-ignored from=" + who + " len=" + std::to_string(n));
    return;
  }
  std::vector<uint8_t> reply(30, 0);
  reply[3] = 0xF9;
  const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  std::copy(std::begin(mac), std::end(mac), reply.begin() + 18);
  PutU16(reply, 24, o_.tcp ? tcp_port_ : o_.tcp_port);

  // The searcher takes the sender of the reply as the module's address: send from ours.
  iovec out{reply.data(), reply.size()};
  msghdr answer{};
  answer.msg_name = &peer;
  answer.msg_namelen = sizeof peer;
  answer.msg_iov = &out;
  answer.msg_iovlen = 1;
  alignas(cmsghdr) uint8_t from[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (ip_ != INADDR_ANY) {
    answer.msg_control = from;
    answer.msg_controllen = sizeof from;
    cmsghdr* c = CMSG_FIRSTHDR(&answer);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(ip_);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  sendmsg(udp_fd_, &answer, 0);
  Log("ev udp-query from=" + who + " to=" + to);
}

std::vector<uint8_t> Simulator::LanIdentity() const {
  std::vector<uint8_t> r(44, 0);
  PutU16(r, 0, 0x0001);
  const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  std::copy(std::begin(mac), std::end(mac), r.begin() + 2);
  PutText(r, 10, 17, "V6.10.0.1");
  PutText(r, 27, 17, "LM0012345");
  return r;
}

bool Simulator::Serves(const Session& s, double now) const {
  if (s.muted || s.closing) return false;
  if (s.serial) return true;
  return s.logged_in && now >= s.quiet_until;
}

// Every reset text of the enforced connection is noted with the line settings the program had
// given the pseudo-terminal when it came, heard or not (a pseudo-terminal keeps the speed and the
// stop bits; data bits and parity it does not keep).
void Simulator::NoteResetText(Session& s, const uint8_t* data, size_t size) {
  static constexpr std::string_view kResetText = "\nDFC\n";
  s.line_tail.append(reinterpret_cast<const char*>(data), size);
  for (size_t at; (at = s.line_tail.find(kResetText)) != std::string::npos;) {
    termios tio{};
    tcgetattr(s.fd, &tio);
    std::string baud = "?";
    for (uint32_t b : {300u, 600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
      if (LineSpeed(b) == cfgetospeed(&tio)) baud = std::to_string(b);
    Log("ev dfc-heard baud=" + baud + " stop=" + ((tio.c_cflag & CSTOPB) ? "2" : "1") +
        " via=" + s.name);
    s.line_tail.erase(0, at + kResetText.size());
  }
  if (s.line_tail.size() >= kResetText.size())
    s.line_tail.erase(0, s.line_tail.size() - (kResetText.size() - 1));
}

bool Simulator::LineSpeedMatches(const Session& s) const {
  // A recording may come from a line at any speed: played back, every speed is heard.
  if (!s.serial || replay_) return true;
  termios tio{};
  if (tcgetattr(s.fd, &tio) != 0) return true;
  speed_t line = cfgetispeed(&tio);
  if (line == B0) line = cfgetospeed(&tio);
  const std::optional<speed_t> com0 = LineSpeed(model_->Com0Baud());
  return com0 && *com0 == line;
}

void Simulator::NoteDropped(Session& s, const std::string& what) {
  // One line when a peer stops taking data, one when it takes it again.
  if (s.tx_dropped++ == 0) Log("ev tx-drop reason=peer-not-reading " + what + " via=" + s.name);
}

void Simulator::Drain(Session& s) {
  s.transport->Flush();
  if (!s.transport->Backlogged() && s.tx_dropped > 0) {
    Log("ev tx-resume via=" + s.name + " dropped=" + std::to_string(s.tx_dropped));
    s.tx_dropped = 0;
  }
}

void Simulator::Write(Session& s, const Frame& frame, bool corrupt) {
  // A clock whose COM0 runs at another speed than the PC's port sends nothing the PC could read.
  if (!LineSpeedMatches(s)) {
    if (o_.log_tx) Log("tx-drop reason=baud cmd=" + CmdText(frame.cmd) + " via=" + s.name);
    return;
  }
  s.transport->Write(FrameBytes(frame.cmd, frame.payload, s.send_key ? &*s.send_key : nullptr));
  if (!s.transport->Commit(corrupt)) {
    NoteDropped(s, "cmd=" + CmdText(frame.cmd));
    return;
  }
  if (o_.log_tx) {
    Log("tx cmd=" + CmdText(frame.cmd) + " len=" + std::to_string(frame.payload.size()) +
        " via=" + s.name + (s.send_key ? " enc" : "") + (corrupt ? " corrupt" : ""));
  }
}

void Simulator::SendLan(Session& s, const Frame& frame) {
  if (s.muted || s.closing) return;
  Write(s, frame, false);
}

void Simulator::SendClock(Session& s, const Frame& frame, double now) {
  if (s.muted || s.closing) return;
  ++s.tx_frames;
  if (o_.drop_every > 0 && s.tx_frames % o_.drop_every == 0) {
    Log("ev fault=drop cmd=" + CmdText(frame.cmd) + " via=" + s.name);
    return;
  }
  bool corrupt = o_.corrupt_every > 0 && s.tx_frames % o_.corrupt_every == 0;
  if (corrupt) Log("ev fault=corrupt cmd=" + CmdText(frame.cmd) + " via=" + s.name);
  if (o_.delay_ms > 0 || !s.pending.empty()) {
    s.pending.push_back({now + o_.delay_ms / 1000.0, frame, corrupt});
    return;
  }
  Write(s, frame, corrupt);
}

void Simulator::FlushDue(Session& s, double now) {
  while (!s.pending.empty() && s.pending.front().due <= now) {
    Pending p = std::move(s.pending.front());
    s.pending.pop_front();
    if (!s.muted && !s.closing) Write(s, p.frame, p.corrupt);
  }
}

void Simulator::CloseSession(Session& s, const std::string& why) {
  if (s.closing) return;
  s.closing = true;
  Log("ev disconnect via=" + s.name + " reason=" + why);
}

void Simulator::Login(Session& s, std::span<const uint8_t> record, double now) {
  if (record.size() != 102) {
    Log("ev login-refused via=" + s.name + " reason=length");
    return;
  }
  const uint32_t change = GetU32(record, 0);
  const std::string current = GetText(record, 38, 32);
  const std::string next = GetText(record, 70, 32);
  if (current != password_) {
    Log("ev login-refused via=" + s.name + " reason=password");
    return;
  }
  s.logged_in = true;
  // From now on the module answers encrypted, under its own random vector.
  auto key = PasswordKey(password_);
  s.send_key.emplace(SendKey{Cfb128(key), RandomVector()});
  SendLan(s, {static_cast<uint16_t>(kCodePassword | kFlagAck), {}});
  Log("ev login via=" + s.name);
  if (change != 1 || next.empty()) return;
  // The program takes the first acknowledgement under the old key, then switches to the new key
  // and waits for a second one. Send it late enough to arrive after the switch, and once more
  // in case the first copy was read together with the first acknowledgement.
  password_ = next;
  key = PasswordKey(password_);
  s.send_key.emplace(SendKey{Cfb128(key), RandomVector()});
  s.reader.SetKey(key);
  for (auto& other : sessions_)
    if (!other->serial && !other->logged_in) other->reader.SetKey(key);
  for (double d : kSecondAckDelays)
    s.pending.push_back({now + d, {static_cast<uint16_t>(kCodePassword | kFlagAck), {}}, false});
  s.quiet_until = now + kSecondAckDelays[1] + 0.1;
  Log("ev password-changed via=" + s.name);
}

void Simulator::Answer(const RxEvent& ev, double now, std::vector<Frame>& replies) {
  if (!replay_) {
    model_->Handle(ev.cmd, ev.payload, now, replies);
    return;
  }
  if (replay_->Handle(ev.cmd, ev.payload, now, replies)) return;
  std::string line =
      "ev replay-missing cmd=" + CmdText(ev.cmd) + " len=" + std::to_string(ev.payload.size());
  if (!ev.payload.empty()) line += " data=" + Hex(ev.payload);
  Log(line);
}

void Simulator::HandleFrame(Session& s, const RxEvent& ev, double now) {
  const uint16_t code = ev.cmd & kCodeMask;
  std::vector<Frame> replies;
  if (s.serial) {
    // No LAN module on the serial line: its codes go unanswered.
    if (code == kCodePassword || code == kCodeLanIpSettings || code == kCodeLanModuleIdentity)
      return;
    Answer(ev, now, replies);
  } else if (!ev.encrypted) {
    Log("ev ignored via=" + s.name + " reason=plain-frame");
    return;
  } else if (code == kCodePassword) {
    Login(s, ev.payload, now);
    return;
  } else if (!s.logged_in) {
    Log("ev ignored via=" + s.name + " reason=not-logged-in");
    return;
  } else if (replay_ && (code == kCodeLanIpSettings || code == kCodeLanModuleIdentity) &&
             replay_->Handle(ev.cmd, ev.payload, now, replies)) {
    // The recorded module's own answers where the recording has them.
    for (const Frame& f : replies) SendLan(s, f);
    return;
  } else if (code == kCodeLanIpSettings) {
    if (ev.payload.empty()) {
      SendLan(s, {kCodeLanIpSettings, lan_ip_});
    } else if (ev.payload.size() == 20) {
      lan_ip_ = ev.payload;
      Log("ev lan-ip ip=" + Dotted(GetU32(lan_ip_, 0)) + " mask=" + Dotted(GetU32(lan_ip_, 4)) +
          " gateway=" + Dotted(GetU32(lan_ip_, 12)));
    }
    return;
  } else if (code == kCodeLanModuleIdentity) {
    if (ev.payload.empty()) SendLan(s, {kCodeLanModuleIdentity, LanIdentity()});
    return;
  } else {
    Answer(ev, now, replies);
  }
  for (const Frame& f : replies) SendClock(s, f, now);
}

void Simulator::Receive(Session& s, double now) {
  uint8_t buf[4096];
  ssize_t n = read(s.fd, buf, sizeof buf);
  if (!s.serial && (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))) {
    CloseSession(s, n == 0 ? "peer-closed" : "error");
    return;
  }
  if (n <= 0) return;
  if (s.serial) NoteResetText(s, buf, static_cast<size_t>(n));
  // Bytes sent at another speed than COM0's arrive as garbage at a real clock.
  if (!LineSpeedMatches(s)) {
    Log("rx-drop reason=baud via=" + s.name);
    s.reader.Reset();
    return;
  }
  std::vector<RxEvent> events;
  s.reader.Feed(std::span<const uint8_t>(buf, static_cast<size_t>(n)), events);
  for (const RxEvent& ev : events) {
    if (s.closing) break;
    switch (ev.kind) {
      case RxEvent::Kind::kDrop:
        Log("rx-drop reason=" + ev.reason + " cmd=" + CmdText(ev.cmd) + " via=" + s.name);
        break;
      case RxEvent::Kind::kText:
        Log("rx-text \"" + ev.text + "\" via=" + s.name);
        if (ev.text == "DFC" && s.serial) {
          model_->ResetCom0();
          Log("ev com0-reset baud=19200 framing=8N1");
        }
        break;
      case RxEvent::Kind::kFrame: {
        std::string line =
            "rx cmd=" + CmdText(ev.cmd) + " len=" + std::to_string(ev.payload.size());
        if (!ev.payload.empty()) line += " data=" + Hex(ev.payload);
        line += " via=" + s.name;
        if (ev.encrypted) line += " enc";
        Log(line);
        ++s.rx_frames;
        if (!s.muted) {
          // A write too short for its record is what a real clock would ignore.
          const uint32_t baud_was = model_->Com0Baud();
          try {
            HandleFrame(s, ev, now);
          } catch (const WireShort&) {
            Log("rx-drop reason=short cmd=" + CmdText(ev.cmd) + " via=" + s.name);
          }
          // From here on the serial line is heard and served at the new speed only.
          if (model_->Com0Baud() != baud_was)
            Log("ev com0-speed baud=" + std::to_string(model_->Com0Baud()));
        }
        if (o_.mute_after > 0 && s.rx_frames >= o_.mute_after && !s.muted) {
          s.muted = true;
          Log("ev fault=mute via=" + s.name);
        }
        if (o_.close_after > 0 && s.rx_frames >= o_.close_after) {
          if (s.serial) {
            if (!s.muted) Log("ev fault=mute via=" + s.name);
            s.muted = true;
          } else {
            FlushDue(s, now + 1e9);
            CloseSession(s, "fault");
          }
        }
        break;
      }
    }
  }
}

void Simulator::EverySecond(double now) {
  ++seconds_;
  std::vector<Frame> frames;
  if (replay_)
    replay_->Second(now, frames);
  else
    model_->Second(now, frames);
  const bool text = !replay_ && o_.text_every > 0 && seconds_ % o_.text_every == 0;
  std::string line;
  if (text) line = model_->TextLine();
  for (auto& s : sessions_) {
    if (!Serves(*s, now)) continue;
    for (const Frame& f : frames) SendClock(*s, f, now);
    // Text goes between frames only where frames are not encrypted.
    if (text && !s->send_key && s->pending.empty() && LineSpeedMatches(*s)) {
      s->transport->Write(std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
      if (!s->transport->Commit(false))
        NoteDropped(*s, "text");
      else if (o_.log_tx)
        Log("tx-text via=" + s->name);
    }
  }
}

void Simulator::Flood(double now) {
  constexpr double kSlice = 0.01;
  if (now < next_flood_) return;
  next_flood_ = std::max(next_flood_ + kSlice, now);
  auto record = model_->Read(kCodeTimeRecord, 0xFFFF, now);
  if (!record) return;
  const Frame frame{kCodeTimeRecord, std::move(*record)};
  const double per_frame = 9.0 + static_cast<double>(frame.payload.size());
  const int count = std::max(1, static_cast<int>(o_.flood * kSlice / per_frame));
  for (auto& s : sessions_) {
    if (!Serves(*s, now)) continue;
    for (int i = 0; i < count; ++i) SendClock(*s, frame, now);
  }
}

int Simulator::Run(int stop_fd) {
  std::vector<pollfd> fds;
  for (;;) {
    double now = Now();
    if (std::floor(now) > last_second_) {
      last_second_ = std::floor(now);
      if (!o_.quiet) EverySecond(now);
    }
    double wake = last_second_ + 1.0;
    if (o_.flood > 0) {
      Flood(now);
      wake = std::min(wake, next_flood_);
    }
    for (auto& s : sessions_) {
      FlushDue(*s, now);
      if (!s->pending.empty()) wake = std::min(wake, s->pending.front().due);
    }
    // Sessions that were closed are gone before the next wait.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if ((*it)->closing) {
        close((*it)->fd);
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }

    fds.clear();
    fds.push_back({stop_fd, POLLIN, 0});
    if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    if (udp_fd_ >= 0) fds.push_back({udp_fd_, POLLIN, 0});
    const size_t first_session = fds.size();
    for (auto& s : sessions_) {
      const short events = POLLIN | (s->transport->Backlogged() ? POLLOUT : 0);
      fds.push_back({s->fd, events, 0});
    }

    int timeout = static_cast<int>(std::ceil((wake - Now()) * 1000.0));
    timeout = std::clamp(timeout, 0, 1000);
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SysError("poll");
    }
    if (n == 0) continue;
    if (fds[0].revents) break;
    now = Now();
    for (size_t i = 1; i < first_session; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == listen_fd_) Accept();
      if (fds[i].fd == udp_fd_) AnswerUdp();
    }
    // Accept may have added a session; only the ones polled are looked at.
    for (size_t i = first_session; i < fds.size(); ++i) {
      Session& s = *sessions_[i - first_session];
      if (fds[i].revents & POLLOUT) Drain(s);
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Receive(s, now);
    }
  }
  Log("ev stop");
  return 0;
}

}  // namespace quartell::clocksim
