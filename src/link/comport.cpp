#include "link/comport.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

namespace quartell::link {

std::optional<speed_t> LineSpeedFor(uint32_t baud) {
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
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return std::nullopt;
  }
}

namespace {

// The number behind `prefix` when `name` is the prefix followed by decimal digits only.
std::optional<unsigned> NumberAfter(const std::string& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  unsigned n = 0;
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last) return std::nullopt;
  return n;
}

bool WaitWritable(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

std::optional<std::filesystem::path> ResolvePortName(const std::string& name,
                                                     const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path local = dir / name;
  const fs::file_status st = fs::symlink_status(local, ec);
  if (!ec && (fs::is_symlink(st) || fs::is_character_file(st))) return local;

  if (auto n = NumberAfter(name, "COM"); n && *n >= 1) {
    return fs::path("/dev/ttyS" + std::to_string(*n - 1));
  }
  if (auto n = NumberAfter(name, "USB")) return fs::path("/dev/ttyUSB" + std::to_string(*n));
  if (auto n = NumberAfter(name, "ACM")) return fs::path("/dev/ttyACM" + std::to_string(*n));
  return std::nullopt;
}

bool PortPresent(const std::string& name, const std::filesystem::path& dir,
                 const std::filesystem::path& was) {
  const auto device = ResolvePortName(name, dir);
  if (!device || (!was.empty() && *device != was)) return false;
  std::error_code ec;
  return std::filesystem::is_character_file(std::filesystem::status(*device, ec));
}

termios LineSettings(const termios& current, const SerialSettings& settings) {
  termios t = current;
  // Frames are binary: no byte may be translated, dropped, doubled or turned into a signal.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The clock drives no modem lines we could wait for; CTS flow control is off as well.
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cflag &= ~CRTSCTS;
  // Linux has no DSR flow control or DSR sensitivity: nothing to switch off for those.

  if (auto speed = LineSpeedFor(settings.baud)) {
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
  }
  t.c_cflag &= ~CSIZE;
  t.c_cflag |= settings.data_bits == '8' ? CS8 : CS7;
  switch (settings.parity) {
    case 'N':
      t.c_cflag &= ~PARENB;
      break;
    case 'E':
      t.c_cflag |= PARENB;
      t.c_cflag &= ~PARODD;
      break;
    case 'O':
      t.c_cflag |= PARENB | PARODD;
      break;
    default:
      break;  // the port keeps the parity it has
  }
  if (settings.stop_bits == '1') {
    t.c_cflag &= ~CSTOPB;
  } else {
    t.c_cflag |= CSTOPB;
  }
  // A read takes what is there and returns at once.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

Comport::Comport(const SerialSettings& settings) : Comport(settings, ".") {}

Comport::Comport(const SerialSettings& settings, const std::filesystem::path& name_dir) {
  auto device = ResolvePortName(settings.port_name, name_dir);
  if (!device) throw InitException("unknown serial port name '" + settings.port_name + "'");
  device_ = *device;
  std::error_code ec;
  node_ = std::filesystem::absolute(device_, ec);
  if (ec) node_ = device_;

  fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw InitException(device_.string() + ": " + ErrnoText());
  const auto fail = [this](const std::string& why) {
    ::close(fd_);
    fd_ = -1;
    throw InitException(device_.string() + ": " + why);
  };
  if (!::isatty(fd_)) fail("not a serial line");
  // The lock keeps out every other open, root's included; the exclusive mode also stops programs
  // that do not take locks. Locking first means a failed attempt leaves the holder's mode alone.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail("in use by another program");
  if (::ioctl(fd_, TIOCEXCL) != 0) fail(ErrnoText());
  try {
    Configure(settings);
  } catch (const InitException&) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

Comport::~Comport() {
  if (fd_ < 0) return;
  // Give the port back so that a new link or the connection window's probe can open it.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

void Comport::Configure(const SerialSettings& settings) {
  termios current{};
  if (::tcgetattr(fd_, &current) != 0) {
    throw InitException(device_.string() + ": " + ErrnoText());
  }
  const termios wanted = LineSettings(current, settings);
  // A driver that refuses a detail keeps its old value; the link then simply hears nothing.
  ::tcsetattr(fd_, TCSANOW, &wanted);
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIS, &lines);  // pseudo-terminals have no modem lines
  // The driver's queue sizes are fixed on Linux (4 KiB and more); there is nothing to request.
  // Flushing both directions drops pending output and anything received under the old settings.
  ::tcflush(fd_, TCIOFLUSH);
  // A driver without error counters (a pty, some USB adapters) will not grow them later: it is
  // not asked again on every read and write.
  has_error_counts_ = true;
  const std::optional<ErrorCounts> counts = ReadErrorCounts();
  has_error_counts_ = counts.has_value();
  seen_errors_ = counts.value_or(ErrorCounts{});
}

std::optional<Comport::ErrorCounts> Comport::ReadErrorCounts() const {
  serial_icounter_struct ic{};
  if (!has_error_counts_ || ::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return std::nullopt;
  return ErrorCounts{ic.frame, ic.parity, ic.overrun, ic.brk, ic.buf_overrun};
}

bool Comport::LineErrorPending() const {
  const auto now = ReadErrorCounts();
  return now && *now != seen_errors_;
}

bool Comport::TakeLineError() {
  const auto now = ReadErrorCounts();
  if (!now || *now == seen_errors_) return false;
  seen_errors_ = *now;
  return true;
}

bool Comport::FailOn(int error) {
  // A device that is gone answers every call with one of these (a hung-up line with EIO).
  if (error != EIO && error != ENODEV && error != ENXIO && error != EBADF) return false;
  failed_ = true;
  return true;
}

bool Comport::NodeGone() const {
  struct stat open_dev {};
  struct stat named {};
  if (::fstat(fd_, &open_dev) != 0) return true;
  if (::stat(node_.c_str(), &named) != 0) return errno == ENOENT || errno == ENOTDIR;
  return named.st_rdev != open_dev.st_rdev;
}

int Comport::Read(uint8_t* buf, int max) {
  if (fd_ < 0 || failed_ || buf == nullptr || max < 1) return 0;
  // Bytes around a framing, parity or overrun error are suspect: this read returns nothing, what
  // is queued stays for the next one, and the frame checksums sort out the rest.
  if (TakeLineError()) return 0;
  int queued = 0;
  if (::ioctl(fd_, FIONREAD, &queued) != 0) {
    FailOn(errno);
    return 0;
  }
  if (queued <= 0) {
    // A quiet line is the usual case; a port whose name now leads nowhere (or to another
    // device) was unplugged, even where the driver has not said so yet.
    if (NodeGone()) failed_ = true;
    return 0;
  }
  const ssize_t got = ::read(fd_, buf, static_cast<size_t>(std::min(max, queued)));
  if (got < 0) FailOn(errno);
  return got > 0 ? static_cast<int>(got) : 0;
}

int Comport::Write(const uint8_t* buf, int count) {
  if (fd_ < 0 || failed_ || buf == nullptr || count < 1) return 0;
  int sent = 0;
  while (sent < count) {
    const ssize_t n = ::write(fd_, buf + sent, static_cast<size_t>(count - sent));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (FailOn(errno)) break;
      // A full output queue drains at line speed; a port that takes nothing for a while is
      // stuck (or gone), and the user-interface thread must not wait on it.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(fd_, kWriteStallMs)) continue;
      break;
    }
    if (n == 0) break;
    sent += static_cast<int>(n);
    // The error is reported by this short write: marked as seen, so that the next read does not
    // drop what arrived for the same error once more.
    if (TakeLineError()) break;
  }
  return sent;
}

termios Comport::CurrentSettings() const {
  termios t{};
  ::tcgetattr(fd_, &t);
  return t;
}

}  // namespace quartell::link
