/*
 * Parses and formats the numbers and times typed into parameter windows, and checks whether a
 * pulse cycle divides a day evenly.
 */
#include "core/panel_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace quartell::core {

int32_t LenientNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // The limit is one above INT32_MAX so that a negative number can reach INT32_MIN, and clamping
  // inside the loop keeps long digit runs from overflowing int64. Example: "-99999999999" gives
  // INT32_MIN, and " +12ab" gives 12.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

TimeFields ParseTimeFields(std::string_view text) {
  TimeFields t;
  const std::string copy(text);
  std::sscanf(copy.c_str(), "%2d:%02d:%02d", &t.hour, &t.minute, &t.second);
  return t;
}

std::string TimeText(int hour, int minute, int second) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%2d:%02d:%02d", hour, minute, second);
  return buf;
}

std::string TimeText02(int hour, int minute, int second) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
  return buf;
}

bool CycleDoesNotDivideDay(std::string_view text) {
  if (text.size() < 7) return false;
  const int64_t seconds = ParseTimeFields(text).Seconds();
  // Example: "00:10:00" is 600 s, which divides 86400, so the result is false; "00:07:00" is 420
  // s, which does not, so it is true.
  return seconds != 0 && 86400 % seconds != 0;
}

}  // namespace quartell::core
