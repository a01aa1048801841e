// The time code zone window of the long-wave receivers: one of four fixed zones instead of the
// full time-zone rule, with the zone names in the help language.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

// The zone of the long-wave receiver's time code, code 0x0A02, 2 bytes: u16 zone index 0..3.
// Read with a bare request, written as one word.
struct TimeCodeZoneRecord {
  static constexpr size_t kSize = 2;
  static constexpr uint16_t kZones = 4;

  uint16_t zone = 0;

  static TimeCodeZoneRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                       // kSize bytes

  friend bool operator==(const TimeCodeZoneRecord&, const TimeCodeZoneRecord&) = default;
};

// The four zone names in index order: German with help language 1, else English.
std::vector<std::string> TimeCodeZoneNames(int help_language);

class TTZcodePanel : public core::ParameterPanel {
 public:
  explicit TTZcodePanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void SendClick();
  void RefreshClick();

 protected:
  void OnActivate() override;
};

}  // namespace quartell::outputs
