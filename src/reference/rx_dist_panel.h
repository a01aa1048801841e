// The transmitter distance window of the long-wave receivers: how far the receiver is from its
// transmitter, whose signal delay the clock takes off its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "reference/cable_length_panel.h"

namespace quartell::reference {

// The distance from the transmitter, code 0x0A01: the reply carries u16 kilometres as its first
// two bytes; it is written with one word (LinkSendWord).
struct TxDistanceRecord {
  static constexpr size_t kSize = 2;
  uint16_t kilometres = 0;

  static TxDistanceRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                     // kSize bytes
  friend bool operator==(const TxDistanceRecord&, const TxDistanceRecord&) = default;
};

class TRxDistPanel : public WordValuePanel {
 public:
  explicit TRxDistPanel(core::AppContext& ctx);
};

}  // namespace quartell::reference
