// The records of the multi-reference clocks: the source slots (instances) with their priority
// and path delay, the live status of each source, and the settings of the time code and
// HaveQuick inputs; with the name tables and texts the reference window shows them by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quartell::reference {

// Source types, indexed by the type byte of a slot.
inline constexpr std::array<const char*, 16> kReferenceTypeNames = {"GPS",
                                                                    "10 MHz freq in",
                                                                    "PPS in",
                                                                    "10 MHz + PPS in",
                                                                    "IRIG",
                                                                    "NTP",
                                                                    "PTP (IEEE1588)",
                                                                    "PTP over E1",
                                                                    "Fixed Freq. in",
                                                                    "PPS plus string",
                                                                    "Var. freq. via GPIO",
                                                                    "(reserved)",
                                                                    "DCF77 QLW Receiver",
                                                                    "Long Wave Receiver",
                                                                    "GLONASS/GPS Receiver",
                                                                    "HaveQuick Input"};

// Time code input formats, indexed by format number and by bit of a supported-formats mask.
inline constexpr std::array<const char*, 20> kTimeCodeFormatNames = {"B122/B123",
                                                                     "A132/A133",
                                                                     "B002/B003 (DCLS)",
                                                                     "A002/A003 (DCLS)",
                                                                     "AFNOR NF S87-500",
                                                                     "AFNOR NF S87-500 (DCLS)",
                                                                     "IEEE1344",
                                                                     "IEEE1344 (DCLS)",
                                                                     "B126/B127",
                                                                     "B006/B007 (DCLS)",
                                                                     "G142/G146",
                                                                     "G002/G006 (DCLS)",
                                                                     "C37.118",
                                                                     "C37.118 (DCLS)",
                                                                     "TXC-101 DTR-6",
                                                                     "TXC-101 DTR-6 (DCLS)",
                                                                     "E112",
                                                                     "E002 (DCLS)",
                                                                     "NASA-36",
                                                                     "NASA-36 (DCLS)"};

// HaveQuick input formats, likewise.
inline constexpr std::array<const char*, 6> kHaveQuickFormatNames = {
    "HaveQuick I", "HaveQuick II", "PTTI", "SATURN I", "SATURN II", "EXT. HQ"};

inline constexpr uint8_t kEmptySlotType = 255;
// The window keeps this many slots; replies for higher indexes are not kept.
inline constexpr size_t kQrfSlots = 32;
// The receiver information's feature bit of a clock with source slots.
inline constexpr unsigned kFeatureMultiReference = 11;

// "%s ( %d|%d )": the type name with the two nibbles of the instance number, the text that names
// a source in the lists and in its status frame. A type beyond the name table is "Unknown".
std::string InstanceText(uint8_t type, uint8_t number);

// The index of `name` in a name table, or -1.
template <size_t N>
int NameIndex(const std::array<const char*, N>& table, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (name == table[i]) return static_cast<int>(i);
  return -1;
}

// A measured offset of S seconds and N nanoseconds as the status frame shows it: hours and
// minutes, minutes and seconds, or seconds and tenths when S is not 0; otherwise N in ns, us or
// ms with three significant places ("+ 1.234us", "- 12.34ms", "-   0.0ns").
std::string OffsetText(int32_t seconds, int32_t nanoseconds);

// One source slot, code 0x0027 (requested with the slot index), 34 bytes, little-endian:
//   0 u16 slot index   2 u8 source type (255 = empty)   3 u8 instance number (two nibbles)
//   4 u16 not interpreted   6 i32 path delay, ns part   10 i32 path delay, s part (written 0)
//  14..25 not interpreted   26 u8 not interpreted   27 u8 flags (bit 7: HaveQuick input)
//  28..29 not interpreted   30 u8 n, number of slots   31 u8 p, priority slots   32..33 not used
// The bytes the program does not interpret are kept, so that a slot written back carries them.
struct QrfInstanceRecord {
  static constexpr size_t kSize = 34;
  static constexpr uint8_t kFlagHaveQuickInput = 0x80;

  uint16_t index = 0;
  uint8_t type = kEmptySlotType;
  uint8_t number = 0;
  uint16_t reserved4 = 0;
  int32_t delay_ns = 0;
  int32_t delay_s = 0;
  std::array<uint8_t, 12> reserved14{};
  uint8_t reserved26 = 0;
  uint8_t flags = 0;
  std::array<uint8_t, 2> reserved28{};
  uint8_t count = 0;     // n
  uint8_t priority = 0;  // p
  std::array<uint8_t, 2> reserved32{};

  bool Empty() const { return type == kEmptySlotType; }
  bool HasHaveQuickInput() const { return (flags & kFlagHaveQuickInput) != 0; }

  static QrfInstanceRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes
  friend bool operator==(const QrfInstanceRecord&, const QrfInstanceRecord&) = default;
};

// A slot written back, code 0x0026, 26 bytes: 0 u16 slot index, then bytes 2..25 of the slot.
// The index 0xFFFF with 24 zero bytes ends a series.
struct QrfSettingsRecord {
  static constexpr size_t kSize = 26;
  static constexpr uint16_t kEndIndex = 0xFFFF;

  // The record for a slot, its first 26 bytes.
  static std::array<uint8_t, kSize> Of(const QrfInstanceRecord& slot);
  static std::array<uint8_t, kSize> End();
};

// The live status of one source, code 0x0028 (requested with the slot index), 18 bytes:
//   0 u16 slot index   2 u8 source type   3 u8 instance number   4 u16 status flags
//   6 i32 measured offset, ns part   10 i32 measured offset, s part   14..17 not interpreted (0)
struct QrfStatusRecord {
  static constexpr size_t kSize = 18;
  static constexpr uint16_t kNotAvailable = 0x0004;
  static constexpr uint16_t kActive = 0x0008;
  static constexpr uint16_t kGood = 0x0020;
  static constexpr uint16_t kPhaseFault = 0x0080;

  uint16_t index = 0;
  uint8_t type = 0;
  uint8_t number = 0;
  uint16_t flags = 0;
  int32_t offset_ns = 0;
  int32_t offset_s = 0;
  uint32_t reserved14 = 0;

  static QrfStatusRecord Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
  friend bool operator==(const QrfStatusRecord&, const QrfStatusRecord&) = default;
};

// The time code input's settings, written with code 0x0022, 4 bytes:
//   0 u16 format index (kTimeCodeFormatNames)   2 u16 flags (written 0)
struct TimeCodeInputSettings {
  static constexpr size_t kSize = 4;
  uint16_t format = 0;
  uint16_t flags = 0;
  static TimeCodeInputSettings Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const TimeCodeInputSettings&, const TimeCodeInputSettings&) = default;
};

// Reply to 0x0023, 8 bytes: 0 TimeCodeInputSettings in force   4 u32 supported formats (bit i =
// format i).
struct TimeCodeInputInfo {
  static constexpr size_t kSize = 8;
  TimeCodeInputSettings settings;
  uint32_t supported = 0;
  static TimeCodeInputInfo Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const TimeCodeInputInfo&, const TimeCodeInputInfo&) = default;
};

// The time code input's local time offset, code 0x0024 both ways, 2 bytes: 0 i16 minutes.
struct TimeCodeInputOffset {
  static constexpr size_t kSize = 2;
  int16_t minutes = 0;
  static TimeCodeInputOffset Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
};

// The HaveQuick input's settings, written with code 0x003B, 16 bytes:
//   0 u16 format index (kHaveQuickFormatNames)   2 u16 flags (bit 1 inverted, bit 2 external PPS)
//   4 i32 local time offset, seconds   8..15 written 0
struct HaveQuickInputSettings {
  static constexpr size_t kSize = 16;
  static constexpr uint16_t kInverted = 0x0002;
  static constexpr uint16_t kExternalPps = 0x0004;
  uint16_t format = 0;
  uint16_t flags = 0;
  int32_t offset_s = 0;
  static HaveQuickInputSettings Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const HaveQuickInputSettings&, const HaveQuickInputSettings&) = default;
};

// Reply to 0x003C, 22 bytes: 0 HaveQuickInputSettings in force   16 u32 supported formats
//  20 u16 supported flags (bit 1: inversion, bit 2: external PPS available)
struct HaveQuickInputInfo {
  static constexpr size_t kSize = 22;
  HaveQuickInputSettings settings;
  uint32_t supported = 0;
  uint16_t supported_flags = 0;
  static HaveQuickInputInfo Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  friend bool operator==(const HaveQuickInputInfo&, const HaveQuickInputInfo&) = default;
};

}  // namespace quartell::reference
