#include "cli/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/clock_commands.h"
#include "cli/diff_command.h"
#include "cli/files.h"
#include "cli/status_values.h"
#include "cli/text_out.h"
#include "cli/watch.h"
#include "core/app_context.h"
#include "link/codes.h"
#include "link/terminal.h"
#include "setup/almanac_file.h"
#include "setup/checked_send.h"
#include "setup/config_compare.h"
#include "setup/config_file.h"
#include "setup/file_transfers.h"
#include "ui/controls.h"

namespace quartell::cli {

namespace {

std::string Trim(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string Caption(Session& s, const char* label) {
  return Printable(Trim(s.MainForm().Get<ui::Label>(label).Caption()));
}

// A count as the main window shows it; null when it shows none.
nlohmann::json Count(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return std::stoi(text);
}

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

std::string Seconds(const Invocation& inv) {
  return std::to_string(inv.timeout_s) + " s";
}

// ---- status and check

struct StatusView {
  Kind kind = Kind::Satellite;
  nlohmann::json j;
  std::vector<std::string> missing;  // keys whose values did not come
};

StatusView Status(Session& s) {
  StatusView v;
  v.kind = KindOf(s);
  const core::AppContext& ctx = s.Ctx();
  nlohmann::json& j = v.j;
  j["clock_kind"] = v.kind == Kind::LongWave ? "long-wave"
                    : v.kind == Kind::Legacy ? "without receiver information"
                                             : "satellite";
  for (const Wanted& w : WantedValues(s, v.kind)) {
    j[w.key] = nullptr;
    if (!w.arrived) v.missing.push_back(w.key);
  }
  if (s.LastTime()) {
    const core::ClockTime& t = *s.LastTime();
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day});
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second});
    j["synchronised"] = (t.status & core::ClockTime::kStatusNotSynced) == 0;
    j["date"] = date;
    j["time"] = time;
    j["antenna_ok"] = (t.status & core::ClockTime::kStatusAntennaFault) == 0;
  }
  const auto set = [&](const char* key, nlohmann::json value) {
    if (j.contains(key) && std::find(v.missing.begin(), v.missing.end(), key) == v.missing.end())
      j[key] = std::move(value);
  };
  set("identification", Caption(s, "GpsIdent"));
  set("serial_number", Caption(s, "GpsSerNo"));
  set("revision", Caption(s, "SwRev"));
  set("mode", Caption(s, "GpsMode"));
  if (v.kind == Kind::Legacy) j["serial_number"] = nullptr;
  if (v.kind == Kind::LongWave) {
    set("signal", Count(Caption(s, "SvsInView")));
    set("correlation", Caption(s, "GoodSvs"));
  } else {
    set("sats_in_view", Count(Caption(s, "SvsInView")));
    set("sats_good", Count(Caption(s, "GoodSvs")));
    set("latitude", ctx.position.latitude * kDegreesPerRadian);
    set("longitude", ctx.position.longitude * kDegreesPerRadian);
    set("altitude_m", ctx.position.altitude);
  }
  return v;
}

std::string Text(const nlohmann::json& v) {
  if (v.is_null()) return "-";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  return v.dump();
}

void PrintStatus(Session& s, const StatusView& v, bool json, std::ostream& out) {
  const nlohmann::json& j = v.j;
  if (json) {
    out << Dump(j) << "\n" << std::flush;
    return;
  }
  const auto line = [&](const char* caption, const std::string& value) {
    out << caption << std::string(16 - std::string(caption).size(), ' ') << value << "\n";
  };
  line("Identification:", Text(j["identification"]));
  if (j.contains("serial_number")) line("Serial number:", Text(j["serial_number"]));
  line("Revision:", Text(j["revision"]));
  line("Date:", Text(j["date"]));
  line("Time:", Text(j["time"]));
  line("Synchronised:", Text(j["synchronised"]));
  line("Mode:", Text(j["mode"]));
  if (v.kind == Kind::LongWave) {
    line("Signal:", Text(j["signal"]));
    line("Correlation:", Text(j["correlation"]));
  } else {
    line("Satellites:", Text(j["sats_good"]) + " good of " + Text(j["sats_in_view"]) + " in view");
    line("Position:", j["latitude"].is_null()
                          ? "-"
                          : Caption(s, "UsrPosLat") + "  " + Caption(s, "UsrPosLon") + "  " +
                                Caption(s, "UsrPosAlt"));
  }
  line("Antenna:", j["antenna_ok"].is_null() ? "-" : j["antenna_ok"].get<bool>() ? "ok" : "fault");
  out << std::flush;
}

// Waits for everything the status shows. The satellite counts are asked for once the clock is
// known not to be a long-wave one (which has none); the poll cycle asks only after each
// receiver status record.
bool WaitForStatus(Session& s) {
  bool asked = false;
  return s.WaitFor([&] {
    if (!asked && s.Described()) {
      asked = true;
      if (KindOf(s) != Kind::LongWave)
        link::LinkRequest(s.Ctx().Link(), link::kCodeSatelliteCounts);
    }
    return AllArrived(s);
  });
}

std::string Joined(const std::vector<std::string>& keys) {
  std::string t;
  for (const auto& k : keys) t += (t.empty() ? "" : ", ") + k;
  return t;
}

int StatusExit(const StatusView& v) {
  if (v.j["synchronised"].is_null()) return kNoAnswer;
  const bool ok = v.j["synchronised"].get<bool>() && v.j["antenna_ok"].get<bool>();
  return ok ? kDone : kNotSynced;
}

int StatusCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out) {
  const bool complete = WaitForStatus(s);
  if (s.Stopped()) return kInterrupted;
  const bool json = inv.Has("--json");
  StatusView v = Status(s);
  if (!complete) {
    if (!s.LastTime() && !s.Described()) return s.NoAnswer("send its status");
    host.Say("these values did not come within " + Seconds(inv) + ": " + Joined(v.missing));
  }
  PrintStatus(s, v, json, out);
  if (inv.Has("--follow")) {
    for (;;) {
      const unsigned seen = s.TimeUpdates();
      if (!s.WaitFor([&] { return s.TimeUpdates() != seen; })) {
        if (s.Stopped()) return kInterrupted;
        host.Say("the clock stopped answering; check that it is switched on and connected");
        return kNoAnswer;
      }
      v = Status(s);
      PrintStatus(s, v, json, out);
    }
  }
  return StatusExit(v);
}

// The monitoring plugins' statuses.
enum CheckStatus { kCheckOk = 0, kCheckWarning = 1, kCheckCritical = 2, kCheckUnknown = 3 };

int CheckLine(std::ostream& out, int status, const std::string& text, const std::string& perf) {
  static const char* const kNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  out << "QUARTELL " << kNames[status] << " - " << text << (perf.empty() ? "" : " | " + perf)
      << "\n"
      << std::flush;
  return status;
}

int CheckCommand(const Invocation& inv, Session& s, std::ostream& out) {
  const bool complete = WaitForStatus(s);
  if (s.Stopped()) return kCheckUnknown;
  const StatusView v = Status(s);
  const nlohmann::json& j = v.j;
  if (j["synchronised"].is_null())
    return CheckLine(out, kCheckUnknown, "no answer from the clock within " + Seconds(inv), "");
  const bool synced = j["synchronised"].get<bool>();
  const bool antenna = j["antenna_ok"].get<bool>();
  std::vector<std::string> bad;
  if (!synced) bad.push_back("not synchronised");
  if (!antenna) bad.push_back("antenna fault");
  if (v.kind == Kind::LongWave) {
    const std::string state = Text(j["mode"]);
    std::string perf;
    if (j["signal"].is_number()) perf = "signal=" + j["signal"].dump();
    if (!bad.empty()) return CheckLine(out, kCheckCritical, Joined(bad) + ", " + state, perf);
    if (!complete)
      return CheckLine(out, kCheckUnknown,
                       "the long-wave status did not come within " + Seconds(inv), perf);
    const bool fine = state == "QLW corr. fine";
    return CheckLine(out, fine ? kCheckOk : kCheckWarning,
                     std::string("synchronised, ") + state + ", signal " + Text(j["signal"]), perf);
  }
  const int warn = inv.Has("--warn-sats") ? std::stoi(inv.Value("--warn-sats")) : 4;
  const int crit = inv.Has("--crit-sats") ? std::stoi(inv.Value("--crit-sats")) : 2;
  if (!j["sats_good"].is_number()) {
    if (!bad.empty()) return CheckLine(out, kCheckCritical, Joined(bad), "");
    return CheckLine(out, kCheckUnknown, "the satellite counts did not come within " + Seconds(inv),
                     "");
  }
  const int good = j["sats_good"].get<int>();
  const std::string counts =
      Text(j["sats_good"]) + " of " + Text(j["sats_in_view"]) + " satellites";
  // Thresholds in the plugins' range notation: "4:" alerts below 4.
  const std::string perf = "sats_good=" + std::to_string(good) + ";" + std::to_string(warn) + ":;" +
                           std::to_string(crit) + ": sats_in_view=" + Text(j["sats_in_view"]);
  if (good < crit) bad.push_back("only " + counts);
  if (!bad.empty()) return CheckLine(out, kCheckCritical, Joined(bad), perf);
  if (good < warn) return CheckLine(out, kCheckWarning, "synchronised, only " + counts, perf);
  return CheckLine(out, kCheckOk, "synchronised, " + counts, perf);
}

// ---- transfers

// Waits for a receive that runs; kDone, or the status after its line.
int AwaitReceive(Session& s, setup::FileTransfers& t, const std::string& what) {
  using R = setup::FileTransfers::Result;
  if (!s.WaitFor([&] { return t.LastResult() != R::Running; })) return s.NoAnswer("send " + what);
  if (t.LastResult() == R::Failed)
    return link::LinkIsOpen(s.Ctx().Link()) ? kNoAnswer : kNoConnection;
  return kDone;
}

// Reads the configuration back and lists, on standard output, each field sent that the clock
// did not keep.
// `com0_reset`: the enforced connection has set COM0 to its own settings since.
int VerifyConfig(CliHost& host, Session& s, const std::vector<uint8_t>& bytes,
                 const std::vector<std::string>& only, bool com0_reset, std::ostream& out) {
  setup::FileTransfers back(s.Ctx());
  if (!back.ReceiveConfigurationToMemory()) return kNoAnswer;
  if (const int st = AwaitReceive(s, back, "its configuration back"); st != kDone) return st;
  const auto differ =
      setup::NotKept(s.Ctx(), bytes, back.ReceivedConfiguration(), only, com0_reset);
  if (!differ) {
    host.Say("the configuration read back could not be compared in the clock's layout");
    return kNoAnswer;
  }
  for (const setup::ConfigDifference& d : *differ) out << Printable(setup::NotKeptLine(d)) << "\n";
  out << std::flush;
  if (differ->empty()) return kDone;
  host.Say(setup::NotKeptSummary(differ->size()) + " (listed on standard output)");
  return kDiffer;
}

int VerifyAlmanac(CliHost& host, Session& s, const std::vector<uint8_t>& bytes, std::ostream& out) {
  const std::string back_file = s.ScratchFile("almanac-back.alm").string();
  setup::FileTransfers back(s.Ctx());
  back.UseNamesAsGiven();
  if (!back.ReceiveAlmanac(back_file)) return kFileFailed;
  if (const int st = AwaitReceive(s, back, "its almanac back"); st != kDone) return st;
  std::vector<uint8_t> kept;
  {
    std::ifstream in(back_file, std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  using A = setup::AlmanacFile;
  size_t differ = 0;
  if (kept.size() != bytes.size()) {
    out << "almanac: sent " << bytes.size() << " bytes, the clock gave back " << kept.size()
        << "\n";
    ++differ;
  } else {
    if (!std::equal(bytes.begin(), bytes.begin() + A::kSlotsOffset, kept.begin())) {
      out << "almanac: satellite configuration and health not kept as sent\n";
      ++differ;
    }
    for (size_t k = 0; k < 32; ++k) {
      const size_t at = A::SlotOffset(k);
      if (!std::equal(bytes.begin() + at,
                      bytes.begin() + at + setup::AlmanacSatelliteRecord::kAlmanacSize,
                      kept.begin() + at)) {
        out << "almanac: satellite " << (k + 1) << " not kept as sent\n";
        ++differ;
      }
    }
  }
  out << std::flush;
  if (differ == 0) return kDone;
  host.Say("the clock did not keep the almanac as sent (listed on standard output)");
  return kDiffer;
}

int Transfer(const Invocation& inv, const std::string& file, const std::vector<uint8_t>& bytes,
             CliHost& host, Session& s, std::ostream& out) {
  setup::FileTransfers transfers(s.Ctx());
  transfers.UseNamesAsGiven();
  const bool receive = inv.command.rfind("receive-", 0) == 0;
  const bool config = inv.command.find("config") != std::string::npos;
  // The transfers need to know the clock first, as they do in the desktop program once its
  // main window has shown the clock.
  if (!s.WaitUntilDescribed()) return s.NoAnswer("identify itself");
  core::AppContext& ctx = s.Ctx();
  const bool network = ctx.setup.connection_mode == core::kModeNetwork;
  const std::vector<std::string> only =
      inv.Has("--only") ? setup::ParseGroupList(inv.Value("--only")) : std::vector<std::string>{};
  // The reconnect question after a legacy send comes once everything is sent: without an
  // answer for it the send does not start. A limited send asks it only when it sends the ports.
  const bool ports_sent = only.empty() || setup::GroupSelected(only, "serial");
  const bool com0_moved = inv.command == "send-config" && ctx.receiver_info.model == 0 &&
                          !network && ports_sent &&
                          setup::PlanLegacySend(bytes, ctx.device_variant, false).com0_changed;
  if (com0_moved && !host.answer) {
    host.Say(
        "this file changes the clock's COM0 settings, after which the program asks "
        "whether to reconnect; give --yes or --no; nothing was sent");
    return kRefused;
  }
  // Every port asked for: COM0 is not among them over a network (asked for alone, the send
  // refuses it).
  if (inv.command == "send-config" && network &&
      std::find(only.begin(), only.end(), "serial") != only.end())
    host.Say("COM0 is left out: it carries the network connection and is not sent over it");
  // The menu entries' own way: the file dialog answered with the command's file, then the
  // questions (an existing file to be replaced) and checks of the desktop program.
  host.file = file;
  // "Yes" to the reconnect opens the enforced connection window, whose Start the operator
  // presses; here the command does.
  host.on_window = [](ui::Form& w) {
    if (w.ClassName() == "TForceConnectionPanel") w.Get<ui::Button>("Start").Click();
  };
  if (inv.command == "receive-config") transfers.ReceiveConfigurationClick();
  // A limited send names its groups, which the menu entry has no place for: the same send
  // behind the dialog, with the groups.
  if (inv.command == "send-config" && !only.empty())
    transfers.SendConfiguration(file, only);
  else if (inv.command == "send-config")
    transfers.SendConfigurationClick();
  if (inv.command == "receive-almanac") transfers.ReceiveAlmanacClick();
  if (inv.command == "send-almanac") transfers.SendAlmanacClick();
  host.file.reset();
  host.on_window = nullptr;
  if (host.unanswered) return kRefused;
  using R = setup::FileTransfers::Result;
  if (transfers.LastResult() == R::None) return kRefused;  // refused, after its message
  if (receive) {
    const int st = AwaitReceive(s, transfers, config ? "its configuration" : "its almanac");
    // A receive that could not write its file says so in its own message.
    if (st == kNoAnswer && !host.messages.empty() &&
        host.messages.back().find("could not be written") != std::string::npos)
      return kFileFailed;
    return st;
  }
  if (transfers.LastResult() == R::Failed)
    return link::LinkIsOpen(ctx.Link()) ? kRefused : kNoConnection;
  if (!link::LinkIsOpen(ctx.Link())) {
    host.Say("the connection was lost during the send; check the clock with diff-config");
    return kNoConnection;
  }
  if (inv.Has("--no-verify")) return kDone;
  if (com0_moved && !*host.answer) {
    host.Say(
        "COM0 now runs at the file's settings, which this line does not: the send was not "
        "read back; check it with diff-config at those settings");
    return kDone;
  }
  // The enforced connection may have replaced the link: the check waits for the clock again.
  if (!s.WaitUntilDescribed()) return s.NoAnswer("identify itself");
  return config ? VerifyConfig(host, s, bytes, only, com0_moved, out)
                : VerifyAlmanac(host, s, bytes, out);
}

}  // namespace

int RunCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out) {
  if (inv.Has("--yes")) host.answer = true;
  if (inv.Has("--no")) host.answer = false;
  // The core works in a folder of its own: a file named relative to where the command was
  // given is made absolute first.
  std::string file;
  if (!inv.operand.empty()) file = std::filesystem::absolute(inv.operand).string();
  // These two refuse or finish without a link to a clock.
  if (inv.command == "find-modules") return FindModulesCommand(inv, host, out);
  if (!ConfirmedEntry(inv.command).empty())
    if (const int st = CheckConfirmed(inv, host); st != kDone) return st;
  // Files are checked before anything is connected.
  std::vector<uint8_t> bytes;
  if (inv.command.rfind("receive-", 0) == 0) {
    if (const int st = CheckOutputFile(inv.operand, host); st != kDone) return st;
  } else if (!file.empty()) {
    const bool almanac = inv.command == "send-almanac";
    if (const int st = ReadInputFile(inv.operand, almanac, host, bytes); st != kDone) return st;
  }
  if (const int st = s.Open(); st != kDone)
    return inv.command == "check" ? CheckLine(out, kCheckUnknown, host.LastSaid(), "") : st;
  int st = kRefused;
  if (inv.command == "status") {
    st = StatusCommand(inv, host, s, out);
  } else if (inv.command == "check") {
    st = CheckCommand(inv, s, out);
  } else if (inv.command == "diff-config") {
    st = DiffConfigCommand(inv, bytes, host, s, out);
  } else if (inv.command.find("-config") != std::string::npos ||
             inv.command.find("-almanac") != std::string::npos) {
    st = Transfer(inv, file, bytes, host, s, out);
  } else if (inv.command == "info") {
    st = InfoCommand(inv, host, s, out);
  } else if (inv.command == "watch") {
    st = WatchCommand(inv, host, s, out);
  } else if (!ConfirmedEntry(inv.command).empty()) {
    st = ConfirmedCommand(inv, host, s);
  } else {
    host.Say(inv.command + " is not available in this version");
    st = kRefused;
  }
  s.Close();
  return st;
}

}  // namespace quartell::cli
