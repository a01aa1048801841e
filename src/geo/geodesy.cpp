#include "geo/geodesy.h"

#include <cmath>
#include <cstdio>

#include "link/bytes.h"

namespace quartell::geo {

namespace {

constexpr double kPi = 3.141592653589793;
// The value of pi fixed by the GPS interface control document (IS-GPS-200); the clock's own
// software reports the poles with it, so a point on the axis gets exactly that latitude.
constexpr double kGpsPi = 3.1415926535898;

constexpr double kAxisThreshold = 1e-13;      // metres from the polar axis
constexpr double kAltitudeTolerance = 1e-4;   // metres between passes
constexpr double kLatitudeTolerance = 1e-13;  // radians between passes
constexpr int kPassLimit = 20;

// Truncation toward zero that stays defined for any double a damaged record may hold.
int TruncateToInt(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

}  // namespace

DmsAngle DmsAngle::Decode(std::span<const uint8_t> b) {
  using namespace link;
  DmsAngle d;
  d.hemisphere = static_cast<char>(b[0]);
  d.degrees = GetU16(b, 2);
  d.minutes = GetU16(b, 4);
  d.seconds = GetF64(b, kSecondsOffset);
  return d;
}

void DmsAngle::Encode(std::span<uint8_t> b) const {
  using namespace link;
  PutU16(b, 0, static_cast<uint8_t>(hemisphere));
  PutU16(b, 2, degrees);
  PutU16(b, 4, minutes);
  PutF64(b, kSecondsOffset, seconds);
}

GeoPosition GeoPosition::Decode(std::span<const uint8_t> b) {
  using namespace link;
  GeoPosition p;
  p.x = GetF64(b, 0);
  p.y = GetF64(b, 8);
  p.z = GetF64(b, 16);
  p.latitude = GetF64(b, 24);
  p.longitude = GetF64(b, 32);
  p.altitude = GetF64(b, 40);
  p.longitude_dms = DmsAngle::Decode(b.subspan(kLongitudeDmsOffset, DmsAngle::kSize));
  p.latitude_dms = DmsAngle::Decode(b.subspan(kLatitudeDmsOffset, DmsAngle::kSize));
  p.ellipsoid = GetI16(b, kEllipsoidOffset);
  return p;
}

void GeoPosition::Encode(std::span<uint8_t> b) const {
  using namespace link;
  PutF64(b, 0, x);
  PutF64(b, 8, y);
  PutF64(b, 16, z);
  PutF64(b, 24, latitude);
  PutF64(b, 32, longitude);
  PutF64(b, 40, altitude);
  longitude_dms.Encode(b.subspan(kLongitudeDmsOffset, DmsAngle::kSize));
  latitude_dms.Encode(b.subspan(kLatitudeDmsOffset, DmsAngle::kSize));
  PutI16(b, kEllipsoidOffset, ellipsoid);
}

Geodesy InitGeodesy() {
  Geodesy g;
  // Both factors go through extended precision so that they round once, to the nearest double.
  constexpr long double kOneOver180 = 1.0L / 180.0L;
  g.deg_per_rad_ = static_cast<double>(180.0L / static_cast<long double>(kPi));
  g.rad_per_deg_ = static_cast<double>(kOneOver180 * static_cast<long double>(kPi));

  Ellipsoid& wgs84 = g.ellipsoids_[0];
  wgs84.name = "WGS 84";
  wgs84.a = 6378137.0;
  wgs84.inv_f = 298.257223563;
  for (Ellipsoid& e : g.ellipsoids_) {
    e.f = 1.0 / e.inv_f;
    e.b = (1.0 - e.f) * e.a;
    e.e2 = (2.0 - e.f) * e.f;
  }
  return g;
}

const Ellipsoid& Geodesy::EllipsoidAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= ellipsoids_.size()) return ellipsoids_[0];
  return ellipsoids_[static_cast<size_t>(index)];
}

double Geodesy::DmsToRadians(const DmsAngle& angle) const {
  constexpr long double kOneOver60 = 1.0L / 60.0L;
  constexpr long double kOneOver3600 = 1.0L / 3600.0L;
  double value = static_cast<double>(static_cast<long double>(angle.degrees) +
                                     static_cast<long double>(angle.minutes) * kOneOver60 +
                                     static_cast<long double>(angle.seconds) * kOneOver3600);
  if (angle.hemisphere == 'W' || angle.hemisphere == 'S') value = -value;
  return value * rad_per_deg_;
}

DmsAngle Geodesy::RadiansToDms(double radians, AngleKind kind) const {
  DmsAngle out;
  // Zero belongs to the negative side on purpose: that is what the clock's tools show.
  if (kind == AngleKind::kLongitude) {
    out.hemisphere = radians > 0.0 ? 'E' : 'W';
  } else {
    out.hemisphere = radians > 0.0 ? 'N' : 'S';
  }
  const double d = std::fabs(radians * deg_per_rad_);
  double whole = 0.0;
  // Nothing is rounded, so the seconds stay below 60 and never carry into the minutes.
  const double m = std::modf(d, &whole) * 60.0;
  out.degrees = static_cast<uint16_t>(TruncateToInt(whole));
  const double s = std::modf(m, &whole) * 60.0;
  out.minutes = static_cast<uint16_t>(TruncateToInt(whole));
  out.seconds = s;
  return out;
}

void Geodesy::DmsToLatLon(GeoPosition& pos) const {
  pos.latitude = DmsToRadians(pos.latitude_dms);
  pos.longitude = DmsToRadians(pos.longitude_dms);
}

void Geodesy::LatLonToDms(GeoPosition& pos) const {
  pos.longitude_dms = RadiansToDms(pos.longitude, AngleKind::kLongitude);
  pos.latitude_dms = RadiansToDms(pos.latitude, AngleKind::kLatitude);
}

void Geodesy::EcefToLatLonAlt(GeoPosition& pos) const {
  const Ellipsoid& ell = EllipsoidAt(pos.ellipsoid);
  const double x = pos.x;
  const double y = pos.y;
  const double z = pos.z;
  const double p = std::sqrt(x * x + y * y);

  if (p <= kAxisThreshold) {
    pos.latitude = z < 0.0 ? -kGpsPi * 0.5 : kGpsPi * 0.5;
    pos.longitude = 0.0;
    pos.altitude = std::fabs(z) - ell.b;
    return;
  }

  pos.longitude = std::atan2(y, x);

  double lat = 0.0;
  double h = 0.0;
  double n = 0.0;
  int passes = 0;
  for (;;) {
    const double prev_lat = lat;
    const double prev_h = h;
    // t is the distance from the point to the polar axis along the ellipsoid normal (N + h).
    // Seen from the equator p / cos(lat) gives it well; towards the poles that quotient divides a
    // small p by a cosine that has lost its digits, and the altitude comes out metres to
    // thousands of kilometres off (or never settles). There the same length is taken from z,
    // which on the normal is (N (1 - e2) + h) sin(lat), so t = z / sin(lat) + e2 N.
    const double t =
        std::fabs(lat) < kPi / 4.0 ? p / std::cos(lat) : z / std::sin(lat) + ell.e2 * n;
    h = t - n;
    lat = std::atan2(z, p * (1.0 - ell.e2 * n / t));
    const double s = std::sin(lat);
    n = ell.a / std::sqrt(1.0 - ell.e2 * s * s);
    // Only points thousands of kilometres below the surface fail to settle; they are reported
    // as latitude 0, altitude 0 rather than as whatever the last pass happened to give.
    if (++passes >= kPassLimit) {
      lat = 0.0;
      h = 0.0;
      break;
    }
    if (std::fabs(h - prev_h) > kAltitudeTolerance) continue;
    if (std::fabs(lat - prev_lat) > kLatitudeTolerance) continue;
    break;
  }
  pos.latitude = lat;
  pos.altitude = h;
}

void Geodesy::PositionFromEcef(GeoPosition& pos) const {
  EcefToLatLonAlt(pos);
  LatLonToDms(pos);
}

uint16_t BlockChecksum(std::span<const uint8_t> block) {
  uint16_t sum = 0x1234;
  for (size_t i = 2; i < block.size(); ++i) sum = static_cast<uint16_t>(sum + block[i]);
  return sum;
}

std::string DmsText(const DmsAngle& angle) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%i\u00B0 %02i' %02i \" ", static_cast<int>(angle.degrees),
                static_cast<int>(angle.minutes), TruncateToInt(angle.seconds));
  std::string text = buf;
  if (angle.hemisphere != 0) text += angle.hemisphere;
  return text;
}

std::string AltitudeText(double metres) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1fm", metres);
  return buf;
}

}  // namespace quartell::geo
