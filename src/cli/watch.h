// `quartell-cli watch`: keeps the link and prints each event as it happens, until SIGINT or
// SIGTERM; the link is recovered as the desktop program recovers it.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/session.h"
#include "core/event.h"

namespace quartell::cli {

// One line without its line break: the event file's JSON line with `json`, else the text with
// the systemd journal's priority in front ("<3>" alarm, "<4>" warning, "<6>" info).
std::string WatchLine(const core::Event& e, bool json);

// On an open session; returns once a stop was asked for, with the status of the interruption.
int WatchCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out);

}  // namespace quartell::cli
