// The commands of quartell-cli beyond the status and the file transfers: the receiver
// information window read out, the confirmed clock commands of the main menu, and the LAN
// module search. Each drives what the desktop program runs for the same menu entry.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/session.h"

namespace quartell::cli {

// `info`: the receiver information window opened from its menu entry, read once it has the
// clock's ROM checksum, and closed.
int InfoCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out);

// The menu entry a confirmed clock command runs ("SetTimefromPC" for set-time, ...); empty for
// other commands.
std::string ConfirmedEntry(const std::string& command);
// Refuses a confirmed command without --yes before anything is connected: kDone to go on.
int CheckConfirmed(const Invocation& inv, CliHost& host);
// Clicks the command's menu entry; the entry's "Are you sure ?" is answered by --yes.
int ConfirmedCommand(const Invocation& inv, CliHost& host, Session& s);

// `find-modules`: the module search of the connection settings window, without a clock link.
int FindModulesCommand(const Invocation& inv, CliHost& host, std::ostream& out);

}  // namespace quartell::cli
