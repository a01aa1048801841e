/*
 * Reverses the four 16-bit words of a double in place, at each listed offset of a GeoPosition.
 */
#include "link/byteorder.h"

#include <utility>

namespace quartell::link {

void SwapDoubleWords(std::span<uint8_t, 8> d) {
  // The words w0 w1 w2 w3 become w3 w2 w1 w0.
  std::swap(d[0], d[6]);
  std::swap(d[1], d[7]);
  std::swap(d[2], d[4]);
  std::swap(d[3], d[5]);
}

void SwapPositionDoubles(std::span<uint8_t, kGeoPositionSize> position) {
  for (size_t off : kGeoPositionDoubles) SwapDoubleWords(position.subspan(off).first<8>());
}

}  // namespace quartell::link
