#include "setup/setup_windows.h"

#include "core/parameter_panel.h"
#include "setup/comport_panel.h"
#include "setup/file_transfers.h"
#include "setup/force_connection_panel.h"
#include "setup/serial_parm_panel.h"

namespace quartell::setup {

void AddSetupWindows(core::AppContext& ctx) {
  AddFileCommands(ctx);
  // The connection windows: by their class names and by the menu entries that open them.
  const auto connection = [&ctx] {
    TComPortPanel panel(ctx);
    core::OpenWindow(ctx, panel,
                     [&panel](const link::LinkFrame& f, uint16_t code) { panel.OnReply(f, code); });
  };
  ctx.windows["TComPortPanel"] = connection;
  ctx.windows["PCCOMParameter1"] = connection;
  const auto force = [&ctx] {
    TForceConnectionPanel panel(ctx);
    core::OpenWindow(ctx, panel, nullptr);
  };
  ctx.windows["TForceConnectionPanel"] = force;
  ctx.windows["ForceGpsConnection"] = force;
  ctx.windows["TSerialParmPanel"] = [&ctx] { core::OpenPanel<TSerialParmPanel>(ctx); };
}

}  // namespace quartell::setup
