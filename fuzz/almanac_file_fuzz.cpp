// The almanac file as the Send command reads it: any file is either refused or sent as exactly
// 35 frames taken from its own bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "setup/almanac_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quartell::setup;
  const auto frames = PlanAlmanacSend(std::span<const uint8_t>(data, size));
  if (frames.has_value() != (size == AlmanacFile::kSize)) __builtin_trap();
  if (frames && frames->size() != 35) __builtin_trap();
  return 0;
}
