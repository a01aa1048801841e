#include "outputs/output_windows.h"

#include "core/parameter_panel.h"
#include "outputs/tz_panel.h"

namespace quartell::outputs {

void AddOutputWindows(core::AppContext& ctx) {
  ctx.windows["TTzPanel"] = [&ctx] { core::OpenPanel<TTzPanel>(ctx); };
}

}  // namespace quartell::outputs
