// The commands of quartell-cli, each on an open session.
#pragma once

#include <iosfwd>

#include "cli/args.h"
#include "cli/session.h"

namespace quartell::cli {

// Runs the invocation's command (connecting first); returns the exit status.
int RunCommand(const Invocation& inv, CliHost& host, Session& session, std::ostream& out);

}  // namespace quartell::cli
