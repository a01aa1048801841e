/*
 * Encodes the clock's descriptive records into their fixed byte layouts and decodes the changeover
 * unit's control command. Each encoder starts from a zero-filled buffer of the record's full size,
 * so any gap or unset byte goes out as zero.
 */
#include "clocksim/device_records.h"

#include "clocksim/wire.h"

namespace quartell::clocksim {

std::vector<uint8_t> ReceiverInfoFields::Encode() const {
  std::vector<uint8_t> r(kSize, 0);
  PutU16(r, 0, model);
  PutU16(r, 2, sw_revision);
  PutText(r, 4, 17, sw_name);
  PutText(r, 22, 17, model_name);
  PutText(r, 39, 17, serial_number);
  PutText(r, 56, 9, epld_name);
  r[65] = channels;
  PutU32(r, 66, ticks_per_second);
  PutU32(r, 70, features);
  PutU16(r, 74, fixed_freq_mantissa);
  PutI16(r, 76, fixed_freq_exponent);
  r[78] = oscillator_type;
  r[79] = oscillator_flags;
  r[80] = capture_inputs;
  r[81] = serial_ports;
  r[82] = string_types;
  r[83] = prog_outputs;
  PutU16(r, 84, flags);
  return r;
}

std::vector<uint8_t> StringTypeReply(uint16_t index, uint32_t modes, const std::string& name) {
  // The reply is 42 bytes: the 2-byte index, then the 40-byte entry, whose name takes the 36 bytes
  // from offset 6.
  std::vector<uint8_t> r(2 + 40, 0);
  PutU16(r, 0, index);
  PutU32(r, 2, modes);
  PutText(r, 6, 36, name);
  return r;
}

namespace scu {

std::vector<uint8_t> Status(uint16_t status, uint16_t control) {
  std::vector<uint8_t> r(kStatusSize, 0);
  PutU16(r, 12, status);
  PutU16(r, 14, control);
  return r;
}

Control DecodeControl(std::span<const uint8_t> record) {
  // Only the mask and the new values are read; the four trailing bytes are ignored.
  return {GetU16(record, 0), GetU16(record, 2)};
}

}  // namespace scu

}  // namespace quartell::clocksim
