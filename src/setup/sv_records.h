// The records the satellite view and the receiver information window draw from: the state of
// one receiver channel (0x0209), one satellite of the receiver's table (0x020B) and the receiver
// status records (0x0303) in their three lengths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quartell::setup {

inline constexpr uint16_t kCodeChannelState = 0x0209;
inline constexpr uint16_t kCodeChannelIndex = 0x020A;
inline constexpr uint16_t kCodeSatelliteRecord = 0x020B;

// One receiver channel, 8 bytes, little-endian:
//   0 i8 channel index   1 i8 satellite number (0 = none)   2 i16 Doppler, Hz
//   4 i16 elevation, degrees   6 u16 synchronised (not 0 = in sync)
struct ChannelState {
  static constexpr size_t kSize = 8;

  int8_t channel = 0;
  int8_t satellite = 0;
  int16_t doppler = 0;
  int16_t elevation = 0;
  uint16_t sync = 0;

  static ChannelState Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                 // kSize bytes
  friend bool operator==(const ChannelState&, const ChannelState&) = default;
};

// One satellite of the receiver's table, 18 bytes, little-endian:
//   0 u16 satellite number   2 u16 flags   4 i16 elevation, degrees   6 i16 azimuth, degrees
//   8 i16 Doppler, Hz (only some receivers fill it)   10..17 not used here
// Flags: bits 1 and 8 both set = the satellite is plotted; bits 0..3 all set = fully tracked.
struct SatelliteRecord {
  static constexpr size_t kSize = 18;
  static constexpr size_t kTableSize = 32;
  static constexpr uint16_t kPlottedMask = 0x0102;
  static constexpr uint16_t kTrackedMask = 0x000F;

  uint16_t number = 0;
  uint16_t flags = 0;
  int16_t elevation = 0;
  int16_t azimuth = 0;
  int16_t doppler = 0;
  std::array<uint8_t, 8> rest{};

  bool Plotted() const { return (flags & kPlottedMask) == kPlottedMask; }
  bool FullyTracked() const { return (flags & kTrackedMask) == kTrackedMask; }

  static SatelliteRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                    // kSize bytes
  friend bool operator==(const SatelliteRecord&, const SatelliteRecord&) = default;
};
using SatelliteTable = std::array<SatelliteRecord, SatelliteRecord::kTableSize>;

// Four satellite numbers, 0xFFFF for an empty place.
inline constexpr uint16_t kNoSatellite = 0xFFFF;
using UsedSatellites = std::array<uint16_t, 4>;
inline constexpr UsedSatellites kNoUsedSatellites = {kNoSatellite, kNoSatellite, kNoSatellite,
                                                     kNoSatellite};
bool IsUsed(const UsedSatellites& used, int satellite);

// The receiver status record of the receivers that report positions, 372 bytes, little-endian,
// doubles with their 16-bit words reversed (what is not listed is not used here):
//     0 u16 calibration reference taken (not 0)   2 u16 second reference value
//     4 f64 reference time, seconds
//    26 u16[4] used satellites (0xFFFF = empty)
//   172 f64 position quality (a position is there only when it is above 0)
//   308 f64[3] raw position, ECEF x, y, z in metres
//   340 f64[3] filtered position, ECEF x, y, z in metres
struct ReceiverStatus372 {
  static constexpr size_t kSize = 372;

  uint16_t reference = 0;
  uint16_t reference2 = 0;
  double reference_time = 0;
  UsedSatellites used = kNoUsedSatellites;
  double quality = 0;
  std::array<double, 3> raw{};
  std::array<double, 3> filtered{};

  static ReceiverStatus372 Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes, the rest zero
};

// The receiver status record of the five-channel receivers, 350 bytes: from offset 32 five
// entries of 18 bytes, each i16 elevation at 0 and i16 Doppler at 4 (the rest not used here).
struct ReceiverStatus350 {
  static constexpr size_t kSize = 350;
  static constexpr size_t kEntries = 5;
  static constexpr size_t kFirstEntry = 32;
  static constexpr size_t kEntrySize = 18;

  std::array<int16_t, kEntries> elevation{};
  std::array<int16_t, kEntries> doppler{};

  static ReceiverStatus350 Decode(std::span<const uint8_t> b);  // at least kSize bytes
};

// The third kind of receiver status record; its content is not used by these windows.
inline constexpr size_t kReceiverStatus942Size = 942;

}  // namespace quartell::setup
