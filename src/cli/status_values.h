// What a clock's status is made of for each kind of clock, and whether it has all come: one
// answer for the status and check commands and for the exporter's probe, so that none of them
// prints or reports a status with a value missing that another would have waited for.
#pragma once

#include <vector>

#include "cli/session.h"

namespace quartell::cli {

enum class Kind { Satellite, LongWave, Legacy };

// One value the status shows: its key, and whether what it is taken from has come.
struct Wanted {
  const char* key;
  bool arrived;
};

Kind KindOf(Session& s);
// The values a clock of `kind` shows, in the order the status prints them.
std::vector<Wanted> WantedValues(Session& s, Kind kind);
// The clock has described itself and every value of its kind has come.
bool AllArrived(Session& s);

}  // namespace quartell::cli
