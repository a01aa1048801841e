// The main window's own handling of the clock's replies: the "Clock Status" group (identification,
// serial number, software revision, time, date, mode, satellites, position, capture events and
// the three lamps), the receiver facts other windows read, the receiver-dependent menu entries,
// and the layout switch between satellite and long-wave receivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/app_context.h"
#include "core/main_form.h"
#include "link/scu_record.h"
#include "link/terminal.h"

namespace quartell::core {

// The clock's time, 20 bytes inside the time record:
//   0 u16 year   2 u8 month   3 u8 day of month   4 u16 day of year   6 u8 day of week
//   7 u8 hour    8 u8 minute  9 u8 second   10 i32 fraction (100 ns)   14 i32 offset
//  18 u16 status
struct ClockTime {
  static constexpr size_t kSize = 20;
  static constexpr uint16_t kStatusSummer = 1u << 3;
  static constexpr uint16_t kStatusAntennaFault = 1u << 12;
  static constexpr uint16_t kStatusNotSynced = 1u << 13;
  static constexpr uint16_t kStatusNoNavSolution = 1u << 15;

  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint16_t year_day = 0;
  uint8_t weekday = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  int32_t fraction = 0;
  int32_t offset = 0;
  uint16_t status = 0;

  static ClockTime Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

// The time record (code 0x0004) and the capture event (code 0x000B), 32 bytes:
//   0 u16 channel (0xFFFF = current time, 0 / 1 = capture input)   2..11 not used
//  12 ClockTime
struct TimeRecord {
  static constexpr size_t kSize = 32;
  static constexpr uint16_t kCurrentTime = 0xFFFF;

  uint16_t channel = kCurrentTime;
  ClockTime time;

  static TimeRecord Decode(std::span<const uint8_t> b);
  // Bytes 2 to 11 are written as zeros.
  void Encode(std::span<uint8_t> b) const;
};

// Texts of the status group.
std::string ModeText(int mode);                 // 0x0207 and 0x0303
std::string CorrelationText(uint8_t state);     // long-wave correlation state
std::string DateText(const ClockTime& t);       // "%02d.%02d.%02d "
std::string TimeOfDayText(const ClockTime& t);  // "%02d:%02d:%02d %C"
std::string CaptureText(const ClockTime& t);    // date, time and ".%07li"
std::string RevisionText(uint16_t revision, const std::string& name);  // "%X.%02X  %s"

// The identification text of a clock without receiver information: the 16 bytes come with each
// 4-byte group reversed; "dddd    dddddddd" loses its four blanks.
std::string IdentFromWire(std::span<const uint8_t> b);

class StatusDisplay {
 public:
  StatusDisplay(AppContext& ctx, TMainForm& form);

  // The last step of the reply dispatcher.
  void OnReply(const link::LinkFrame& frame, uint16_t code);
  // Satellite or long-wave layout, by the identification of the receiver information.
  void RearrangeLayout();

 private:
  ui::Label& Label(const char* name) { return form_.Get<ui::Label>(name); }
  ui::Lamp& Lamp(const char* name) { return form_.Get<ui::Lamp>(name); }
  ui::MenuItem& Entry(const char* name) { return form_.MenuEntry(name); }

  void OnSoftwareRevision(std::span<const uint8_t> p);
  void OnTimeRecord(std::span<const uint8_t> p);
  void OnPosition(std::span<const uint8_t> p);
  void OnReceiverInfo(const link::LinkFrame& frame);
  void OnIdentText(std::span<const uint8_t> p);
  void OnReceiverStatus(const link::LinkFrame& frame);
  void OnScuStatus(const link::ScuStatusRecord& status);
  void OnLongWaveStatus(std::span<const uint8_t> p);
  void ShowSerialNumber(const std::string& serial);
  void SetCaptureLabels(bool input0, bool input1);

  AppContext& ctx_;
  TMainForm& form_;
};

}  // namespace quartell::core
