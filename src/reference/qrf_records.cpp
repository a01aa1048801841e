/*
 * Turns the multi-reference clock's binary records into structs and back, and turns source types
 * and measured offsets into the texts the reference window shows. Each Decode passes the span's
 * size to NeedField against the record's kSize before reading fields at fixed byte offsets, and
 * each Encode writes them at the same offsets. The info replies begin with their settings record,
 * so their Decode and Encode hand bytes from offset 0 to the settings record. A settings record
 * for a slot is cut from the slot's own encoding, so the two layouts stay in step.
 */
#include "reference/qrf_records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "link/bytes.h"

namespace quartell::reference {

using link::GetI16;
using link::GetI32;
using link::GetU16;
using link::GetU32;
using link::NeedField;
using link::PutI16;
using link::PutI32;
using link::PutU16;
using link::PutU32;

std::string InstanceText(uint8_t type, uint8_t number) {
  const char* name = type < kReferenceTypeNames.size() ? kReferenceTypeNames[type] : "Unknown";
  char buf[64];
  // The number's high nibble comes first: type 0 with number 0x23 gives "GPS ( 2|3 )".
  std::snprintf(buf, sizeof buf, "%s ( %d|%d )", name, number >> 4, number & 0x0F);
  return buf;
}

std::string OffsetText(int32_t seconds, int32_t nanoseconds) {
  char buf[48];
  // Widened before taking the absolute value, so INT32_MIN does not overflow; only the seconds
  // choose the sign on this path.
  const int64_t n_abs = std::llabs(static_cast<int64_t>(nanoseconds));
  if (seconds != 0) {
    const char sign = seconds > 0 ? '+' : '-';
    const int64_t a = std::llabs(static_cast<int64_t>(seconds));
    // The hours count is a byte: a day and more wraps.
    const int hours = static_cast<int>((a / 3600) % 256);
    const int minutes = static_cast<int>((a % 3600) / 60);
    const int secs = static_cast<int>(a % 60);
    // Only the tenths of the nanoseconds are kept; 5 s and 300000000 ns prints "+  5.3s".
    const long long tenths = n_abs / 100000000;
    if (hours != 0) {
      std::snprintf(buf, sizeof buf, "%c %3dh %02dm", sign, hours, minutes);
    } else if (minutes != 0) {
      std::snprintf(buf, sizeof buf, "%c %2dm %02ds", sign, minutes, secs);
    } else {
      std::snprintf(buf, sizeof buf, "%c %2d.%01llds", sign, secs, tenths);
    }
    return buf;
  }
  // Three significant places: divide by ten until fewer than four digits are left, then print
  // the value before the last division split at the unit's point.
  const char sign = nanoseconds > 0 ? '+' : '-';
  int64_t x = n_abs;
  int64_t before = x;
  int k = 0;
  // `before` always ends with four digits (1000..9999) once any division has run, and the cap k <
  // 7 stops at seconds.
  while (x >= 1000 && k < 7) {
    before = x;
    x /= 10;
    ++k;
  }
  // Below 1000 ns nothing was divided; 999 ns prints "+ 999.0ns".
  if (k == 0) {
    std::snprintf(buf, sizeof buf, "%c %3d.%1d%s", sign, static_cast<int>(x), 0, "ns");
    return buf;
  }
  static constexpr const char* kFormats[3] = {"%c %1lld.%03lld%s", "%c %2lld.%02lld%s",
                                              "%c %3lld.%1lld%s"};
  // A whole second or more without a seconds part still gets a unit: seconds.
  static constexpr const char* kUnits[8] = {"ns", "us", "us", "us", "ms", "ms", "ms", "s"};
  // k counts the divisions, and (k - 1) % 3 places the point in the four-digit `before`: 1234 ns
  // gives k 1, d 1000, "+ 1.234us"; 12340000 ns gives k 5, d 100, "+ 12.34ms".
  const int r = (k - 1) % 3;
  const int64_t d = r == 0 ? 1000 : (r == 1 ? 100 : 10);
  std::snprintf(buf, sizeof buf, kFormats[r], sign, static_cast<long long>(before / d),
                static_cast<long long>(before % d), kUnits[k]);
  return buf;
}

QrfInstanceRecord QrfInstanceRecord::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  QrfInstanceRecord r;
  r.index = GetU16(b, 0);
  r.type = b[2];
  r.number = b[3];
  r.reserved4 = GetU16(b, 4);
  r.delay_ns = GetI32(b, 6);
  r.delay_s = GetI32(b, 10);
  std::copy_n(b.begin() + 14, r.reserved14.size(), r.reserved14.begin());
  r.reserved26 = b[26];
  r.flags = b[27];
  std::copy_n(b.begin() + 28, 2, r.reserved28.begin());
  r.count = b[30];
  r.priority = b[31];
  std::copy_n(b.begin() + 32, 2, r.reserved32.begin());
  return r;
}

// Every byte 0..33 is written, the uninterpreted ones from their kept copies, so a decoded slot
// encodes back to the same bytes.
void QrfInstanceRecord::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  PutU16(b, 0, index);
  b[2] = type;
  b[3] = number;
  PutU16(b, 4, reserved4);
  PutI32(b, 6, delay_ns);
  PutI32(b, 10, delay_s);
  std::copy(reserved14.begin(), reserved14.end(), b.begin() + 14);
  b[26] = reserved26;
  b[27] = flags;
  std::copy(reserved28.begin(), reserved28.end(), b.begin() + 28);
  b[30] = count;
  b[31] = priority;
  std::copy(reserved32.begin(), reserved32.end(), b.begin() + 32);
}

// The first 26 bytes are index, type, number, bytes 4..5, the path delay and bytes 14..25; flags,
// n and p are not sent.
std::array<uint8_t, QrfSettingsRecord::kSize> QrfSettingsRecord::Of(const QrfInstanceRecord& slot) {
  std::array<uint8_t, QrfInstanceRecord::kSize> whole{};
  slot.Encode(whole);
  std::array<uint8_t, kSize> r{};
  std::copy_n(whole.begin(), kSize, r.begin());
  return r;
}

std::array<uint8_t, QrfSettingsRecord::kSize> QrfSettingsRecord::End() {
  // Zero-initialised, so only the index bytes differ from zero.
  std::array<uint8_t, kSize> r{};
  PutU16(r, 0, kEndIndex);
  return r;
}

QrfStatusRecord QrfStatusRecord::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  QrfStatusRecord r;
  r.index = GetU16(b, 0);
  r.type = b[2];
  r.number = b[3];
  r.flags = GetU16(b, 4);
  r.offset_ns = GetI32(b, 6);
  r.offset_s = GetI32(b, 10);
  r.reserved14 = GetU32(b, 14);
  return r;
}

void QrfStatusRecord::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  PutU16(b, 0, index);
  b[2] = type;
  b[3] = number;
  PutU16(b, 4, flags);
  PutI32(b, 6, offset_ns);
  PutI32(b, 10, offset_s);
  PutU32(b, 14, reserved14);
}

TimeCodeInputSettings TimeCodeInputSettings::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  return {GetU16(b, 0), GetU16(b, 2)};
}

void TimeCodeInputSettings::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  PutU16(b, 0, format);
  PutU16(b, 2, flags);
}

TimeCodeInputInfo TimeCodeInputInfo::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  // The settings are read from the same span's first four bytes; it already holds the eight bytes
  // NeedField checked, so the inner check on four passes.
  return {TimeCodeInputSettings::Decode(b), GetU32(b, 4)};
}

void TimeCodeInputInfo::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  settings.Encode(b);
  PutU32(b, 4, supported);
}

TimeCodeInputOffset TimeCodeInputOffset::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  return {GetI16(b, 0)};
}

void TimeCodeInputOffset::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  PutI16(b, 0, minutes);
}

HaveQuickInputSettings HaveQuickInputSettings::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  return {GetU16(b, 0), GetU16(b, 2), GetI32(b, 4)};
}

void HaveQuickInputSettings::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  // Zeroed first so bytes 8..15, which have no field, go out as 0.
  std::fill_n(b.begin(), kSize, uint8_t{0});
  PutU16(b, 0, format);
  PutU16(b, 2, flags);
  PutI32(b, 4, offset_s);
}

HaveQuickInputInfo HaveQuickInputInfo::Decode(std::span<const uint8_t> b) {
  NeedField(b.size(), 0, kSize);
  return {HaveQuickInputSettings::Decode(b), GetU32(b, 16), GetU16(b, 20)};
}

void HaveQuickInputInfo::Encode(std::span<uint8_t> b) const {
  NeedField(b.size(), 0, kSize);
  // The settings' Encode zeroes and fills bytes 0..15; the supported masks follow at 16 and 20.
  settings.Encode(b);
  PutU32(b, 16, supported);
  PutU16(b, 20, supported_flags);
}

}  // namespace quartell::reference
