#include "setup/setup_windows.h"

#include "core/parameter_panel.h"
#include "setup/file_transfers.h"

namespace quartell::setup {

void AddSetupWindows(core::AppContext& ctx) {
  AddFileCommands(ctx);
}

}  // namespace quartell::setup
