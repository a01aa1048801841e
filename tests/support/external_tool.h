// Cross-checks against another implementation need that tool installed. On a developer's machine
// without it such a test is skipped; where QUARTELL_REQUIRE_TOOLS is set (CI) a missing tool is a
// failure, so that a cross-check can never silently stop running.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define QUARTELL_NEEDS_TOOL(available, what)                                                   \
  do {                                                                                         \
    if (!(available)) {                                                                        \
      if (std::getenv("QUARTELL_REQUIRE_TOOLS") != nullptr) FAIL() << (what) << " is missing"; \
      GTEST_SKIP() << (what) << " is missing";                                                 \
    }                                                                                          \
  } while (0)
