/*
 * Reads and writes the receiver's fixed-layout little-endian records field by field at fixed byte
 * offsets, and tests satellite numbers against the used-satellite list. Each Decode and Encode
 * first passes the span's length and the record size to link::NeedField before touching any byte.
 * Decode and Encode of the channel state, the satellite record and the 372-byte status record
 * mirror each other, so a decoded record encodes back to the same bytes at the offsets they cover.
 */
#include "setup/sv_records.h"

#include <algorithm>

#include "link/bytes.h"

namespace quartell::setup {

using link::GetI16;
using link::GetU16;
using link::GetWireF64;
using link::PutI16;
using link::PutU16;
using link::PutWireF64;

ChannelState ChannelState::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  ChannelState s;
  // The first two bytes are read as signed, so a byte of 0xFF gives -1 rather than 255.
  s.channel = static_cast<int8_t>(b[0]);
  s.satellite = static_cast<int8_t>(b[1]);
  s.doppler = GetI16(b, 2);
  s.elevation = GetI16(b, 4);
  s.sync = GetU16(b, 6);
  return s;
}

void ChannelState::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  b[0] = static_cast<uint8_t>(channel);
  b[1] = static_cast<uint8_t>(satellite);
  PutI16(b, 2, doppler);
  PutI16(b, 4, elevation);
  PutU16(b, 6, sync);
}

SatelliteRecord SatelliteRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  SatelliteRecord r;
  r.number = GetU16(b, 0);
  r.flags = GetU16(b, 2);
  r.elevation = GetI16(b, 4);
  r.azimuth = GetI16(b, 6);
  r.doppler = GetI16(b, 8);
  // Bytes 10..17 are kept unread in rest so that Encode writes them back unchanged.
  std::copy(b.begin() + 10, b.begin() + 18, r.rest.begin());
  return r;
}

void SatelliteRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, number);
  PutU16(b, 2, flags);
  PutI16(b, 4, elevation);
  PutI16(b, 6, azimuth);
  PutI16(b, 8, doppler);
  std::copy(rest.begin(), rest.end(), b.begin() + 10);
}

bool IsUsed(const UsedSatellites& used, int satellite) {
  // Negative numbers and kNoSatellite are refused before the search, so an empty place (0xFFFF)
  // never matches: IsUsed(used, 65535) is false even when all four places are empty.
  return satellite >= 0 && satellite != kNoSatellite &&
         std::find(used.begin(), used.end(), static_cast<uint16_t>(satellite)) != used.end();
}

ReceiverStatus372 ReceiverStatus372::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  ReceiverStatus372 r;
  r.reference = GetU16(b, 0);
  r.reference2 = GetU16(b, 2);
  r.reference_time = GetWireF64(b, 4);
  // The four used satellites sit at offsets 26, 28, 30 and 32.
  for (size_t i = 0; i < r.used.size(); ++i) r.used[i] = GetU16(b, 26 + 2 * i);
  r.quality = GetWireF64(b, 172);
  for (size_t i = 0; i < 3; ++i) {
    // Raw x, y, z are at 308, 316 and 324; filtered x, y, z at 340, 348 and 356.
    r.raw[i] = GetWireF64(b, 308 + 8 * i);
    r.filtered[i] = GetWireF64(b, 340 + 8 * i);
  }
  return r;
}

void ReceiverStatus372::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  // The whole record is zeroed first, so bytes no field covers, such as 12..25, are written as 0.
  std::fill(b.begin(), b.begin() + kSize, uint8_t{0});
  PutU16(b, 0, reference);
  PutU16(b, 2, reference2);
  PutWireF64(b, 4, reference_time);
  for (size_t i = 0; i < used.size(); ++i) PutU16(b, 26 + 2 * i, used[i]);
  PutWireF64(b, 172, quality);
  for (size_t i = 0; i < 3; ++i) {
    PutWireF64(b, 308 + 8 * i, raw[i]);
    PutWireF64(b, 340 + 8 * i, filtered[i]);
  }
}

ReceiverStatus350 ReceiverStatus350::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  ReceiverStatus350 r;
  for (size_t i = 0; i < kEntries; ++i) {
    // Entry 2, for example, starts at 32 + 18 * 2 = 68: elevation at 68, Doppler at 72.
    const size_t at = kFirstEntry + kEntrySize * i;
    r.elevation[i] = GetI16(b, at);
    r.doppler[i] = GetI16(b, at + 4);
  }
  return r;
}

}  // namespace quartell::setup
