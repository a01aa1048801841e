// Cross-checks against another implementation need that tool installed: without it the test is
// skipped on a developer's machine and fails where CI or QUARTELL_REQUIRE_TOOLS is set
// (support/require.h), so that a cross-check can never silently stop running.
#pragma once

#include "support/require.h"

#define QUARTELL_NEEDS_TOOL(available, what) QUARTELL_REQUIRE(available, what)
