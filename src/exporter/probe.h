// What one probe of a clock brings back, and the one call that makes it. The exporter's HTTP
// side knows only this; how a probe talks to the clock lives behind Probe().
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exporter/config.h"

namespace quartell::exporter {

// Why a probe gave up. The names are the values of the metric label "cause".
enum class ProbeCause {
  kNone,
  kRefused,   // nothing took the connection (refused, no route, port that cannot be opened)
  kTimeout,   // connected, but the status was not complete before the deadline
  kPassword,  // the module refused the password
  kBusy,      // the module or port is held by another session
  kLost,      // the clock closed the connection during the probe
  kConfig,    // the entry cannot be used as it stands (password file, serial device)
};
inline constexpr std::array<ProbeCause, 6> kFailureCauses = {
    ProbeCause::kRefused, ProbeCause::kTimeout, ProbeCause::kPassword,
    ProbeCause::kBusy,    ProbeCause::kLost,    ProbeCause::kConfig};
const char* CauseName(ProbeCause cause);

// One source slot of a multi-reference clock.
struct ReferenceSlot {
  int slot = 0;
  std::string source;  // the slot's source as the reference window names it, "PPS in ( 0|1 )"
  bool status_known = false;
  bool available = false;
  bool good = false;
  bool active = false;
  bool phase_fault = false;
  double offset_seconds = 0;
};

struct ClockStatus {
  bool synchronised = false;
  bool antenna_ok = false;
  bool long_wave = false;
  // Satellite clocks: satellites in view and good; long-wave clocks: signal and correlation.
  std::optional<int> sats_in_view, sats_good;
  std::optional<int> longwave_signal, longwave_correlation;
  std::string mode;  // the receiver mode as the main window shows it ("NORMAL OPERATION")
  std::optional<double> latitude_deg, longitude_deg, altitude_m;
  // The clock's time (taken to UTC by its own offset) minus the host's when the record arrived.
  std::optional<double> clock_offset_s;
  std::string identification, serial_number, revision, model;
  std::vector<ReferenceSlot> references;
};

struct ProbeResult {
  ProbeCause cause = ProbeCause::kNone;  // kNone: the clock answered, status holds its values
  std::string message;                   // one line for the log when the probe failed
  ClockStatus status;
  double duration_s = 0;
  bool Up() const { return cause == ProbeCause::kNone; }
};

using Deadline = std::chrono::steady_clock::time_point;
// Connects to the clock, logs in, reads its status, releases the link; returns by the deadline
// (or very soon after it when a connection attempt of the system blocks).
using ProbeFn = std::function<ProbeResult(const ClockTarget&, Deadline)>;

// The probe over the command line's session of the program's core.
ProbeResult SessionProbe(const ClockTarget& target, Deadline deadline);

}  // namespace quartell::exporter
