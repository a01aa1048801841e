#include "reference/reference_windows.h"

#include "core/parameter_panel.h"
#include "reference/ref_settings_panel.h"
#include "reference/scu_panel.h"

namespace quartell::reference {

void AddReferenceWindows(core::AppContext& ctx) {
  // The menu opens these by the name of its entry; the class names open them too.
  auto scu = [&ctx] { OpenScuPanel(ctx); };
  ctx.windows["TSCUPanel"] = scu;
  ctx.windows["SCUControl1"] = scu;
  auto refs = [&ctx] { core::OpenPanel<TRefSettingsPanel>(ctx); };
  ctx.windows["TRefSettingsPanel"] = refs;
  ctx.windows["ReferenceSettings"] = refs;
}

}  // namespace quartell::reference
