#include "geo/geodesy.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "link/bytes.h"

namespace quartell::geo {
namespace {

constexpr double kGpsHalfPi = 3.1415926535898 * 0.5;

class GeodesyTest : public ::testing::Test {
 protected:
  Geodesy geo = InitGeodesy();
  const Ellipsoid& wgs84 = geo.EllipsoidAt(0);

  GeoPosition Convert(double x, double y, double z, int16_t ellipsoid = 0) const {
    GeoPosition pos;
    pos.x = x;
    pos.y = y;
    pos.z = z;
    pos.ellipsoid = ellipsoid;
    geo.EcefToLatLonAlt(pos);
    return pos;
  }
};

TEST_F(GeodesyTest, FactorsAndEllipsoidRoundToTheKnownValues) {
  // The extended-precision products must land on these doubles exactly.
  EXPECT_EQ(geo.DegPerRad(), 57.29577951308232);
  EXPECT_EQ(geo.RadPerDeg(), 0.017453292519943295);
  EXPECT_EQ(wgs84.name, "WGS 84");
  EXPECT_EQ(wgs84.a, 6378137.0);
  EXPECT_NEAR(wgs84.b, 6356752.314245179, 1e-8);
  EXPECT_NEAR(wgs84.e2, 6.69437999014e-3, 1e-14);
}

TEST_F(GeodesyTest, OutOfTableEllipsoidIndexFallsBackToWgs84) {
  // A damaged stored position must not index past the one-row table.
  const GeoPosition ref = Convert(4e6, 3e6, 3.5e6, 0);
  for (int16_t index : {int16_t{1}, int16_t{-1}, int16_t{32767}}) {
    const GeoPosition pos = Convert(4e6, 3e6, 3.5e6, index);
    EXPECT_EQ(pos.latitude, ref.latitude) << index;
    EXPECT_EQ(pos.altitude, ref.altitude) << index;
  }
}

// ---- degrees/minutes/seconds ----

TEST_F(GeodesyTest, DmsToRadians) {
  struct Case {
    DmsAngle in;
    double degrees;  // signed value the angle stands for
  };
  const Case cases[] = {
      {{'N', 45, 30, 0.0}, 45.5},
      {{'W', 10, 15, 36.0}, -10.26},
      {{'S', 0, 0, 0.0}, 0.0},
      {{'E', 180, 0, 0.0}, 180.0},
      {{'S', 90, 0, 0.0}, -90.0},
      {{0, 1, 1, 1.0}, 1.0 + 1.0 / 60 + 1.0 / 3600},  // no letter: positive
      {{'n', 1, 0, 0.0}, 1.0},                        // only upper-case W/S negate
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(geo.DmsToRadians(c.in), c.degrees * geo.RadPerDeg())
        << c.in.hemisphere << c.in.degrees;
  }
  EXPECT_NEAR(geo.DmsToRadians({'N', 45, 30, 0.0}), 0.7941248, 1e-7);
  EXPECT_NEAR(geo.DmsToRadians({'W', 10, 15, 36.0}), -0.1790707, 1e-7);
}

TEST_F(GeodesyTest, RadiansToDmsFieldsAndHemispheres) {
  struct Case {
    double degrees;
    AngleKind kind;
    char letter;
    uint16_t deg;
    uint16_t min;
    double sec;
  };
  const Case cases[] = {
      {0.0, AngleKind::kLatitude, 'S', 0, 0, 0.0},  // zero takes the negative side
      {0.0, AngleKind::kLongitude, 'W', 0, 0, 0.0},
      {-0.0, AngleKind::kLatitude, 'S', 0, 0, 0.0},
      {47.0 + 3.0 / 60 + 9.25 / 3600, AngleKind::kLatitude, 'N', 47, 3, 9.25},
      {-(10.0 + 15.0 / 60 + 36.5 / 3600), AngleKind::kLongitude, 'W', 10, 15, 36.5},
      {-(33.0 + 52.0 / 60 + 4.0 / 3600), AngleKind::kLatitude, 'S', 33, 52, 4.0},
      {151.0 + 12.0 / 60 + 30.0 / 3600, AngleKind::kLongitude, 'E', 151, 12, 30.0},
      {12.0 + 34.0 / 60 + 59.99999 / 3600, AngleKind::kLongitude, 'E', 12, 34, 59.99999},
  };
  for (const Case& c : cases) {
    const DmsAngle d = geo.RadiansToDms(c.degrees * geo.RadPerDeg(), c.kind);
    EXPECT_EQ(d.hemisphere, c.letter) << c.degrees;
    EXPECT_EQ(d.degrees, c.deg) << c.degrees;
    EXPECT_EQ(d.minutes, c.min) << c.degrees;
    EXPECT_NEAR(d.seconds, c.sec, 1e-6) << c.degrees;
  }
  // Zero converts back to zero.
  EXPECT_EQ(geo.DmsToRadians(geo.RadiansToDms(0.0, AngleKind::kLatitude)), 0.0);
  EXPECT_EQ(geo.DmsToRadians(geo.RadiansToDms(0.0, AngleKind::kLongitude)), 0.0);
}

TEST_F(GeodesyTest, SecondsNeverReachSixtyAndRoundTripHolds) {
  // Angles a hair below a whole minute or degree: the fields are truncated, never rounded up,
  // so the seconds stay below 60 and the minutes do not carry.
  std::vector<double> radians;
  for (double deg : {1.0, 13.0, 45.5, 89.0, 90.0, 179.0, 180.0}) {
    const double r = deg * geo.RadPerDeg();
    radians.push_back(std::nextafter(r, 0.0));
    radians.push_back(-std::nextafter(r, 0.0));
    radians.push_back(r);
    radians.push_back(r - 1e-12);
  }
  for (double r = -std::numbers::pi; r <= std::numbers::pi; r += 0.0123456789) {
    radians.push_back(r);
  }
  for (double r : radians) {
    for (AngleKind kind : {AngleKind::kLatitude, AngleKind::kLongitude}) {
      const DmsAngle d = geo.RadiansToDms(r, kind);
      EXPECT_GE(d.seconds, 0.0) << r;
      EXPECT_LT(d.seconds, 60.0) << r;
      EXPECT_LE(d.minutes, 59) << r;
      EXPECT_LE(d.degrees, 180) << r;
      EXPECT_NEAR(geo.DmsToRadians(d), r, 1e-15) << r;
    }
  }
  // Seconds that come to 59.9999... keep their minute.
  const double just_below = (12.0 + 34.0 / 60 + 59.9999999 / 3600) * geo.RadPerDeg();
  const DmsAngle d = geo.RadiansToDms(just_below, AngleKind::kLatitude);
  EXPECT_EQ(d.minutes, 34);
  EXPECT_GT(d.seconds, 59.9999);
  EXPECT_LT(d.seconds, 60.0);
}

TEST_F(GeodesyTest, PositionAngleGroupsFollowLatitudeAndLongitude) {
  GeoPosition pos;
  pos.x = 1.0;
  pos.y = 2.0;
  pos.z = 3.0;
  pos.altitude = 123.0;
  pos.latitude = -(33.0 + 52.0 / 60 + 4.0 / 3600) * geo.RadPerDeg();
  pos.longitude = (151.0 + 12.0 / 60 + 30.0 / 3600) * geo.RadPerDeg();
  geo.LatLonToDms(pos);
  EXPECT_EQ(pos.latitude_dms.hemisphere, 'S');
  EXPECT_EQ(pos.latitude_dms.degrees, 33);
  EXPECT_EQ(pos.longitude_dms.hemisphere, 'E');
  EXPECT_EQ(pos.longitude_dms.degrees, 151);

  GeoPosition back = pos;
  back.latitude = 0.0;
  back.longitude = 0.0;
  geo.DmsToLatLon(back);
  EXPECT_NEAR(back.latitude, pos.latitude, 1e-15);
  EXPECT_NEAR(back.longitude, pos.longitude, 1e-15);
  EXPECT_EQ(back.x, 1.0);
  EXPECT_EQ(back.y, 2.0);
  EXPECT_EQ(back.z, 3.0);
  EXPECT_EQ(back.altitude, 123.0);
}

TEST(GeodesyText, AngleAndAltitudeTexts) {
  struct Case {
    DmsAngle in;
    const char* text;
  };
  const Case cases[] = {
      {{'N', 45, 30, 0.0}, "45\u00B0 30' 00 \" N"},
      {{'W', 10, 5, 9.99}, "10\u00B0 05' 09 \" W"},
      {{'E', 180, 0, 59.99999}, "180\u00B0 00' 59 \" E"},
      {{'S', 0, 0, 0.0}, "0\u00B0 00' 00 \" S"},
      {{0, 0, 0, 0.0}, "0\u00B0 00' 00 \" "},  // never-filled group: no stray zero byte
      {{'N', 1, 2, std::numeric_limits<double>::quiet_NaN()}, "1\u00B0 02' 00 \" N"},
      {{'N', 1, 2, 1e300}, "1\u00B0 02' 00 \" N"},
  };
  for (const Case& c : cases) EXPECT_EQ(DmsText(c.in), c.text);

  EXPECT_EQ(AltitudeText(123.456), "123.5m");
  EXPECT_EQ(AltitudeText(-0.04), "-0.0m");
  EXPECT_EQ(AltitudeText(20000000.0), "20000000.0m");
}

// ---- ECEF to latitude/longitude/altitude ----

TEST_F(GeodesyTest, PointsOnThePolarAxis) {
  struct Case {
    double z;
    double latitude;
    double altitude;
  };
  const double b = wgs84.b;
  const Case cases[] = {
      {b, kGpsHalfPi, 0.0},
      {-7000000.0, -kGpsHalfPi, 7000000.0 - b},
      {7000000.0, kGpsHalfPi, 7000000.0 - b},
      {0.0, kGpsHalfPi, -b},  // the centre counts as north
  };
  for (const Case& c : cases) {
    for (double p : {0.0, 1e-13}) {  // up to the threshold the point is on the axis
      const GeoPosition pos = Convert(p, 0.0, c.z);
      EXPECT_EQ(pos.latitude, c.latitude) << c.z << " " << p;
      EXPECT_EQ(pos.longitude, 0.0) << c.z << " " << p;
      EXPECT_NEAR(pos.altitude, c.altitude, 1e-9) << c.z << " " << p;
    }
  }
}

TEST_F(GeodesyTest, PointsOnTheEquatorAndTheNegativeXAxis) {
  GeoPosition pos = Convert(wgs84.a, 0.0, 0.0);
  EXPECT_EQ(pos.latitude, 0.0);
  EXPECT_EQ(pos.longitude, 0.0);
  EXPECT_NEAR(pos.altitude, 0.0, 1e-9);

  pos = Convert(-wgs84.a - 100.0, 0.0, 0.0);
  EXPECT_EQ(pos.latitude, 0.0);
  EXPECT_EQ(pos.longitude, std::numbers::pi);
  EXPECT_NEAR(pos.altitude, 100.0, 1e-9);

  pos = Convert(0.0, -wgs84.a, 0.0);
  EXPECT_EQ(pos.longitude, -std::numbers::pi / 2);
}

// Just off the polar axis the distance to the axis along the normal must not be taken as
// p / cos(latitude): that cosine has lost its digits there, and the altitude came out metres to
// thousands of kilometres off, or the iteration ran to its pass limit and reported the equator.
// Near the pole the ellipsoid is its osculating sphere of radius a^2 / b to far below a micrometre
// for these p, which gives the expected values independently.
TEST_F(GeodesyTest, PointsJustOffThePolarAxisKeepTheirAltitude) {
  const double rho = wgs84.a * wgs84.a / wgs84.b;
  for (double z : {wgs84.b, 7000000.0, -7000000.0, 26000000.0, wgs84.b - 1000.0}) {
    for (double p : {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 10.0}) {
      const double above = std::fabs(z) - wgs84.b;
      // p is the x and the y offset, so the distance to the axis is p * sqrt 2.
      const double axis_distance = p * std::numbers::sqrt2;
      const double altitude = above + axis_distance * axis_distance / (2 * (rho + above));
      const double colatitude = axis_distance / (rho + above);
      const GeoPosition pos = Convert(p, p, z);
      EXPECT_NEAR(pos.altitude, altitude, 1e-6) << p << " " << z;
      EXPECT_NEAR(std::fabs(pos.latitude), std::numbers::pi / 2 - colatitude, 1e-13)
          << p << " " << z;
      EXPECT_EQ(std::signbit(pos.latitude), z < 0) << p << " " << z;
      EXPECT_NEAR(pos.longitude, std::numbers::pi / 4, 1e-15) << p << " " << z;
    }
  }
}

// Deep inside the Earth the iteration does not settle; after 20 passes the point is reported at
// latitude 0, altitude 0, with the longitude still taken from x and y.
TEST_F(GeodesyTest, PassLimitReportsLatitudeAndAltitudeZero) {
  for (const auto& [x, y, z] : std::array<std::array<double, 3>, 3>{
           {{0.0, 10.0, 0.0}, {-40000.0, 0.0, 1000.0}, {7000.0, 7000.0, 10.0}}}) {
    const GeoPosition pos = Convert(x, y, z);
    EXPECT_EQ(pos.latitude, 0.0) << x << " " << y << " " << z;
    EXPECT_EQ(pos.altitude, 0.0) << x << " " << y << " " << z;
    EXPECT_EQ(pos.longitude, std::atan2(y, x));
  }
}

TEST_F(GeodesyTest, PositionFromEcefFillsEverything) {
  // 47 deg 03' 30" N, 7 deg 23' 15" W, 500 m, through the textbook forward formula.
  const double lat = (47.0 + 3.0 / 60 + 30.0 / 3600) * std::numbers::pi / 180;
  const double lon = -(7.0 + 23.0 / 60 + 15.0 / 3600) * std::numbers::pi / 180;
  const double n = wgs84.a / std::sqrt(1 - wgs84.e2 * std::sin(lat) * std::sin(lat));
  GeoPosition pos;
  pos.x = (n + 500.0) * std::cos(lat) * std::cos(lon);
  pos.y = (n + 500.0) * std::cos(lat) * std::sin(lon);
  pos.z = (n * (1 - wgs84.e2) + 500.0) * std::sin(lat);
  geo.PositionFromEcef(pos);
  EXPECT_NEAR(pos.latitude, lat, 1e-14);
  EXPECT_NEAR(pos.longitude, lon, 1e-14);
  EXPECT_NEAR(pos.altitude, 500.0, 1e-6);
  EXPECT_EQ(pos.latitude_dms.hemisphere, 'N');
  EXPECT_EQ(pos.latitude_dms.degrees, 47);
  EXPECT_EQ(pos.latitude_dms.minutes, 3);
  EXPECT_NEAR(pos.latitude_dms.seconds, 30.0, 1e-6);
  EXPECT_EQ(pos.longitude_dms.hemisphere, 'W');
  EXPECT_EQ(pos.longitude_dms.degrees, 7);
  EXPECT_EQ(pos.longitude_dms.minutes, 23);
  EXPECT_NEAR(pos.longitude_dms.seconds, 15.0, 1e-6);
}

TEST_F(GeodesyTest, NonFiniteInputEndsWithoutHanging) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [x, y, z] :
       std::array<std::array<double, 3>, 3>{{{nan, 0.0, 0.0}, {inf, 0.0, 1.0}, {1e6, 2e6, inf}}}) {
    GeoPosition pos = Convert(x, y, z);
    geo.LatLonToDms(pos);  // must not trap on the truncations
    // Garbage in never comes out as a plausible finite position.
    EXPECT_FALSE(std::isfinite(pos.altitude)) << x << " " << y << " " << z;
  }
}

// ---- block checksum ----

TEST(BlockChecksum, Examples) {
  const std::vector<uint8_t> ff(300, 0xFF);
  struct Case {
    std::vector<uint8_t> block;
    uint16_t sum;
  };
  const Case cases[] = {
      {{}, 0x1234},
      {{0x99}, 0x1234},
      {{0xFF, 0xFF}, 0x1234},
      {{0xFF, 0xFF, 0x01, 0x02}, 0x1237},
      {{0x00, 0x00, 0x80, 0x90}, 0x1344},  // bytes count unsigned
      {ff, 0x3B0A},                        // 0x1234 + 298 * 0xFF wraps past 65535
  };
  for (const Case& c : cases) EXPECT_EQ(BlockChecksum(c.block), c.sum) << c.block.size();
}

// ---- byte layouts ----

TEST(GeoPositionLayout, EncodeAndDecodeAtTheFixedOffsets) {
  GeoPosition pos;
  pos.x = 1.0;
  pos.y = -2.5;
  pos.z = 3.25;
  pos.latitude = 0.75;
  pos.longitude = -0.125;
  pos.altitude = 512.5;
  pos.longitude_dms = {'W', 0x0102, 0x0304, 7.5};
  pos.latitude_dms = {'N', 47, 59, 59.875};
  pos.ellipsoid = 0x0506;

  std::array<uint8_t, GeoPosition::kSize> b{};
  b.fill(0xEE);
  pos.Encode(b);
  static_assert(GeoPosition::kSize == 78 && DmsAngle::kSize == 14);

  // x = 1.0 in PC byte order.
  const std::array<uint8_t, 8> one = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_TRUE(std::equal(one.begin(), one.end(), b.begin()));
  const std::span<const uint8_t> s(b);
  EXPECT_EQ(link::GetF64(s, 8), -2.5);
  EXPECT_EQ(link::GetF64(s, 16), 3.25);
  EXPECT_EQ(link::GetF64(s, 24), 0.75);
  EXPECT_EQ(link::GetF64(s, 32), -0.125);
  EXPECT_EQ(link::GetF64(s, 40), 512.5);
  // Longitude group at 48: letter word, degrees, minutes, seconds double at 54.
  const std::array<uint8_t, 6> lon_head = {'W', 0, 0x02, 0x01, 0x04, 0x03};
  EXPECT_TRUE(std::equal(lon_head.begin(), lon_head.end(), b.begin() + 48));
  EXPECT_EQ(link::GetF64(s, 54), 7.5);
  // Latitude group at 62, seconds at 68.
  const std::array<uint8_t, 6> lat_head = {'N', 0, 47, 0, 59, 0};
  EXPECT_TRUE(std::equal(lat_head.begin(), lat_head.end(), b.begin() + 62));
  EXPECT_EQ(link::GetF64(s, 68), 59.875);
  EXPECT_EQ(b[76], 0x06);
  EXPECT_EQ(b[77], 0x05);

  EXPECT_EQ(GeoPosition::Decode(b), pos);
}

TEST(GeoPositionLayout, DecodeKeepsOnlyTheLowByteOfTheLetterAndNegativeIndex) {
  std::array<uint8_t, DmsAngle::kSize> d{};
  d[0] = 'S';
  d[1] = 0x7F;  // a stray high byte is not part of the letter
  d[2] = 90;
  link::PutF64(d, 6, 12.5);
  const DmsAngle a = DmsAngle::Decode(d);
  EXPECT_EQ(a.hemisphere, 'S');
  EXPECT_EQ(a.degrees, 90);
  EXPECT_EQ(a.minutes, 0);
  EXPECT_EQ(a.seconds, 12.5);
  std::array<uint8_t, DmsAngle::kSize> again{};
  a.Encode(again);
  EXPECT_EQ(again[1], 0);

  std::array<uint8_t, GeoPosition::kSize> g{};
  g[76] = 0xFF;
  g[77] = 0xFF;
  EXPECT_EQ(GeoPosition::Decode(g).ellipsoid, -1);
}

}  // namespace
}  // namespace quartell::geo
