// What a test needs from the machine it runs on (a network namespace, an outside tool, the
// simulated clock) and does not find. On a developer's machine such a test is skipped with its
// reason; where the environment variable CI or QUARTELL_REQUIRE_TOOLS is set (to anything but
// "", "0" or "false") it fails with the reason instead, so that no test stops running unnoticed.
//
//   QUARTELL_REQUIRE(std::filesystem::exists(SimBinary()), "the simulated clock (clocksim)");
//   QUARTELL_REQUIRE(why.empty(), "a network namespace: " + why);
//
// Use it in a test body or in SetUp (a failure there keeps the body from running).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quartell::test {

// True where a missing requirement is a failure rather than a reason to skip.
inline bool MissingIsFailure() {
  for (const char* name : {"CI", "QUARTELL_REQUIRE_TOOLS"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string_view v(value);
    if (!v.empty() && v != "0" && v != "false") return true;
  }
  return false;
}

}  // namespace quartell::test

#define QUARTELL_REQUIRE(available, what)                                  \
  do {                                                                     \
    if (!(available)) {                                                    \
      if (::quartell::test::MissingIsFailure())                            \
        FAIL() << "missing: " << (what)                                    \
               << " (required where CI or QUARTELL_REQUIRE_TOOLS is set)"; \
      GTEST_SKIP() << "missing: " << (what);                               \
    }                                                                      \
  } while (0)
