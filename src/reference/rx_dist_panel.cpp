/*
 * Reads and writes the transmitter distance as one u16 at offset 0, and sets up the distance
 * window by handing WordValuePanel its class name, title, link code, label, unit and values.
 */
#include "reference/rx_dist_panel.h"

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::reference {

TxDistanceRecord TxDistanceRecord::Decode(std::span<const uint8_t> b) {
  return {link::GetU16(b, 0)};
}

void TxDistanceRecord::Encode(std::span<uint8_t> b) const {
  link::PutU16(b, 0, kilometres);
}

TRxDistPanel::TRxDistPanel(core::AppContext& ctx)
    : WordValuePanel(ctx, {"TRxDistPanel", "Distance from TX", link::kCodeTxDistance, "Distance",
                           "km", "2000", 2000, 0}) {}

}  // namespace quartell::reference
