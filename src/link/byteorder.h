// Doubles in clock records travel with their four 16-bit words in reverse order. The swap is its
// own inverse, so one operation serves both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quartell::link {

// Swaps word 0 with word 3 and word 1 with word 2 of the 8 bytes at `d`, in place.
void SwapDoubleWords(std::span<uint8_t, 8> d);

// The byte size of a GeoPosition and the offsets of its eight doubles.
inline constexpr size_t kGeoPositionSize = 78;
inline constexpr size_t kGeoPositionDoubles[8] = {0, 8, 16, 24, 32, 40, 54, 68};

// Applies SwapDoubleWords to the eight doubles of a GeoPosition held as its bytes; the angle
// groups' other fields and the ellipsoid index are left alone.
void SwapPositionDoubles(std::span<uint8_t, kGeoPositionSize> position);

}  // namespace quartell::link
