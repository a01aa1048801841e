/*
 * Converts events to and from their single-line JSON form. Kind and severity names come from
 * arrays indexed by the enum value, and times are UTC text with milliseconds. ParseEventLine reads
 * back either an event or an acknowledgement, and returns an empty result for anything it cannot
 * take.
 */
#include "core/event.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace quartell::core {

namespace {

using Json = nlohmann::ordered_json;

// The order must follow the enum declarations, since KindName and SeverityName index these arrays
// by the enum's integer value.
constexpr const char* kKindNames[] = {"sync", "antenna",   "mode",       "satellites",
                                      "link", "reference", "changeover", "capture"};
constexpr const char* kSeverityNames[] = {"alarm", "warning", "info"};

}  // namespace

const char* KindName(EventKind k) {
  return kKindNames[static_cast<int>(k)];
}

const char* SeverityName(Severity s) {
  return kSeverityNames[static_cast<int>(s)];
}

std::optional<EventKind> KindFromName(std::string_view name) {
  for (EventKind k : kAllKinds)
    if (name == KindName(k)) return k;
  return std::nullopt;
}

std::optional<Severity> SeverityFromName(std::string_view name) {
  for (Severity s : kAllSeverities)
    if (name == SeverityName(s)) return s;
  return std::nullopt;
}

std::string UtcText(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(t.time_since_epoch()).count();
  // Division truncates toward zero, so a negative count is moved down first to round down: ms = -1
  // gives secs = -1 and rest = 999, and ms = 1500 gives secs = 1 and rest = 500.
  const std::time_t secs = static_cast<std::time_t>((ms >= 0 ? ms : ms - 999) / 1000);
  const int rest = static_cast<int>(ms - static_cast<int64_t>(secs) * 1000);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
  return buf;
}

std::optional<std::chrono::system_clock::time_point> ParseUtcText(std::string_view text) {
  std::tm utc{};
  int ms = 0;
  char z = 0;
  const std::string s(text);
  // All eight fields and a length of exactly 24 characters are required, so
  // "2026-12-13T13:37:05.123Z" passes, while ".12Z" (23 characters) or trailing text is refused.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &utc.tm_year, &utc.tm_mon,
                  &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms, &z) != 8 ||
      z != 'Z' || s.size() != 24)
    return std::nullopt;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  // timegm reads the fields as UTC; the milliseconds are added afterwards because struct tm has no
  // field for them.
  const std::time_t secs = timegm(&utc);
  return std::chrono::system_clock::from_time_t(secs) + std::chrono::milliseconds(ms);
}

std::string EventLine(const Event& e) {
  Json j;
  j["id"] = e.id;
  j["time"] = UtcText(e.host_time);
  j["clock_time"] = e.clock_time.empty() ? Json(nullptr) : Json(e.clock_time);
  j["clock"] = e.clock;
  j["kind"] = KindName(e.kind);
  j["severity"] = SeverityName(e.severity);
  j["text"] = e.text;
  // Texts from the clock may hold any byte: replaced rather than refused.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string AcknowledgementLine(uint64_t id, std::chrono::system_clock::time_point when) {
  Json j;
  j["time"] = UtcText(when);
  j["acknowledged"] = id;
  return j.dump();
}

ParsedLine ParseEventLine(std::string_view line) {
  ParsedLine out;
  // Without exceptions, malformed text yields a discarded value, which returns an empty ParsedLine
  // just as a non-object does.
  const Json j = Json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return out;
  auto text = [&j](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  // A line with this key is taken only as an acknowledgement, whatever else it holds; a value that
  // is not unsigned leaves both fields empty.
  if (auto it = j.find("acknowledged"); it != j.end()) {
    if (it->is_number_unsigned()) out.acknowledged = it->get<uint64_t>();
    return out;
  }
  const auto id = j.find("id");
  const std::string* time = text("time");
  const std::string* clock = text("clock");
  const std::string* kind = text("kind");
  const std::string* severity = text("severity");
  const std::string* what = text("text");
  if (id == j.end() || !id->is_number_unsigned() || !time || !clock || !kind || !severity || !what)
    return out;
  Event e;
  e.id = id->get<uint64_t>();
  const auto when = ParseUtcText(*time);
  const auto k = KindFromName(*kind);
  const auto s = SeverityFromName(*severity);
  if (!when || !k || !s) return out;
  e.host_time = *when;
  // A null or absent clock_time stays empty; acknowledged stays false, since acknowledgements come
  // on their own lines.
  if (const std::string* ct = text("clock_time")) e.clock_time = *ct;
  e.clock = *clock;
  e.kind = *k;
  e.severity = *s;
  e.text = *what;
  out.event = std::move(e);
  return out;
}

}  // namespace quartell::core
