#include "setup/setup_windows.h"

#include "core/parameter_panel.h"

namespace quartell::setup {

void AddSetupWindows(core::AppContext& ctx) {
  (void)ctx;
}

}  // namespace quartell::setup
