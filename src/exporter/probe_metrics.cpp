/*
 * Turns a probe's result into metric families. The three families about the probe itself come
 * first and are always present, while the clock's status families follow only when the probe
 * succeeded. Display texts such as the receiver mode become label values through StateName, and
 * ReceiverModes fixes the set of modes shown, so every listed mode gets a 0 or 1 sample. A reading
 * the clock did not give still yields its family, just without a sample, so a successful probe
 * always lists the same family names.
 */
#include "exporter/probe_metrics.h"

#include <algorithm>

#include "core/status_display.h"

namespace quartell::exporter {

std::string StateName(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      gap = true;
      continue;
    }
    // An underscore is written only before a letter or digit that follows a gap, and only once out
    // holds something, so leading and trailing separators vanish: " -- ok " becomes "ok".
    if (gap && !out.empty()) out += '_';
    gap = false;
    // Only ASCII letters are lowered; any byte outside a-z, A-Z and 0-9, including non-ASCII
    // bytes, counts as a gap.
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out.empty() ? "unknown" : out;
}

std::vector<std::string> ReceiverModes(bool long_wave) {
  std::vector<std::string> modes;
  if (long_wave) {
    for (uint8_t s = 0; s < 3; ++s) modes.push_back(StateName(core::CorrelationText(s)));
  } else {
    for (int m : {1, 2, 35, 36}) modes.push_back(StateName(core::ModeText(m)));
  }
  // "unknown" is always the last entry, so ProbeFamilies can map a mode text missing from the list
  // onto it.
  modes.push_back("unknown");
  return modes;
}

namespace {

// The family starts with no samples; callers chain Add for each one.
Family Gauge(const char* name, const char* help) {
  return Family{name, help, MetricType::kGauge, {}};
}

double Bool(bool b) {
  return b ? 1 : 0;
}

}  // namespace

std::vector<Family> ProbeFamilies(const ProbeResult& r) {
  std::vector<Family> f;
  f.push_back(Gauge("quartell_up",
                    "1 when the clock answered the probe with its whole status, 0 "
                    "when it did not (see quartell_probe_failure)")
                  .Add(Bool(r.Up())));
  f.push_back(Gauge("quartell_probe_duration_seconds",
                    "How long the probe took, from the connection to the link release")
                  .Add(r.duration_s));
  // One sample per cause in kFailureCauses, labelled with CauseName, and 1 only where it equals
  // r.cause.
  Family failure = Gauge("quartell_probe_failure",
                         "1 for the cause that ended a failed probe, 0 for the others");
  for (ProbeCause c : kFailureCauses) failure.Add(Bool(r.cause == c), {{"cause", CauseName(c)}});
  f.push_back(std::move(failure));
  // A failed probe yields only the three families above, and none of r.status is read.
  if (!r.Up()) return f;

  const ClockStatus& s = r.status;
  f.push_back(Gauge("quartell_info",
                    "The clock's identification, serial number, software "
                    "revision and model, as labels of a constant 1")
                  .Add(1, {{"identification", s.identification},
                           {"serial_number", s.serial_number},
                           {"revision", s.revision},
                           {"model", s.model}}));
  f.push_back(
      Gauge("quartell_synchronised", "1 when the clock's time is synchronised to its reference")
          .Add(Bool(s.synchronised)));
  f.push_back(Gauge("quartell_antenna_ok", "1 when the antenna is connected, 0 on an antenna fault")
                  .Add(Bool(s.antenna_ok)));
  Family mode = Gauge("quartell_receiver_mode",
                      "The receiver mode as a state set: 1 for the mode the clock is in");
  const std::vector<std::string> modes = ReceiverModes(s.long_wave);
  std::string now = StateName(s.mode);
  // A text outside the list, say a mode the table lacks, becomes "unknown", so that entry takes
  // the 1.
  if (std::find(modes.begin(), modes.end(), now) == modes.end()) now = "unknown";
  for (const std::string& m : modes) mode.Add(Bool(m == now), {{"mode", m}});
  f.push_back(std::move(mode));
  Family sats =
      Gauge("quartell_satellites", "Satellites in view and good ones, of a satellite clock");
  if (s.sats_in_view) sats.Add(*s.sats_in_view, {{"state", "in_view"}});
  if (s.sats_good) sats.Add(*s.sats_good, {{"state", "good"}});
  // Pushed even when empty, as on a long-wave clock, so the family is still present with no
  // sample.
  f.push_back(std::move(sats));
  Family signal = Gauge("quartell_longwave_signal", "Signal level of a long-wave receiver");
  if (s.longwave_signal) signal.Add(*s.longwave_signal);
  f.push_back(std::move(signal));
  Family corr = Gauge("quartell_longwave_correlation", "Correlation of a long-wave receiver");
  if (s.longwave_correlation) corr.Add(*s.longwave_correlation);
  f.push_back(std::move(corr));
  Family lat = Gauge("quartell_position_latitude_degrees", "Receiver latitude, WGS 84");
  Family lon = Gauge("quartell_position_longitude_degrees", "Receiver longitude, WGS 84");
  Family alt = Gauge("quartell_position_altitude_meters", "Receiver altitude, WGS 84");
  if (s.latitude_deg) lat.Add(*s.latitude_deg);
  if (s.longitude_deg) lon.Add(*s.longitude_deg);
  if (s.altitude_m) alt.Add(*s.altitude_m);
  f.push_back(std::move(lat));
  f.push_back(std::move(lon));
  f.push_back(std::move(alt));
  Family offset = Gauge("quartell_clock_offset_seconds",
                        "The clock's time minus the host's, taken when the clock's time record "
                        "arrived; the host's clock is the reference, so this includes the host's "
                        "own error and the link's delay");
  if (s.clock_offset_s) offset.Add(*s.clock_offset_s);
  f.push_back(std::move(offset));
  Family ref_offset = Gauge("quartell_reference_offset_seconds",
                            "Measured offset of each reference source of a multi-reference clock");
  Family ref_state = Gauge("quartell_reference_state",
                           "Flags of each reference source: available, good, active (the one the "
                           "clock follows), phase_fault");
  for (const ReferenceSlot& ref : s.references) {
    // A slot whose status never arrived is left out of both reference families.
    if (!ref.status_known) continue;
    const std::string slot = std::to_string(ref.slot);
    ref_offset.Add(ref.offset_seconds, {{"slot", slot}, {"source", ref.source}});
    const std::pair<const char*, bool> flags[] = {{"available", ref.available},
                                                  {"good", ref.good},
                                                  {"active", ref.active},
                                                  {"phase_fault", ref.phase_fault}};
    // Four samples per slot, told apart by the state label beside slot and source.
    for (const auto& [name, on] : flags)
      ref_state.Add(Bool(on), {{"slot", slot}, {"source", ref.source}, {"state", name}});
  }
  f.push_back(std::move(ref_offset));
  f.push_back(std::move(ref_state));
  return f;
}

}  // namespace quartell::exporter
