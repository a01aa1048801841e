// The initial position window: the position the receiver starts its satellite search from, as
// latitude and longitude in degrees, minutes and seconds and an altitude in metres, with a default
// position kept in the setup file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/parameter_panel.h"
#include "geo/geodesy.h"
#include "ui/controls.h"

namespace quartell::reference {

// The positions the window shows and edits are the geodetic module's.
using geo::DmsAngle;
using geo::GeoPosition;

// The initial position, code 0x0006 in both directions, 24 bytes, each double in the clock's
// word order (the four 16-bit words reversed):
//   0 f64 latitude, radians, north positive
//   8 f64 longitude, radians, east positive
//  16 f64 altitude above the WGS 84 ellipsoid, metres
struct InitialPositionRecord {
  static constexpr size_t kSize = 24;

  double latitude = 0.0;
  double longitude = 0.0;
  double altitude = 0.0;

  static InitialPositionRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                          // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const InitialPositionRecord&, const InitialPositionRecord&) = default;
};

inline constexpr int kInitPosHelpContext = 9;

class TInitPosPanel : public core::ParameterPanel {
 public:
  explicit TInitPosPanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void InitPosRefreshClick();
  void InitPosSendClick();

  // Shows latitude, longitude and altitude of `pos` (its angle groups are recomputed).
  void ShowPosition(const GeoPosition& pos);
  // The position the controls describe: latitude, longitude, altitude and both angle groups as
  // entered; `base` gives the fields the window does not edit (the ECEF coordinates).
  GeoPosition ReadControls(const GeoPosition& base = {});
  InitialPositionRecord ControlsToRecord();

 protected:
  void OnActivate() override;
  void OnClose() override;

 private:
  // What was last shown for one value and its exact value, so that a value the operator did not
  // touch goes back exactly as it came rather than cut to whole seconds or metres.
  struct Shown {
    std::array<std::string, 3> texts;
    int prefix = -1;
    double exact = 0.0;
  };
  std::array<std::string, 3> AngleTexts(bool latitude) const;
  int Prefix(bool latitude) const;

  std::optional<Shown> shown_lat_;
  std::optional<Shown> shown_lon_;
  std::optional<Shown> shown_alt_;
};

}  // namespace quartell::reference
