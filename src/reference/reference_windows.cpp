#include "reference/reference_windows.h"

#include "core/parameter_panel.h"
#include "reference/init_pos_panel.h"
#include "reference/ref_settings_panel.h"
#include "reference/scu_panel.h"

namespace quartell::reference {

namespace {

// The menu opens a window by its class name or by its menu entry's name.
template <class P>
void Register(core::AppContext& ctx, const char* class_name, const char* entry) {
  auto open = [&ctx] { core::OpenPanel<P>(ctx); };
  ctx.windows[class_name] = open;
  ctx.windows[entry] = open;
}

}  // namespace

void AddReferenceWindows(core::AppContext& ctx) {
  // The menu opens these by the name of its entry; the class names open them too.
  auto scu = [&ctx] { OpenScuPanel(ctx); };
  ctx.windows["TSCUPanel"] = scu;
  ctx.windows["SCUControl1"] = scu;
  Register<TRefSettingsPanel>(ctx, "TRefSettingsPanel", "ReferenceSettings");
  Register<TInitPosPanel>(ctx, "TInitPosPanel", "InitialPosition1");
}

}  // namespace quartell::reference
