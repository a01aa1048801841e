/*
 * Converts the changeover unit's 16-byte status record and 8-byte control record between bytes and
 * structs at fixed offsets. Each direction checks the buffer with NeedField first.
 */
#include "link/scu_record.h"

#include <algorithm>

#include "link/bytes.h"

namespace quartell::link {

ScuStatusRecord ScuStatusRecord::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  ScuStatusRecord r;
  // The ten unused bytes are copied as they are, so Encode gives them back unchanged.
  std::copy_n(b.begin(), r.unused.size(), r.unused.begin());
  r.clock1_unselectable = b[10];
  r.clock2_unselectable = b[11];
  r.status = GetU16(b, 12);
  r.control = GetU16(b, 14);
  return r;
}

void ScuStatusRecord::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  std::copy(unused.begin(), unused.end(), b.begin());
  b[10] = clock1_unselectable;
  b[11] = clock2_unselectable;
  PutU16(b, 12, status);
  PutU16(b, 14, control);
}

ScuControlRecord ScuControlRecord::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  return ScuControlRecord{GetU16(b, 0), GetU16(b, 2)};
}

void ScuControlRecord::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  // Bytes 4 to 7 are zeroed; only mask and value carry data.
  std::fill_n(b.begin(), kSize, uint8_t{0});
  PutU16(b, 0, mask);
  PutU16(b, 2, value);
}

}  // namespace quartell::link
