// A probe's result as the metrics Prometheus stores: which families stand in which answer.
#include "exporter/probe_metrics.h"

#include <gtest/gtest.h>

namespace quartell::exporter {
namespace {

// Runs the whole path from a probe's result to the exposition text that Prometheus would scrape.
std::string Text(const ProbeResult& r) {
  return WriteExposition(ProbeFamilies(r));
}

// The trailing newline makes the line end right there, so "quartell_up 1" does not match
// "quartell_up 10"; the start of the line is not anchored.
bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// Case is folded, outer spaces are dropped, and a run of spaces or punctuation becomes one
// underscore ("QLW corr. fine" gives qlw_corr_fine). Text with no letters, or none at all, gives
// "unknown".
TEST(ProbeMetrics, StateNames) {
  struct Case {
    const char* shown;
    const char* name;
  };
  const Case cases[] = {{"NORMAL OPERATION", "normal_operation"},
                        {"TRACK", "track"},
                        {"QLW corr. fine", "qlw_corr_fine"},
                        {"???", "unknown"},
                        {"", "unknown"},
                        {"  COLD BOOT ", "cold_boot"}};
  for (const Case& c : cases) EXPECT_EQ(StateName(c.shown), c.name) << c.shown;
  // Satellite and long-wave clocks have separate mode lists, and each list ends in "unknown".
  EXPECT_EQ(ReceiverModes(false), (std::vector<std::string>{"track", "normal_operation",
                                                            "warm_boot", "cold_boot", "unknown"}));
  EXPECT_EQ(ReceiverModes(true),
            (std::vector<std::string>{"qlw_search", "qlw_corr_check", "qlw_corr_fine", "unknown"}));
}

// A probe whose cause is busy writes up 0, its duration and one failure sample per cause listed
// here, with 1 only for busy. No family that needs the clock's status is written.
TEST(ProbeMetrics, FailedProbeNamesItsCauseAndNothingElse) {
  ProbeResult r;
  r.cause = ProbeCause::kBusy;
  r.duration_s = 0.125;
  const std::string t = Text(r);
  EXPECT_TRUE(Has(t, "# TYPE quartell_up gauge"));
  EXPECT_TRUE(Has(t, "quartell_up 0"));
  // 0.125 is exact in binary, so it prints just as it was set.
  EXPECT_TRUE(Has(t, "quartell_probe_duration_seconds 0.125"));
  for (const char* c : {"refused", "timeout", "password", "config"})
    EXPECT_TRUE(Has(t, std::string("quartell_probe_failure{cause=\"") + c + "\"} 0")) << c;
  EXPECT_TRUE(Has(t, "quartell_probe_failure{cause=\"busy\"} 1"));
  EXPECT_EQ(t.find("quartell_synchronised"), std::string::npos);
  EXPECT_EQ(t.find("quartell_info"), std::string::npos);
}

// With the cause left at its default, the probe counts as answered: up is 1 and every failure
// sample shown is 0. The mode family has one sample for each satellite mode, 1 only for the
// matched one.
TEST(ProbeMetrics, SatelliteClock) {
  ProbeResult r;
  ClockStatus& s = r.status;
  s.synchronised = true;
  s.antenna_ok = false;
  s.sats_in_view = 9;
  s.sats_good = 7;
  s.mode = "NORMAL OPERATION";
  s.latitude_deg = 47.0707;
  s.longitude_deg = 15.4395;
  s.altitude_m = 365;
  s.clock_offset_s = -0.0125;
  s.identification = "ZRT705";
  s.serial_number = "314000012345";
  // The double space and the quotes check that label escaping keeps spaces and escapes only the
  // quotes.
  s.revision = "1.23  FW \"beta\"";
  s.model = "ZRT705";
  const std::string t = Text(r);
  const char* lines[] = {
      "quartell_up 1",
      "quartell_probe_failure{cause=\"timeout\"} 0",
      "quartell_synchronised 1",
      "quartell_antenna_ok 0",
      "quartell_satellites{state=\"in_view\"} 9",
      "quartell_satellites{state=\"good\"} 7",
      "quartell_receiver_mode{mode=\"normal_operation\"} 1",
      "quartell_receiver_mode{mode=\"track\"} 0",
      "quartell_receiver_mode{mode=\"unknown\"} 0",
      "quartell_position_latitude_degrees 47.0707",
      "quartell_position_longitude_degrees 15.4395",
      "quartell_position_altitude_meters 365",
      "quartell_clock_offset_seconds -0.0125",
      "quartell_info{identification=\"ZRT705\",serial_number=\"314000012345\","
      "revision=\"1.23  FW \\\"beta\\\"\",model=\"ZRT705\"} 1",
      "# TYPE quartell_receiver_mode gauge",
  };
  for (const char* l : lines) EXPECT_TRUE(Has(t, l)) << l << "\n" << t;
  // No long-wave families and no references on a satellite clock.
  EXPECT_EQ(t.find("quartell_longwave"), std::string::npos);
  EXPECT_EQ(t.find("quartell_reference"), std::string::npos);
  // The help text says what the offset is measured against.
  EXPECT_NE(t.find("# HELP quartell_clock_offset_seconds The clock's time minus the host's"),
            std::string::npos);
}

// A long-wave clock takes its modes from ReceiverModes(true) and writes signal and correlation in
// place of satellites and position.
TEST(ProbeMetrics, LongWaveClockAndAnUnknownMode) {
  ProbeResult r;
  r.status.long_wave = true;
  r.status.longwave_signal = 68;
  r.status.longwave_correlation = 97;
  r.status.mode = "QLW corr check";
  const std::string t = Text(r);
  EXPECT_TRUE(Has(t, "quartell_longwave_signal 68"));
  EXPECT_TRUE(Has(t, "quartell_longwave_correlation 97"));
  EXPECT_TRUE(Has(t, "quartell_receiver_mode{mode=\"qlw_corr_check\"} 1"));
  EXPECT_EQ(t.find("quartell_satellites"), std::string::npos);
  EXPECT_EQ(t.find("quartell_position"), std::string::npos);

  // The same result with a mode text that has no letters sets only the "unknown" sample.
  r.status.mode = "?";
  EXPECT_TRUE(Has(Text(r), "quartell_receiver_mode{mode=\"unknown\"} 1"));
}

// Each slot's samples carry its number and its source text as written, with spaces, brackets and
// the bar kept. The state family gives one sample for each state in each slot, 1 where the flag is
// set.
TEST(ProbeMetrics, MultiReferenceSlots) {
  ProbeResult r;
  ReferenceSlot gps;
  gps.slot = 0;
  gps.source = "GPS ( 0|0 )";
  gps.status_known = true;
  // The chained assignment sets all three flags on the GPS slot.
  gps.available = gps.good = gps.active = true;
  gps.offset_seconds = 1.5e-8;
  ReferenceSlot pps;
  pps.slot = 1;
  pps.source = "PPS in ( 0|1 )";
  pps.status_known = true;
  pps.phase_fault = true;
  pps.offset_seconds = -4e-7;
  ReferenceSlot unread;  // its status did not come: no samples with a made-up value
  unread.slot = 2;
  unread.source = "NTP ( 0|0 )";
  r.status.references = {gps, pps, unread};
  const std::string t = Text(r);
  const char* lines[] = {
      "quartell_reference_offset_seconds{slot=\"0\",source=\"GPS ( 0|0 )\"} 1.5e-08",
      "quartell_reference_offset_seconds{slot=\"1\",source=\"PPS in ( 0|1 )\"} -4e-07",
      "quartell_reference_state{slot=\"0\",source=\"GPS ( 0|0 )\",state=\"active\"} 1",
      "quartell_reference_state{slot=\"0\",source=\"GPS ( 0|0 )\",state=\"phase_fault\"} 0",
      "quartell_reference_state{slot=\"1\",source=\"PPS in ( 0|1 )\",state=\"available\"} 0",
      "quartell_reference_state{slot=\"1\",source=\"PPS in ( 0|1 )\",state=\"phase_fault\"} 1",
  };
  for (const char* l : lines) EXPECT_TRUE(Has(t, l)) << l << "\n" << t;
  // The unread slot's number appears in no label at all, in either family.
  EXPECT_EQ(t.find("slot=\"2\""), std::string::npos);
}

}  // namespace
}  // namespace quartell::exporter
