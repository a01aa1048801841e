/*
 * Registers the setup windows in the application's window table, each under its class name and
 * most also under a menu entry name. When called, each entry builds its window on the stack and
 * opens it through core::OpenWindow, passing link replies to the window's OnReply where it has
 * one. The lambdas hold ctx by reference, so the context must outlive its own table.
 */
#include "setup/setup_windows.h"

#include <memory>

#include "core/parameter_panel.h"
#include "setup/comport_panel.h"
#include "setup/config_compare_panel.h"
#include "setup/file_transfers.h"
#include "setup/force_connection_panel.h"
#include "setup/info_panel.h"
#include "setup/lan_module_info_panel.h"
#include "setup/rec_info_panel.h"
#include "setup/serial_parm_panel.h"
#include "setup/sv_info_panel.h"

namespace quartell::setup {

namespace {

// The window lives only while OpenWindow runs, and the reply callback captures it by reference, so
// the callback must not be kept beyond that call.
template <class W, class... Args>
void OpenWithReplies(core::AppContext& ctx, Args&... args) {
  W window(ctx, args...);
  core::OpenWindow(ctx, window,
                   [&window](const link::LinkFrame& f, uint16_t code) { window.OnReply(f, code); });
}

}  // namespace

void AddSetupWindows(core::AppContext& ctx) {
  AddFileCommands(ctx);
  const auto compare = [&ctx] { OpenConfigCompare(ctx); };
  ctx.windows["TConfigComparePanel"] = compare;
  ctx.windows["CompareWithFile"] = compare;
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
    // The enforced connection window, like the about window below, gets no reply handler.
    core::OpenWindow(ctx, panel, nullptr);
  };
  ctx.windows["TForceConnectionPanel"] = force;
  ctx.windows["ForceGpsConnection"] = force;
  // This window is opened through OpenPanel rather than OpenWindow.
  ctx.windows["TSerialParmPanel"] = [&ctx] { core::OpenPanel<TSerialParmPanel>(ctx); };

  auto rec_info = [&ctx] { OpenWithReplies<TRecInfoPanel>(ctx); };
  ctx.windows["TRecInfoPanel"] = rec_info;
  ctx.windows["RecInfo"] = rec_info;

  auto about = [&ctx] {
    TInfoPanel window(ctx);
    core::OpenWindow(ctx, window, nullptr);
  };
  ctx.windows["TInfoPanel"] = about;
  ctx.windows["About"] = about;

  auto lan = [&ctx] { OpenWithReplies<TLanModuleInfoPanel>(ctx); };
  ctx.windows["TLanModuleInfoPanel"] = lan;
  ctx.windows["LANModuleInfo1"] = lan;

  // The position plot's reference is the first position of the program run, kept from one
  // opening of the satellite view to the next.
  auto reference = std::make_shared<PositionReference>();
  // The shared pointer is copied into the lambda, so the reference outlives this function and is
  // the same object for every opening.
  ctx.windows["TSvInfoPanel"] = [&ctx, reference] {
    OpenWithReplies<TSvInfoPanel>(ctx, *reference);
  };
}

}  // namespace quartell::setup
