/*
 * Exposes the sorted register and finds entries in it by binary search.
 */
#include "link/codes.h"

#include <algorithm>

namespace quartell::link {

std::span<const CodeInfo> CodeRegister() {
  return kCodeRegister;
}

const CodeInfo* FindCode(uint16_t code) {
  const auto it = std::lower_bound(kCodeRegister.begin(), kCodeRegister.end(), code,
                                   [](const CodeInfo& info, uint16_t c) { return info.code < c; });
  // If no entry matches exactly, the result is nullptr; for example, 0x0003 lands on 0x0004.
  if (it == kCodeRegister.end() || it->code != code) return nullptr;
  return &*it;
}

}  // namespace quartell::link
