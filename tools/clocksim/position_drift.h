// Where the receiver computes itself to be: not exactly on the antenna, but wandering around it
// on a slow loop, the way a receiver's solution creeps with the satellites' geometry. The
// satellite view's position plot and its drift arrow have something real to show.
#pragma once

#include <array>

namespace quartell::clocksim {

// How far the wander goes from the antenna (metres) and how long one loop takes (seconds).
inline constexpr double kWanderMetres = 8.0;
inline constexpr double kWanderPeriod = 600.0;

// The wander at `seconds` after start as an ECEF offset in metres, for an antenna at the given
// latitude and longitude (degrees): east kWanderMetres x sin, north half of that x (1 - cos),
// so it starts on the antenna and moves east first.
std::array<double, 3> WanderOffset(double latitude_deg, double longitude_deg, double seconds);

}  // namespace quartell::clocksim
