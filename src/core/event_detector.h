// Watches the replies the poll cycle already brings and the state of the link, and turns each
// change that matters into an event: synchronised and not, antenna fault and back, the receiver
// mode, good satellites below a threshold and back, the link lost and back, the active reference
// of a multi-reference clock, the changeover unit's master, and each user capture.
//
// The first reading of a value after connecting is where it stands, not a change: it makes no
// event; neither does a reading that repeats the last one. The readings are kept across a
// reconnect of the same clock, so that what changed while the link was down is told once it is
// back; a link to another address or port starts afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/event.h"
#include "core/status_display.h"
#include "link/terminal.h"

namespace quartell::core {

class EventDetector {
 public:
  static constexpr int kDefaultMinGoodSatellites = 4;

  // The host's time (simulated in tests).
  std::function<std::chrono::system_clock::time_point()> now;
  // The clock's identity as the main window shows it; empty while unknown.
  std::function<std::string()> identity;
  // Where the events go.
  std::function<void(Event)> sink;
  // For a multi-reference source status record (code 0x0028): the slot and the name of the
  // source when the record says it is the active one. The records are the reference library's,
  // which builds on this one: it fills this in.
  struct ActiveSource {
    uint16_t slot;
    std::string name;
  };
  std::function<std::optional<ActiveSource>(std::span<const uint8_t>)> active_source;

  // Fewer good satellites than this make a warning (a satellite receiver only).
  int min_good_satellites = kDefaultMinGoodSatellites;

  // Every reply the main window's dispatcher hands to the status display.
  void OnReply(const link::LinkFrame& frame, uint16_t code);
  // Every tick of the poll cycle: whether the clock is out of reach (a silent line, or a lost
  // link being recovered), the reconnect's attempt, and the address or port named.
  void OnLinkState(bool lost, int attempt, const std::string& endpoint);

 private:
  void Emit(EventKind kind, Severity severity, std::string text, std::string clock_time = {},
            bool with_clock_time = true);
  void CheckIdentity();
  void Reset();
  void OnCurrentTime(const ClockTime& t);
  void OnCapture(int channel, const ClockTime& t);
  void OnMode(const std::string& mode);
  void OnAntenna(bool fault);
  void OnGoodSatellites(int good);

  std::string clock_;
  std::string endpoint_;
  std::string last_time_;  // the clock's time from its last current-time record
  std::optional<bool> synced_;
  std::optional<bool> antenna_fault_;
  std::optional<std::string> mode_;
  std::optional<bool> few_satellites_;
  std::optional<std::string> active_source_;
  std::optional<bool> clock2_master_;
  std::optional<ClockTime> capture_[2];
  void OnLinkBack();
  // The link: heard at all, told as lost, lost on the last tick, the highest attempt while lost.
  bool heard_ = false;
  bool lost_ = false;
  bool was_lost_ = false;
  int attempts_ = 0;
};

// The clock's time as the events carry it: "YYYY-MM-DDTHH:MM:SS".
std::string ClockTimeText(const ClockTime& t);

}  // namespace quartell::core
