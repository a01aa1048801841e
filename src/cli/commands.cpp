#include "cli/commands.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/clock_commands.h"
#include "cli/diff_command.h"
#include "core/app_context.h"
#include "setup/config_compare.h"
#include "setup/config_file.h"
#include "setup/durable_file.h"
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
  return Trim(s.MainForm().Get<ui::Label>(label).Caption());
}

// A count as the main window shows it; null when it shows none.
nlohmann::json Count(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return std::stoi(text);
}

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

nlohmann::json StatusObject(Session& s) {
  const core::ClockTime& t = *s.LastTime();
  const core::AppContext& ctx = s.Ctx();
  char date[16];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned{t.year}, unsigned{t.month},
                unsigned{t.day});
  char time[16];
  std::snprintf(time, sizeof time, "%02u:%02u:%02u", unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second});
  nlohmann::json j;
  j["synchronised"] = (t.status & core::ClockTime::kStatusNotSynced) == 0;
  j["date"] = date;
  j["time"] = time;
  j["mode"] = Caption(s, "GpsMode");
  j["sats_in_view"] = Count(Caption(s, "SvsInView"));
  j["sats_good"] = Count(Caption(s, "GoodSvs"));
  if (s.PositionKnown()) {
    j["latitude"] = ctx.position.latitude * kDegreesPerRadian;
    j["longitude"] = ctx.position.longitude * kDegreesPerRadian;
    j["altitude_m"] = ctx.position.altitude;
  } else {
    j["latitude"] = j["longitude"] = j["altitude_m"] = nullptr;
  }
  j["antenna_ok"] = (t.status & core::ClockTime::kStatusAntennaFault) == 0;
  j["identification"] = Caption(s, "GpsIdent");
  j["serial_number"] = Caption(s, "GpsSerNo");
  j["revision"] = Caption(s, "SwRev");
  return j;
}

void PrintStatus(Session& s, bool json, std::ostream& out) {
  const nlohmann::json j = StatusObject(s);
  if (json) {
    out << j.dump() << "\n" << std::flush;
    return;
  }
  const auto text = [](const nlohmann::json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
  };
  out << "Identification: " << text(j["identification"]) << "\n"
      << "Serial number:  " << text(j["serial_number"]) << "\n"
      << "Revision:       " << text(j["revision"]) << "\n"
      << "Date:           " << text(j["date"]) << "\n"
      << "Time:           " << text(j["time"]) << "\n"
      << "Synchronised:   " << (j["synchronised"].get<bool>() ? "yes" : "no") << "\n"
      << "Mode:           " << text(j["mode"]) << "\n"
      << "Satellites:     " << text(j["sats_good"]) << " good of " << text(j["sats_in_view"])
      << " in view\n"
      << "Position:       " << Caption(s, "UsrPosLat") << "  " << Caption(s, "UsrPosLon") << "  "
      << Caption(s, "UsrPosAlt") << "\n"
      << "Antenna:        " << (j["antenna_ok"].get<bool>() ? "ok" : "fault") << "\n"
      << std::flush;
}

int StatusCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out) {
  const auto complete = [&s] {
    return s.LastTime() && s.PositionKnown() && !Caption(s, "GpsIdent").empty() &&
           !Caption(s, "SwRev").empty();
  };
  if (!s.WaitFor(complete)) {
    if (s.stop_requested && s.stop_requested()) return kNoAnswer;
    host.Say("the clock did not send its status within " + std::to_string(inv.timeout_s) +
             " s; check that it is switched on and connected");
    return kNoAnswer;
  }
  const bool json = inv.Has("--json");
  PrintStatus(s, json, out);
  if (inv.Has("--follow")) {
    for (;;) {
      const unsigned seen = s.TimeUpdates();
      if (!s.WaitFor([&] { return s.TimeUpdates() != seen; })) {
        if (s.stop_requested && s.stop_requested()) break;
        host.Say("the clock stopped answering; check that it is switched on and connected");
        return kNoAnswer;
      }
      PrintStatus(s, json, out);
    }
  }
  return (s.LastTime()->status & core::ClockTime::kStatusNotSynced) ? kNoAnswer : kDone;
}

// The four transfers: the desktop program's own, with every check and question.
int Transfer(const Invocation& inv, const std::string& file, CliHost& host, Session& s) {
  setup::FileTransfers transfers(s.Ctx());
  const bool receive = inv.command.rfind("receive-", 0) == 0;
  const bool config = inv.command.find("config") != std::string::npos;
  if (receive) {
    // A file that cannot be written is found before the clock is asked for anything.
    const std::filesystem::path target = std::filesystem::absolute(file);
    std::error_code ec;
    if (!std::filesystem::is_directory(target.parent_path(), ec)) {
      host.Say("cannot write " + file + ": its folder does not exist");
      return kWriteFailed;
    }
    if (::access(target.parent_path().c_str(), W_OK) != 0) {
      host.Say("cannot write " + file + ": its folder is not writable");
      return kWriteFailed;
    }
  }
  // The transfers need to know the clock first, as they do in the desktop program once its
  // main window has shown the clock.
  if (!s.WaitUntilDescribed()) {
    if (s.stop_requested && s.stop_requested()) return kNoAnswer;
    host.Say("the clock did not identify itself within " + std::to_string(inv.timeout_s) +
             " s; check that it is switched on and connected");
    return kNoAnswer;
  }
  // The reconnect question after a legacy send comes once everything is sent: without an
  // answer for it the send does not start.
  // A limited send asks it only when it sends the ports.
  const bool ports_sent =
      !inv.Has("--only") ||
      setup::GroupSelected(setup::ParseGroupList(inv.Value("--only")), "serial");
  if (inv.command == "send-config" && !host.answer && s.Ctx().receiver_info.model == 0 &&
      s.Ctx().setup.connection_mode != core::kModeNetwork && ports_sent) {
    const auto bytes = setup::ReadFileBytes(setup::WithExtension(file, ".cfg"),
                                            setup::LegacyFileSize(s.Ctx().device_variant) + 1);
    if (bytes && setup::PlanLegacySend(*bytes, s.Ctx().device_variant, false).com0_changed) {
      host.Say(
          "this file changes the clock's COM0 settings, after which the program asks "
          "whether to reconnect; give --yes or --no; nothing was sent");
      return kRefused;
    }
  }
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
  if (inv.command == "send-config" && inv.Has("--only"))
    transfers.SendConfiguration(file, setup::ParseGroupList(inv.Value("--only")));
  else if (inv.command == "send-config")
    transfers.SendConfigurationClick();
  if (inv.command == "receive-almanac") transfers.ReceiveAlmanacClick();
  if (inv.command == "send-almanac") transfers.SendAlmanacClick();
  host.file.reset();
  host.on_window = nullptr;
  if (host.unanswered) return kRefused;
  using R = setup::FileTransfers::Result;
  if (transfers.LastResult() == R::None) return kRefused;  // refused, after its message
  const bool ended = s.WaitFor([&] { return transfers.LastResult() != R::Running; });
  if (!ended) {
    if (s.stop_requested && s.stop_requested()) return kNoAnswer;  // main() says it
    // The transfer's own watch gives up after its silence; the time-out of the command line
    // may come first: the receive is abandoned and its temporary file goes with it.
    host.Say(std::string("the clock did not finish the ") + (config ? "configuration" : "almanac") +
             " within " + std::to_string(inv.timeout_s) + " s; " + file + " was not written");
    return kNoAnswer;
  }
  if (transfers.LastResult() == R::Failed) {
    if (!link::LinkIsOpen(s.Ctx().Link())) return kNoConnection;
    return receive ? kNoAnswer : kRefused;
  }
  return kDone;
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
  if (const int st = s.Open(); st != kDone) return st;
  int st = kRefused;
  if (inv.command == "status") {
    st = StatusCommand(inv, host, s, out);
  } else if (inv.command == "diff-config") {
    st = DiffConfigCommand(inv, file, host, s, out);
  } else if (inv.command.find("-config") != std::string::npos ||
             inv.command.find("-almanac") != std::string::npos) {
    st = Transfer(inv, file, host, s);
  } else if (inv.command == "info") {
    st = InfoCommand(inv, host, s, out);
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
