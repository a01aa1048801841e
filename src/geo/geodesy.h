// Position arithmetic on the WGS 84 ellipsoid: ECEF to latitude/longitude/altitude, angles as
// degrees/minutes/seconds with a hemisphere letter, and the 16-bit block checksum of the
// configuration file header. No input/output, no user interface, no failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quartell::geo {

// Which hemisphere letters an angle gets: 'N'/'S' or 'E'/'W'.
enum class AngleKind { kLatitude, kLongitude };

// 14 bytes, packed, little-endian: hemisphere (u16, ASCII letter in the low byte), whole degrees
// (u16), whole minutes (u16), seconds with fraction (f64, PC byte order).
struct DmsAngle {
  static constexpr size_t kSize = 14;
  static constexpr size_t kSecondsOffset = 6;
  char hemisphere = 0;  // 'N', 'S', 'E', 'W'; 0 in a record never filled
  uint16_t degrees = 0;
  uint16_t minutes = 0;
  double seconds = 0.0;

  // `b` holds at least kSize bytes. Only the low byte of the hemisphere word is kept.
  static DmsAngle Decode(std::span<const uint8_t> b);
  // Writes kSize bytes; the high byte of the hemisphere word is 0.
  void Encode(std::span<uint8_t> b) const;

  friend bool operator==(const DmsAngle&, const DmsAngle&) = default;
};

// 78 bytes, packed, little-endian, doubles in PC byte order (the clock's word order is applied by
// the link layer, link::SwapPositionDoubles, which knows where the eight doubles lie).
struct GeoPosition {
  static constexpr size_t kSize = 78;
  static constexpr size_t kLongitudeDmsOffset = 48;
  static constexpr size_t kLatitudeDmsOffset = 62;
  static constexpr size_t kEllipsoidOffset = 76;

  double x = 0.0;  // ECEF, metres
  double y = 0.0;
  double z = 0.0;
  double latitude = 0.0;   // radians, north positive
  double longitude = 0.0;  // radians, east positive
  double altitude = 0.0;   // metres above the ellipsoid
  DmsAngle longitude_dms;
  DmsAngle latitude_dms;
  int16_t ellipsoid = 0;  // index into the ellipsoid table; 0 = WGS 84

  // `b` holds at least kSize bytes.
  static GeoPosition Decode(std::span<const uint8_t> b);
  // Writes kSize bytes.
  void Encode(std::span<uint8_t> b) const;

  friend bool operator==(const GeoPosition&, const GeoPosition&) = default;
};

// One row of the ellipsoid table: the defining values and what is derived from them.
struct Ellipsoid {
  std::string_view name;
  double a = 0.0;      // semi-major axis, metres
  double inv_f = 0.0;  // inverse flattening
  double f = 0.0;      // flattening
  double b = 0.0;      // semi-minor axis, metres
  double e2 = 0.0;     // first eccentricity squared
};

// The initialised constants and the conversions that use them. Obtain one from InitGeodesy()
// once at start-up and hand it (by const reference) to whoever converts positions.
class Geodesy {
 public:
  static constexpr size_t kEllipsoidCount = 1;

  double DegPerRad() const { return deg_per_rad_; }
  double RadPerDeg() const { return rad_per_deg_; }
  // Row `index` of the table; an index outside the table gives row 0 (WGS 84), so a damaged
  // stored position cannot reach past the table.
  const Ellipsoid& EllipsoidAt(int index) const;

  double DmsToRadians(const DmsAngle& angle) const;
  DmsAngle RadiansToDms(double radians, AngleKind kind) const;
  // Latitude and longitude from their angle groups; ECEF and altitude untouched.
  void DmsToLatLon(GeoPosition& pos) const;
  // Both angle groups from latitude and longitude.
  void LatLonToDms(GeoPosition& pos) const;
  // Latitude, longitude and altitude from ECEF on the record's ellipsoid; angle groups untouched.
  void EcefToLatLonAlt(GeoPosition& pos) const;
  // EcefToLatLonAlt, then LatLonToDms: what a receiver position reply goes through.
  void PositionFromEcef(GeoPosition& pos) const;

 private:
  friend Geodesy InitGeodesy();
  Geodesy() = default;

  double deg_per_rad_ = 0.0;
  double rad_per_deg_ = 0.0;
  std::array<Ellipsoid, kEllipsoidCount> ellipsoids_{};
};

// Computes the degree/radian factors (in extended precision) and the derived ellipsoid values.
Geodesy InitGeodesy();

// 0x1234 plus every byte from offset 2 to the end, modulo 65536. The first two bytes are left out
// because they hold the checksum in the records that carry one.
uint16_t BlockChecksum(std::span<const uint8_t> block);

// An angle group as the status display shows it, e.g. "47° 03' 09 \" N": degrees, degree sign
// (U+00B0, UTF-8 encoded), blank, two-digit minutes, apostrophe, blank, two-digit whole seconds,
// blank, double quote, blank, hemisphere letter.
std::string DmsText(const DmsAngle& angle);
// The altitude as the status display shows it: "%.1fm".
std::string AltitudeText(double metres);

}  // namespace quartell::geo
