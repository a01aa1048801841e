// One thing the clock or its link did that an operator wants to know about afterwards (a lost
// lock, an antenna fault, a changeover), and its one-line JSON form: the line of the event file
// and of `quartell-cli watch --json` alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quartell::core {

enum class Severity { kAlarm, kWarning, kInfo };

enum class EventKind {
  kSync,        // synchronised and not
  kAntenna,     // antenna fault and back
  kMode,        // receiver mode (or long-wave correlation state) changed
  kSatellites,  // good satellites below the threshold and back
  kLink,        // the link lost and back
  kReference,   // the active reference of a multi-reference clock changed
  kChangeover,  // the signal changeover unit's master changed
  kCapture,     // a user capture input fired
};

inline constexpr EventKind kAllKinds[] = {
    EventKind::kSync, EventKind::kAntenna,   EventKind::kMode,       EventKind::kSatellites,
    EventKind::kLink, EventKind::kReference, EventKind::kChangeover, EventKind::kCapture};
inline constexpr Severity kAllSeverities[] = {Severity::kAlarm, Severity::kWarning,
                                              Severity::kInfo};

// The names in the JSON lines ("sync", "alarm", ...).
const char* KindName(EventKind k);
const char* SeverityName(Severity s);
std::optional<EventKind> KindFromName(std::string_view name);
std::optional<Severity> SeverityFromName(std::string_view name);

struct Event {
  uint64_t id = 0;  // increasing over the event files; acknowledgements name it
  std::chrono::system_clock::time_point host_time;
  std::string clock_time;  // the clock's own time "YYYY-MM-DDTHH:MM:SS"; empty where unknown
  std::string clock;       // the clock's identity (model and serial number); empty where unknown
  EventKind kind = EventKind::kSync;
  Severity severity = Severity::kInfo;
  std::string text;
  bool acknowledged = false;  // alarms only; not part of the event's line

  friend bool operator==(const Event&, const Event&) = default;
};

// "2026-12-13T13:37:05.123Z" (UTC, milliseconds), and back.
std::string UtcText(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> ParseUtcText(std::string_view text);

// {"id":1,"time":"...","clock_time":"..." or null,"clock":"...","kind":"...","severity":"...",
//  "text":"..."} without a line break.
std::string EventLine(const Event& e);
// {"time":"...","acknowledged":ID}: the operator acknowledged the alarm with that id.
std::string AcknowledgementLine(uint64_t id, std::chrono::system_clock::time_point when);

// One line of the event file: an event, an acknowledgement, or nothing readable.
struct ParsedLine {
  std::optional<Event> event;
  std::optional<uint64_t> acknowledged;
};
ParsedLine ParseEventLine(std::string_view line);

}  // namespace quartell::core
