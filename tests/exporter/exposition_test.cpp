// The exposition text as Prometheus reads it: names, HELP and TYPE lines, escaping, values.
#include "exporter/exposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quartell::exporter {
namespace {

// Both kinds of name refuse a leading digit, an empty name, a hyphen and non-ASCII letters; digits
// after the first character and a leading underscore are allowed. Only metric names may hold a
// colon, and only label names refuse a "__" prefix.
TEST(Exposition, MetricAndLabelNames) {
  struct Case {
    const char* name;
    bool metric;
    bool label;
  };
  const Case cases[] = {
      {"quartell_up", true, true},
      {"_x", true, true},
      {"rule:ratio", true, false},  // colons only in metric names
      {"__name__", true, false},    // labels starting with "__" are Prometheus's own
      {"9lives", false, false},
      {"", false, false},
      {"a-b", false, false},
      {"ünits", false, false},
      {"quartell_satellites2", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidMetricName(c.name), c.metric) << c.name;
    EXPECT_EQ(ValidLabelName(c.name), c.label) << c.name;
  }
}

// Label values escape backslash, double quote and newline; HELP text escapes only backslash and
// newline. In the last case the input is a backslash and an n, two characters; doubling the
// backslash keeps a reader from taking them as a newline.
TEST(Exposition, Escaping) {
  struct Case {
    const char* in;
    const char* label;
    const char* help;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"C:\\dir", "C:\\\\dir", "C:\\\\dir"},
      {"say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},  // quotes stay as they are in HELP
      {"two\nlines", "two\\nlines", "two\\nlines"},
      {"\\n", "\\\\n", "\\\\n"},  // a backslash and an n stay two characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeLabelValue(c.in), c.label) << c.in;
    EXPECT_EQ(EscapeHelp(c.in), c.help) << c.in;
  }
}

// Whole numbers carry no decimal point, very small or large ones use an exponent with at least two
// digits, and the infinities and NaN take the spellings Prometheus reads.
TEST(Exposition, Values) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {-3, "-3"},
      {0.25, "0.25"},
      {47.0707, "47.0707"},
      {-1.5e-7, "-1.5e-07"},
      {1e20, "1e+20"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValue(c.v), c.text) << c.text;
}

// Add is chained on a temporary Family and its result is pushed. Families come out in the order
// given, each with HELP and TYPE before its samples, and labels in the order given, joined by
// commas with no spaces.
TEST(Exposition, FamiliesWithHelpTypeAndLabels) {
  std::vector<Family> f;
  f.push_back(Family{"quartell_up", "1 when the clock answered", MetricType::kGauge, {}}.Add(1));
  f.push_back(Family{"quartell_info", "Who the clock is", MetricType::kGauge, {}}.Add(
      1, {{"identification", "ZRT705 \"lab\""}, {"serial_number", "a\\b\nc"}}));
  // A family with no samples writes nothing at all, not even its HELP and TYPE lines, so it is
  // missing from the expected text.
  f.push_back(Family{"quartell_empty", "No samples: not written", MetricType::kGauge, {}});
  f.push_back(Family{"quartell_exporter_probes_total", "Probes", MetricType::kCounter, {}}.Add(7));
  EXPECT_EQ(WriteExposition(f),
            "# HELP quartell_up 1 when the clock answered\n"
            "# TYPE quartell_up gauge\n"
            "quartell_up 1\n"
            "# HELP quartell_info Who the clock is\n"
            "# TYPE quartell_info gauge\n"
            "quartell_info{identification=\"ZRT705 \\\"lab\\\"\",serial_number=\"a\\\\b\\nc\"} 1\n"
            "# HELP quartell_exporter_probes_total Probes\n"
            "# TYPE quartell_exporter_probes_total counter\n"
            "quartell_exporter_probes_total 7\n");
}

// The bucket counts are written as given (2, then 3), so they are already cumulative; the "+Inf"
// bucket and _count both take the total of 4, and _sum takes 3.75.
TEST(Exposition, HistogramLines) {
  const Family h = Histogram("x_seconds", "Durations", {0.5, 1}, {2, 3}, 4, 3.75);
  EXPECT_EQ(WriteExposition({h}),
            "# HELP x_seconds Durations\n"
            "# TYPE x_seconds histogram\n"
            "x_seconds_bucket{le=\"0.5\"} 2\n"
            "x_seconds_bucket{le=\"1\"} 3\n"
            "x_seconds_bucket{le=\"+Inf\"} 4\n"
            "x_seconds_sum 3.75\n"
            "x_seconds_count 4\n");
}

// Each of the four calls is expected to throw std::invalid_argument: a hyphen in the metric name,
// a label starting with "__", a negative counter sample, and the same family name twice.
TEST(Exposition, RefusesWhatPrometheusWouldReject) {
  const auto one = [](Family f) { return std::vector<Family>{std::move(f)}; };
  EXPECT_THROW(WriteExposition(one(Family{"bad-name", "h", MetricType::kGauge, {}}.Add(1))),
               std::invalid_argument);
  EXPECT_THROW(
      WriteExposition(one(Family{"ok", "h", MetricType::kGauge, {}}.Add(1, {{"__x", "v"}}))),
      std::invalid_argument);
  EXPECT_THROW(WriteExposition(one(Family{"c_total", "h", MetricType::kCounter, {}}.Add(-1))),
               std::invalid_argument);
  const Family g = Family{"twice", "h", MetricType::kGauge, {}}.Add(1);
  EXPECT_THROW(WriteExposition({g, g}), std::invalid_argument);
}

}  // namespace
}  // namespace quartell::exporter
