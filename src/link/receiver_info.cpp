/*
 * Converts the clock's receiver information and string-type entries between their fixed byte
 * layouts and structs, and maps oscillator types and feature bits to display names. Decode and
 * Encode walk the same offsets, so a record decoded and encoded again gives back its bytes. Texts
 * are copied as raw byte arrays by GetRaw and PutRaw, not as strings. ApplyStringTypeReply feeds
 * one reply into a table the caller owns.
 */
#include "link/receiver_info.h"

#include <algorithm>
#include <cstring>

#include "link/bytes.h"

namespace quartell::link {
namespace {

// Copies all N bytes, the terminating zero and any bytes behind it included. NeedField is given
// the buffer size, offset and width before the copy.
template <size_t N>
void GetRaw(std::span<const uint8_t> b, size_t off, std::array<char, N>& out) {
  NeedField(b.size(), off, N);
  std::memcpy(out.data(), &b[off], N);
}
template <size_t N>
void PutRaw(std::span<uint8_t> b, size_t off, const std::array<char, N>& in) {
  NeedField(b.size(), off, N);
  std::memcpy(&b[off], in.data(), N);
}

}  // namespace

// Indexed by the oscillator type byte; entry 0 also stands for every type out of range.
const std::array<std::string_view, kOscillatorTypeCount> OscillatorTypeNames = {
    "[unknown]", "TCXO LQ",  "TCXO",     "OCXO LQ", "OCXO MQ",
    "OCXO HQ",   "OCXO XHQ", "RUBIDIUM", "TCXO MQ", "OCXO DHQ"};

// Indexed by feature bit number, bit 0 first: names for bits 0 to 25.
const std::array<std::string_view, kKnownFeatureCount> FeatureNames = {
    "Pulse Per Second",
    "Pulse Per Minute",
    "Programmable Synth.",
    "DCF77 Time Marks",
    "IRIG Out",
    "IRIG In",
    "IPv4 LAN Interface",
    "Multiple Ref. Sources",
    "Receive Timeout",
    "Ignore Lock",
    "5 MHz Output",
    "Ext. Multiple Ref. Src. Cfg.",
    "Optional Settings",
    "Configurable Time Scale",
    "IRIG Control Bits",
    "PTP/IEEE1588",
    "Nav. Engine Settings",
    "Raw IRIG Data",
    "Raw IRIG Time",
    "PTP/IEEE1588 Unicast",
    "General Purpose I/O",
    "Multiple QRFS Instances",
    "10 MHz Output Disabled",
    "Event Logging",
    "ZQM data",
    "HaveQuick",
};

// The layout is packed with no alignment gaps. The 17-byte sw_name ends at 20, so the single byte
// 21 comes before model_name at 22, and the u32 fields at 66 and 70 are unaligned.
ReceiverInfo ReceiverInfo::Decode(std::span<const uint8_t> b) {
  ReceiverInfo r;
  r.model = GetU16(b, 0);
  r.sw_revision = GetU16(b, 2);
  GetRaw(b, 4, r.sw_name);
  r.unused21 = b[21];
  GetRaw(b, 22, r.model_name);
  GetRaw(b, 39, r.serial_number);
  GetRaw(b, 56, r.epld_name);
  r.channels = b[65];
  r.ticks_per_sec = GetU32(b, 66);
  r.features = GetU32(b, 70);
  r.fixed_freq_mantissa = GetU16(b, 74);
  r.fixed_freq_exponent = GetI16(b, 76);
  r.osc_type = b[78];
  r.osc_flags = b[79];
  r.n_ucaps = b[80];
  r.n_comports = b[81];
  r.n_str_types = b[82];
  r.n_prog_outs = b[83];
  r.flags = GetU16(b, 84);
  return r;
}

// Writes every byte from 0 to 85, so the whole record in b is replaced.
void ReceiverInfo::Encode(std::span<uint8_t> b) const {
  PutU16(b, 0, model);
  PutU16(b, 2, sw_revision);
  PutRaw(b, 4, sw_name);
  b[21] = unused21;
  PutRaw(b, 22, model_name);
  PutRaw(b, 39, serial_number);
  PutRaw(b, 56, epld_name);
  b[65] = channels;
  PutU32(b, 66, ticks_per_sec);
  PutU32(b, 70, features);
  PutU16(b, 74, fixed_freq_mantissa);
  PutI16(b, 76, fixed_freq_exponent);
  b[78] = osc_type;
  b[79] = osc_flags;
  b[80] = n_ucaps;
  b[81] = n_comports;
  b[82] = n_str_types;
  b[83] = n_prog_outs;
  PutU16(b, 84, flags);
}

std::string StringTypeEntry::Name() const {
  // Stops at the first zero, or takes all 36 bytes when there is none.
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string(name.begin(), end);
}

// modes sits at 0 and the 36-byte name at 4, 40 bytes in all.
StringTypeEntry StringTypeEntry::Decode(std::span<const uint8_t> b) {
  StringTypeEntry e;
  e.modes = GetU32(b, 0);
  GetRaw(b, 4, e.name);
  return e;
}

void StringTypeEntry::Encode(std::span<uint8_t> b) const {
  PutU32(b, 0, modes);
  PutRaw(b, 4, name);
}

bool ApplyStringTypeReply(std::span<const uint8_t> payload, std::span<StringTypeEntry> table,
                          bool& port_settings_known) {
  if (payload.size() < 2) return false;
  // Any reply with an index says the clock answers for its serial ports.
  port_settings_known = true;
  const uint16_t index = GetU16(payload, 0);
  // Both bounds are checked, so a table shorter than 32 entries is never written past its end.
  if (index >= kStringTypeCount || index >= table.size()) return false;
  // Needs 42 bytes: the 2-byte index plus the 40-byte entry.
  if (payload.size() < 2 + StringTypeEntry::kSize) return false;
  table[index] = StringTypeEntry::Decode(payload.subspan(2));
  return true;
}

std::string_view OscillatorTypeName(unsigned type) {
  // A type of 10 or more falls back to entry 0.
  return type < OscillatorTypeNames.size() ? OscillatorTypeNames[type] : OscillatorTypeNames[0];
}

std::string_view FeatureName(unsigned bit) {
  // Example: bit 25 gives "HaveQuick", and bit 26 gives the fallback text.
  return bit < FeatureNames.size() ? FeatureNames[bit] : std::string_view("Unknown Feature");
}

}  // namespace quartell::link
