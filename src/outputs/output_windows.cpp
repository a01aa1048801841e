#include "outputs/output_windows.h"

#include "core/parameter_panel.h"
#include "outputs/enable_outputs.h"
#include "outputs/gpio_form.h"
#include "outputs/havequick_panel.h"
#include "outputs/irig_panel.h"
#include "outputs/prog_out_panel.h"
#include "outputs/serial_prm.h"
#include "outputs/synth_form.h"
#include "outputs/timer_panel.h"
#include "outputs/tz_panel.h"
#include "outputs/tzcode_panel.h"

namespace quartell::outputs {

namespace {

// A window the menu opens from an entry of its own is found under the entry's name as well as
// under its class name.
template <class P>
void AddPanel(core::AppContext& ctx, const char* class_name, const char* entry = nullptr) {
  ctx.windows[class_name] = [&ctx] { core::OpenPanel<P>(ctx); };
  if (entry) ctx.windows[entry] = ctx.windows[class_name];
}

}  // namespace

void AddOutputWindows(core::AppContext& ctx) {
  ctx.windows["TTzPanel"] = [&ctx] { core::OpenPanel<TTzPanel>(ctx); };
  AddPanel<TSynthForm>(ctx, "TSynthForm", "Synthesizer");
  AddPanel<TIRIGPanel>(ctx, "TIRIGPanel", "IRIG");
  AddPanel<TGPIOForm>(ctx, "TGPIOForm", "GPIOSettings");
  AddPanel<THaveQuickPanel>(ctx, "THaveQuickPanel", "HaveQuickSettings");
  // Opened by the time zone entry in place of the time zone window on long-wave receivers.
  AddPanel<TTZcodePanel>(ctx, "TTZcodePanel");
  AddPanel<TSerialPrm>(ctx, "TSerialPrm");
  AddPanel<TProgOutPanel>(ctx, "TProgOutPanel");
  AddPanel<TTimerPanel>(ctx, "TTimerPanel");
  AddPanel<TEnableOutputs>(ctx, "TEnableOutputs", "Enable");
}

}  // namespace quartell::outputs
