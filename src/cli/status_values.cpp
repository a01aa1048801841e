#include "cli/status_values.h"

#include "link/codes.h"

namespace quartell::cli {

Kind KindOf(Session& s) {
  if (s.LongWave()) return Kind::LongWave;
  return s.Ctx().receiver_info.model != 0 ? Kind::Satellite : Kind::Legacy;
}

std::vector<Wanted> WantedValues(Session& s, Kind kind) {
  const bool described = s.Described();
  const bool time = s.LastTime().has_value();
  // The revision comes with the receiver information, or on its own from an older clock.
  const bool revision = kind == Kind::Legacy ? s.Seen(link::kCodeSoftwareRevision) : described;
  std::vector<Wanted> w = {
      {"synchronised", time},        {"date", time},        {"time", time}, {"antenna_ok", time},
      {"identification", described}, {"revision", revision}};
  if (kind == Kind::LongWave) {
    const bool lw = s.Seen(link::kCodeLongWaveStatus);
    w.insert(w.end(), {{"mode", lw}, {"signal", lw}, {"correlation", lw}});
    return w;
  }
  // An older clock has no serial number of its own to show ("see GPS-Ident"): null.
  w.push_back({"serial_number", kind == Kind::Legacy || described});
  const bool sats = s.Seen(link::kCodeSatelliteCounts);
  w.insert(w.end(), {{"mode", s.Seen(link::kCodeReceiverMode) || s.Seen(link::kCodeReceiverStatus)},
                     {"sats_in_view", sats},
                     {"sats_good", sats},
                     {"latitude", s.PositionKnown()},
                     {"longitude", s.PositionKnown()},
                     {"altitude_m", s.PositionKnown()}});
  return w;
}

bool AllArrived(Session& s) {
  if (!s.Described()) return false;
  for (const Wanted& w : WantedValues(s, KindOf(s)))
    if (!w.arrived) return false;
  return true;
}

}  // namespace quartell::cli
