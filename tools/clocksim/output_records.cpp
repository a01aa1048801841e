/*
 * Builds the starting byte records of serial ports, pulse outputs and timer programs from fixed
 * per-port and per-output tables, and merges writes into stored records. Ports and outputs keep
 * their capability masks inside their own records, and their write functions check each written
 * field against those masks. A field that is not offered keeps its old value. Timer programs and
 * enable flags are checked against fixed values instead. A record or write shorter than expected
 * is left unchanged.
 */
#include "clocksim/output_records.h"

#include <algorithm>
#include <array>
#include <string>

#include "clocksim/wire.h"

namespace quartell::clocksim {

namespace {

// Position i in these tables is bit i of a port's baud and framing masks: port 1's 0x3C sets bits
// 2..5, which is 1200 to 9600 baud.
constexpr std::array<uint32_t, 8> kBauds = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
constexpr std::array<const char*, 10> kFramings = {"7N2", "7E1", "7E2", "8N1", "8N2",
                                                   "8E1", "7O1", "7O2", "8O1", "8E2"};

// Settings and capabilities of the ports, by port number (repeating beyond the table).
struct PortSetup {
  uint32_t baud;
  const char* framing;
  uint8_t mode;
  uint32_t baud_mask;
  uint32_t framing_mask;
  uint32_t string_mask;  // cut to the clock's string types
};
// Indexed by port number modulo 4, so port 5 gets the setup of port 1.
constexpr std::array<PortSetup, 4> kPorts = {{
    {19200, "8N1", 1, 0xFF, 0x3FF, 0xFF},  // COM0: the link to the PC, every setting
    {9600, "7E2", 1, 0x3C, 0x0E, 0xFE},    // 1200-9600; 7E1, 7E2, 8N1; no standard string
    {4800, "8N1", 2, 0x70, 0x08, 0x0B},    // 4800-19200; 8N1 only
    {38400, "8E1", 0, 0xE0, 0x228, 0x0F},  // 9600-38400; 8N1, 8E1, 8E2
}};

// An unknown rate gives -1, which Has treats as not offered.
int IndexOfBaud(uint32_t baud) {
  for (size_t i = 0; i < kBauds.size(); ++i)
    if (kBauds[i] == baud) return static_cast<int>(i);
  return -1;
}

int IndexOfFraming(const std::string& framing) {
  for (size_t i = 0; i < kFramings.size(); ++i)
    if (framing == kFramings[i]) return static_cast<int>(i);
  return -1;
}

// Negative bits and bits of 32 or more are false, so -1 from the lookups and any written byte need
// no separate check.
bool Has(uint32_t mask, int bit) {
  return bit >= 0 && bit < 32 && (mask >> bit & 1u) != 0;
}

// Settings of the pulse outputs, by output number (repeating beyond the table).
struct OutputSetup {
  uint16_t mode;
  uint16_t pulse_or_port;
  uint16_t flags;
  uint32_t mode_mask;
  uint8_t com_mask;  // cut to the clock's ports
  uint16_t caps;
};
// mode_mask has one bit per mode number: 0x01081 sets bits 0, 7 and 12. caps bit 0 lets a write
// keep flag 0x0002, and caps bit 1 flag 0x0004.
constexpr std::array<OutputSetup, 4> kOutputs = {{
    {4, 20, 0x0002, 0x1FFFF, 0xFF, 0x0003},  // every mode; Sync. only and time zone choices
    {3, 10, 0x0001, 0x000FF, 0x03, 0x0001},  // modes 0-7; Sync. only choice
    {12, 1, 0x0000, 0x01081, 0x0F, 0x0002},  // Idle, DCF77 Marks, COM Time String; time zone
    {5, 20, 0x0000, 0x00079, 0x00, 0x0000},  // Idle and the pulse modes; no choices
}};
// In this mode, offset 4 of the pulse record holds a COM port number instead of a pulse length.
constexpr uint16_t kModeComString = 12;

bool TimeOfDay(std::span<const uint8_t> hms) {  // hour, minute, second
  return hms[0] < 24 && hms[1] < 60 && hms[2] < 60;
}

// Mode words a timer write may carry once bit 0x0002 is cleared; that bit itself is stored as
// written.
constexpr std::array<uint16_t, 9> kTimerModes = {0x0000, 0x0C00, 0x0004, 0x8400, 0x2400,
                                                 0x1400, 0x4400, 0x0200, 0x0001};

}  // namespace

// Types 0..string_types-1 are covered, and 32 or more sets all bits to avoid an oversized shift.
// The starting type is the lowest one both offered and covered, or 0xFF if none is. Example: port
// 1 with 4 types gets 0xFE & 0x0F = 0x0E, so type 1.
std::vector<uint8_t> InitialSerialPort(int port, int string_types) {
  const PortSetup& p = kPorts[static_cast<size_t>(port) % kPorts.size()];
  std::vector<uint8_t> info(38, 0);
  PutU16(info, 0, static_cast<uint16_t>(port));
  PutU32(info, 2, p.baud);
  PutText(info, 6, 4, p.framing);
  const uint32_t types = string_types >= 32 ? 0xFFFFFFFFu : (1u << string_types) - 1;
  const uint32_t offered = p.string_mask & types;
  info[12] = p.mode;
  uint8_t type = 0xFF;
  for (int t = 0; t < 32; ++t)
    if (Has(offered, t)) {
      type = static_cast<uint8_t>(t);
      break;
    }
  info[13] = type;
  PutU32(info, 18, p.baud_mask);
  PutU32(info, 22, p.framing_mask);
  PutU32(info, 26, offered);
  return info;
}

void ApplySerialPortWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write,
                          std::span<const uint32_t> type_modes) {
  if (record.size() < 38 || write.size() < 18) return;
  const uint32_t baud = GetU32(write, 2);
  if (Has(GetU32(record, 18), IndexOfBaud(baud))) PutU32(record, 2, baud);
  const std::string framing = GetText(write, 6, 4);
  if (Has(GetU32(record, 22), IndexOfFraming(framing))) PutText(record, 6, 4, framing);
  const uint8_t type = write[13];
  if (type < type_modes.size() && Has(GetU32(record, 26), type)) record[13] = type;
  const uint8_t mode = write[12];
  // Checked against the type now stored, which may be the one just written.
  const uint32_t modes = record[13] < type_modes.size() ? type_modes[record[13]] : 0;
  if (Has(modes, mode)) {
    record[12] = mode;
  } else if (!Has(modes, record[12])) {
    // The new string type does not know the old mode: its first one.
    for (int m = 0; m < 5; ++m)
      if (Has(modes, m)) {
        record[12] = static_cast<uint8_t>(m);
        break;
      }
  }
  PutU16(record, 10, 0);
  PutU32(record, 14, 0);
}

// Output number modulo 4 picks the setup. The port mask keeps only the clock's ports: with 2
// ports, 0xFF becomes 0x03.
std::vector<uint8_t> InitialPulseOutput(int output, int com_ports) {
  const OutputSetup& o = kOutputs[static_cast<size_t>(output) % kOutputs.size()];
  std::vector<uint8_t> info(82, 0);
  PutU16(info, 0, static_cast<uint16_t>(output));
  PutU16(info, 2, o.mode);
  PutU16(info, 4, o.pulse_or_port);
  PutU16(info, 6, 30);  // DCF77 marks suspended after 30 minutes
  PutU16(info, 8, o.flags);
  // Switching times are 10-byte slots at 10 + 10*t, with hour, minute and second at slot bytes
  // 4..6. So byte 14 is slot 0's hour, and bytes 24 and 25 are slot 1's hour and minute.
  info[2 + 8 + 4] = 8;  // on at 08:00:00
  info[2 + 18 + 4] = 17;
  info[2 + 18 + 5] = 30;  // off at 17:30:00
  info[2 + 28 + 4] = 0;
  info[2 + 28 + 5] = 10;  // on 2 (the cycle of output 2): 00:10:00
  PutU32(info, 70, o.mode_mask);
  const uint32_t ports = com_ports >= 8 ? 0xFFu : (1u << com_ports) - 1;
  info[74] = static_cast<uint8_t>(o.com_mask & ports);
  PutU16(info, 78, o.caps);
  return info;
}

void ApplyPulseOutputWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write) {
  // The write must cover all six time slots (10 + 6*10 = 70 bytes), or nothing changes.
  if (record.size() < 82 || write.size() < 70) return;
  const uint16_t mode = GetU16(write, 2);
  if (Has(GetU32(record, 70), mode)) PutU16(record, 2, mode);
  const uint16_t stored_mode = GetU16(record, 2);
  const uint16_t value = GetU16(write, 4);
  // The value is read according to the mode now stored: a port number in COM string mode,
  // otherwise a pulse length.
  if (stored_mode == kModeComString) {
    if (value < 8 && Has(record[74], value)) PutU16(record, 4, value);
  } else {
    PutU16(record, 4, std::max<uint16_t>(value, 1));
  }
  PutU16(record, 6, GetU16(write, 6));
  const uint16_t caps = GetU16(record, 78);
  // Flag 0x0001 always passes, and other unoffered bits are dropped: output 3, with caps 0, stores
  // 0x0007 as 0x0001.
  uint16_t flags = GetU16(write, 8) & 0x0001;
  if (caps & 0x0001) flags |= GetU16(write, 8) & 0x0002;
  if (caps & 0x0002) flags |= GetU16(write, 8) & 0x0004;
  PutU16(record, 8, flags);
  for (size_t t = 0; t < 6; ++t) {
    const size_t at = 10 + 10 * t;  // the same place in the write and in the record
    std::span<const uint8_t> time = write.subspan(at, 10);
    // Each slot is taken or kept whole, so one bad time leaves the other slots unaffected.
    if (TimeOfDay(time.subspan(4, 3)))
      std::copy(time.begin(), time.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// Channel modulo 3 picks the mode. Slots are 8 bytes from offset 8 with the hour in slot byte 2,
// so the slots at 8 and 16 hold 06:00 and 18:00.
std::vector<uint8_t> InitialTimerProgram(int channel) {
  // Per second, per minute, and a timer from 06:00 to 18:00.
  const uint16_t modes[3] = {0x1400, 0x2400, 0x0000};
  std::vector<uint8_t> prog(56, 0);
  PutU16(prog, 0, static_cast<uint16_t>(channel));
  PutU16(prog, 2, modes[channel % 3]);
  PutU16(prog, 4, 20);
  prog[8 + 2] = 6;
  prog[16 + 2] = 18;
  return prog;
}

bool ApplyTimerProgramWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write) {
  if (record.size() < 56 || write.size() < 56) return false;
  const uint16_t mode = GetU16(write, 2);
  // Example: 0x1402 is looked up as 0x1400, found, and stored as 0x1402. A refused mode returns
  // before anything is stored.
  if (std::find(kTimerModes.begin(), kTimerModes.end(), mode & ~0x0002) == kTimerModes.end())
    return false;
  PutU16(record, 2, mode);
  PutU16(record, 4, std::max<uint16_t>(GetU16(write, 4), 1));
  PutU16(record, 6, GetU16(write, 6));
  for (size_t at = 8; at < 56; at += 8) {
    std::span<const uint8_t> time = write.subspan(at, 8);
    // Timer slots hold second, minute and hour in bytes 0..2, the reverse of the pulse output
    // slots, so they are reordered for TimeOfDay.
    const uint8_t hms[3] = {time[2], time[1], time[0]};
    if (TimeOfDay(hms))
      std::copy(time.begin(), time.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return true;
}

void ApplyEnableFlagsWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write) {
  if (record.size() < 8 || write.size() < 8) return;
  for (size_t at : {size_t{0}, size_t{2}}) {
    const uint16_t v = GetU16(write, at);
    if (v == 0 || v == 3) PutU16(record, at, v);
  }
  const uint16_t synth = GetU16(write, 6);
  if (synth == 0 || synth == 1) PutU16(record, 6, synth);
  // Written after the checks, so whatever was written at offset 4 is ignored.
  PutU16(record, 4, 7);
}

}  // namespace quartell::clocksim
