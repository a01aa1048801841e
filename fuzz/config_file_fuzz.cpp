// The configuration file as the Send command reads it: whatever a file holds, checking it and
// laying out its frames stays within its bytes. The first input byte chooses the connected
// clock's kind (bit 0: network link; bits 1-2: receiver-info layout, or legacy variant 1, 2 or
// none); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "link/receiver_info.h"
#include "setup/config_file.h"

namespace {

// The connected clock: the simulated clock's GPS profile (two ports, three outputs, IRIG,
// four string types).
quartell::link::ReceiverInfo Clock() {
  quartell::link::ReceiverInfo info;
  info.model = 5;
  info.features = 0x02113AF7;
  info.n_comports = 2;
  info.n_str_types = 4;
  info.n_prog_outs = 3;
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quartell::setup;
  if (size == 0) return 0;
  const bool network = (data[0] & 1) != 0;
  const int kind = (data[0] >> 1) & 3;
  const std::span<const uint8_t> file(data + 1, size - 1);
  if (kind == 0) {
    static const quartell::link::ReceiverInfo clock = Clock();
    quartell::link::StringTypeTable table{};
    std::strcpy(table[0].name.data(), "Standard");
    const ConfigSendPlan plan = PlanConfigSend(file, clock, table, network);
    size_t sent = 0;
    for (const OutFrame& f : plan.frames) sent += f.payload.size();
    if (plan.verdict == ConfigSendPlan::Verdict::Ok && sent > file.size()) __builtin_trap();
  } else {
    const int variant = kind == 3 ? 0 : kind;
    const LegacySendPlan plan = PlanLegacySend(file, variant, network);
    if (plan.suited != (file.size() == LegacyFileSize(variant) && variant != 0)) __builtin_trap();
  }
  return 0;
}
