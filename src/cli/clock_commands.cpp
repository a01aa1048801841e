/*
 * Each command drives the desktop program's own menu entries and windows through the host's
 * callbacks, then turns what they show into output. The info command installs an on_window
 * callback, clicks the receiver information entry, and copies the window's labels while it is
 * open. It then prints them as aligned text or as JSON. The confirmed commands click their main
 * menu entry, relying on CheckConfirmed having required --yes beforehand. The module search needs
 * no clock link and lists the dotted addresses of the modules that answered.
 */
#include "cli/clock_commands.h"

#include <chrono>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/text_out.h"
#include "core/app_context.h"
#include "core/main_form.h"
#include "link/settings.h"
#include "setup/lan_ip_settings.h"
#include "setup/lan_search.h"
#include "setup/rec_info_panel.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace quartell::cli {

namespace {

// Only blanks are stripped, not tabs; an empty or all-blank string gives an empty result, e.g. "
// 12 " becomes "12".
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The receiver information window's rows: its caption label, its value label, the JSON key,
// and whether the value is a count.
struct InfoRow {
  const char* caption;
  const char* value;
  const char* key;
  bool count;
};
// InfoJson indexes shown.rows by position in this table, so ReadInfoWindow must fill the rows in
// exactly this order; the order is also the printed order.
constexpr InfoRow kInfoRows[] = {
    {"Label1", "ModelName", "model", false},
    {"Label2", "SerNum", "serial_number", false},
    {"Label3", "EPLDName", "epld", false},
    {"OscillatorLabel", "OscillatorType", "oscillator", false},
    {"Label5", "Channels", "channels", true},
    {"Label6", "nUcaps", "user_captures", true},
    {"Label7", "nComports", "serial_ports", true},
    {"Label8", "TicksPerSec", "ticks_per_sec", true},
    {"Label9", "nProgOuts", "programmable_outputs", true},
};
constexpr InfoRow kFlagRows[] = {
    {"Label11", "OscFlags", "oscillator_flags", false},
    {"Label12", "Flags", "flags", false},
};
// In JSON, a feature line that starts with this text is not listed as a feature: the text after it
// becomes fixed_frequency.
constexpr const char* kFixedFrequencyLine = "Fixed Freq. = ";
// The checksum comes within milliseconds from a clock that knows the request.
constexpr std::chrono::milliseconds kRomChecksumWait{1500};

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& s, const char* head) {
  return s.rfind(head, 0) == 0;
}

// What the window shows, taken from its controls while it is open.
struct InfoShown {
  std::vector<std::pair<std::string, std::string>> rows;  // caption, value
  std::vector<std::string> features;                      // the lines under "GPS Features"
  std::string features_caption;
  std::string rom_checksum;  // the line below the list, empty when the clock did not answer
  std::vector<std::pair<std::string, std::string>> flags;
};

// Must run while the window is still open, since it reads its labels by name; every text passes
// through Printable.
InfoShown ReadInfoWindow(const setup::TRecInfoPanel& w) {
  InfoShown shown;
  for (const InfoRow& r : kInfoRows)
    shown.rows.emplace_back(Printable(w.Get<ui::Label>(r.caption).Caption()),
                            Printable(w.Get<ui::Label>(r.value).Caption()));
  shown.features_caption = Printable(w.Get<ui::Label>("Label10").Caption());
  for (const std::string& line : w.FeatureLines()) shown.features.push_back(Printable(line));
  shown.rom_checksum = Printable(w.RomChecksum());
  for (const InfoRow& r : kFlagRows)
    shown.flags.emplace_back(Printable(w.Get<ui::Label>(r.caption).Caption()),
                             Printable(w.Get<ui::Label>(r.value).Caption()));
  return shown;
}

// Count rows become numbers only when all digits, e.g. "12" gives 12, while " 12" or "n/a" stay
// strings (trimmed to "12"); fixed_frequency and rom_checksum are null when absent.
nlohmann::json InfoJson(const InfoShown& shown) {
  nlohmann::json j;
  for (size_t i = 0; i < std::size(kInfoRows); ++i) {
    const std::string& v = shown.rows[i].second;
    if (kInfoRows[i].count && !v.empty() && v.find_first_not_of("0123456789") == std::string::npos)
      j[kInfoRows[i].key] = std::stoull(v);
    else
      j[kInfoRows[i].key] = Trim(v);
  }
  j["fixed_frequency"] = nullptr;
  j["features"] = nlohmann::json::array();
  for (const std::string& line : shown.features) {
    if (StartsWith(line, kFixedFrequencyLine))
      j["fixed_frequency"] = line.substr(std::char_traits<char>::length(kFixedFrequencyLine));
    else
      j["features"].push_back(line);
  }
  j["rom_checksum"] = nullptr;
  if (!shown.rom_checksum.empty()) j["rom_checksum"] = shown.rom_checksum;
  for (size_t i = 0; i < std::size(kFlagRows); ++i)
    j[kFlagRows[i].key] = Trim(shown.flags[i].second);
  return j;
}

void PrintInfo(const InfoShown& shown, std::ostream& out) {
  const auto row = [&out](const std::string& caption, const std::string& value) {
    // Values start at column 24, e.g. a 5-character caption gets 19 blanks; a caption of 24 or
    // more characters gets a single blank.
    out << caption << std::string(caption.size() < 24 ? 24 - caption.size() : 1, ' ') << value
        << "\n";
  };
  for (const auto& [caption, value] : shown.rows) row(caption, value);
  out << shown.features_caption << "\n";
  for (const std::string& line : shown.features) out << "  " << line << "\n";
  // Below the list, as the window shows it.
  if (!shown.rom_checksum.empty()) out << setup::kRomChecksumCaption << shown.rom_checksum << "\n";
  for (const auto& [caption, value] : shown.flags) row(caption, value);
  out << std::flush;
}

struct Confirmed {
  const char* command;
  const char* entry;
};
// Commands listed here are refused by CheckConfirmed unless --yes was given, and are then run by
// clicking the named menu entry.
constexpr Confirmed kConfirmed[] = {
    {"set-time", "SetTimefromPC"},
    {"init-user", "InitUserParameter"},
    {"init-system", "InitSystemParameter"},
    {"force-boot", "ForceBootMode"},
};

}  // namespace

int InfoCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out) {
  if (!s.WaitUntilDescribed()) return s.NoAnswer("identify itself");
  ui::MenuItem& entry = s.Main().MenuEntry("RecInfo");
  if (!entry.Visible()) {
    host.Say("this clock gives no receiver information (" +
             Trim(s.MainForm().Get<ui::Label>("GpsIdent").Caption()) + ")");
    return kRefused;
  }
  std::optional<InfoShown> shown;
  bool complete = false;
  // The callback captures locals by reference, so it is valid only during entry.Click() below,
  // which shows the window modally; it is cleared right after so that later windows are not read
  // as this one.
  host.on_window = [&](ui::Form& w) {
    const auto* info = dynamic_cast<const setup::TRecInfoPanel*>(&w);
    if (!info) return;
    // The window asks for the ROM checksum as it opens; its line completes what it shows. A
    // clock that does not answer that request still gets the rest printed.
    complete = s.WaitFor([info] { return !info->RomChecksum().empty(); }, kRomChecksumWait);
    shown = ReadInfoWindow(*info);
    w.Get<ui::Button>("CloseButton").Click();
  };
  entry.Click();
  host.on_window = nullptr;
  // No TRecInfoPanel window came during the click, so nothing was read.
  if (!shown) {
    host.Say("the receiver information window did not open");
    return kRefused;
  }
  if (s.Stopped()) return kInterrupted;
  if (inv.Has("--json")) {
    out << Dump(InfoJson(*shown)) << "\n" << std::flush;
  } else {
    PrintInfo(*shown, out);
  }
  if (!complete) host.Say("the clock did not answer the ROM checksum request; the rest is shown");
  return kDone;
}

// An empty result means the command is not a confirmed one; RunCommand uses this to decide whether
// --yes is checked.
std::string ConfirmedEntry(const std::string& command) {
  for (const Confirmed& c : kConfirmed)
    if (command == c.command) return c.entry;
  return {};
}

int CheckConfirmed(const Invocation& inv, CliHost& host) {
  if (inv.Has("--yes")) return kDone;
  host.Say(inv.command + " changes the clock and needs --yes; nothing was sent");
  return kRefused;
}

int ConfirmedCommand(const Invocation& inv, CliHost& host, Session& s) {
  if (!s.WaitUntilDescribed()) return s.NoAnswer("identify itself");
  ui::MenuItem& entry = s.Main().MenuEntry(ConfirmedEntry(inv.command));
  if (!entry.Visible() || !entry.Enabled()) {
    host.Say("this clock does not offer \"" + entry.Caption() + "\" (" +
             Trim(s.MainForm().Get<ui::Label>("GpsIdent").Caption()) + "); nothing was sent");
    return kRefused;
  }
  // The "Are you sure ?" question goes through the host's Message, which records it in messages;
  // if the count is unchanged after the click, the entry ran without asking.
  const size_t asked = host.messages.size();
  entry.Click();
  if (host.messages.size() == asked) {
    host.Say("\"" + entry.Caption() + "\" did not ask to be confirmed; check the program");
    return kRefused;
  }
  // The entry may have been sent even though the link closed, so this reports a lost connection,
  // not a refusal.
  if (!link::LinkIsOpen(s.Ctx().Link())) {
    host.Say("the connection was lost while sending \"" + entry.Caption() + "\"");
    return kNoConnection;
  }
  return kDone;
}

int FindModulesCommand(const Invocation& inv, CliHost& host, std::ostream& out) {
  // Without an interface that is up the search would wait its rounds and find nothing: that is
  // a search that could not be made, not one nobody answered.
  if (setup::BroadcastAddresses().empty()) {
    host.Say(
        "no network interface is up, so there is nothing to search; check the network "
        "interfaces");
    return kNoConnection;
  }
  std::vector<uint32_t> found;
  // Searches on the port that default network settings use, not a configured one.
  const int result = setup::SearchModules(found, link::NetworkSettings{}.port);
  // Negative results are errors; kSearchCapacityUsed gets its own text, and any other code is
  // shown as its number.
  if (result < 0) {
    host.Say(result == setup::kSearchCapacityUsed
                 ? "insufficient buffer space: too many answers to the module search"
                 : "the module search could not run (error code " + std::to_string(result) +
                       "); check the network interfaces");
    return kNoConnection;
  }
  nlohmann::json list = nlohmann::json::array();
  for (uint32_t a : found) list.push_back(setup::DottedAddress(a));
  if (inv.Has("--json")) {
    out << Dump(list) << "\n";
  } else {
    for (const auto& a : list) out << a.get<std::string>() << "\n";
  }
  out << std::flush;
  // The empty list is still printed (as "[]" with --json) before the non-zero exit.
  if (found.empty()) {
    host.Say("No Connections Available: no LAN module answered the search");
    return kNoAnswer;
  }
  return kDone;
}

}  // namespace quartell::cli
