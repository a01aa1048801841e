/*
 * Moves the almanac between a clock and a 3170-byte file. AlmanacReceiver is a one-way state
 * machine. First asks for satellite 1, and each accepted reply to OnReply copies its bytes into
 * the block at their file offset and returns the next request and status text. It reads 32
 * satellites, then health, UTC and ionospheric records, and ends in Done. Awaited names the code
 * the current phase wants. PlanAlmanacSend goes the other way and cuts a file into its load
 * frames.
 */
#include "setup/almanac_file.h"

#include <algorithm>
#include <cstdio>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::setup {

namespace {

// The request payload is only the satellite number as a u16.
OutFrame SatelliteRequest(uint16_t sv) {
  std::vector<uint8_t> p(2);
  link::PutU16(p, 0, sv);
  return {link::kCodeAlmanacSatellite, p};
}

// Callers make sure from holds n bytes and that at + n fits inside block.
template <typename Dest>
void CopyInto(Dest& block, size_t at, std::span<const uint8_t> from, size_t n) {
  std::copy_n(from.begin(), n, block.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

AlmanacSatelliteRecord AlmanacSatelliteRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  AlmanacSatelliteRecord r;
  r.satellite = link::GetU16(b, 0);
  std::copy_n(b.begin() + 2, kAlmanacSize, r.almanac.begin());
  return r;
}

void AlmanacSatelliteRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  link::PutU16(b, 0, satellite);
  std::copy(almanac.begin(), almanac.end(), b.begin() + 2);
}

AlmanacReceiver::AlmanacReceiver() = default;

OutFrame AlmanacReceiver::First() const {
  return SatelliteRequest(1);
}

uint16_t AlmanacReceiver::Awaited() const {
  switch (phase_) {
    case Phase::Satellites:
      return link::kCodeAlmanacSatellite;
    case Phase::Health:
      return link::kCodeAlmanacConfig;
    case Phase::Utc:
      return link::kCodeUtcParameters;
    case Phase::Iono:
      return link::kCodeIonoCorrection;
    case Phase::Done:
      break;
  }
  // Done awaits nothing and returns 0.
  return 0;
}

AlmanacReceiver::Step AlmanacReceiver::OnReply(uint16_t code, std::span<const uint8_t> payload,
                                               OutFrame& next, std::string& status) {
  switch (phase_) {
    case Phase::Satellites: {
      // 0x0201 is also the GLONASS satellite count a clock sends every second; only a reply
      // the size of an almanac record is one.
      if (code != link::kCodeAlmanacSatellite && code != link::kCodeGlonassCounts) break;
      // A short reply of either code is not counted, so once-a-second count frames under the
      // shared code never advance the read.
      if (payload.size() < AlmanacSatelliteRecord::kSize) break;
      const AlmanacSatelliteRecord r = AlmanacSatelliteRecord::Decode(payload);
      // A number outside 1..32 is not stored but still counts, so its slot keeps its earlier bytes
      // (zero in a fresh receiver). Satellite 3, for example, goes to 162 + 88 × 2 = 338.
      if (r.satellite >= 1 && r.satellite <= AlmanacFile::kSatellites)
        std::copy(r.almanac.begin(), r.almanac.end(),
                  block_.begin() + static_cast<std::ptrdiff_t>(AlmanacFile::SlotOffset(
                                       static_cast<size_t>(r.satellite - 1))));
      // After the fifth accepted reply, for example, SV 6 is asked for, whatever numbers the
      // replies carried.
      ++counter_;
      if (counter_ >= AlmanacFile::kSatellites) {
        phase_ = Phase::Health;
        status = "reading config/health";
        next = {link::kCodeAlmanacConfig, {}};
      } else {
        // At most SV 32 is printed, which fits easily.
        char text[40];
        std::snprintf(text, sizeof text, "reading Almanac for SV %d", counter_ + 1);
        status = text;
        next = SatelliteRequest(static_cast<uint16_t>(counter_ + 1));
      }
      return Step::Next;
    }
    case Phase::Health:
      // Each later phase accepts only its own code with at least its section's size; payload bytes
      // beyond the section are dropped.
      if (code != link::kCodeAlmanacConfig || payload.size() < AlmanacFile::kHealthSize) break;
      CopyInto(block_, AlmanacFile::kHealthOffset, payload, AlmanacFile::kHealthSize);
      phase_ = Phase::Utc;
      status = "reading UTC parameter";
      next = {link::kCodeUtcParameters, {}};
      return Step::Next;
    case Phase::Utc:
      if (code != link::kCodeUtcParameters || payload.size() < AlmanacFile::kUtcSize) break;
      CopyInto(block_, AlmanacFile::kUtcOffset, payload, AlmanacFile::kUtcSize);
      phase_ = Phase::Iono;
      status = "reading ionospheric corrections";
      next = {link::kCodeIonoCorrection, {}};
      return Step::Next;
    case Phase::Iono:
      if (code != link::kCodeIonoCorrection || payload.size() < AlmanacFile::kIonoSize) break;
      CopyInto(block_, AlmanacFile::kIonoOffset, payload, AlmanacFile::kIonoSize);
      phase_ = Phase::Done;
      status = "...done";
      // next is left as it was passed in.
      return Step::Done;
    case Phase::Done:
      break;
  }
  // A reply the phase does not accept, and any reply after Done, leaves next and status untouched.
  return Step::Ignored;
}

std::optional<std::vector<OutFrame>> PlanAlmanacSend(std::span<const uint8_t> file) {
  // Any other size is refused up front, so every slice below stays inside the file.
  if (file.size() != AlmanacFile::kSize) return std::nullopt;
  std::vector<OutFrame> frames;
  // Satellite k + 1 comes from slot k; the spare slot at kSpareOffset is never sent.
  for (size_t k = 0; k < AlmanacFile::kSatellites; ++k) {
    AlmanacSatelliteRecord r;
    r.satellite = static_cast<uint16_t>(k + 1);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(AlmanacFile::SlotOffset(k)),
                AlmanacSatelliteRecord::kAlmanacSize, r.almanac.begin());
    std::vector<uint8_t> p(AlmanacSatelliteRecord::kSize);
    r.Encode(p);
    frames.push_back({link::kCodeAlmanacSatellite, p});
  }
  auto part = [&file](size_t at, size_t n) {
    const auto b = file.begin() + static_cast<std::ptrdiff_t>(at);
    return std::vector<uint8_t>(b, b + static_cast<std::ptrdiff_t>(n));
  };
  // The trailing records follow the order the receiver reads them in.
  frames.push_back(
      {link::kCodeAlmanacConfig, part(AlmanacFile::kHealthOffset, AlmanacFile::kHealthSize)});
  frames.push_back(
      {link::kCodeUtcParameters, part(AlmanacFile::kUtcOffset, AlmanacFile::kUtcSize)});
  frames.push_back(
      {link::kCodeIonoCorrection, part(AlmanacFile::kIonoOffset, AlmanacFile::kIonoSize)});
  return frames;
}

}  // namespace quartell::setup
