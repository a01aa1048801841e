// The main window's own behaviour on top of the core: the status display, the menu commands,
// the password dialog and the message window. Fills the hooks and menu handlers of TMainForm.
#pragma once

#include "core/app_context.h"
#include "core/main_form.h"

namespace quartell::core {

// Called once, after the main window is built and before its Create() runs.
void InstallMainWindowLogic(AppContext& ctx, TMainForm& form);

}  // namespace quartell::core
