// The extended controls window, for service staff: the calibration of the oscillator's control
// voltage converter (DAC), the oscillator type and flags, a fixed input frequency, the priority
// order of the reference sources and a receiver restart. Writing the oscillator and the fixed
// frequency needs the service password.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/parameter_panel.h"
#include "reference/service_password.h"
#include "ui/controls.h"

namespace quartell::reference {

// DAC values travel as u16 value + 2048 (codes 0x0203 current value, 0x020D calibration).
inline constexpr int kDacOffset = 2048;
// The value shown for a received word: word - 2048 as a signed 16-bit number.
int DacShown(uint16_t word);
// The word sent for an entered value: (value + 2048) modulo 65536.
uint16_t DacWord(int32_t value);

// The oscillator, code 0x0210, 2 bytes: 0 u8 oscillator type code, 1 u8 oscillator flags.
struct OscillatorRecord {
  static constexpr size_t kSize = 2;
  uint8_t type = 0;
  uint8_t flags = 0;

  static OscillatorRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                     // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
  friend bool operator==(const OscillatorRecord&, const OscillatorRecord&) = default;
};

// The fixed input frequency, code 0x0211, 4 bytes: 0 u16 kHz, 2 u16 (written as 0).
struct FixedFrequencyRecord {
  static constexpr size_t kSize = 4;
  uint16_t khz = 0;
  uint16_t reserved = 0;

  static FixedFrequencyRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                         // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
  friend bool operator==(const FixedFrequencyRecord&, const FixedFrequencyRecord&) = default;
};

// The reference priorities as read, code 0x001D, 10 bytes:
//   0..3 u8 source type of priority levels 0..3   4 u32 supported source types (bit i = type i)
//   8 u16 number of priority levels
// and as written, code 0x001C, 4 bytes: the four types, 255 where none is chosen.
struct RefPriorityRecord {
  static constexpr size_t kSize = 10;
  static constexpr size_t kWriteSize = 4;
  static constexpr size_t kLevels = 4;
  std::array<uint8_t, kLevels> types{};
  uint32_t supported = 0;
  uint16_t levels = 0;

  static RefPriorityRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes
  // The write: the four types.
  std::array<uint8_t, kWriteSize> WriteBytes() const { return types; }
  friend bool operator==(const RefPriorityRecord&, const RefPriorityRecord&) = default;
};

// The oscillator list's order of type codes.
inline constexpr std::array<uint8_t, 10> kOscListCodes = {0, 1, 8, 2, 3, 4, 5, 9, 6, 7};
// The list position of a type code (codes of 10 and more: position 0), and back.
int OscListPosition(unsigned code);
uint8_t OscListCode(int position);  // a position outside the list gives code 0

// At most two hexadecimal digits after leading blanks; none gives 0.
uint8_t HexByte(std::string_view text);

class TExtControlsPanel : public core::ParameterPanel {
 public:
  static constexpr int kPriorityWaitTicks = 10;
  static constexpr const char* kPasswordPlaceholder = "PASSWORD";

  explicit TExtControlsPanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void SetDacButtonClick();
  void OscSetButtonClick();
  void FixedFreqButtonClick();
  void PrioSendClick();
  void ResetButtonClick();

  // What the buttons would send now.
  OscillatorRecord OscillatorFromControls() const;
  FixedFrequencyRecord FixedFrequencyFromControls() const;
  std::array<uint8_t, RefPriorityRecord::kWriteSize> PrioritiesFromControls() const;

  // The password derived from the serial number in the receiver information.
  std::string DerivedPassword();

 protected:
  void OnActivate() override;
  void OnClose() override;

 private:
  // True when the password typed matches; otherwise says so, reads `code` back and puts the
  // placeholder back into the field.
  bool PasswordAccepted(const char* title, uint16_t code);
  void ShowNothingReceived();
  void ShowDac();
  void ShowPriorities(const RefPriorityRecord& r);

  std::optional<ServicePassword> password_;  // the table lives from activation to close
  bool dac_cal_set_ = false;                 // DacCalSet holds the DAC_CAL received
  bool init_dac_cal_shown_ = false;
  int dac_cal_ = 0;
  int dac_ = 0;
};

}  // namespace quartell::reference
