// How the receiver windows read the decimal fractions typed into their edit fields and how they
// print the values the clock sent (whole numbers are read by core::LenientNumber).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quartell::reference {

// Leading blanks, an optional sign, decimal digits with at most one decimal point, up to the
// first other character; nothing readable gives 0. Never infinite or NaN: no exponent, no
// "inf"/"nan" words, so a typed text cannot become a value the clock cannot take.
double LenientReal(std::string_view text);

// A double truncated toward zero into the int range; NaN gives 0 and values beyond the range
// stop at its ends, so that a damaged value from the clock cannot overflow the conversion.
int TruncatedInt(double v);

// printf with one int argument ("%2d", "%4d", ...).
std::string IntText(const char* format, int value);

}  // namespace quartell::reference
