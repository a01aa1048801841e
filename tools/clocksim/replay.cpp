#include "clocksim/replay.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "clocksim/codes.h"
#include "clocksim/frame_reader.h"
#include "clocksim/wire.h"

namespace quartell::clocksim {

namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 0x00000001;
constexpr uint32_t kEnhancedPacket = 0x00000006;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kLinkTypeUser0 = 147;
constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptIfTsResol = 9;
constexpr uint16_t kOptEpbFlags = 2;

// A reply that comes this soon after the previous one to the same request belongs to it too
// (one request of all string types is answered by one frame per type).
constexpr double kFollowOn = 0.5;

struct Interface {
  bool ours = false;
  double unit = 1e-6;  // seconds per time stamp unit
};

// Walks the options of a block body from `at` to its end.
template <typename Fn>
void EachOption(std::span<const uint8_t> body, size_t at, Fn fn) {
  while (at + 4 <= body.size()) {
    const uint16_t code = GetU16(body, at);
    const uint16_t len = GetU16(body, at + 2);
    if (code == kOptEnd || at + 4 + len > body.size()) return;
    fn(code, body.subspan(at + 4, len));
    at += 4 + (len + 3u) / 4 * 4;
  }
}

std::optional<RecordedFrame> FrameOf(std::span<const uint8_t> data) {
  if (data.size() < 9 || data[0] != 0x01) return std::nullopt;
  const auto header = data.subspan(1, 8);
  const uint16_t len = GetU16(header, 2);
  if (FrameSum(header.first(6)) != GetU16(header, 6) || data.size() < 9u + len) return std::nullopt;
  const auto payload = data.subspan(9, len);
  if (FrameSum(payload) != GetU16(header, 4)) return std::nullopt;
  RecordedFrame f;
  f.cmd = GetU16(header, 0);
  f.payload.assign(payload.begin(), payload.end());
  return f;
}

bool StartsWith(std::span<const uint8_t> bytes, const std::vector<uint8_t>& prefix) {
  return prefix.size() <= bytes.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::vector<RecordedFrame> ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the recording " + path);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  const std::span<const uint8_t> all(file);

  std::vector<RecordedFrame> frames;
  std::vector<Interface> interfaces;
  bool section = false;
  size_t at = 0;
  while (at + 12 <= all.size()) {
    const uint32_t type = GetU32(all, at);
    const uint32_t total = GetU32(all, at + 4);
    if (total < 12 || total % 4 != 0 || at + total > all.size())
      throw std::runtime_error(path + " is cut short or damaged at byte " + std::to_string(at));
    const auto body = all.subspan(at + 8, total - 12);
    if (type == kSectionHeader) {
      if (body.size() < 16 || GetU32(body, 0) != kByteOrderMagic)
        throw std::runtime_error(path + " is no little-endian pcapng recording");
      section = true;
      interfaces.clear();
    } else if (!section) {
      throw std::runtime_error(path + " is no pcapng recording (it does not start with a section)");
    } else if (type == kInterfaceDescription && body.size() >= 8) {
      Interface i;
      i.ours = GetU16(body, 0) == kLinkTypeUser0;
      EachOption(body, 8, [&i](uint16_t code, std::span<const uint8_t> value) {
        if (code != kOptIfTsResol || value.empty()) return;
        const uint8_t r = value[0];
        i.unit = (r & 0x80) ? std::ldexp(1.0, -(r & 0x7F)) : std::pow(10.0, -r);
      });
      interfaces.push_back(i);
    } else if (type == kEnhancedPacket && body.size() >= 20) {
      const uint32_t id = GetU32(body, 0);
      const uint64_t stamp = (static_cast<uint64_t>(GetU32(body, 4)) << 32) | GetU32(body, 8);
      const uint32_t captured = GetU32(body, 12);
      if (id < interfaces.size() && interfaces[id].ours && 20 + captured <= body.size()) {
        uint32_t direction = 0;
        EachOption(body, 20 + (captured + 3u) / 4 * 4,
                   [&direction](uint16_t code, std::span<const uint8_t> value) {
                     if (code == kOptEpbFlags && value.size() >= 4)
                       direction = GetU32(value, 0) & 3;
                   });
        auto frame = FrameOf(body.subspan(20, captured));
        if (frame && (direction == 1 || direction == 2)) {
          frame->time = static_cast<double>(stamp) * interfaces[id].unit;
          frame->from_clock = direction == 1;
          frames.push_back(std::move(*frame));
        }
      }
    }
    at += total;
  }
  if (!section) throw std::runtime_error(path + " is no pcapng recording");
  if (frames.empty())
    throw std::runtime_error(path + " holds no frame of the clock link (link type 147)");
  return frames;
}

Replay::Replay(const std::vector<RecordedFrame>& frames) {
  // Requests of each code that may still be waiting for their reply, oldest first, and the last
  // one that got a reply.
  struct Asked {
    Key key;
    size_t group;
  };
  std::map<uint16_t, std::deque<Asked>> open;
  std::map<uint16_t, std::pair<Asked, double>> last_answered;
  std::optional<double> first_second;

  for (const RecordedFrame& f : frames) {
    const uint16_t code = f.cmd & kCodeMask;
    if (!f.from_clock) {
      Key key{f.cmd, f.payload};
      auto& groups = replies_[key];
      groups.emplace_back();
      open[code].push_back({key, groups.size() - 1});
      continue;
    }
    const Reply reply{f.time, Frame{f.cmd, f.payload}};
    // Which request this answers: the newest one still open that is bare or names an element
    // the reply starts with; else the oldest open one; else, right after it, the one answered
    // last.
    std::optional<Asked> to;
    auto& waiting = open[code];
    for (auto it = waiting.rbegin(); it != waiting.rend() && !to; ++it) {
      const auto& payload = it->key.second;
      if (payload.empty() || (payload.size() <= 2 && StartsWith(f.payload, payload))) {
        to = *it;
        waiting.erase(std::next(it).base());
      }
    }
    if (!to && !waiting.empty()) {
      to = waiting.front();
      waiting.pop_front();
    }
    if (!to) {
      const auto last = last_answered.find(code);
      if (last != last_answered.end() && f.time - last->second.second <= kFollowOn)
        to = last->second.first;
    }
    if (to) {
      replies_[to->key][to->group].push_back(reply);
      last_answered[code] = {*to, f.time};
      continue;
    }
    // Unasked: gathered by the second it came in.
    if (!first_second) first_second = std::floor(f.time);
    const auto second = static_cast<size_t>(std::floor(f.time) - *first_second);
    if (unasked_.size() <= second) unasked_.resize(second + 1);
    unasked_[second].push_back(reply);
  }
  // Seconds in which the clock sent nothing unasked are not played as silence.
  unasked_.erase(std::remove_if(unasked_.begin(), unasked_.end(),
                                [](const std::vector<Reply>& s) { return s.empty(); }),
                 unasked_.end());
}

bool Replay::Handle(uint16_t cmd, std::span<const uint8_t> payload, double now,
                    std::vector<Frame>& out) {
  const Key key{cmd, std::vector<uint8_t>(payload.begin(), payload.end())};
  const auto it = replies_.find(key);
  if (it == replies_.end()) return false;
  // The n-th time a request is asked it gets what the n-th recorded one got; after the last,
  // the last again.
  const auto& groups = it->second;
  size_t& n = asked_[key];
  const auto& group = groups[std::min(n, groups.size() - 1)];
  ++n;
  for (const Reply& r : group) out.push_back(Replayed(r, now));
  return true;
}

void Replay::Second(double now, std::vector<Frame>& out) {
  if (unasked_.empty()) return;
  for (const Reply& r : unasked_[next_second_]) out.push_back(Replayed(r, now));
  next_second_ = (next_second_ + 1) % unasked_.size();
}

Frame Replay::Replayed(const Reply& reply, double now) const {
  Frame f = reply.frame;
  if ((f.cmd & kCodeMask) != kCodeTimeRecord || f.payload.size() < 32 ||
      GetU16(f.payload, 0) != 0xFFFF)
    return f;
  // The clock's time as recorded, moved on by what has passed since: the time stamp's fraction
  // (100 ns units) is kept apart so that whole seconds stay exact.
  std::tm t{};
  t.tm_year = GetU16(f.payload, 12) - 1900;
  t.tm_mon = f.payload[14] - 1;
  t.tm_mday = f.payload[15];
  t.tm_hour = f.payload[19];
  t.tm_min = f.payload[20];
  t.tm_sec = f.payload[21];
  // Whole seconds and the part of a second apart, so that the sum stays exact.
  const double part = GetI32(f.payload, 22) * 1e-7 + (now - reply.time);
  const double carry = std::floor(part);
  const auto whole = static_cast<time_t>(timegm(&t) + static_cast<time_t>(carry));
  std::tm m{};
  gmtime_r(&whole, &m);
  PutU16(f.payload, 12, static_cast<uint16_t>(m.tm_year + 1900));
  f.payload[14] = static_cast<uint8_t>(m.tm_mon + 1);
  f.payload[15] = static_cast<uint8_t>(m.tm_mday);
  PutU16(f.payload, 16, static_cast<uint16_t>(m.tm_yday + 1));
  f.payload[18] = static_cast<uint8_t>(m.tm_wday);
  f.payload[19] = static_cast<uint8_t>(m.tm_hour);
  f.payload[20] = static_cast<uint8_t>(m.tm_min);
  f.payload[21] = static_cast<uint8_t>(m.tm_sec);
  PutI32(f.payload, 22,
         static_cast<int32_t>(std::min(std::lround((part - carry) * 1e7), 9'999'999L)));
  return f;
}

}  // namespace quartell::clocksim
