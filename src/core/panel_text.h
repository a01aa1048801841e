// How the parameter windows read and write the numbers and times in their edit fields, shared so
// that every window parses a typed value the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quartell::core {

// Leading blanks, an optional sign, then decimal digits up to the first other character; no
// digits gives 0. Values beyond the 32-bit range stop at its ends.
int32_t LenientNumber(std::string_view text);

// A time of day as read from an edit field.
struct TimeFields {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int64_t Seconds() const { return 3600LL * hour + 60LL * minute + second; }
};
// A time text read as "%2d:%02d:%02d"; the fields that cannot be read are 0.
TimeFields ParseTimeFields(std::string_view text);

// "%2d:%02d:%02d" (the time zone window) and "%02d:%02d:%02d" (the switching times).
std::string TimeText(int hour, int minute, int second);
std::string TimeText02(int hour, int minute, int second);

// The cycle check of the pulse windows: a cycle text of at least 7 characters whose length in
// seconds is not 0 and does not divide a day evenly would drift through the days, so it is drawn
// in red. True for red.
bool CycleDoesNotDivideDay(std::string_view text);

}  // namespace quartell::core
