/*
 * Opens and drives one connection to the clock for a command-line run. PrepareStartDir builds a
 * private temporary folder holding a setup file made from the operator's setup and the --serial or
 * --net options. Open checks the password for network links and starts the core Application in
 * that folder. It wraps the context's open functions and reply dispatcher to keep the failure
 * text, the current time, the position and the reply codes seen, then sends the first requests.
 * Commands then wait through WaitFor, WaitUntilDescribed or RunUntil, which all end on a stop
 * request.
 */
#include "cli/session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

#include "core/app_context.h"
#include "core/main_form.h"
#include "core/security_panel.h"
#include "core/setup_file.h"
#include "link/codes.h"
#include "link/comport.h"
#include "link/terminal.h"
#include "outputs/output_windows.h"
#include "reference/reference_windows.h"
#include "setup/setup_windows.h"
#include "ui/controls.h"

namespace quartell::cli {

namespace fs = std::filesystem;

Session::Session(CliHost& host, const Invocation& inv, fs::path program_dir)
    : host_(host), inv_(inv), program_dir_(std::move(program_dir)) {}

Session::~Session() {
  // The application goes first, since at its end it may still write the setup file in the folder
  // that is removed next.
  app_.reset();
  if (!start_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(start_dir_, ec);
  }
}

// Accepts 1 to kMaxPasswordLength characters and refuses bytes below 33, which include blanks and
// control characters, and bytes above 127. A bad byte is named with its 1-based place, so "ab c"
// is refused for a blank at character 3.
int Session::CheckPassword(const std::string& password, const std::string& source,
                           std::string& why) {
  if (password.empty()) {
    why = source + " is empty; the module needs its password (at most " +
          std::to_string(core::kMaxPasswordLength) + " characters)";
    return kRefused;
  }
  if (password.size() > core::kMaxPasswordLength) {
    why = "the password from " + source + " has " + std::to_string(password.size()) +
          " characters; the module takes at most " + std::to_string(core::kMaxPasswordLength);
    return kRefused;
  }
  for (size_t i = 0; i < password.size(); ++i) {
    const auto c = static_cast<unsigned char>(password[i]);
    if (c < 33 || c > 127) {
      why = "the password from " + source + " holds " +
            (c == ' ' ? std::string("a blank") : "the byte " + std::to_string(c)) +
            " at character " + std::to_string(i + 1) +
            "; the module takes only printable characters without blanks";
      return kRefused;
    }
  }
  return kDone;
}

// Takes the password from --password-file, which is the first line of a file or of standard input
// with "-". Failing that it takes QUARTELL_PASSWORD, else the core's default, which returns at
// once without CheckPassword.
int Session::ReadPassword() {
  std::string source;
  if (inv_.Has("--password-file")) {
    const std::string name = inv_.Value("--password-file");
    std::string line;
    if (name == "-") {
      source = "standard input";
      std::getline(std::cin, line);
    } else {
      source = "the password file " + name;
      std::error_code ec;
      if (fs::is_directory(name, ec)) {
        host_.Say(name + " is a folder, not a password file; give the file that holds it");
        return kRefused;
      }
      std::ifstream in(name);
      if (!in) {
        host_.Say("cannot read the password file " + name + ": " + std::strerror(errno) +
                  "; check its name and rights");
        return kRefused;
      }
      std::getline(in, line);
    }
    // A trailing carriage return from CRLF line ends is dropped, so it is not counted as a
    // password byte.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    host_.password = line;
  } else if (const char* env = std::getenv("QUARTELL_PASSWORD")) {
    source = "QUARTELL_PASSWORD";
    host_.password = env;
  } else {
    host_.password = core::kDefaultNetworkPassword;
    return kDone;
  }
  std::string why;
  if (CheckPassword(host_.password, source, why) != kDone) {
    host_.Say(why + "; nothing was sent");
    return kRefused;
  }
  return kDone;
}

// The device is opened non-blocking, so the open does not wait for a carrier, and without becoming
// the controlling terminal. On EACCES or EPERM the message names the device's group, taken from
// stat.
int Session::CheckSerialDevice(const fs::path& device, const std::string& named) {
  std::error_code ec;
  const fs::file_status st = fs::status(device, ec);
  if (!fs::exists(st)) {
    host_.Say("no such serial device " + named + "; check the port name or give a device path");
    return kNoConnection;
  }
  if (!fs::is_character_file(st)) {
    host_.Say(named + " is no serial device; give a COM name or a device path such as /dev/ttyS0");
    return kNoConnection;
  }
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == EACCES || err == EPERM) {
      struct stat info {};
      std::string owner = "that owns it";
      if (::stat(device.c_str(), &info) == 0)
        if (const struct group* g = ::getgrgid(info.st_gid)) owner = g->gr_name;
      host_.Say("permission denied on " + named + "; add the user to the group " + owner +
                " and log in again");
    } else if (err == EBUSY) {
      host_.Say(named + " is busy: another program holds it; end that program and try again");
    } else {
      host_.Say("cannot open " + named + ": " + std::strerror(err));
    }
    return kNoConnection;
  }
  // A non-blocking exclusive flock fails when another process holds a lock on the device; the
  // descriptor is only a probe and is closed either way.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  if (held) {
    host_.Say(named + " is busy: another program holds it; end that program and try again");
    return kNoConnection;
  }
  return kDone;
}

// Tries a direct TCP connection to tell why the link did not open; an empty result means it was
// accepted. The wait is capped at 3 s: a 10 s timeout gives 3000 ms, a 2 s timeout gives 2000 ms.
std::string Session::DiagnoseNetwork(const std::string& ip, uint16_t port) {
  const std::string where = ip + " port " + std::to_string(port);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip.c_str(), &peer.sin_addr) != 1)
    return ip + " is no IPv4 address; give one such as 192.168.10.20";
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("cannot make a network socket: ") + std::strerror(errno);
  int err = 0;
  const int wait_ms = std::min(inv_.timeout_s, 3) * 1000;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    err = errno;
    // A non-blocking connect normally returns EINPROGRESS; poll waits for writability, and
    // SO_ERROR then gives the outcome, 0 on success.
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, wait_ms);
      socklen_t len = sizeof err;
      if (r == 0)
        err = ETIMEDOUT;
      else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    }
  }
  ::close(fd);
  switch (err) {
    case 0:
      return "";
    case ECONNREFUSED:
      return "connection refused by " + where +
             ": nothing listens there; check the address and that the LAN module is on";
    case ETIMEDOUT:
      return "no answer from " + where + " within " + std::to_string(wait_ms / 1000) +
             " s; check the address, the cabling and that the LAN module is on";
    case ENETUNREACH:
    case EHOSTUNREACH:
      return "no route to " + ip + "; check the address and this computer's network settings";
    default:
      return "cannot connect to " + where + ": " + std::strerror(err);
  }
}

// mkdtemp makes a unique folder under the system temp directory. Its data subfolder gets a copy of
// the operator's setup file, whose connection fields the options overwrite before it is written
// back.
int Session::PrepareStartDir() {
  const fs::path workdir =
      inv_.Has("--workdir") ? fs::path(inv_.Value("--workdir")) : fs::current_path() / "data";
  std::string templ = (fs::temp_directory_path() / "quartell-cli-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    host_.Say("cannot make a temporary folder in " + fs::temp_directory_path().string() +
              "; check TMPDIR");
    return kFileFailed;
  }
  start_dir_ = templ;
  const fs::path data = start_dir_ / "data";
  std::error_code ec;
  fs::create_directories(data, ec);

  // The operator's setup file is only read: its copy in the private folder is what the core
  // reads and, at its end, writes.
  core::SetupRecord setup = core::SetupRecord::Defaults();
  const fs::path own = workdir / core::kSetupFileName;
  const fs::path copy = data / core::kSetupFileName;
  if (fs::exists(own, ec)) {
    fs::copy_file(own, copy, ec);
    // A setup file that cannot be copied or read is fatal only when no --serial or --net replaces
    // its connection; otherwise defaults are used.
    if (ec || core::ReadSetup(setup, copy) != 0) {
      host_.Say("the setup file " + own.string() + " is unusable; give --serial or --net");
      if (!inv_.Has("--serial") && !inv_.Has("--net")) return kRefused;
      setup = core::SetupRecord::Defaults();
    }
  } else if (!inv_.Has("--serial") && !inv_.Has("--net")) {
    host_.Say("no connection given and no setup file in " + workdir.string() +
              "; give --serial PORT or --net ADDRESS");
    return kRefused;
  }

  // --serial is applied after --net, so when both are given the serial connection mode wins.
  if (inv_.Has("--net")) {
    const std::string ip = inv_.Value("--net");
    setup.connection_mode = core::kModeNetwork;
    setup.network.ip = ip;
  }
  if (inv_.Has("--serial")) {
    // The port is resolved as the desktop program resolves it in the operator's working
    // directory, and reached in the private one through a name of its own.
    const std::string port = inv_.Value("--serial");
    // A name with a slash is a device path taken as it stands; others such as COM1 go through
    // ResolvePortName in the working directory.
    const bool path = port.find('/') != std::string::npos;
    const auto device =
        path ? std::optional<fs::path>(fs::absolute(port)) : link::ResolvePortName(port, workdir);
    if (!device) {
      host_.Say("unknown serial port " + port +
                "; give a COM name (COM1), USB0, ACM0 or a device path");
      return kRefused;
    }
    device_text_ = device->string();
    // device_text_ names the device in later messages, with the given port name, and notes when
    // the port has no entry in the working directory.
    if (!path && *device != workdir / port)
      device_text_ += " (" + port + ", which has no entry in " + workdir.string() + ")";
    else if (!path)
      device_text_ += " (" + port + ")";
    if (const int st = CheckSerialDevice(*device, device_text_); st != kDone) return st;
    // The setup names the port COM1, and this symlink in the private data folder leads to the real
    // device.
    fs::create_symlink(*device, data / "COM1", ec);
    if (ec) {
      host_.Say("cannot reach the serial port " + device_text_ + ": " + ec.message());
      return kNoConnection;
    }
    setup.connection_mode = core::kModeSerial;
    setup.serial.port_name = "COM1";
    setup.serial.baud = static_cast<uint32_t>(inv_.baud);
    // framing holds data bits, parity and stop bits in that order.
    setup.serial.data_bits = inv_.framing[0];
    setup.serial.parity = inv_.framing[1];
    setup.serial.stop_bits = inv_.framing[2];
  }
  if (core::WriteSetup(setup, copy) != 0) {
    host_.Say("cannot write into the temporary folder " + data.string() + "; check TMPDIR");
    return kFileFailed;
  }
  return kDone;
}

// Returns kDone only when the link is open after Start; every other path says one line naming the
// cause and returns its status.
int Session::Open() {
  if (const int st = PrepareStartDir(); st != kDone) return st;
  // The password is checked before anything is sent; only a network link asks for one.
  std::error_code ec;
  core::SetupRecord setup = core::SetupRecord::Defaults();
  // Read back from the private copy, so the connection mode reflects the options as well as the
  // operator's file.
  core::ReadSetup(setup, start_dir_ / "data" / core::kSetupFileName);
  const bool network = setup.connection_mode == core::kModeNetwork;
  if (network) {
    if (const int st = ReadPassword(); st != kDone) return st;
    if (!IsDottedIPv4(setup.network.ip)) {
      host_.Say("the setup file's address " + setup.network.ip +
                " is no dotted IPv4 address; give --net ADDRESS");
      return kRefused;
    }
  }

  // The program's own start-up word for a network connect without the address check.
  std::vector<std::string> words;
  if (inv_.Has("--no-address-check")) words.push_back("socket_nonblocking");
  if (inv_.Has("--record")) {
    // The core runs in the private folder: the file is named as the operator meant it.
    words.push_back("record=" + fs::absolute(inv_.Value("--record")).string());
  }
  app_ = std::make_unique<core::Application>(host_, std::move(words), program_dir_.string(),
                                             start_dir_.string());
  // A non-empty RecordError stops the run with kFileFailed before Start.
  if (!app_->RecordError().empty()) {
    host_.Say(app_->RecordError());
    return kFileFailed;
  }
  core::AppContext& ctx = app_->Context();
  setup::AddSetupWindows(ctx);
  outputs::AddOutputWindows(ctx);
  reference::AddReferenceWindows(ctx);
  if (on_context) on_context(ctx);
  // The link's own words for a failed open name the cause; the core's message does not.
  const auto keep_failure = [this](auto& open) {
    if (!open) return;
    open = [this, inner = open](const auto& settings) {
      try {
        return inner(settings);
      } catch (const std::exception& e) {
        open_failure_ = e.what();
        throw;
      }
    };
  };
  keep_failure(ctx.open_network);
  keep_failure(ctx.open_serial);
  // What the main window shows is read from its labels; the time and the position are taken
  // from the same replies as they pass, for the values the labels round.
  core::ReplyHandler shown = ctx.dispatcher;
  // Each reply goes to the original dispatcher first and is then recorded. A time record updates
  // time_ and time_updates_ only on the current-time channel, and it returns early, so other
  // channels are not added to seen_. A position reply of at least 24 bytes marks the position
  // known.
  ctx.dispatcher = [this, shown](const link::LinkFrame& f, uint16_t code) {
    if (shown) shown(f, code);
    if (code == link::kCodeTimeRecord && f.payload.size() >= core::TimeRecord::kSize) {
      const core::TimeRecord r = core::TimeRecord::Decode(f.payload);
      if (r.channel == core::TimeRecord::kCurrentTime) {
        time_ = r.time;
        ++time_updates_;
        seen_.insert(code);
      }
      return;
    } else if (code == link::kCodePositionXYZ && f.payload.size() >= 24) {
      position_known_ = true;
    }
    seen_.insert(code);
  };
  host_.before_login = [&ctx] { ctx.WatchLink(); };
  // The core's messages while connecting are held: a failure gets one line naming its cause.
  host_.hold = true;
  app_->Start();
  host_.hold = false;
  std::vector<std::string> held = std::move(host_.held);
  host_.held.clear();
  // On success the held messages are said after all; on failure only one naming a password is
  // kept, and otherwise a diagnosis replaces them.
  if (link::LinkIsOpen(ctx.Link())) {
    for (const std::string& m : held) host_.Say(m);
    AskFirst();
    return kDone;
  }
  // A refused login is said by the core in one clear line.
  for (const std::string& m : held)
    if (m.find("Password") != std::string::npos) {
      host_.Say(m);
      return kNoConnection;
    }
  // The cause is found by matching the text the open threw against the system's strerror wording.
  // With no such text, a fresh TCP probe decides, and an accepted probe means the link failed only
  // at the address check.
  if (network) {
    const std::string& ip = setup.network.ip;
    std::string why;
    const std::string refused = std::strerror(ECONNREFUSED);
    const std::string unreachable = std::strerror(EHOSTUNREACH);
    const std::string no_net = std::strerror(ENETUNREACH);
    const std::string where = ip + " port " + std::to_string(setup.network.port);
    if (open_failure_ && open_failure_->find(refused) != std::string::npos)
      why = "connection refused by " + where +
            ": nothing listens there; check the address and that the LAN module is on";
    else if (open_failure_ && (open_failure_->find(unreachable) != std::string::npos ||
                               open_failure_->find(no_net) != std::string::npos))
      why = "no route to " + ip + "; check the address and this computer's network settings";
    else if (open_failure_)
      why = "no answer from " + where +
            "; check the address, the cabling and that the LAN module is on";
    else
      why = DiagnoseNetwork(ip, setup.network.port);
    if (why.empty())
      why = ip +
            " accepts connections but did not answer the LAN module's address check; "
            "check the address, or give --no-address-check";
    host_.Say(why);
  } else if (open_failure_) {
    host_.Say("cannot open the serial port " +
              (device_text_.empty() ? *open_failure_ : device_text_) + ": " + *open_failure_);
  } else {
    host_.Say("no connection over the serial line " + device_text_ + "; check the port");
  }
  return kNoConnection;
}

// Names the connection: the serial device and baud when a port was given, else the setup's network
// address.
int Session::NoAnswer(const std::string& what) {
  if (Stopped()) return kInterrupted;
  const std::string where = device_text_.empty()
                                ? Ctx().setup.network.ip
                                : device_text_ + " at " + std::to_string(inv_.baud) + " baud";
  host_.Say("the clock did not " + what + " within " + std::to_string(inv_.timeout_s) + " s over " +
            where + "; check that it is switched on and connected");
  return kNoAnswer;
}

void Session::AskFirst() {
  // The poll cycle sends its first burst on its eleventh tick (2.2 s after start); a command
  // asks at once. The receiver information goes first: an older clock, which has none,
  // answers the identification after it, which tells that none is coming.
  link::Terminal& t = Ctx().Link();
  // Receiver information is asked for before identification, so Described can treat an
  // identification that came without receiver information as an older clock.
  link::LinkRequest(t, link::kCodeReceiverInfo);
  link::LinkRequest(t, link::kCodeIdentText);
  link::LinkRequest(t, link::kCodeSoftwareRevision);
  link::LinkRequest(t, link::kCodeReceiverMode);
  link::LinkRequest(t, link::kCodePositionXYZ);
  // The clock sends its time every second unasked; one asked for now saves waiting for it.
  link::LinkRequest(t, link::kCodeTimeRecord);
}

// Searches the model name when there is receiver information, and otherwise the main window's
// identification label; a long-wave status reply seen on the link also decides.
bool Session::LongWave() {
  const link::ReceiverInfo& info = Ctx().receiver_info;
  const std::string ident =
      info.model != 0 ? info.ModelName() : MainForm().Get<ui::Label>("GpsIdent").Caption();
  return ident.find("QLW") != std::string::npos || Seen(link::kCodeLongWaveStatus);
}

// The wait is the invocation's timeout, or limit when shorter: a 10 s timeout with a 2000 ms limit
// waits 2000 ms. A stop or the deadline ends the loop.
bool Session::WaitFor(const std::function<bool()>& done,
                      std::optional<std::chrono::milliseconds> limit) {
  std::chrono::milliseconds span = std::chrono::seconds(inv_.timeout_s);
  if (limit && *limit < span) span = *limit;
  // The host's time: a test's host runs it faster than the wall clock.
  const auto deadline = host_.Now() + span;
  bool timed_out = false;
  host_.Run([&] {
    if (done()) return true;
    if (Stopped()) return true;
    if (host_.Now() >= deadline) timed_out = true;
    return timed_out;
  });
  // done is asked again because the loop may have ended on a stop request; the result is true only
  // if done holds.
  return !timed_out && done();
}

core::TMainForm& Session::Main() {
  return static_cast<core::TMainForm&>(app_->MainForm());
}

bool Session::WaitUntilDescribed() {
  return WaitFor([&] { return Described(); });
}

// A clock with receiver information is described once its port settings are known and each
// reported string type, capped at those the context holds, has a name; with zero types it is
// described at once. Otherwise it is described once receiver information has arrived, or 300 ms
// after the identification was first seen.
bool Session::Described() {
  core::AppContext& ctx = Ctx();
  const link::ReceiverInfo& info = ctx.receiver_info;
  if (info.model != 0) {
    const size_t types = std::min<size_t>(info.n_str_types, ctx.string_types.size());
    if (types == 0) return true;
    if (!ctx.port_settings_known) return false;
    for (size_t i = 0; i < types; ++i)
      if (ctx.string_types[i].Name().empty()) return false;
    return true;
  }
  if (ctx.receiver_info_received) return true;
  // An older clock does not answer the receiver information request that went out before the
  // identification: once the identification is in, and a moment has passed for a reply that
  // crossed it, none is coming.
  if (!Seen(link::kCodeIdentText)) return false;
  const auto now = host_.Now();
  if (!ident_seen_) ident_seen_ = now;
  return now - *ident_seen_ >= std::chrono::milliseconds(300);
}

void Session::RunUntil(const std::function<bool()>& done) {
  host_.Run([&] { return done() || Stopped(); });
}

// Exit is asked only of an application that exists and has not exited yet.
void Session::Close() {
  if (app_ && !app_->Exited()) app_->Exit();
}

}  // namespace quartell::cli
