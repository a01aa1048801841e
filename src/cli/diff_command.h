// diff-config: the clock's configuration against a saved file, field by field.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/args.h"
#include "cli/session.h"

namespace quartell::cli {

// The exit status of a comparison that found differences.
inline constexpr int kDiffer = 5;

// Fields a clock may change by itself, so that a nightly comparison can expect them.
extern const char* const kDiffHelpNotes;

// Receives the clock's configuration (nothing is written to disk) and compares FILE with it;
// prints one line per difference, or a JSON list with --json. kDone when equal, kDiffer when
// not, otherwise the statuses of the transfers.
int DiffConfigCommand(const Invocation& inv, const std::string& file, CliHost& host, Session& s,
                      std::ostream& out);

}  // namespace quartell::cli
