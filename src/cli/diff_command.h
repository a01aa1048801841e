// diff-config: the clock's configuration against a saved file, field by field.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/session.h"

namespace quartell::cli {

// Fields a clock may change by itself, so that a nightly comparison can expect them.
extern const char* const kDiffHelpNotes;

// Receives the clock's configuration (nothing is written to disk) and compares the file with it;
// prints one line per difference, or a JSON list with --json. kDone when equal, kDiffer when
// not, otherwise the statuses of the transfers.
// `bytes`: the file, read and checked before connecting.
int DiffConfigCommand(const Invocation& inv, const std::vector<uint8_t>& bytes, CliHost& host,
                      Session& s, std::ostream& out);

}  // namespace quartell::cli
