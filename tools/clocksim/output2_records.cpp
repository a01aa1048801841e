/*
 * Builds the starting byte records of the synthesizer, IRIG, GPIO and HaveQuick outputs, and
 * merges written records into them field by field through the wire helpers. The IRIG, GPIO and
 * HaveQuick write functions check each written field against the capability mask kept in the
 * stored record itself. A field that is not offered keeps its stored value. So the record must
 * first come from the matching builder here. The synthesizer limits are fixed constants.
 */
#include "clocksim/output2_records.h"

#include <algorithm>

#include "clocksim/wire.h"

namespace quartell::clocksim::output2 {

namespace {

// In range 5, a value of 5000 is stored as 1000; in range 4 it stays 5000.
constexpr uint16_t kSynthMaxRange = 5;
constexpr uint16_t kSynthMaxValue = 9999;
constexpr uint16_t kSynthTopValue = 1000;
constexpr int kSynthMaxPhase = 3600;
// One per IRIG code, matching the 17 bits (0x1FFFF) that IrigInfoRecord sets in its mask.
constexpr uint16_t kIrigCodes = 17;
// Slip cap for GPIO types 0 and 3: a written slip of 5000 is stored as 3000.
constexpr uint32_t kMaxSlip = 3000;
constexpr uint8_t kFirstSaBit = 4;
constexpr uint8_t kLastSaBit = 8;
// Six formats, matching the six bits 0x3F that HaveQuickInfoRecord sets at offset 16.
constexpr uint16_t kHaveQuickFormats = 6;

// Offsets of the GPIO info record: index, then the settings at 4, the capabilities at 40.
constexpr size_t kSettings = 4;
// Settings run from 4 to 40, which is 36 bytes, so the 36-byte copy in ApplyGpioWrite ends exactly
// where the capabilities begin and never overwrites them.
constexpr size_t kCaps = 40;

// Indexes of 32 or more answer false instead of shifting out of range, so values taken straight
// from a write can be tested.
bool Bit(uint32_t mask, uint32_t i) {
  return i < 32 && ((mask >> i) & 1u) != 0;
}

// Only the low nibble counts, then it is clamped to 4..8: 0x13 gives 3 and is stored as 4; 0x0A
// gives 10 and is stored as 8.
uint8_t SaBit(uint8_t b) {
  return static_cast<uint8_t>(std::clamp<int>(b & 0x0F, kFirstSaBit, kLastSaBit));
}

}  // namespace

std::vector<uint8_t> SynthesizerRecord() {
  std::vector<uint8_t> r(6, 0);
  PutU16(r, 0, 1000);
  PutU16(r, 2, 4);  // 1,000 MHz
  return r;
}

// The write must hold at least 6 bytes. A refused range returns false before `stored` is touched.
// Otherwise the whole 6-byte record is rebuilt from the clamped fields.
bool LimitSynthesizer(std::span<const uint8_t> write, std::vector<uint8_t>& stored) {
  const uint16_t range = GetU16(write, 2);
  if (range > kSynthMaxRange) return false;
  uint16_t value = std::min(GetU16(write, 0), kSynthMaxValue);
  if (range == kSynthMaxRange) value = std::min(value, kSynthTopValue);
  const int phase = std::clamp<int>(GetI16(write, 4), -kSynthMaxPhase, kSynthMaxPhase);
  stored.assign(6, 0);
  PutU16(stored, 0, value);
  PutU16(stored, 2, range);
  PutI16(stored, 4, static_cast<int16_t>(phase));
  return true;
}

std::vector<uint8_t> IrigInfoRecord() {
  std::vector<uint8_t> r(8, 0);
  PutU16(r, 0, 5);  // IEEE1344
  PutU32(r, 4, 0x1FFFF);
  return r;
}

// The code is taken only if the record's own mask offers it; otherwise the old code stays. The
// flags are always taken: a write of flags 0x0007 stores 3.
void ApplyIrigWrite(std::vector<uint8_t>& info, std::span<const uint8_t> write) {
  const uint16_t code = GetU16(write, 0);
  if (code < kIrigCodes && Bit(GetU32(info, 4), code)) PutU16(info, 0, code);
  PutU16(info, 2, GetU16(write, 2) & 0x0003);
}

std::vector<uint8_t> GpioSummaryRecord() {
  std::vector<uint8_t> r(12, 0);
  PutU32(r, 0, 5);
  PutU32(r, 4, 2);
  PutU32(r, 8, 3);
  return r;
}

// GPIO g gets g as its index, its configured type and its hardware type. So ApplyGpioWrite accepts
// only writes of type g, checked against the masks at kCaps + 12 set here. GPIO 1 has no further
// fields.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> GpioInfoRecords() {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
  for (uint32_t g = 0; g < 5; ++g) {
    std::vector<uint8_t> info(80, 0);
    PutU32(info, 0, g);
    PutU32(info, kSettings, g);  // configured type
    PutU32(info, kCaps, g);      // hardware type
    switch (g) {
      case 0:  // frequency input: 10 MHz, at most 1 cycle of slip
        PutU32(info, kSettings + 12, 10000000);
        PutU32(info, kSettings + 20, 1000);
        break;
      case 2:  // fixed frequency output: 10MHz of all eight
        PutU32(info, kSettings + 12, 6);
        PutU32(info, kCaps + 12, 0xFF);
        break;
      case 3:  // BITS input: E1 framed, 1,5 cycles, minimum SSM 0010, Sa4
        PutU32(info, kSettings + 12, 0);
        PutU32(info, kSettings + 20, 1500);
        info[kSettings + 24] = 0x02;
        info[kSettings + 25] = 4;
        PutU32(info, kSettings + 28, 3);
        PutU32(info, kCaps + 12, 0x0F);
        break;
      case 4:  // BITS output: T1 timing, Sa8, SSM 0100, BOC 1110; no E1 timing
        PutU32(info, kSettings + 12, 3);
        info[kSettings + 20] = 8;
        info[kSettings + 21] = 0x04;
        info[kSettings + 22] = 0x0E;
        PutU32(info, kCaps + 12, 0x0B);
        break;
      default:
        break;
    }
    out.emplace_back(static_cast<uint16_t>(g), std::move(info));
  }
  return out;
}

// `settings` must hold at least 36 bytes. A write whose type differs from the hardware type is
// dropped whole. Otherwise the fields are corrected in a copy, and the copy replaces the settings
// block at once. Types without a case below are copied unchecked.
void ApplyGpioWrite(std::vector<uint8_t>& info, std::span<const uint8_t> settings) {
  const uint32_t hardware = GetU32(info, kCaps);
  const uint32_t mask = GetU32(info, kCaps + 12);
  if (GetU32(settings, 0) != hardware) return;
  std::vector<uint8_t> s(settings.begin(), settings.begin() + 36);
  const uint32_t old_value = GetU32(info, kSettings + 12);
  switch (hardware) {
    case 0:
      PutU32(s, 16, 0);
      PutU32(s, 20, std::min(GetU32(s, 20), kMaxSlip));
      break;
    case 2:
      // A value with no bit in the mask keeps the stored one: GPIO 2's mask 0xFF accepts 0..7, so
      // 9 is refused.
      if (!Bit(mask & 0xFF, GetU32(s, 12))) PutU32(s, 12, old_value);
      break;
    case 3:
      if (!Bit(mask & 0x0F, GetU32(s, 12))) PutU32(s, 12, old_value);
      PutU32(s, 20, std::min(GetU32(s, 20), kMaxSlip));
      // For a write of slip 5000 and Sa 2, the record stores 3000 and 4.
      s[24] = s[24] & 0x0F;
      s[25] = SaBit(s[25]);
      break;
    case 4:
      if (!Bit(mask & 0x0F, GetU32(s, 12))) PutU32(s, 12, old_value);
      s[20] = SaBit(s[20]);
      s[21] = s[21] & 0x0F;
      s[22] = s[22] & 0x0F;
      break;
    default:
      break;
  }
  std::copy(s.begin(), s.end(), info.begin() + kSettings);
}

std::vector<uint8_t> HaveQuickInfoRecord() {
  std::vector<uint8_t> r(24, 0);
  PutU16(r, 0, 0);
  PutU32(r, 16, 0x3F);
  PutU32(r, 20, 0x03);
  return r;
}

// An unoffered format, or one outside 0..5, keeps the stored one. The options are always stored,
// but only with bits that are both written and offered: 0x0007 against 0x03 gives 3.
void ApplyHaveQuickWrite(std::vector<uint8_t>& info, std::span<const uint8_t> write) {
  const uint16_t format = GetU16(write, 0);
  if (format < kHaveQuickFormats && Bit(GetU32(info, 16), format)) PutU16(info, 0, format);
  PutU16(info, 2, static_cast<uint16_t>(GetU16(write, 2) & GetU32(info, 20) & 0x0003));
}

}  // namespace quartell::clocksim::output2
