/*
 * Turns elapsed seconds into a loop angle, places the offset on an ellipse in the local east-north
 * plane, and rotates it into ECEF by the antenna's latitude and longitude.
 */
#include "clocksim/position_drift.h"

#include <cmath>
#include <numbers>

namespace quartell::clocksim {

std::array<double, 3> WanderOffset(double latitude_deg, double longitude_deg, double seconds) {
  constexpr double kDeg = std::numbers::pi / 180.0;
  const double w = 2 * std::numbers::pi * seconds / kWanderPeriod;
  const double east = kWanderMetres * std::sin(w);
  // At 300 s, half a loop, east is 0 and north is 8 m, the loop's far point.
  const double north = kWanderMetres / 2 * (1 - std::cos(w));
  const double lat = latitude_deg * kDeg, lon = longitude_deg * kDeg;
  // The local east and north directions in ECEF.
  return {-std::sin(lon) * east - std::sin(lat) * std::cos(lon) * north,
          std::cos(lon) * east - std::sin(lat) * std::sin(lon) * north, std::cos(lat) * north};
}

}  // namespace quartell::clocksim
