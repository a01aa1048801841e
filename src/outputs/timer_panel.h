// The pulse timer window of the clocks without receiver information: the programs of the three
// pulse outputs "OC 1" .. "OC 3" (mode, polarity, pulse length, DCF77 simulation suspension and
// three on/off time pairs).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// A switching time of the timer program, 8 bytes: 0 u8 second, 1 u8 minute, 2 u8 hour, 3-7 not
// shown. The window sends bytes 3-7 back as the clock last sent them for the channel (zeros when
// nothing was received for it).
struct TimerTime {
  static constexpr size_t kSize = 8;

  uint8_t second = 0;
  uint8_t minute = 0;
  uint8_t hour = 0;
  std::array<uint8_t, 5> rest{};

  static TimerTime Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;              // kSize bytes

  friend bool operator==(const TimerTime&, const TimerTime&) = default;
};

// One channel's program, code 0x000E, 56 bytes, little-endian:
//   0 u16 channel 0..2   2 u16 mode word (kTimerModes; bit 1 = inverted output)
//   4 u16 pulse length in 10 ms units (at least 1)   6 u16 DCF77 simulation suspension, minutes
//   8 TimerTime on 1 (also the daily pulse's time or the cycle)   16 off 1   24 on 2   32 off 2
//  40 on 3   48 off 3
// The request for a channel is the same code with one byte, the channel number.
struct TimerProgramRecord {
  static constexpr size_t kSize = 56;
  static constexpr size_t kTimes = 6;

  uint16_t channel = 0;
  uint16_t mode = 0;
  uint16_t pulse = 1;
  uint16_t suspend = 0;
  std::array<TimerTime, kTimes> times{};

  static TimerProgramRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                       // kSize bytes
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }

  friend bool operator==(const TimerProgramRecord&, const TimerProgramRecord&) = default;
};

inline constexpr uint16_t kTimerInverted = 0x0002;

struct TimerMode {
  std::string_view text;
  uint16_t word;
};
inline constexpr std::array<TimerMode, 9> kTimerModes = {{{"Timer", 0x0000},
                                                          {"Cyclic", 0x0C00},
                                                          {"DCF-Sim.", 0x0004},
                                                          {"Pulse per day", 0x8400},
                                                          {"Pulse per min.", 0x2400},
                                                          {"Pulse per sec.", 0x1400},
                                                          {"Pulse per hr.", 0x4400},
                                                          {"Status", 0x0200},
                                                          {"Idle", 0x0001}}};
inline constexpr int kTimerCyclicItem = 1;

inline constexpr int kTimerHelpContext = 14;
inline constexpr const char* kInvalidModeMessage = "Received invalid mode !";

class TTimerPanel : public core::ParameterPanel {
 public:
  explicit TTimerPanel(core::AppContext& ctx);

  ui::ComboBox& Channel;
  ui::ComboBox& Mode;
  std::array<ui::Edit*, TimerProgramRecord::kTimes> Times;  // OnTime1, OffTime1, OnTime2, ...
  ui::Edit& SingleShotTime;
  ui::Edit& DCFSuspend;
  ui::CheckBox& Inverted;
  ui::Button& TimerRefresh;
  ui::Button& SendPrograms;

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void TimerRefreshClick();
  void SendProgramsClick();
  void ChannelChange();
  void ModeChange();
  void EditChange();

  // False (with the "Received invalid mode !" box) when the mode word is not in the table.
  bool RecordToControls(const TimerProgramRecord& r);
  TimerProgramRecord ControlsToRecord() const;

 protected:
  void OnActivate() override;

 private:
  void RequestChannel();
  void ApplyLayout(uint16_t mode);
  void CycleCheck();
  uint16_t ChannelIndex() const;

  bool filling_ = false;  // a reply is being shown: the channel and mode lists do not act
  bool received_ = false;
  TimerProgramRecord last_;
};

}  // namespace quartell::outputs
