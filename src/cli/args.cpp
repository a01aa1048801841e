/*
 * Parses quartell-cli's argument list into a checked Invocation, and builds the help and version
 * texts from the same option and command tables. Parse walks the arguments once and sorts them
 * into option values and positional words. It then looks up the command, rejects options that
 * command does not take, counts its operands and checks the connection values. It returns either
 * an Invocation or a one-line error. Options() and Commands() are function-local statics built on
 * first use, so the pointers that FindOption and FindCommand return stay valid for the program's
 * life.
 */
#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "cli/diff_command.h"

#ifndef QUARTELL_VERSION
// VersionText prints this when the build defines no QUARTELL_VERSION.
#define QUARTELL_VERSION "unknown"
#endif

namespace quartell::cli {

namespace {

// The options every command takes: how to reach the clock.
const std::vector<const char*> kConnectionOptions = {
    "--serial",           "--baud",    "--framing", "--net",  "--password-file",
    "--no-address-check", "--timeout", "--workdir", "--help", "--record"};

// Every command accepts these names (see CommandTakes). The help texts list them in their own
// section, except --help.
bool IsConnectionOption(const std::string& name) {
  return std::find(kConnectionOptions.begin(), kConnectionOptions.end(), name) !=
         kConnectionOptions.end();
}

// Linear search over the static table. The name must match exactly, with its dashes, and Parse
// splits off any "=value" before calling. Returns nullptr for an unknown name, which Parse
// reports.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& o : Options())
    if (name == o.name) return &o;
  return nullptr;
}

// Connection options, --help and --record among them, pass for every command; other options pass
// only if the command lists them. --version is in neither set, so Parse exempts it by name.
bool CommandTakes(const CommandSpec& c, const std::string& option) {
  if (IsConnectionOption(option)) return true;
  return std::find_if(c.options.begin(), c.options.end(),
                      [&](const char* o) { return option == o; }) != c.options.end();
}

// Lowers ASCII A-Z only; other bytes pass through unchanged, so the result does not depend on the
// locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The whole string must be consumed: "12" gives 12, but "12x", "" and "+5" give nullopt. A value
// out of int range also gives nullopt. "-3" parses, and the callers' range checks reject it.
std::optional<int> ParseInt(const std::string& s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The details text of the status command, printed by CommandHelp after the command's options.
const char* const kStatusNotes =
    "Prints once every value has come; a value that did not come within --timeout\n"
    "is null, with a line naming it. The keys of --json (text: one line each):\n"
    "  every clock: clock_kind, synchronised, date, time, antenna_ok,\n"
    "    identification, revision, mode\n"
    "  satellite clocks: serial_number, sats_in_view, sats_good, latitude,\n"
    "    longitude, altitude_m\n"
    "  long-wave clocks (QLW): signal, correlation; no satellites, no position\n"
    "  clocks without receiver information (ZRT714, ZRT718): as satellite\n"
    "    clocks, serial_number null\n"
    "Exit status 0: synchronised; 6: not synchronised or antenna fault.\n";

const char* const kCheckNotes =
    "Prints one line in the monitoring plugins' way, with performance data:\n"
    "  QUARTELL OK - synchronised, 8 of 11 satellites | sats_good=8;4:;2: ...\n"
    "Exit status 0 OK; 1 WARNING: fewer good satellites than --warn-sats\n"
    "(long-wave: correlation not yet fine); 2 CRITICAL: not synchronised, antenna\n"
    "fault, fewer than --crit-sats; 3 UNKNOWN: no connection or no answer.\n";

const char* const kWatchNotes =
    "Prints one line for each event until interrupted (SIGINT, SIGTERM), beginning\n"
    "with the systemd journal's priority: <3> alarm, <4> warning, <6> info, e.g.\n"
    "  <3>2026-12-13T14:37:05.042Z sync alarm: not synchronised [ZRT701 0261...]\n"
    "With --json, one JSON object a line: id, time, clock_time, clock, kind,\n"
    "severity, text. Kinds: sync, antenna, mode, satellites, link, reference,\n"
    "changeover, capture. A lost link is made again as the desktop program does.\n";

}  // namespace

bool IsDottedIPv4(const std::string& text) {
  int parts = 0;
  size_t at = 0;
  while (at <= text.size()) {
    // When no dot remains, npos is clamped to the end; at then becomes size+1, which ends the
    // loop.
    const size_t dot = std::min(text.find('.', at), text.size());
    const std::string part = text.substr(at, dot - at);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    // stoi cannot overflow here, because the part is at most three digits.
    if (std::stoi(part) > 255) return false;
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

// The order of this table sets the order of the option rows in both help texts.
const std::vector<OptionSpec>& Options() {
  static const std::vector<OptionSpec> kOptions = {
      {"--serial", "PORT", "connect over a serial line: a COM name or a device path"},
      {"--baud", "RATE", "the serial line's speed: 9600 or 19200 (default 19200)"},
      {"--framing", "FRAME", "the serial line's framing: 8N1, 8N2 or 8E1 (default 8N1)"},
      {"--net", "ADDRESS", "connect to the LAN module at this IPv4 address"},
      {"--password-file", "FILE",
       "the module password is this file's first line (- reads standard input); else "
       "QUARTELL_PASSWORD, else the module's default password"},
      {"--no-address-check", nullptr, "skip the UDP check of the module's address"},
      {"--timeout", "SECONDS", "bound every wait for the clock (default 10)"},
      {"--workdir", "DIR",
       "the working directory with the setup file (default data below the current folder)"},
      {"--record", "FILE",
       "record every frame sent and received into FILE (pcapng, for Wireshark with "
       "quartell.lua); password records are blanked"},
      {"--json", nullptr, "print the result as JSON"},
      {"--follow", nullptr, "print again on every update until interrupted"},
      {"--only", "GROUPS",
       "send only these groups, comma-separated: position, timezone, enable, serial (every "
       "port) or serial:N (COM N), output (every output) or output:N (PORT N, OC N), irig"},
      {"--no-verify", nullptr, "do not read back and compare what was sent"},
      {"--warn-sats", "N", "check: WARNING, watch: a warning below N good satellites (default 4)"},
      {"--crit-sats", "N", "check: CRITICAL below N good satellites (default 2)"},
      {"--yes", nullptr, "answer the command's question with yes"},
      {"--no", nullptr, "answer the command's question with no"},
      {"--help", nullptr, "show this help"},
      {"--version", nullptr, "show the program's version"},
  };
  return kOptions;
}

// CommandHelp dereferences FindOption for each name in a command's option list, so every name
// listed here must exist in Options().
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> kCommands = {
      {"status", nullptr, "print the clock's status once", {"--json", "--follow"}, kStatusNotes},
      {"check",
       nullptr,
       "one status line for a monitoring system (Nagios, Icinga, Checkmk)",
       {"--warn-sats", "--crit-sats"},
       kCheckNotes},
      {"info", nullptr, "print the receiver information", {"--json"}},
      {"receive-config", "FILE", "save the clock's configuration into FILE", {"--yes", "--no"}},
      {"send-config",
       "FILE",
       "send the configuration in FILE to the clock and check it",
       {"--yes", "--no", "--only", "--no-verify"}},
      {"diff-config",
       "FILE",
       "compare the clock's configuration with FILE; nothing is written",
       {"--json"},
       kDiffHelpNotes},
      {"receive-almanac", "FILE", "save the clock's almanac into FILE", {"--yes", "--no"}},
      {"send-almanac",
       "FILE",
       "send the almanac in FILE to the clock and check it",
       {"--yes", "--no", "--no-verify"}},
      {"find-modules", nullptr, "search the local networks for LAN modules", {"--json"}},
      {"set-time", nullptr, "set the clock's time from this computer (needs --yes)", {"--yes"}},
      {"init-user", nullptr, "reset the user parameters (needs --yes)", {"--yes"}},
      {"init-system", nullptr, "reset the system parameters (needs --yes)", {"--yes"}},
      {"force-boot", nullptr, "restart the receiver (needs --yes)", {"--yes"}},
      {"watch",
       nullptr,
       "keep the link and print each event as it happens until interrupted",
       {"--json", "--warn-sats"},
       kWatchNotes},
  };
  return kCommands;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

// An absent option gives the fallback. A switch that is present gives "".
std::string Invocation::Value(const std::string& option, const std::string& fallback) const {
  const auto it = values.find(option);
  return it == values.end() ? fallback : it->second;
}

// Options may stand before, between or after the words. The first word is the command and the rest
// are operands.
ParseResult Parse(const std::vector<std::string>& args) {
  Invocation inv;
  std::vector<std::string> words;  // the command and its operands, in order
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // -h is the only short option. After "--" it is an ordinary word.
    if (!options_end && a == "-h") {
      inv.values["--help"] = "";
      continue;
    }
    // Anything not starting with "--" is a word, including "-" and "-x". So "-" can be an operand,
    // and an unknown short option ends up as a word.
    if (options_end || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      words.push_back(a);
      continue;
    }
    // Every argument after "--" is a word, so an operand may begin with dashes.
    if (a == "--") {
      options_end = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> value;
    // "--baud=9600" splits into "--baud" and "9600". "--yes=" gives a switch an empty value, which
    // is still refused as a value.
    if (const size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const OptionSpec* spec = FindOption(name);
    if (!spec) return {std::nullopt, "unknown option " + name + " (see quartell-cli --help)"};
    if (spec->value) {
      if (!value) {
        // The next argument is taken as the value even if it begins with "--". For example,
        // "--workdir --json" sets the workdir to "--json".
        if (i + 1 >= args.size()) return {std::nullopt, name + " needs a value " + spec->value};
        value = args[++i];
      }
    } else if (value) {
      return {std::nullopt, name + " takes no value"};
    }
    // Repeats are refused even when both values are the same.
    if (inv.values.count(name)) return {std::nullopt, name + " is given twice"};
    inv.values[name] = value.value_or("");
  }
  inv.help = inv.Has("--help");
  inv.version = inv.Has("--version");
  if (!words.empty()) inv.command = words[0];
  if (inv.command.empty()) {
    // With no command, --help or --version returns here, before any option or value is checked.
    if (inv.help || inv.version) return {inv, {}};
    return {std::nullopt, "no command given (see quartell-cli --help)"};
  }
  const CommandSpec* cmd = FindCommand(inv.command);
  if (!cmd) return {std::nullopt, "unknown command " + inv.command + " (see quartell-cli --help)"};
  // A command's --help returns before the operand and value checks, so "send-config --help" works
  // without a FILE.
  if (inv.help) return {inv, {}};
  // --version is let through with any command.
  for (const auto& [name, value] : inv.values)
    if (name != "--version" && !CommandTakes(*cmd, name))
      return {std::nullopt, inv.command + " does not take " + name};
  // At least one word exists here, because the command is not empty, so this cannot wrap.
  const size_t operands = words.size() - 1;
  if (cmd->operand) {
    // For example, "send-config a b" gives "send-config needs one FILE, more were given"; with no
    // operand the message ends after FILE.
    if (operands != 1)
      return {std::nullopt,
              inv.command + " needs one " + cmd->operand + (operands ? ", more were given" : "")};
    inv.operand = words[1];
    // An explicitly empty argument ("") counts as an operand but is refused here.
    if (inv.operand.empty()) return {std::nullopt, inv.command + " needs a file name"};
  } else if (operands) {
    return {std::nullopt, inv.command + " takes no operand, got " + words[1]};
  }

  // The pairing rules run before any value is checked, so a conflict is reported first.
  if (inv.Has("--serial") && inv.Has("--net"))
    return {std::nullopt, "--serial and --net exclude each other"};
  if (inv.Has("--yes") && inv.Has("--no"))
    return {std::nullopt, "--yes and --no exclude each other"};
  if (!inv.Has("--serial") && (inv.Has("--baud") || inv.Has("--framing")))
    return {std::nullopt, "--baud and --framing go with --serial"};
  if (!inv.Has("--net") && (inv.Has("--password-file") || inv.Has("--no-address-check")))
    return {std::nullopt, "--password-file and --no-address-check go with --net"};
  // Without --baud, the Invocation default of 19200 stands; timeout_s and framing work the same
  // way.
  if (inv.Has("--baud")) {
    const auto b = ParseInt(inv.Value("--baud"));
    if (!b || (*b != 9600 && *b != 19200))
      return {std::nullopt, "--baud must be 9600 or 19200, not " + inv.Value("--baud")};
    inv.baud = *b;
  }
  if (inv.Has("--framing")) {
    const std::string f = inv.Value("--framing");
    if (f != "8N1" && f != "8N2" && f != "8E1")
      return {std::nullopt, "--framing must be 8N1, 8N2 or 8E1, not " + f};
    inv.framing = f;
  }
  if (inv.Has("--timeout")) {
    const auto t = ParseInt(inv.Value("--timeout"));
    if (!t || *t < 1 || *t > 3600)
      return {std::nullopt, "--timeout must be a whole number of seconds from 1 to 3600, not " +
                                inv.Value("--timeout")};
    inv.timeout_s = *t;
  }
  // Catches a given but empty value such as "--serial=" or "--workdir ''".
  for (const char* o : {"--serial", "--net", "--password-file", "--workdir"})
    if (inv.Has(o) && inv.Value(o).empty()) return {std::nullopt, std::string(o) + " is empty"};
  if (inv.Has("--net") && !IsDottedIPv4(inv.Value("--net")))
    return {std::nullopt, "--net takes a dotted IPv4 address such as 192.168.10.20, not " +
                              inv.Value("--net") + " (no names, no port)"};
  for (const char* o : {"--warn-sats", "--crit-sats"}) {
    if (!inv.Has(o)) continue;
    const auto n = ParseInt(inv.Value(o));
    if (!n || *n < 0 || *n > 99)
      return {std::nullopt,
              std::string(o) + " must be a number of satellites from 0 to 99, not " + inv.Value(o)};
  }
  // Both values were already checked by the loop above, so dereferencing is safe. Equal values
  // pass: warn 4 with crit 4 is accepted, but crit 5 with warn 4 is refused.
  if (inv.Has("--warn-sats") && inv.Has("--crit-sats") &&
      *ParseInt(inv.Value("--crit-sats")) > *ParseInt(inv.Value("--warn-sats")))
    return {std::nullopt, "--crit-sats must not be above --warn-sats"};
  // Group names are names, not spellings.
  if (inv.Has("--only")) inv.values["--only"] = Lower(inv.Value("--only"));
  return {inv, {}};
}

namespace {

// "  HEAD" and the text beside it from column 26, folded at blanks to fit 80 columns.
std::string HelpLine(const std::string& head, const std::string& text) {
  // Help text starts at column 26, and lines are kept to at most 79 characters.
  constexpr size_t kIndent = 26;
  constexpr size_t kWidth = 79;
  std::string out;
  std::string line = "  " + head;
  // A head of 24 characters or more gets its own line, with the text starting below at column 26.
  // For example, "  --password-file FILE" is 22 characters, so it is padded to 26 and the text
  // follows on the same line.
  if (line.size() + 1 > kIndent) {
    out = line + "\n";
    line.clear();
  }
  line.resize(std::max(line.size(), kIndent), ' ');
  std::istringstream words(text);
  bool first = true;
  for (std::string w; words >> w;) {
    // A word moves to a new line when adding a blank and the word would pass column 79. A single
    // word longer than the space is still placed and overruns.
    if (!first && line.size() + 1 + w.size() > kWidth) {
      out += line + "\n";
      line = std::string(kIndent, ' ');
      first = true;
    }
    line += (first ? "" : " ") + w;
    first = false;
  }
  return out + line + "\n";
}

std::string OptionLine(const OptionSpec& o) {
  std::string head = o.name;
  if (o.value) head += std::string(" ") + o.value;
  return HelpLine(head, o.help);
}

// The exit-status table that ends both ProgramHelp and CommandHelp.
const char* kStatusText =
    "Exit status (check: see quartell-cli check --help):\n"
    "  0    done (status: the clock is synchronised)\n"
    "  1    refused input: a bad argument, password or file; nothing was sent\n"
    "  2    no connection, or a wrong password\n"
    "  3    the clock did not answer in time\n"
    "  4    a local file could not be read or written\n"
    "  5    differs: diff-config, or a send the clock did not keep as sent\n"
    "  6    status: the clock answers but is not synchronised, or antenna fault\n"
    "  130  interrupted by SIGINT (143: by SIGTERM); the link is released\n";

}  // namespace

// Lists every command with its operand, then connection options, then the rest.
std::string ProgramHelp() {
  std::ostringstream s;
  s << "Usage: quartell-cli [CONNECTION] COMMAND [ARGUMENTS] [OPTIONS]\n"
       "Monitors and configures a reference clock without a window, for scripts and\n"
       "backups. Options may stand anywhere after the command. Results go to standard\n"
       "output, messages to standard error. Without --serial or --net the connection of\n"
       "the setup file in the working directory is used; the setup file is never\n"
       "written. A FILE is used exactly as named: no extension is added or "
       "replaced.\n\nCommands:\n";
  for (const CommandSpec& c : Commands()) {
    std::string head = c.name;
    if (c.operand) head += std::string(" ") + c.operand;
    s << HelpLine(head, c.summary);
  }
  s << "\nConnection options:\n";
  for (const OptionSpec& o : Options())
    if (IsConnectionOption(o.name) && std::string(o.name) != "--help") s << OptionLine(o);
  s << "\nOther options:\n";
  for (const OptionSpec& o : Options())
    if (!IsConnectionOption(o.name) || std::string(o.name) == "--help") s << OptionLine(o);
  s << "\nquartell-cli COMMAND --help shows a command's options.\n\n" << kStatusText;
  return s.str();
}

// Shows the command's own options, its details text if it has one, then the shared connection
// options and exit statuses.
std::string CommandHelp(const CommandSpec& c) {
  std::ostringstream s;
  s << "Usage: quartell-cli [CONNECTION] " << c.name;
  if (c.operand) s << " " << c.operand;
  s << (c.options.empty() ? "" : " [OPTIONS]") << "\n" << c.summary << ".\n";
  if (!c.options.empty()) {
    s << "\nOptions:\n";
    // Dereferences FindOption without a check, relying on every listed name being in Options().
    for (const char* name : c.options) s << OptionLine(*FindOption(name));
  }
  if (c.details) s << "\n" << c.details;
  s << "\nConnection options:\n";
  for (const OptionSpec& o : Options())
    if (IsConnectionOption(o.name) && std::string(o.name) != "--help") s << OptionLine(o);
  s << "\n" << kStatusText;
  return s.str();
}

// Concatenates the build's version string with the program name and a newline.
std::string VersionText() {
  return std::string("quartell-cli ") + QUARTELL_VERSION + "\n";
}

}  // namespace quartell::cli
