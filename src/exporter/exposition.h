// The Prometheus text exposition format (version 0.0.4), written by hand: metric families with
// their HELP and TYPE lines, samples with escaped label values.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quartell::exporter {

inline constexpr const char* kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

enum class MetricType { kGauge, kCounter, kHistogram, kUntyped };

using Labels = std::vector<std::pair<std::string, std::string>>;

struct Sample {
  std::string suffix;  // "" or, for a histogram, "_bucket", "_sum", "_count"
  Labels labels;
  double value = 0;
};

struct Family {
  std::string name;
  std::string help;
  MetricType type = MetricType::kGauge;
  std::vector<Sample> samples;

  Family& Add(double value, Labels labels = {}) {
    samples.push_back(Sample{"", std::move(labels), value});
    return *this;
  }
};

// [a-zA-Z_:][a-zA-Z0-9_:]*
bool ValidMetricName(std::string_view name);
// [a-zA-Z_][a-zA-Z0-9_]*, and not starting with "__" (reserved)
bool ValidLabelName(std::string_view name);
// Backslash, double quote and line feed escaped, as inside a label value's quotes.
std::string EscapeLabelValue(std::string_view value);
// Backslash and line feed escaped, as in a HELP line.
std::string EscapeHelp(std::string_view text);
// A sample value: integers without a decimal point, "NaN", "+Inf", "-Inf", else the shortest
// text that reads back as the same double (always with a decimal point, never a comma).
std::string FormatValue(double value);

// The families one after another; a family without samples is left out. Throws
// std::invalid_argument for a name that is no valid metric or label name, for a family named
// twice, and for a counter or histogram sample that is negative.
std::string WriteExposition(const std::vector<Family>& families);

// A histogram family from its upper bounds (ascending, without +Inf), the cumulative counts per
// bound, the count of all observations and their sum.
Family Histogram(std::string name, std::string help, const std::vector<double>& bounds,
                 const std::vector<unsigned long long>& cumulative, unsigned long long count,
                 double sum);

}  // namespace quartell::exporter
