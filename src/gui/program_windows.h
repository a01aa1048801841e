// The program entry's part in wiring the windows: each window library built on the core
// registers the openers of its windows, which the main menu looks up when an entry is chosen.
#pragma once

#include "core/app_context.h"
#include "outputs/tz_panel.h"

namespace quartell::gui {

inline void RegisterProgramWindows(core::AppContext& ctx) {
  outputs::AddOutputWindows(ctx);
}

}  // namespace quartell::gui
