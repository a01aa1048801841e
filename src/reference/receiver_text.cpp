/*
 * Turns text typed into the receiver windows into numbers and prints integers. LenientReal reads
 * only the leading decimal prefix into a double, TruncatedInt clamps a double into the int range,
 * and IntText formats one int through a printf format; none of them keeps state.
 */
#include "reference/receiver_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quartell::reference {

double LenientReal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) return 0.0;
  const double v = std::strtod(number.c_str(), nullptr);
  // Hundreds of digits could still overflow to infinity.
  return std::isfinite(v) ? v : 0.0;
}

int TruncatedInt(double v) {
  if (std::isnan(v)) return 0;
  // Comparing as doubles before casting keeps the cast in range; e.g. 3e9 returns INT_MAX instead
  // of an undefined conversion.
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

std::string IntText(const char* format, int value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace quartell::reference
