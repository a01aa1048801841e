#include "cli/session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
  app_.reset();
  if (!start_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(start_dir_, ec);
  }
}

int Session::ReadPassword() {
  if (inv_.Has("--password-file")) {
    const std::string name = inv_.Value("--password-file");
    std::string line;
    if (name == "-") {
      std::getline(std::cin, line);
    } else {
      std::ifstream in(name);
      if (!in) {
        host_.Say("cannot read the password file " + name + "; check its name and rights");
        return kRefused;
      }
      std::getline(in, line);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    host_.password = line;
  } else if (const char* env = std::getenv("QUARTELL_PASSWORD")) {
    host_.password = env;
  } else {
    host_.password = core::kDefaultNetworkPassword;
  }
  return kDone;
}

int Session::PrepareStartDir() {
  const fs::path workdir =
      inv_.Has("--workdir") ? fs::path(inv_.Value("--workdir")) : fs::current_path() / "data";
  std::string templ = (fs::temp_directory_path() / "quartell-cli-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    host_.Say("cannot make a temporary folder in " + fs::temp_directory_path().string());
    return kWriteFailed;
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

  if (inv_.Has("--net")) {
    const std::string ip = inv_.Value("--net");
    if (ip.size() > 31) {
      host_.Say("--net " + ip + " is too long for an IPv4 address");
      return kRefused;
    }
    setup.connection_mode = core::kModeNetwork;
    setup.network.ip = ip;
  }
  if (inv_.Has("--serial")) {
    // The port is resolved as the desktop program resolves it in the operator's working
    // directory, and reached in the private one through a name of its own.
    const std::string port = inv_.Value("--serial");
    const auto device = port.find('/') != std::string::npos
                            ? std::optional<fs::path>(fs::absolute(port))
                            : link::ResolvePortName(port, workdir);
    if (!device) {
      host_.Say("unknown serial port " + port + "; give a COM name or a device path");
      return kRefused;
    }
    fs::create_symlink(*device, data / "COM1", ec);
    if (ec) {
      host_.Say("cannot reach the serial port " + device->string() + ": " + ec.message());
      return kNoConnection;
    }
    setup.connection_mode = core::kModeSerial;
    setup.serial.port_name = "COM1";
    setup.serial.baud = static_cast<uint32_t>(inv_.baud);
    setup.serial.data_bits = inv_.framing[0];
    setup.serial.parity = inv_.framing[1];
    setup.serial.stop_bits = inv_.framing[2];
  }
  if (core::WriteSetup(setup, copy) != 0) {
    host_.Say("cannot write into the temporary folder " + data.string());
    return kWriteFailed;
  }
  return kDone;
}

int Session::Open() {
  if (const int s = PrepareStartDir(); s != kDone) return s;
  if (const int s = ReadPassword(); s != kDone) return s;

  // The program's own start-up word for a network connect without the address check.
  std::vector<std::string> words;
  if (inv_.Has("--no-address-check")) words.push_back("socket_nonblocking");
  app_ = std::make_unique<core::Application>(host_, std::move(words), program_dir_.string(),
                                             start_dir_.string());
  core::AppContext& ctx = app_->Context();
  setup::AddSetupWindows(ctx);
  outputs::AddOutputWindows(ctx);
  reference::AddReferenceWindows(ctx);
  // What the main window shows is read from its labels; the time and the position are taken
  // from the same replies as they pass, for the values the labels round.
  core::ReplyHandler shown = ctx.dispatcher;
  ctx.dispatcher = [this, shown](const link::LinkFrame& f, uint16_t code) {
    if (shown) shown(f, code);
    if (code == link::kCodeTimeRecord && f.payload.size() >= core::TimeRecord::kSize) {
      const core::TimeRecord r = core::TimeRecord::Decode(f.payload);
      if (r.channel == core::TimeRecord::kCurrentTime) {
        time_ = r.time;
        ++time_updates_;
      }
    } else if (code == link::kCodePositionXYZ && f.payload.size() >= 24) {
      position_known_ = true;
    }
  };
  const size_t said = host_.messages.size();
  app_->Start();
  if (!link::LinkIsOpen(ctx.Link())) {
    const auto& s = ctx.setup;
    // A refused login is said by the core in one clear line; the other failures get ours,
    // which names what to check.
    const bool login_refused =
        host_.messages.size() > said && host_.messages.back().find("Password") != std::string::npos;
    if (!login_refused)
      host_.Say(s.connection_mode == core::kModeNetwork
                    ? "no connection to " + s.network.ip + "; check the address and the password"
                    : "no connection over the serial line; check the port and its settings");
    return kNoConnection;
  }
  return kDone;
}

bool Session::WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(inv_.timeout_s);
  bool timed_out = false;
  host_.Run([&] {
    if (done()) return true;
    if (stop_requested && stop_requested()) return true;
    if (std::chrono::steady_clock::now() >= deadline) timed_out = true;
    return timed_out;
  });
  return !timed_out && done();
}

core::TMainForm& Session::Main() {
  return static_cast<core::TMainForm&>(app_->MainForm());
}

bool Session::WaitUntilDescribed() {
  // An older clock answers the identification but not the receiver information request, which
  // goes out in the same burst: once the identification has stood for this long, no receiver
  // information is coming.
  constexpr auto kNoInfoAfter = std::chrono::milliseconds(2500);
  std::optional<std::chrono::steady_clock::time_point> ident_seen;
  core::AppContext& ctx = Ctx();
  return WaitFor([&] {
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
    if (MainForm().Get<ui::Label>("GpsIdent").Caption().find_first_not_of(' ') == std::string::npos)
      return false;
    const auto now = std::chrono::steady_clock::now();
    if (!ident_seen) ident_seen = now;
    return now - *ident_seen >= kNoInfoAfter;
  });
}

void Session::RunUntil(const std::function<bool()>& done) {
  host_.Run([&] { return done() || (stop_requested && stop_requested()); });
}

void Session::Close() {
  if (app_ && !app_->Exited()) app_->Exit();
}

}  // namespace quartell::cli
