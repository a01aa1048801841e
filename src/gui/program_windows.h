// The program entry's part in wiring the windows: each window library built on the core
// registers the openers of its windows, which the main menu looks up when an entry is chosen.
#pragma once

#include "core/app_context.h"
#include "outputs/output_windows.h"
#include "reference/reference_windows.h"
#include "setup/setup_windows.h"

namespace quartell::gui {

inline void RegisterProgramWindows(core::AppContext& ctx) {
  setup::AddSetupWindows(ctx);
  outputs::AddOutputWindows(ctx);
  reference::AddReferenceWindows(ctx);
}

}  // namespace quartell::gui
