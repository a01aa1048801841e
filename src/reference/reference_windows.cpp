#include "reference/reference_windows.h"

#include "core/parameter_panel.h"

namespace quartell::reference {

void AddReferenceWindows(core::AppContext& ctx) {
  (void)ctx;
}

}  // namespace quartell::reference
