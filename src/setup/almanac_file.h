// The almanac file (".alm"): the satellite almanac the receiver has collected, with its
// configuration and health words, the UTC parameters and the ionospheric corrections, saved as
// the clock sends them and loaded back into a clock later. The program never looks into these
// records except for the satellite number that leads each almanac reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "setup/config_file.h"

namespace quartell::setup {

// One satellite's almanac on the link, code 0x0101 (replies may also come as 0x0201), 90 bytes:
//   0 u16 satellite number 1..32   2 the almanac (88 bytes)
struct AlmanacSatelliteRecord {
  static constexpr size_t kSize = 90;
  static constexpr size_t kAlmanacSize = 88;

  uint16_t satellite = 0;
  std::array<uint8_t, kAlmanacSize> almanac{};

  // `b` holds at least kSize bytes.
  static AlmanacSatelliteRecord Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;  // kSize bytes
};

// The file, always 3170 bytes:
//     0 satellite configuration and health (162), code 0x0100
//   162 almanac slots of satellites 1..32 (88 each, no satellite number), slot k at 162 + 88 k
//  2978 one more slot, never filled: zero (88)
//  3066 UTC parameters (36), code 0x0103
//  3102 ionospheric corrections (68), code 0x0104
struct AlmanacFile {
  static constexpr size_t kSize = 3170;
  static constexpr size_t kSatellites = 32;
  static constexpr size_t kHealthOffset = 0;
  static constexpr size_t kHealthSize = 162;
  static constexpr size_t kSlotsOffset = 162;
  static constexpr size_t kSpareOffset = kSlotsOffset + kSatellites * 88;  // 2978
  static constexpr size_t kUtcOffset = 3066;
  static constexpr size_t kUtcSize = 36;
  static constexpr size_t kIonoOffset = 3102;
  static constexpr size_t kIonoSize = 68;

  static constexpr size_t SlotOffset(size_t k) {
    return kSlotsOffset + AlmanacSatelliteRecord::kAlmanacSize * k;
  }
};

// Reads the almanac from a clock: satellite 1, 2, ... 32 strictly one after another (the number
// asked for follows the count of replies, not the number in them), then configuration and
// health, UTC parameters and ionospheric corrections.
class AlmanacReceiver {
 public:
  enum class Step { Ignored, Next, Done };

  AlmanacReceiver();
  OutFrame First() const;
  // `status` receives the status bar text of a step that moves on.
  Step OnReply(uint16_t code, std::span<const uint8_t> payload, OutFrame& next,
               std::string& status);
  // The reply code awaited now (0x0101 while satellites are read; 0x0201 is taken too).
  uint16_t Awaited() const;
  const std::array<uint8_t, AlmanacFile::kSize>& Bytes() const { return block_; }

 private:
  enum class Phase { Satellites, Health, Utc, Iono, Done };
  std::array<uint8_t, AlmanacFile::kSize> block_{};
  uint16_t counter_ = 0;
  Phase phase_ = Phase::Satellites;
};

// The 35 frames that load a file into a clock: the 32 satellites (number, then slot), then
// health, UTC and ionospheric records. Nothing when the file is not exactly 3170 bytes.
std::optional<std::vector<OutFrame>> PlanAlmanacSend(std::span<const uint8_t> file);

}  // namespace quartell::setup
