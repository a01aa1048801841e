// The openers of this library's windows, which the main menu looks up by window class name.
#pragma once

#include "core/app_context.h"

namespace quartell::reference {

// Registers the openers of this library's windows with the main menu.
void AddReferenceWindows(core::AppContext& ctx);

}  // namespace quartell::reference
