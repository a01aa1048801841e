#include "core/event_detector.h"

#include <algorithm>
#include <cstdio>

#include "link/bytes.h"
#include "link/codes.h"
#include "link/scu_record.h"

namespace quartell::core {

namespace {

// The receiver status reply of type-1 receivers carries the mode (see the status display).
constexpr uint16_t kStatusLenType1 = 942;
constexpr size_t kStatusModeOffset = 335;

// The capture's fraction of the second, 100 ns units as the clock counts them.
std::string Fraction(const ClockTime& t) {
  char buf[24];
  std::snprintf(buf, sizeof buf, ".%07ld", static_cast<long>(t.fraction));
  return buf;
}

}  // namespace

std::string ClockTimeText(const ClockTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year},
                unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second});
  return buf;
}

void EventDetector::Emit(EventKind kind, Severity severity, std::string text,
                         std::string clock_time, bool with_clock_time) {
  if (!sink) return;
  Event e;
  e.host_time = now ? now() : std::chrono::system_clock::now();
  e.clock_time = clock_time.empty() && with_clock_time ? last_time_ : std::move(clock_time);
  e.clock = clock_;
  e.kind = kind;
  e.severity = severity;
  e.text = std::move(text);
  sink(std::move(e));
}

void EventDetector::Reset() {
  last_time_.clear();
  synced_.reset();
  antenna_fault_.reset();
  mode_.reset();
  few_satellites_.reset();
  active_source_.reset();
  clock2_master_.reset();
  capture_[0].reset();
  capture_[1].reset();
}

void EventDetector::CheckIdentity() {
  if (!identity) return;
  // The identification shown may change its form while the clock is the same (without receiver
  // information for a while, an older clock's identification text stands in): only another link
  // starts afresh. The events take
  // the latest, unless it is only the start of the fuller one known (the serial number missing).
  std::string id = identity();
  if (!id.empty() && clock_.rfind(id, 0) != 0) clock_ = std::move(id);
}

void EventDetector::OnReply(const link::LinkFrame& frame, uint16_t code) {
  heard_ = true;
  CheckIdentity();
  // Told before what the first reply says.
  if (lost_) OnLinkBack();
  const std::span<const uint8_t> p = frame.payload;
  switch (code) {
    case link::kCodeTimeRecord:
    case link::kCodeCaptureEvent:
      if (p.size() >= TimeRecord::kSize) {
        const TimeRecord r = TimeRecord::Decode(p);
        if (r.channel == TimeRecord::kCurrentTime)
          OnCurrentTime(r.time);
        else
          OnCapture(r.channel == 0 ? 0 : 1, r.time);
      }
      break;
    case link::kCodeAntennaState:
      if (p.size() >= 2) OnAntenna(link::GetU16(p, 0) != 0);
      break;
    case link::kCodeReceiverMode:
      if (p.size() >= 2) OnMode(ModeText(link::GetU16(p, 0)));
      break;
    case link::kCodeReceiverStatus:
      if (frame.len == kStatusLenType1 && p.size() > kStatusModeOffset)
        OnMode(ModeText(static_cast<int8_t>(p[kStatusModeOffset])));
      break;
    case link::kCodeLongWaveStatus:
      if (p.size() >= 4) OnMode(CorrelationText(p[1]));
      break;
    case link::kCodeSatelliteCounts:
      if (p.size() >= 6) OnGoodSatellites(link::GetU16(p, 2));
      break;
    case link::kCodeQrfStatus:
      if (active_source) {
        if (auto active = active_source(p)) {
          if (active_source_ && *active_source_ != active->name)
            Emit(EventKind::kReference, Severity::kWarning,
                 "active reference now " + active->name + " (was " + *active_source_ + ")");
          active_source_ = active->name;
        }
      }
      break;
    case link::kCodeScu:
      if (frame.len == link::ScuStatusRecord::kSize && p.size() >= link::ScuStatusRecord::kSize) {
        const auto status = link::ScuStatusRecord::Decode(p);
        const bool clock2 = (status.status & link::ScuStatusRecord::kClock2IsMaster) != 0;
        if (clock2_master_ && *clock2_master_ != clock2)
          Emit(EventKind::kChangeover, Severity::kWarning,
               std::string("changeover unit: clock ") + (clock2 ? "2" : "1") +
                   " is master now (was clock " + (clock2 ? "1" : "2") + ")");
        clock2_master_ = clock2;
      }
      break;
    default:
      break;
  }
}

void EventDetector::OnCurrentTime(const ClockTime& t) {
  last_time_ = ClockTimeText(t);
  // The cause before its effect: an antenna fault takes the lock with it.
  OnAntenna((t.status & ClockTime::kStatusAntennaFault) != 0);
  const bool synced = (t.status & ClockTime::kStatusNotSynced) == 0;
  if (synced_ && *synced_ != synced) {
    if (synced)
      Emit(EventKind::kSync, Severity::kInfo, "synchronised again");
    else
      Emit(EventKind::kSync, Severity::kAlarm, "not synchronised");
  }
  synced_ = synced;
}

void EventDetector::OnAntenna(bool fault) {
  if (antenna_fault_ && *antenna_fault_ != fault) {
    if (fault)
      Emit(EventKind::kAntenna, Severity::kAlarm, "antenna fault");
    else
      Emit(EventKind::kAntenna, Severity::kInfo, "antenna fault cleared");
  }
  antenna_fault_ = fault;
}

void EventDetector::OnMode(const std::string& mode) {
  if (mode_ && *mode_ != mode)
    Emit(EventKind::kMode, Severity::kInfo, "receiver mode " + mode + " (was " + *mode_ + ")");
  mode_ = mode;
}

void EventDetector::OnGoodSatellites(int good) {
  const bool few = good < min_good_satellites;
  const std::string counts = std::to_string(good) + " good satellites (threshold " +
                             std::to_string(min_good_satellites) + ")";
  if (few_satellites_ && *few_satellites_ != few) {
    if (few)
      Emit(EventKind::kSatellites, Severity::kWarning, "too few satellites: " + counts);
    else
      Emit(EventKind::kSatellites, Severity::kInfo, "enough satellites again: " + counts);
  }
  few_satellites_ = few;
}

void EventDetector::OnCapture(int channel, const ClockTime& t) {
  std::optional<ClockTime>& last = capture_[channel];
  // The clock answers with its latest capture each time it is asked: only a new one is news.
  if (last && !(*last == t))
    Emit(EventKind::kCapture, Severity::kInfo,
         "capture input " + std::to_string(channel) + " at " + ClockTimeText(t) + Fraction(t),
         ClockTimeText(t));
  last = t;
}

void EventDetector::OnLinkState(bool lost, int attempt, const std::string& endpoint) {
  if (endpoint != endpoint_) {
    // Another clock: its first readings are not changes of the one before.
    if (!endpoint_.empty()) {
      Reset();
      clock_.clear();
      lost_ = false;
      heard_ = false;
    }
    endpoint_ = endpoint;
  }
  // Only a link that was heard can be lost; it is lost once as it goes, however long the
  // reconnect then takes, and back with the first reply (OnReply).
  if (lost && !was_lost_ && heard_ && !lost_) {
    lost_ = true;
    attempts_ = 0;
    Emit(EventKind::kLink, Severity::kAlarm, "link to " + endpoint_ + " lost", {}, false);
  }
  if (lost) attempts_ = std::max(attempts_, attempt);
  was_lost_ = lost;
}

void EventDetector::OnLinkBack() {
  lost_ = false;
  std::string text = "link to " + endpoint_ + " back";
  if (attempts_ > 0)
    text += " after " + std::to_string(attempts_) + (attempts_ == 1 ? " attempt" : " attempts");
  Emit(EventKind::kLink, Severity::kInfo, text, {}, false);
}

}  // namespace quartell::core
