/*
 * Converts the two legacy records between their byte layout and their fields, checking the length
 * through NeedField first. PutCom0 and Com0AtReset work on encoded bytes directly and touch or
 * read only COM0's first eight bytes. The rest of a record read from the clock therefore goes back
 * unchanged.
 */
#include "setup/legacy_port_record.h"

#include "link/bytes.h"

namespace quartell::setup {

using link::GetText;
using link::GetU16;
using link::GetU32;
using link::NeedField;
using link::PutText;
using link::PutU16;
using link::PutU32;

LegacyPortRecord LegacyPortRecord::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  LegacyPortRecord r;
  r.baud0 = GetU32(b, kCom0BaudOffset);
  r.framing0 = GetText(b, kCom0FramingOffset, kFramingField);
  // The unused words are kept, so an encode after a decode writes them back as they came.
  r.unused8 = GetU16(b, 8);
  r.baud1 = GetU32(b, 10);
  r.framing1 = GetText(b, 14, kFramingField);
  r.unused18 = GetU16(b, 18);
  r.mode0 = b[20];
  r.mode1 = b[21];
  return r;
}

void LegacyPortRecord::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  PutU32(b, kCom0BaudOffset, baud0);
  PutText(b, kCom0FramingOffset, kFramingField, framing0);
  PutU16(b, 8, unused8);
  PutU32(b, 10, baud1);
  PutText(b, 14, kFramingField, framing1);
  PutU16(b, 18, unused18);
  b[20] = mode0;
  b[21] = mode1;
}

void PutCom0(std::span<uint8_t> record, uint32_t baud, std::string_view framing) {
  NeedField(record.size(), 0, LegacyPortRecord::kSize);
  PutU32(record, LegacyPortRecord::kCom0BaudOffset, baud);
  // Bytes 8..21 stay as they are, COM1 and both mode indexes included.
  PutText(record, LegacyPortRecord::kCom0FramingOffset, LegacyPortRecord::kFramingField, framing);
}

bool Com0AtReset(std::span<const uint8_t> record) {
  // Both must match: 19200 with "7E1" is not at reset.
  return GetU32(record, LegacyPortRecord::kCom0BaudOffset) == kCom0ResetBaud &&
         GetText(record, LegacyPortRecord::kCom0FramingOffset, LegacyPortRecord::kFramingField) ==
             kCom0ResetFraming;
}

LegacyStringRecord LegacyStringRecord::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  LegacyStringRecord r;
  r.string0 = GetU16(b, 0);
  r.string1 = GetU16(b, 2);
  return r;
}

void LegacyStringRecord::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  PutU16(b, 0, string0);
  PutU16(b, 2, string1);
  // Bytes 4..7 are zero whatever the clock sent, since Decode does not keep them.
  PutU32(b, 4, 0);
}

}  // namespace quartell::setup
