// The probe over quartell-cli's session: the same core, the same login and the same status the
// command line's `status` reads, with the exporter's deadline as the session's stop. Kept thin so
// that it follows the session wherever the command line takes it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/session.h"
#include "cli/status_values.h"
#include "core/app_context.h"
#include "core/model_table.h"
#include "core/status_display.h"
#include "exporter/probe.h"
#include "link/codes.h"
#include "link/ktrsockw.h"
#include "link/settings.h"
#include "link/terminal.h"
#include "reference/qrf_records.h"
#include "ui/controls.h"

namespace quartell::exporter {

const char* CauseName(ProbeCause cause) {
  switch (cause) {
    case ProbeCause::kNone:
      return "none";
    case ProbeCause::kRefused:
      return "refused";
    case ProbeCause::kTimeout:
      return "timeout";
    case ProbeCause::kPassword:
      return "password";
    case ProbeCause::kBusy:
      return "busy";
    case ProbeCause::kLost:
      return "lost";
    case ProbeCause::kConfig:
      return "config";
  }
  return "none";
}

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The leading number of a label ("12", " 7 A"); empty while the label shows none ("?", "N/A").
std::optional<int> LeadingNumber(const std::string& text) {
  const std::string t = Trim(text);
  size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
  if (n == 0 || n > 9) return std::nullopt;
  return std::stoi(t.substr(0, n));
}

std::filesystem::path ProgramDir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

// Seconds since 1970 of a civil date and time, and the clock's time in UTC by its own offset.
double ClockUtcSeconds(const core::ClockTime& t) {
  using namespace std::chrono;
  const sys_days date = year_month_day{year{t.year}, month{t.month}, std::chrono::day{t.day}};
  const double local = static_cast<double>(date.time_since_epoch().count()) * 86400.0 +
                       t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fraction * 1e-7;
  return local - t.offset;
}

// A LAN module held by another session takes the connection and closes it at once, which the
// login cannot tell from a refused password: a second look at the module tells them apart.
bool ModuleClosesAtOnce(const std::string& ip) {
  sockaddr_in a{};
  if (!link::ParsePeerAddress(ip, link::NetworkSettings{}.port, a)) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool closed = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    closed = ::poll(&p, 1, 300) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  }
  ::close(fd);
  return closed;
}

bool Said(const cli::CliHost& host, const char* text) {
  for (const std::string& m : host.messages)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

std::string LastLine(const std::ostringstream& said) {
  std::string s = said.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const size_t nl = s.rfind('\n');
  s = nl == std::string::npos ? s : s.substr(nl + 1);
  const std::string head = "quartell-cli: ";
  return s.rfind(head, 0) == 0 ? s.substr(head.size()) : s;
}

}  // namespace

ProbeResult SessionProbe(const ClockTarget& target, Deadline deadline) {
  const auto started = SteadyClock::now();
  ProbeResult r;
  const auto finish = [&](ProbeCause cause, std::string message) {
    r.cause = cause;
    r.message = std::move(message);
    r.duration_s = std::chrono::duration<double>(SteadyClock::now() - started).count();
    return r;
  };

  cli::Invocation inv;
  inv.command = "status";
  if (!target.net.empty()) inv.values["--net"] = target.net;
  if (!target.serial.empty()) inv.values["--serial"] = target.serial;
  if (!target.password_file.empty()) inv.values["--password-file"] = target.password_file;
  if (!target.address_check) inv.values["--no-address-check"] = "";
  // No setup file of an operator's: the connection is the configuration's alone.
  inv.values["--workdir"] = "/nonexistent/quartell-exporter";
  inv.baud = target.baud;
  inv.framing = target.framing;
  const double left = std::chrono::duration<double>(deadline - started).count();
  inv.timeout_s = std::max(1, static_cast<int>(std::ceil(left)));

  // Filled while the session runs, so declared before it: the host's time of each current-time
  // record, taken as it arrives; and the multi-reference records, answers to our own requests
  // below.
  std::optional<double> arrived_at;
  std::optional<core::ClockTime> time_seen;
  std::vector<reference::QrfInstanceRecord> slots;
  std::vector<std::optional<reference::QrfStatusRecord>> slot_status;
  bool slots_complete = false;
  std::optional<std::string> longwave_mode;
  std::ostringstream said;
  cli::CliHost host(said);
  cli::Session s(host, inv, ProgramDir());
  s.stop_requested = [deadline] { return SteadyClock::now() >= deadline; };

  const int opened = s.Open();
  if (opened != cli::kDone) {
    // The session names the cause in its last line; the exporter files it under a label.
    const std::string why = LastLine(said);
    if (Said(host, "Incorrect Password")) {
      if (!target.net.empty() && ModuleClosesAtOnce(target.net))
        return finish(ProbeCause::kBusy, "the module is held by another session");
      return finish(ProbeCause::kPassword, "the module refused the password");
    }
    if (opened != cli::kNoConnection) return finish(ProbeCause::kConfig, why);
    if (why.find(" is busy") != std::string::npos) return finish(ProbeCause::kBusy, why);
    if (why.find("no answer from") != std::string::npos) return finish(ProbeCause::kTimeout, why);
    return finish(ProbeCause::kRefused, why);
  }

  core::AppContext& ctx = s.Ctx();
  const auto caption = [&s](const char* label) {
    return Trim(s.MainForm().Get<ui::Label>(label).Caption());
  };
  core::ReplyHandler shown = ctx.dispatcher;
  ctx.dispatcher = [&](const link::LinkFrame& f, uint16_t code) {
    if (shown) shown(f, code);
    if (code == link::kCodeTimeRecord && f.payload.size() >= core::TimeRecord::kSize) {
      const core::TimeRecord t = core::TimeRecord::Decode(f.payload);
      if (t.channel == core::TimeRecord::kCurrentTime) {
        arrived_at =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        time_seen = t.time;
      }
    } else if (code == link::kCodeLongWaveStatus) {
      // The mode label also takes the answer to the receiver mode request, which a long-wave
      // clock gives as well: its correlation state is read as its own status shows it.
      longwave_mode = caption("GpsMode");
    } else if (code == link::kCodeQrfInstance &&
               f.payload.size() >= reference::QrfInstanceRecord::kSize && !slots_complete) {
      const auto rec = reference::QrfInstanceRecord::Decode(f.payload);
      if (static_cast<size_t>(rec.index) != slots.size()) return;
      slots.push_back(rec);
      const size_t n = std::min<size_t>(slots.front().count, reference::kQrfSlots);
      if (slots.size() < n) {
        link::LinkSendWord(ctx.Link(), link::kCodeQrfInstance, static_cast<uint16_t>(slots.size()));
      } else {
        slots_complete = true;
        slots.resize(n);
        slot_status.assign(n, std::nullopt);
        for (size_t i = 0; i < n; ++i)
          link::LinkSendWord(ctx.Link(), link::kCodeQrfStatus, static_cast<uint16_t>(i));
      }
    } else if (code == link::kCodeQrfStatus &&
               f.payload.size() >= reference::QrfStatusRecord::kSize) {
      const auto st = reference::QrfStatusRecord::Decode(f.payload);
      if (static_cast<size_t>(st.index) < slot_status.size()) slot_status[st.index] = st;
    }
  };

  // The satellite counts otherwise follow the receiver status the clock sends once a second.
  link::LinkRequest(ctx.Link(), link::kCodeSatelliteCounts);

  // Every value of the clock's kind has come, as the status command waits for it.
  const auto described = [&] { return time_seen && cli::AllArrived(s); };
  const auto lost = [&ctx] {
    const link::Transport* t = ctx.Link().GetTransport();
    return t && t->Failed();
  };
  if (!s.WaitFor([&] { return described() || lost(); }) || lost()) {
    const bool was_lost = lost();
    s.Close();
    if (was_lost) return finish(ProbeCause::kLost, "the clock closed the connection");
    return finish(ProbeCause::kTimeout, "the clock did not send its whole status in time");
  }
  if (ctx.receiver_info.HasFeature(reference::kFeatureMultiReference)) {
    link::LinkSendWord(ctx.Link(), link::kCodeQrfInstance, 0);
    const auto all_in = [&] {
      if (!slots_complete) return false;
      for (const auto& st : slot_status)
        if (!st) return false;
      return true;
    };
    if (!s.WaitFor([&] { return all_in() || lost(); }) || lost()) {
      const bool was_lost = lost();
      s.Close();
      if (was_lost) return finish(ProbeCause::kLost, "the clock closed the connection");
      return finish(ProbeCause::kTimeout, "the clock did not send its reference status in time");
    }
  }

  ClockStatus& st = r.status;
  const core::ClockTime& t = *time_seen;
  st.synchronised = (t.status & core::ClockTime::kStatusNotSynced) == 0;
  st.antenna_ok = (t.status & core::ClockTime::kStatusAntennaFault) == 0;
  st.long_wave = s.LongWave();
  st.mode = st.long_wave && longwave_mode ? *longwave_mode : caption("GpsMode");
  if (st.long_wave) {
    st.longwave_signal = LeadingNumber(caption("SvsInView"));
    st.longwave_correlation = LeadingNumber(caption("GoodSvs"));
  } else {
    st.sats_in_view = LeadingNumber(caption("SvsInView"));
    st.sats_good = LeadingNumber(caption("GoodSvs"));
    if (s.PositionKnown()) {
      st.latitude_deg = ctx.position.latitude * kDegreesPerRadian;
      st.longitude_deg = ctx.position.longitude * kDegreesPerRadian;
      st.altitude_m = ctx.position.altitude;
    }
  }
  if (arrived_at) st.clock_offset_s = ClockUtcSeconds(t) - *arrived_at;
  st.identification = caption("GpsIdent");
  st.serial_number = ctx.receiver_info.model != 0 ? ctx.receiver_info.SerialNumber() : "";
  st.revision = caption("SwRev");
  const std::string& code_from = st.serial_number.empty() ? st.identification : st.serial_number;
  if (code_from.size() >= 4)
    if (const auto m = core::FindModel(std::string_view(code_from).substr(0, 4))) st.model = *m;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].Empty()) continue;
    ReferenceSlot ref;
    ref.slot = static_cast<int>(i);
    ref.source = reference::InstanceText(slots[i].type, slots[i].number);
    if (slot_status[i]) {
      const auto& q = *slot_status[i];
      ref.status_known = true;
      ref.available = (q.flags & reference::QrfStatusRecord::kNotAvailable) == 0;
      ref.good = (q.flags & reference::QrfStatusRecord::kGood) != 0;
      ref.active = (q.flags & reference::QrfStatusRecord::kActive) != 0;
      ref.phase_fault = (q.flags & reference::QrfStatusRecord::kPhaseFault) != 0;
      ref.offset_seconds = q.offset_s + q.offset_ns / 1e9;
    }
    st.references.push_back(std::move(ref));
  }
  s.Close();
  return finish(ProbeCause::kNone, {});
}

}  // namespace quartell::exporter
