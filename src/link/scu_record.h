// The signal changeover unit's two records on code 0x0820: the status it reports by itself and
// the control command the program sends. The main window and the unit's own window both read
// the status, so its layout lives here once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quartell::link {

// The unit's status reply (code 0x0820), 16 bytes; only replies of exactly this length are
// status records:
//   0..9 not used   10 u8 non-zero: clock 1 cannot be the message source
//  11 u8 non-zero: clock 2 cannot be the message source   12 u16 status word   14 u16 control word
// The unused bytes are kept so that a record encodes back to what was received.
struct ScuStatusRecord {
  static constexpr size_t kSize = 16;

  // Status word bits.
  static constexpr uint16_t kClock1Synced = 0x0001;
  static constexpr uint16_t kClock2Synced = 0x0002;
  static constexpr uint16_t kPowerSupply1Good = 0x0008;
  static constexpr uint16_t kPowerSupply2Good = 0x0010;
  static constexpr uint16_t kAutomaticPossible = 0x0020;
  static constexpr uint16_t kClock2IsMaster = 0x0040;
  static constexpr uint16_t kOutputsEnabled = 0x0080;
  static constexpr uint16_t kWatchdogOk = 0x8000;
  // Control word bits.
  static constexpr uint16_t kControlClock2Master = 0x0800;
  static constexpr uint16_t kControlOutputsDisabled = 0x1000;
  static constexpr uint16_t kControlRemote = 0x2000;
  static constexpr uint16_t kControlMessagesFromClock2 = 0x4000;

  std::array<uint8_t, 10> unused{};
  uint8_t clock1_unselectable = 0;
  uint8_t clock2_unselectable = 0;
  uint16_t status = 0;
  uint16_t control = 0;

  bool MessagesFromClock2() const { return (control & kControlMessagesFromClock2) != 0; }

  // `b` holds at least kSize bytes.
  static ScuStatusRecord Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const ScuStatusRecord&, const ScuStatusRecord&) = default;
};

// The unit's control command (code 0x0820), 8 bytes:
//   0 u16 mask of the control-word bits to change   2 u16 their new values   4..7 zero
struct ScuControlRecord {
  static constexpr size_t kSize = 8;
  // Choosing the clock the program's messages come from.
  static constexpr uint16_t kMessageSourceMask = 0xC000;
  static constexpr uint16_t kMessagesFromClock1 = 0x8000;
  static constexpr uint16_t kMessagesFromClock2 = 0xC000;

  uint16_t mask = 0;
  uint16_t value = 0;

  static ScuControlRecord Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const ScuControlRecord&, const ScuControlRecord&) = default;
};

}  // namespace quartell::link
