// The clock's serial ports window: baud rate, framing, time string and string mode of each of the
// clock's own ports, offering only what the clock reports as supported, port by port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// The settings of one clock port, 16 bytes, little-endian:
//   0 u32 baud rate, bit/s   4 char[4] framing such as "8N1", NUL-terminated
//   8 u16 (written as 0)    10 u8 string mode (index into the string mode table)
//  11 u8 string type (index into the clock's string type table; 0xFF: none)   12 u32 (written as 0)
struct SerialPortSettings {
  static constexpr size_t kSize = 16;
  static constexpr size_t kFramingField = 4;
  static constexpr uint8_t kNoStringType = 0xFF;

  uint32_t baud = 0;
  std::string framing;
  uint16_t reserved8 = 0;
  uint8_t mode = 0;
  uint8_t string_type = kNoStringType;
  uint32_t reserved12 = 0;

  static SerialPortSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                       // kSize bytes

  friend bool operator==(const SerialPortSettings&, const SerialPortSettings&) = default;
};

// What the clock tells about one port, reply 0x0017, 38 bytes, little-endian:
//   0 u16 port index (0 = COM0)   2 SerialPortSettings (16 bytes)
//  18 u32 supported baud rates (bit i = entry i of the baud table)
//  22 u32 supported framings (bit i = entry i of the framing table)
//  26 u32 supported string types (bit i = entry i of the clock's string type table)
//  30 8 bytes the window does not use (the configuration file keeps the record whole)
struct SerialPortInfoRecord {
  static constexpr size_t kSize = 38;

  uint16_t port = 0;
  SerialPortSettings settings;
  uint32_t baud_mask = 0;
  uint32_t framing_mask = 0;
  uint32_t string_mask = 0;
  std::array<uint8_t, 8> tail{};

  static SerialPortInfoRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                         // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const SerialPortInfoRecord&, const SerialPortInfoRecord&) = default;
};

// The write of one port's settings, code 0x0018, 18 bytes: 0 u16 port index, 2 SerialPortSettings.
struct SerialPortWriteRecord {
  static constexpr size_t kSize = 18;

  uint16_t port = 0;
  SerialPortSettings settings;

  static SerialPortWriteRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                          // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const SerialPortWriteRecord&, const SerialPortWriteRecord&) = default;
};

// The fixed name tables the clock's masks refer to (bit i = entry i).
inline constexpr std::array<std::string_view, 8> kBaudNames = {"300",  "600",  "1200",  "2400",
                                                               "4800", "9600", "19200", "38400"};
inline constexpr std::array<std::string_view, 10> kFramingNames = {
    "7N2", "7E1", "7E2", "8N1", "8N2", "8E1", "7O1", "7O2", "8O1", "8E2"};
inline constexpr std::array<std::string_view, 5> kStringModeNames = {
    "on request '?' only", "per second", "per minute", "automatically", "sec after request"};

inline constexpr int kSerialPrmHelpContext = 13;
inline constexpr int kSerialPrmSendWaitTicks = 5;
inline constexpr const char* kCom0NetworkMessage =
    "COM0 settings cannot be changed\nin Network Connection Mode";

class TSerialPrm : public core::ParameterPanel {
 public:
  explicit TSerialPrm(core::AppContext& ctx);

  ui::TabControl& TabControl;
  ui::ComboBox& Baud;
  ui::ComboBox& Framing;
  ui::ComboBox& String;
  ui::ComboBox& Mode;
  ui::Button& SaveButton;
  ui::Button& RefreshButton;

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void SaveButtonClick();
  void RefreshButtonClick();
  void SelectNextTab();
  void StringChange();

  // The controls for a port's record, and the write record the controls describe.
  void RecordToControls(const SerialPortInfoRecord& r);
  SerialPortWriteRecord ControlsToRecord() const;

 protected:
  void OnActivate() override;
  void SaveCurrentTab() override { SaveButtonClick(); }

 private:
  bool NetworkMode() const;
  void UpdateSaveButton();
  // The valid entries of the clock's string type table (as many as the clock has types).
  size_t StringTypeCount() const;
  // The first valid string type of that name, or -1.
  int FindStringType(const std::string& name) const;
  void FillModes(int string_type);

  // The settings last received, for the port they came from: a list without a selection sends
  // what the clock last told for it rather than an empty or zero value.
  core::AppContext& app_;
  bool received_ = false;
  SerialPortInfoRecord last_;
};

}  // namespace quartell::outputs
