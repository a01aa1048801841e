/*
 * Sweeps the PC's serial port through every framing and baud rate in SweepOrder and sends
 * kSweepText at each one, waiting kSweepStepTicks after every send. At the end it sets both the
 * stored setup and the port to the COM0 reset values. StartClick runs the sweep and then closes
 * the window with Ok; Sweep alone is exposed for callers that need no window closing.
 */
#include "setup/force_connection_panel.h"

#include <exception>

#include "link/terminal.h"
#include "setup/legacy_port_record.h"

namespace quartell::setup {

// Six framings times seven baud rates gives 42 steps. For example, step 7 is "8N2" at 300 baud.
std::vector<SweepStep> SweepOrder() {
  std::vector<SweepStep> steps;
  for (const char* framing : {"8N1", "8N2", "8E1", "7N2", "7E1", "7E2"}) {
    for (uint32_t baud : {300u, 600u, 1200u, 2400u, 4800u, 9600u, 19200u})
      steps.push_back({framing, baud});
  }
  return steps;
}

TForceConnectionPanel::TForceConnectionPanel(core::AppContext& ctx)
    : ui::Form("TForceConnectionPanel", "Force GPS Connection", 300, 120), ctx_(ctx) {
  Add<ui::Label>("ScanLabel", nullptr, ui::Rect{16, 16, 200, 16}, "Progress");
  Add<ui::ProgressBar>("ForceConnectionProgess", nullptr, ui::Rect{16, 40, 268, 18}, 0, 100);
  auto& start = Add<ui::Button>("Start", nullptr, ui::Rect{110, 76, 80, 28}, "&Start");
  start.SetHint("Enforce serial connection with GPS");
  start.on_click = [this] { StartClick(); };
  on_activate = [this] {
    SetHelpContext(kForceConnectionHelpContext);
    Get<ui::Label>("ScanLabel").SetVisible(true);
  };
}

// The three characters of `framing` are copied in as they stand; for example "8E1" gives data_bits
// '8', parity 'E' and stop_bits '1'. The other serial settings come from ctx_.setup.serial.
void TForceConnectionPanel::Reconfigure(const std::string& framing, uint32_t baud) {
  link::SerialSettings s = ctx_.setup.serial;
  s.data_bits = framing[0];
  s.parity = framing[1];
  s.stop_bits = framing[2];
  s.baud = baud;
  // Any exception from reopening the port is swallowed, so one bad combination cannot stop the
  // sweep.
  try {
    ctx_.Link().ReconfigureSerial(s);
  } catch (const std::exception&) {
    // A port that cannot be opened leaves the link closed; the sweep goes on.
  }
}

void TForceConnectionPanel::Sweep() {
  auto& bar = Get<ui::ProgressBar>("ForceConnectionProgess");
  const std::vector<SweepStep> steps = SweepOrder();
  bar.SetRange(0, static_cast<int>(steps.size()));
  bar.SetPosition(0);
  ctx_.poll.link_busy = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Pending messages are handled only when the framing changes, so six times in all.
    if (i == 0 || steps[i].framing != steps[i - 1].framing) ctx_.host.ProcessMessages();
    Reconfigure(steps[i].framing, steps[i].baud);
    bar.SetPosition(static_cast<int>(i));
    link::LinkSendText(ctx_.Link(), kSweepText);
    // The sweep blocks inside this handler, waiting kSweepStepTicks at every step.
    ctx_.ModalWait(kSweepStepTicks);
  }
  // The stored setup is changed before the port, so the setup and the open port agree on the reset
  // values.
  link::SerialSettings& s = ctx_.setup.serial;
  s.baud = kCom0ResetBaud;
  s.data_bits = kCom0ResetFraming[0];
  s.parity = kCom0ResetFraming[1];
  s.stop_bits = kCom0ResetFraming[2];
  Reconfigure(kCom0ResetFraming, kCom0ResetBaud);
  ctx_.poll.link_busy = false;
  Get<ui::Label>("ScanLabel").SetCaption("...done!");
}

void TForceConnectionPanel::StartClick() {
  Sweep();
  ctx_.host.ProcessMessages();
  Close(ui::ModalResult::Ok);
}

}  // namespace quartell::setup
