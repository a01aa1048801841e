// The enforced connection: a clock whose COM0 runs at a speed or framing nobody knows any more is
// brought back to 19200 baud "8N1" by sending it the reset text at every combination the PC port
// can produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr int kForceConnectionHelpContext = 3;
inline constexpr int kSweepStepTicks = 4;
inline constexpr const char* kSweepText = "\nDFC\n";

struct SweepStep {
  std::string framing;
  uint32_t baud;
};
// The 42 combinations in the order they are tried: framing outside, baud rate inside.
std::vector<SweepStep> SweepOrder();

class TForceConnectionPanel : public ui::Form {
 public:
  explicit TForceConnectionPanel(core::AppContext& ctx);

  void StartClick();
  // The sweep itself, without the window's closing.
  void Sweep();

 private:
  void Reconfigure(const std::string& framing, uint32_t baud);

  core::AppContext& ctx_;
};

}  // namespace quartell::setup
