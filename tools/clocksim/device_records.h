// The records that describe the simulated clock: its receiver information (0x0015), the entries
// of its serial string types (0x0016), and the signal changeover unit's status and control
// (0x0820). Each is laid out here and nowhere else in the simulator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quartell::clocksim {

// Receiver information, 86 bytes:
//   0 u16 model word (0 = none)   2 u16 software revision   4 text[17] revision name   21 -
//  22 text[17] model name   39 text[17] serial number   56 text[9] EPLD name   65 u8 channels
//  66 u32 ticks per second   70 u32 feature bits   74 u16 fixed frequency mantissa
//  76 i16 fixed frequency exponent   78 u8 oscillator type   79 u8 oscillator flags
//  80 u8 capture inputs   81 u8 serial ports   82 u8 string types   83 u8 programmable outputs
//  84 u16 flags
struct ReceiverInfoFields {
  static constexpr size_t kSize = 86;
  uint16_t model = 0;
  uint16_t sw_revision = 0;
  std::string sw_name;
  std::string model_name;
  std::string serial_number;
  std::string epld_name;
  uint8_t channels = 0;
  uint32_t ticks_per_second = 0;
  uint32_t features = 0;
  uint16_t fixed_freq_mantissa = 0;
  int16_t fixed_freq_exponent = 0;
  uint8_t oscillator_type = 0;
  uint8_t oscillator_flags = 0;
  uint8_t capture_inputs = 0;
  uint8_t serial_ports = 0;
  uint8_t string_types = 0;
  uint8_t prog_outputs = 0;
  uint16_t flags = 0;

  std::vector<uint8_t> Encode() const;
};

// Reply to 0x0016: u16 index, then the 40-byte entry: u32 mask of the string modes the type
// allows, text[36] its name.
std::vector<uint8_t> StringTypeReply(uint16_t index, uint32_t modes, const std::string& name);

// Changeover unit status, 16 bytes: 0..9 unused, 10 u8 clock 1 cannot give the messages,
// 11 u8 the same for clock 2, 12 u16 status word, 14 u16 control word.
namespace scu {
inline constexpr size_t kStatusSize = 16;
inline constexpr size_t kControlSize = 8;
// Status word.
inline constexpr uint16_t kClock1Synced = 0x0001;
inline constexpr uint16_t kClock2Synced = 0x0002;
inline constexpr uint16_t kPowerSupply1Good = 0x0008;
inline constexpr uint16_t kPowerSupply2Good = 0x0010;
inline constexpr uint16_t kAutomaticPossible = 0x0020;
inline constexpr uint16_t kClock2IsMaster = 0x0040;
inline constexpr uint16_t kOutputsEnabled = 0x0080;
inline constexpr uint16_t kWatchdogOk = 0x8000;
// Control word.
inline constexpr uint16_t kControlClock2Master = 0x0800;
inline constexpr uint16_t kControlOutputsDisabled = 0x1000;
inline constexpr uint16_t kControlRemote = 0x2000;
inline constexpr uint16_t kControlMessagesFromClock2 = 0x4000;

std::vector<uint8_t> Status(uint16_t status, uint16_t control);

// The control command, 8 bytes: u16 mask of the control bits to change, u16 their new values,
// four zero bytes.
struct Control {
  uint16_t mask = 0;
  uint16_t value = 0;
};
Control DecodeControl(std::span<const uint8_t> record);
}  // namespace scu

}  // namespace quartell::clocksim
