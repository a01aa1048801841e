#include "reference/reference_windows.h"

#include "core/parameter_panel.h"
#include "reference/cable_length_panel.h"
#include "reference/ext_controls_panel.h"
#include "reference/init_pos_panel.h"
#include "reference/nav_mode_panel.h"
#include "reference/qrf_records.h"
#include "reference/ref_settings_panel.h"
#include "reference/rx_dist_panel.h"
#include "reference/scu_panel.h"
#include "reference/sns_mode_form.h"
#include "reference/time_scale_panel.h"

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
  Register<TCableLengthPanel>(ctx, "TCableLengthPanel", "CableLength");
  Register<TRxDistPanel>(ctx, "TRxDistPanel", "RxDistance");
  Register<TNavModePanel>(ctx, "TNavModePanel", "NavigationMode");
  Register<TFormGPSGLOMode>(ctx, "TFormGPSGLOMode", "SNSMode");
  Register<TTimeScalePanel>(ctx, "TTimeScalePanel", "Timescale");
  Register<TExtControlsPanel>(ctx, "TExtControlsPanel", "ExtendedControls");
  // The event detector learns the active source from the status records.
  ctx.active_source_of =
      [](std::span<const uint8_t> p) -> std::optional<std::pair<uint16_t, std::string>> {
    if (p.size() < QrfStatusRecord::kSize) return std::nullopt;
    const QrfStatusRecord r = QrfStatusRecord::Decode(p);
    if ((r.flags & QrfStatusRecord::kActive) == 0) return std::nullopt;
    return std::pair{r.index, InstanceText(r.type, r.number)};
  };
}

}  // namespace quartell::reference
