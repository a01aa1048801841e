// EcefToLatLonAlt against GeographicLib's CartConvert, an independent exact solution, over a
// few hundred points from the poles to the equator, all longitudes, altitudes from -1000 m to
// 20000 km, plus points just off the polar axis.
//
// Bounds: 1e-9 degrees in latitude and longitude, 1 mm in altitude. The iteration stops once an
// altitude pass moves by no more than 1e-4 m and the latitude by no more than 1e-13 rad; since
// every pass shrinks the error by about the eccentricity squared (~0.0067), what is left when it
// stops lies far inside those bounds, so no point needs an exception.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geo/geodesy.h"
#include "support/external_tool.h"

namespace quartell::geo {
namespace {

struct Ecef {
  double x, y, z;
};

struct Geodetic {
  double lat_deg, lon_deg, height;
};

bool HaveCartConvert() {
  return std::system("CartConvert --version >/dev/null 2>&1") == 0;
}

// Runs one CartConvert -r over all points; returns an empty vector if anything goes wrong.
std::vector<Geodetic> RunCartConvert(const std::vector<Ecef>& points) {
  char name[] = "/tmp/quartell_cartconvert_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream in(name);
    in.precision(17);
    for (const Ecef& p : points) in << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  const std::string cmd = std::string("CartConvert -r -p 12 --input-file ") + name;
  std::vector<Geodetic> out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    std::string text;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) text.append(buf.data(), n);
    pclose(pipe);
    std::istringstream lines(text);
    Geodetic g;
    while (lines >> g.lat_deg >> g.lon_deg >> g.height) out.push_back(g);
  }
  std::remove(name);
  return out;
}

// Test points: latitude/longitude/height turned into ECEF with the textbook forward formula.
std::vector<Ecef> MakePoints(const Ellipsoid& e) {
  auto to_ecef = [&e](double lat_deg, double lon_deg, double h) {
    const double lat = lat_deg * std::numbers::pi / 180;
    const double lon = lon_deg * std::numbers::pi / 180;
    const double n = e.a / std::sqrt(1 - e.e2 * std::sin(lat) * std::sin(lat));
    return Ecef{(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
                (n * (1 - e.e2) + h) * std::sin(lat)};
  };
  std::vector<Ecef> pts;
  const double heights[] = {-1000.0, 0.0, 500.0, 36000.0, 20200000.0};
  for (int lat = -90; lat <= 90; lat += 15) {
    for (int lon = -180; lon < 180; lon += 45) {
      for (double h : heights) pts.push_back(to_ecef(lat, lon, h));
    }
  }
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> lat(-90.0, 90.0);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  std::uniform_real_distribution<double> loglift(0.0, std::log(20000000.0 + 1001.0));
  for (int i = 0; i < 300; ++i) {
    // Heights spread evenly on a log scale from -1000 m to 20000 km.
    pts.push_back(to_ecef(lat(rng), lon(rng), std::exp(loglift(rng)) - 1001.0));
  }
  // Just off the polar axis, where the distance to the axis is tiny.
  for (double p : {1e-9, 1e-6, 1e-3, 1.0, 10.0, 1000.0}) {
    for (double z : {e.b, -e.b - 1000.0, 7000000.0, -26000000.0}) {
      pts.push_back({p, 0.5 * p, z});
    }
  }
  return pts;
}

TEST(GeodesyCartConvert, EcefToLatLonAltMatchesGeographicLib) {
  QUARTELL_NEEDS_TOOL(HaveCartConvert(), "CartConvert (geographiclib-tools)");
  const Geodesy geo = InitGeodesy();
  const std::vector<Ecef> pts = MakePoints(geo.EllipsoidAt(0));
  const std::vector<Geodetic> ref = RunCartConvert(pts);
  ASSERT_EQ(ref.size(), pts.size());

  double max_lat = 0, max_lon = 0, max_h = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    GeoPosition pos;
    pos.x = pts[i].x;
    pos.y = pts[i].y;
    pos.z = pts[i].z;
    geo.EcefToLatLonAlt(pos);
    const double lat = pos.latitude * 180 / std::numbers::pi;
    const double lon = pos.longitude * 180 / std::numbers::pi;
    const double dlat = std::fabs(lat - ref[i].lat_deg);
    // -180 and +180 are the same meridian.
    const double dlon = std::fabs(std::remainder(lon - ref[i].lon_deg, 360.0));
    const double dh = std::fabs(pos.altitude - ref[i].height);
    max_lat = std::max(max_lat, dlat);
    max_lon = std::max(max_lon, dlon);
    max_h = std::max(max_h, dh);
    const std::string where =
        std::to_string(pts[i].x) + " " + std::to_string(pts[i].y) + " " + std::to_string(pts[i].z);
    EXPECT_LE(dlat, 1e-9) << where;
    EXPECT_LE(dlon, 1e-9) << where;
    EXPECT_LE(dh, 1e-3) << where;
  }
  RecordProperty("points", std::to_string(pts.size()));
  std::printf("%zu points, max |dlat| %.3g deg, max |dlon| %.3g deg, max |dh| %.3g m\n", pts.size(),
              max_lat, max_lon, max_h);
}

}  // namespace
}  // namespace quartell::geo
