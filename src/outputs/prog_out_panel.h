// The programmable pulse outputs window: for each pulse output of the clock its mode, pulse
// length, switching times, polarity, behaviour without synchronisation, the suspension delay of
// the DCF77 marks, the COM port whose time string it copies and the time zone of its times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// A switching time, 10 bytes: 0-3 (see below), 4 u8 hour, 5 u8 minute, 6 u8 second, 7-9 (see
// below). The window does not show bytes 0-3 and 7-9; it sends them back as the clock last sent
// them for the output (zeros when nothing was received for it).
struct SwitchTime {
  static constexpr size_t kSize = 10;

  std::array<uint8_t, 4> head{};
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  std::array<uint8_t, 3> tail{};

  static SwitchTime Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;               // kSize bytes

  friend bool operator==(const SwitchTime&, const SwitchTime&) = default;
};

// The settings of one pulse output, 68 bytes, little-endian:
//   0 u16 mode (index into kPulseModeNames)
//   2 u16 pulse length in 10 ms units (at least 1); in mode 12 the COM port (0-7) copied
//   4 u16 DCF77 suspension delay, minutes
//   6 u16 flags: bit 0 inverted, bit 1 active only while synchronised, bit 2 times in UTC
//   8 SwitchTime on 1 (mode 2: time of the single shot, mode 3: cycle)   18 off 1
//  28 on 2   38 off 2   48 on 3   58 off 3
struct PulseOutputSettings {
  static constexpr size_t kSize = 68;
  static constexpr size_t kTimes = 6;  // on 1, off 1, on 2, off 2, on 3, off 3

  uint16_t mode = 0;
  uint16_t pulse_or_port = 0;
  uint16_t suspend = 0;
  uint16_t flags = 0;
  std::array<SwitchTime, kTimes> times{};

  static PulseOutputSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                        // kSize bytes

  friend bool operator==(const PulseOutputSettings&, const PulseOutputSettings&) = default;
};

inline constexpr uint16_t kPulseFlagInverted = 0x0001;
inline constexpr uint16_t kPulseFlagSyncOnly = 0x0002;
inline constexpr uint16_t kPulseFlagUtc = 0x0004;
inline constexpr uint16_t kPulseCapSyncOnly = 0x0001;  // the output offers "Sync. only"
inline constexpr uint16_t kPulseCapTimezone = 0x0002;  // the output offers local / UTC

// What the clock tells about one output, reply 0x0019, 82 bytes, little-endian:
//   0 u16 output index (0 = the first tab)   2 PulseOutputSettings (68 bytes)
//  70 u32 supported modes (bit i = mode i, bits 0-16)
//  74 u8 COM ports mode 12 may copy (bit i = COMi)   75 3 bytes not used by the window
//  78 u16 capability flags (kPulseCap...)   80 2 bytes not used by the window
struct PulseOutputInfoRecord {
  static constexpr size_t kSize = 82;

  uint16_t output = 0;
  PulseOutputSettings settings;
  uint32_t mode_mask = 0;
  uint8_t com_mask = 0;
  std::array<uint8_t, 3> unused75{};
  uint16_t capabilities = 0;
  std::array<uint8_t, 2> unused80{};

  static PulseOutputInfoRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                          // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const PulseOutputInfoRecord&, const PulseOutputInfoRecord&) = default;
};

// The write of one output, code 0x001A, 70 bytes: 0 u16 output index, 2 PulseOutputSettings.
struct PulseOutputWriteRecord {
  static constexpr size_t kSize = 70;

  uint16_t output = 0;
  PulseOutputSettings settings;

  static PulseOutputWriteRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                           // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const PulseOutputWriteRecord&, const PulseOutputWriteRecord&) = default;
};

inline constexpr size_t kPulseModeCount = 17;
inline constexpr std::array<std::string_view, kPulseModeCount> kPulseModeNames = {
    "Idle",
    "Timer",
    "Single Shot",
    "Cyclic Pulse",
    "Pulse Per Second",
    "Pulse Per Min",
    "Pulse Per Hour",
    "DCF77 Marks",
    "Position OK",
    "Time Sync",
    "All Sync",
    "DCLS Time Code",
    "COM Time String",
    "10 MHz Frequency",
    "DCF77-like M59",
    "Synthesizer Frequency",
    "Time Slots per Minute"};
inline constexpr std::array<std::string_view, 8> kComNames = {"COM0", "COM1", "COM2", "COM3",
                                                              "COM4", "COM5", "COM6", "COM7"};
inline constexpr uint16_t kPulseModeSingleShot = 2;
inline constexpr uint16_t kPulseModeCyclic = 3;
inline constexpr uint16_t kPulseModeDcf77 = 7;
inline constexpr uint16_t kPulseModeComString = 12;
inline constexpr uint16_t kPulseModeDcf77M59 = 14;

inline constexpr int kProgOutHelpContext = 14;
inline constexpr int kProgOutSendWaitTicks = 5;

class TProgOutPanel : public core::ParameterPanel {
 public:
  explicit TProgOutPanel(core::AppContext& ctx);

  ui::TabControl& TabControl;
  ui::ComboBox& Mode;
  ui::Edit& SingleShotTime;
  ui::Edit& DCFSuspend;
  std::array<ui::Edit*, PulseOutputSettings::kTimes> Times;  // OnTime1, OffTime1, OnTime2, ...
  ui::CheckBox& Inverted;                                    // a toggle: down = checked
  ui::CheckBox& Holdover;  // a toggle: down = checked ("Sync. only")
  ui::ComboBox& TimestrPort;
  ui::ComboBox& Timezone;
  ui::Button& SendButton;
  ui::Button& RefreshButton;

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void SendButtonClick();
  void RefreshButtonClick();
  void SelectNextTab();
  void ModeChange();
  void InvertedClick();
  void HoldoverClick();
  void EditChange();

  void RecordToControls(const PulseOutputInfoRecord& r);
  PulseOutputWriteRecord ControlsToRecord() const;

 protected:
  void OnActivate() override;
  void SaveCurrentTab() override { SendButtonClick(); }

 private:
  // The mode the Mode list shows, or -1.
  int SelectedMode() const;
  void ApplyLayout(int mode);
  void CycleCheck();
  void RefreshCaptions();
  uint16_t TabIndex() const;

  bool filling_ = false;  // a reply is being shown: tab and list changes do not act
  uint16_t capabilities_ = 0;
  bool received_ = false;
  PulseOutputInfoRecord last_;
};

}  // namespace quartell::outputs
