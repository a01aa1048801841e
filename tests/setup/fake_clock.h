// A clock made of hand-written records behind an in-memory link, for the file commands' tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/core_rig.h"
#include "link/codes.h"
#include "support/memory_transport.h"

namespace quartell::test {

// Every request the clock is sent is answered at once from `records` (by code and index),
// unless the code has fallen silent. A write of a code in `keeps` (a record written with the
// code it is read with) replaces the record; every other write is taken and forgotten.
class FakeClock : public MemoryTransport {
 public:
  using Bytes = std::vector<uint8_t>;
  int Write(const uint8_t* buf, int count) override {
    const int r = MemoryTransport::Write(buf, count);
    // A frame may come in several writes (header, then payload).
    pending_.insert(pending_.end(), buf, buf + count);
    for (;;) {
      while (!pending_.empty() && pending_[0] != 0x01) pending_.erase(pending_.begin());
      if (pending_.size() < 9) break;
      const size_t len = pending_[3] | pending_[4] << 8;
      if (pending_.size() < 9 + len) break;
      const Bytes frame(pending_.begin(), pending_.begin() + static_cast<long>(9 + len));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(9 + len));
      Answer(ParseFrames(frame).at(0));
    }
    return r;
  }
  std::map<std::pair<uint16_t, uint16_t>, Bytes> records;
  std::map<uint16_t, int> silent_after;  // code -> requests answered before it falls silent
  std::set<uint16_t> keeps;              // codes whose writes the clock stores
  std::vector<SentFrame> log;            // every frame sent, in order

  // The frames sent since the last call, without the poll cycle's own requests.
  std::vector<SentFrame> TakeTransferFrames() {
    std::vector<SentFrame> out;
    for (const auto& f : log)
      if (f.code != 0x0400 && f.code != 0x0002 && f.code != 0x020F && f.code != 0x0015 &&
          f.code != 0x0207 && f.code != 0x0005)
        out.push_back(f);
    log.clear();
    return out;
  }

 private:
  void Answer(const SentFrame& f) {
    log.push_back(f);
    const bool request = f.payload.empty() || f.payload.size() == 2 ||
                         (f.code == link::kCodeTimerProgram && f.payload.size() == 1);
    if (!request) {
      if (keeps.count(f.code)) records[{f.code, 0}] = f.payload;
      return;
    }
    const uint16_t index = f.payload.empty()       ? 0
                           : f.payload.size() == 1 ? f.payload[0]
                                                   : f.payload[0] | f.payload[1] << 8;
    const int asked = ++asked_[f.code];
    if (auto s = silent_after.find(f.code); s != silent_after.end() && asked > s->second) return;
    auto it = records.find({f.code, index});
    if (it != records.end()) Feed(ClockFrame(f.code, it->second));
  }
  Bytes pending_;
  std::map<uint16_t, int> asked_;
};

// Puts a fake clock behind the rig's main window, as Connect puts a link, with the timer running.
inline FakeClock* AttachFakeClock(CoreRig& rig) {
  auto t = std::make_unique<FakeClock>();
  FakeClock* clock = t.get();
  rig.wire = clock;
  rig.ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Serial, std::move(t));
  rig.ctx.link->OnFrame = [&rig](const link::LinkFrame& f, uint16_t code) {
    rig.form.ReplyDispatcher(f, code);
  };
  rig.StartTimer();
  return clock;
}

inline std::vector<uint8_t> Filled(size_t n, uint8_t fill) {
  return std::vector<uint8_t>(n, fill);
}

// Receiver information by its offsets: model 5, two COM ports, one string type, one output,
// IRIG (feature bit 4).
inline std::vector<uint8_t> InfoBytes() {
  std::vector<uint8_t> b(86, 0);
  b[0] = 0x05;
  b[2] = 0x14;
  b[3] = 0x02;
  b[70] = 0x10;
  b[81] = 2;
  b[82] = 1;
  b[83] = 1;
  return b;
}

}  // namespace quartell::test
