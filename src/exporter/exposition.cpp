/*
 * Writes metric families in Prometheus's text exposition format and checks names as it goes.
 * WriteExposition walks the families in order, throws std::invalid_argument for bad metric or
 * label names, duplicate families and negative counter or histogram values, and uses Escape and
 * FormatValue for label values, HELP text and numbers. Histogram builds the sample list for a
 * histogram family that WriteExposition then prints like any other.
 */
#include "exporter/exposition.h"

#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

namespace quartell::exporter {

namespace {

bool Letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

const char* TypeName(MetricType t) {
  switch (t) {
    case MetricType::kGauge:
      return "gauge";
    case MetricType::kCounter:
      return "counter";
    case MetricType::kHistogram:
      return "histogram";
    case MetricType::kUntyped:
      return "untyped";
  }
  // Reached only for a value outside the enum's listed members.
  return "untyped";
}

}  // namespace

bool ValidMetricName(std::string_view name) {
  if (name.empty() || !(Letter(name[0]) || name[0] == ':')) return false;
  for (char c : name)
    if (!(Letter(c) || Digit(c) || c == ':')) return false;
  return true;
}

bool ValidLabelName(std::string_view name) {
  // rfind at position 0 tests only whether the name starts with "__".
  if (name.empty() || !Letter(name[0]) || name.rfind("__", 0) == 0) return false;
  for (char c : name)
    if (!(Letter(c) || Digit(c))) return false;
  return true;
}

namespace {

// A HELP line keeps its double quotes; a label value, inside quotes itself, escapes them.
std::string Escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' && quotes)
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
  return Escape(value, true);
}

std::string EscapeHelp(std::string_view text) {
  return Escape(text, false);
}

std::string FormatValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Whole numbers below 1e15 in size are printed through long long, so 3.0 becomes "3"; larger
  // ones such as 1e15 go through the double form below.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    (void)ec;
    return std::string(buf, p);
  }
  char buf[64];
  // to_chars without a format gives the shortest text that reads back to the same double,
  // independent of the locale.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, p);
}

std::string WriteExposition(const std::vector<Family>& families) {
  std::string out;
  std::set<std::string> seen;
  for (const Family& f : families) {
    if (!ValidMetricName(f.name)) throw std::invalid_argument("bad metric name " + f.name);
    // The name is checked and recorded before the empty-family skip, so even a family with no
    // samples takes its name.
    if (!seen.insert(f.name).second) throw std::invalid_argument("metric named twice " + f.name);
    if (f.samples.empty()) continue;
    out += "# HELP " + f.name + " " + EscapeHelp(f.help) + "\n";
    out += "# TYPE " + f.name + " " + TypeName(f.type) + "\n";
    for (const Sample& s : f.samples) {
      // Gauge and untyped samples may be negative; a histogram's _sum is checked too, as it is a
      // sample of that family.
      if ((f.type == MetricType::kCounter || f.type == MetricType::kHistogram) && s.value < 0)
        throw std::invalid_argument("negative value of " + f.name);
      out += f.name + s.suffix;
      if (!s.labels.empty()) {
        out += '{';
        bool first = true;
        for (const auto& [k, v] : s.labels) {
          if (!ValidLabelName(k)) throw std::invalid_argument("bad label name " + k);
          if (!first) out += ',';
          first = false;
          out += k + "=\"" + EscapeLabelValue(v) + "\"";
        }
        out += '}';
      }
      out += ' ' + FormatValue(s.value) + '\n';
    }
  }
  return out;
}

Family Histogram(std::string name, std::string help, const std::vector<double>& bounds,
                 const std::vector<unsigned long long>& cumulative, unsigned long long count,
                 double sum) {
  Family f{std::move(name), std::move(help), MetricType::kHistogram, {}};
  for (size_t i = 0; i < bounds.size() && i < cumulative.size(); ++i)
    f.samples.push_back(
        Sample{"_bucket", {{"le", FormatValue(bounds[i])}}, static_cast<double>(cumulative[i])});
  // The +Inf bucket and _count both carry the total count, as the format requires.
  f.samples.push_back(Sample{"_bucket", {{"le", "+Inf"}}, static_cast<double>(count)});
  f.samples.push_back(Sample{"_sum", {}, sum});
  f.samples.push_back(Sample{"_count", {}, static_cast<double>(count)});
  return f;
}

}  // namespace quartell::exporter
