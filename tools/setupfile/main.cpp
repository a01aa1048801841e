// quartell-setup: sets the connection of a QUARTELL setup file from the command line, so that a
// working directory can be prepared without starting the program (scripts, demos, fleets).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/setup_file.h"

namespace {

// Help goes to stdout when rc is 0 and to stderr otherwise; rc is returned so callers can exit
// with it in one statement.
int Usage(int rc) {
  std::fprintf(
      rc ? stderr : stdout,
      "Usage: quartell-setup FILE [--network ADDRESS] [--serial PORT] [--baud N]\n"
      "                           [--framing 8N1] [--help-language en|de]\n"
      "Reads FILE (a missing or damaged file starts from the defaults), changes what\n"
      "the options name, and writes it back. --network selects the network link to\n"
      "the LAN module at ADDRESS; --serial selects the serial link on PORT (COM1, ...).\n");
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // No arguments is an error (exit 2), while an explicit --help or -h exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") return Usage(args.empty() ? 2 : 0);
  const std::string file = args[0];
  quartell::core::SetupRecord rec;
  // Only a negative result stops here; otherwise the tool goes on with whatever rec holds.
  if (quartell::core::ReadSetup(rec, file) < 0) {
    std::fprintf(stderr, "quartell-setup: cannot write %s\n", file.c_str());
    return 1;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& opt = args[i];
    // Every option takes a value, so a trailing option without one is a usage error.
    if (i + 1 >= args.size()) return Usage(2);
    const std::string& val = args[++i];
    if (opt == "--network") {
      // An address longer than 31 characters is refused rather than cut.
      if (val.size() > 31) return Usage(2);
      rec.connection_mode = quartell::core::kModeNetwork;
      rec.network.ip = val;
    } else if (opt == "--serial") {
      if (val.size() > 6) return Usage(2);
      rec.connection_mode = quartell::core::kModeSerial;
      rec.serial.port_name = val;
    } else if (opt == "--baud") {
      rec.serial.baud = static_cast<uint32_t>(std::strtoul(val.c_str(), nullptr, 10));
    } else if (opt == "--framing") {
      // "8N1" is stored as the characters '8', 'N' and '1', not as numbers.
      if (val.size() != 3) return Usage(2);
      rec.serial.data_bits = val[0];
      rec.serial.parity = val[1];
      rec.serial.stop_bits = val[2];
    } else if (opt == "--help-language") {
      // Any value other than "de", including "en", selects 0.
      rec.help_language = val == "de" ? 1 : 0;
    } else {
      return Usage(2);
    }
  }
  // The file is written only after every option was accepted, so a usage error leaves it
  // untouched.
  if (quartell::core::WriteSetup(rec, file) != 0) {
    std::fprintf(stderr, "quartell-setup: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
