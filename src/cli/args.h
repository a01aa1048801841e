// The command line of quartell-cli: one table of options and one of commands, a parser that
// accepts options anywhere (before or after the command and its operands), and the texts of
// --help. Nothing here talks to a clock.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quartell::cli {

// The exit statuses, the same for every command, as --help, the manual page and the README list
// them. `check` answers in the monitoring plugins' own statuses instead (CheckStatus).
enum Status : int {
  kDone = 0,           // done; for `status`: the clock is synchronised
  kRefused = 1,        // refused input: a bad argument, password or file; nothing was sent
  kNoConnection = 2,   // no connection, or the password was wrong
  kNoAnswer = 3,       // the clock did not answer in time
  kFileFailed = 4,     // a local file could not be read or written
  kDiffer = 5,         // diff-config, a checked send: the clock differs from the file
  kNotSynced = 6,      // status: reachable, but not synchronised or an antenna fault
  kInterrupted = 130,  // SIGINT
  kTerminated = 143,   // SIGTERM
};

// A dotted IPv4 address of four decimal numbers 0..255 (no names, no port).
bool IsDottedIPv4(const std::string& text);

struct OptionSpec {
  const char* name;   // "--baud"
  const char* value;  // the value's name in --help ("RATE"); nullptr: a switch without a value
  const char* help;
};

struct CommandSpec {
  const char* name;
  const char* operand;  // "FILE"; nullptr: none
  const char* summary;
  std::vector<const char*> options;  // the options of this command beyond the connection options
  const char* details = nullptr;     // more for the command's --help
};

const std::vector<OptionSpec>& Options();
const std::vector<CommandSpec>& Commands();
const CommandSpec* FindCommand(const std::string& name);

struct Invocation {
  std::string command;                        // empty with --help or --version alone
  std::string operand;                        // the command's FILE, where it takes one
  std::map<std::string, std::string> values;  // "--baud" -> "9600"; switches map to ""
  bool Has(const std::string& option) const { return values.count(option) != 0; }
  std::string Value(const std::string& option, const std::string& fallback = {}) const;

  bool help = false;
  bool version = false;

  // The connection options, checked.
  int timeout_s = 10;
  int baud = 19200;
  std::string framing = "8N1";
};

struct ParseResult {
  std::optional<Invocation> invocation;
  std::string error;  // one line saying what is wrong, when invocation is empty
};

ParseResult Parse(const std::vector<std::string>& args);

std::string ProgramHelp();
std::string CommandHelp(const CommandSpec& command);
std::string VersionText();

}  // namespace quartell::cli
