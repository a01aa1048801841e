/*
 * Builds the changeover unit's window and keeps it in step with the status records the unit sends
 * unprompted. The constructor lays out five group boxes and wires each button to a fixed control
 * record taken from the tables below. OpenScuPanel routes link replies to OnReply, which passes
 * only full-size status records to ShowStatus. ShowStatus recolours every lamp and enables or
 * disables the buttons from the record's status and control words. Clicks go through SendControl,
 * which sends at once and awaits no reply.
 */
#include "reference/scu_panel.h"

#include <array>

#include "link/codes.h"

namespace quartell::reference {

namespace {

using Scu = link::ScuStatusRecord;

// Lamps are kLampSize pixels square; kRowHeight spaces the status lamps at tops 20, 40, ... 120
// inside their box.
constexpr int kLampSize = 13;
constexpr int kRowHeight = 20;

// mask and value are copied, in that order, into the ScuControlRecord the button sends.
struct ControlButton {
  const char* name;
  const char* caption;
  const char* lamp;
  uint16_t mask;
  uint16_t value;
};

// The unit's control commands: which control-word bits change, and to what.
constexpr std::array<ControlButton, 4> kControlButtons = {{
    {"SelMaster1", "Clk1->Master", "SelMaster1Led", 0x3800, 0x2000},
    {"SelMaster2", "Clk2->Master", "SelMaster2Led", 0x3800, 0x2800},
    {"DisOutputs", "Disable Outputs", "DisOutputsLed", 0x3800, 0x3000},
    {"SelLocalMode", "Local Mode", "SelLocalModeLed", 0x3800, 0x0000},
}};
// The order matters: ShowStatus pairs index 0 with clock 1 and index 1 with clock 2 in its blocked
// and lit arrays.
constexpr std::array<ControlButton, 2> kSourceButtons = {{
    {"MsgSrcSelect1", "Clock 1", "MsgSrcSelect1Led", link::ScuControlRecord::kMessageSourceMask,
     link::ScuControlRecord::kMessagesFromClock1},
    {"MsgSrcSelect2", "Clock 2", "MsgSrcSelect2Led", link::ScuControlRecord::kMessageSourceMask,
     link::ScuControlRecord::kMessagesFromClock2},
}};

// Status lamps show a failed condition in red, while mode and selection lamps (GreenOrOff) fall
// back to the dialog colour so an inactive choice looks unlit.
ui::Colour GreenOrRed(bool good) {
  return good ? ui::kClGreen : ui::kClRed;
}
ui::Colour GreenOrOff(bool on) {
  return on ? ui::kClGreen : kScuLampOff;
}

}  // namespace

TSCUPanel::TSCUPanel(core::AppContext& ctx)
    : ui::Form("TSCUPanel", "SCU-Control", 376, 316), ctx_(ctx) {
  auto& status = Add<ui::GroupBox>("GroupBox1", nullptr, ui::Rect{8, 8, 176, 146}, "SCU-Status");
  const struct {
    const char* name;
    const char* caption;
  } status_lamps[] = {{"TS1_Led", "Time Sync CLK1"},  {"TS2_Led", "Time Sync CLK2"},
                      {"PSU1_Led", "Power Supply 1"}, {"PSU2_Led", "Power Supply 2"},
                      {"WDT_OK_Led", "Watchdog OK"},  {"ENA_Led", "Outputs Enabled"}};
  int top = 20;
  for (const auto& l : status_lamps) {
    AddLamp(l.name, &status, top, l.caption, ui::kClRed);
    top += kRowHeight;
  }

  auto& mode = Add<ui::GroupBox>("GroupBox2", nullptr, ui::Rect{192, 8, 176, 82}, "SCU-Mode");
  AddLamp("Loc_Auto_Led", &mode, 20, "Local/Automatic", kScuLampOff);
  AddLamp("Loc_Man_Led", &mode, 20 + kRowHeight, "Local/Manual", kScuLampOff);
  AddLamp("Remote_Led", &mode, 20 + 2 * kRowHeight, "Remote", kScuLampOff);

  auto& master =
      Add<ui::GroupBox>("GroupBox3", nullptr, ui::Rect{192, 94, 176, 60}, "Master System");
  AddLamp("Master1_Led", &master, 20, "Clock 1", kScuLampOff);
  AddLamp("Master2_Led", &master, 20 + kRowHeight, "Clock 2", kScuLampOff);

  auto& control = Add<ui::GroupBox>("GroupBox4", nullptr, ui::Rect{8, 160, 360, 84}, "SCU-Control");
  for (size_t i = 0; i < kControlButtons.size(); ++i) {
    const ControlButton& b = kControlButtons[i];
    // Two buttons per row: for example, DisOutputs (i = 2) lands at left 8, top 50, and SelMaster2
    // (i = 1) at left 184, top 20.
    const int left = 8 + static_cast<int>(i % 2) * 176;
    const int row_top = 20 + static_cast<int>(i / 2) * 30;
    auto& button = Add<ui::Button>(b.name, &control, ui::Rect{left, row_top, 120, 25}, b.caption);
    // The record is built once and captured by value, so each click sends the same mask and value.
    const link::ScuControlRecord cmd{b.mask, b.value};
    button.on_click = [this, cmd] { OnCntlClick(cmd); };
    Add<ui::Lamp>(b.lamp, &control, ui::Rect{left + 128, row_top + 6, kLampSize, kLampSize},
                  kScuLampOff);
  }

  auto& source =
      Add<ui::GroupBox>("GroupBox5", nullptr, ui::Rect{8, 250, 360, 56}, "QUARTEL connected to");
  for (size_t i = 0; i < kSourceButtons.size(); ++i) {
    const ControlButton& b = kSourceButtons[i];
    const int left = 8 + static_cast<int>(i) * 176;
    auto& button = Add<ui::Button>(b.name, &source, ui::Rect{left, 20, 120, 25}, b.caption);
    const link::ScuControlRecord cmd{b.mask, b.value};
    button.on_click = [this, cmd] { MsgSrcSelectClick(cmd); };
    Add<ui::Lamp>(b.lamp, &source, ui::Rect{left + 128, 26, kLampSize, kLampSize}, kScuLampOff);
  }

  // Every lamp shows what the unit's status records say: grey while they are not current.
  for (const auto& c : Controls())
    if (c->GetKind() == ui::Kind::Lamp) {
      c->SetLive(true);
      c->SetStale(true);  // until the first record
    }

  // Nothing is asked for: the unit's status records arrive by themselves.
  on_activate = [this] { SetHelpContext(kScuHelpContext); };
}

ui::Lamp& TSCUPanel::AddLamp(const char* name, ui::Control* group, int top, const char* caption,
                             ui::Colour colour) {
  auto& lamp = Add<ui::Lamp>(name, group, ui::Rect{10, top, kLampSize, kLampSize}, colour);
  Add<ui::Label>(std::string(name) + "Label", group, ui::Rect{30, top - 1, 140, 16}, caption);
  return lamp;
}

void TSCUPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeScu) return;
  // The unit's control command shares the code; only the 16-byte status is shown.
  if (frame.len != Scu::kSize || frame.payload.size() != Scu::kSize) return;
  // Both the declared length and the payload equal Scu::kSize here, so a frame whose header and
  // body disagree never reaches Decode.
  ShowStatus(Scu::Decode(frame.payload));
}

// Every lamp gets a colour on each record; s is the unit's status word, c its control word.
void TSCUPanel::ShowStatus(const Scu& r) {
  const uint16_t s = r.status;
  const uint16_t c = r.control;
  LampNamed("TS1_Led").SetColour(GreenOrRed(s & Scu::kClock1Synced));
  LampNamed("TS2_Led").SetColour(GreenOrRed(s & Scu::kClock2Synced));
  LampNamed("PSU1_Led").SetColour(GreenOrRed(s & Scu::kPowerSupply1Good));
  LampNamed("PSU2_Led").SetColour(GreenOrRed(s & Scu::kPowerSupply2Good));
  LampNamed("WDT_OK_Led").SetColour(GreenOrRed(s & Scu::kWatchdogOk));
  LampNamed("ENA_Led").SetColour(GreenOrRed(s & Scu::kOutputsEnabled));

  // Without enabled outputs no clock is master.
  const bool enabled = (s & Scu::kOutputsEnabled) != 0;
  const bool clock2 = (s & Scu::kClock2IsMaster) != 0;
  // For example, outputs enabled with the clock-2 bit clear lights Master1 only.
  LampNamed("Master1_Led").SetColour(GreenOrOff(enabled && !clock2));
  LampNamed("Master2_Led").SetColour(GreenOrOff(enabled && clock2));

  const bool automatic = (s & Scu::kAutomaticPossible) != 0;
  const bool remote = (c & Scu::kControlRemote) != 0;
  // There are three cases: automatic and remote, which lights Remote and sets the control lamps
  // from c; automatic and local, which lights Local/Automatic and Local Mode; and not automatic,
  // which lights Local/Manual and Local Mode.
  if (automatic) {
    LampNamed("Loc_Auto_Led").SetColour(GreenOrOff(!remote));
    LampNamed("Remote_Led").SetColour(GreenOrOff(remote));
    LampNamed("Loc_Man_Led").SetColour(kScuLampOff);
    if (remote) {
      // At most one remote control lamp lights: DisOutputs wins over the clock-2 bit, so a control
      // word with both bits set lights only DisOutputsLed.
      const bool disabled = (c & Scu::kControlOutputsDisabled) != 0;
      const bool choose2 = (c & Scu::kControlClock2Master) != 0;
      LampNamed("SelLocalModeLed").SetColour(kScuLampOff);
      LampNamed("DisOutputsLed").SetColour(GreenOrOff(disabled));
      LampNamed("SelMaster1Led").SetColour(GreenOrOff(!disabled && !choose2));
      LampNamed("SelMaster2Led").SetColour(GreenOrOff(!disabled && choose2));
    } else {
      LampNamed("DisOutputsLed").SetColour(kScuLampOff);
      LampNamed("SelMaster1Led").SetColour(kScuLampOff);
      LampNamed("SelMaster2Led").SetColour(kScuLampOff);
      LampNamed("SelLocalModeLed").SetColour(ui::kClGreen);
    }
  } else {
    LampNamed("SelMaster1Led").SetColour(kScuLampOff);
    LampNamed("SelMaster2Led").SetColour(kScuLampOff);
    LampNamed("DisOutputsLed").SetColour(kScuLampOff);
    LampNamed("SelLocalModeLed").SetColour(ui::kClGreen);
    LampNamed("Loc_Man_Led").SetColour(ui::kClGreen);
    LampNamed("Loc_Auto_Led").SetColour(kScuLampOff);
    LampNamed("Remote_Led").SetColour(kScuLampOff);
  }
  // Only the four control buttons follow this flag; the source buttons are enabled below from the
  // unselectable bytes.
  for (const ControlButton& b : kControlButtons) Get<ui::Button>(b.name).SetEnabled(automatic);

  const bool from2 = (c & Scu::kControlMessagesFromClock2) != 0;
  const bool blocked[2] = {r.clock1_unselectable != 0, r.clock2_unselectable != 0};
  const bool lit[2] = {!from2, from2};
  // For example, clock2_unselectable set while messages come from clock 2 leaves both source lamps
  // off and disables only the clock-2 button.
  for (size_t i = 0; i < kSourceButtons.size(); ++i) {
    const ControlButton& b = kSourceButtons[i];
    Get<ui::Button>(b.name).SetEnabled(!blocked[i]);
    LampNamed(b.lamp).SetColour(GreenOrOff(!blocked[i] && lit[i]));
  }
}

// exchange_pending is true only while SendRecord runs and is cleared without waiting for an
// answer; only a later status record shows the result.
void TSCUPanel::SendControl(const link::ScuControlRecord& cmd) {
  ctx_.poll.exchange_pending = true;
  std::array<uint8_t, link::ScuControlRecord::kSize> bytes{};
  cmd.Encode(bytes);
  ctx_.Link().SendRecord(link::kCodeScu, bytes);
  ctx_.poll.exchange_pending = false;
}

void TSCUPanel::OnCntlClick(const link::ScuControlRecord& cmd) {
  SendControl(cmd);
}

void TSCUPanel::MsgSrcSelectClick(const link::ScuControlRecord& cmd) {
  SendControl(cmd);
}

// panel is a local that the reply handler captures by reference, so the handler stays valid only
// while OpenWindow runs.
void OpenScuPanel(core::AppContext& ctx) {
  TSCUPanel panel(ctx);
  core::OpenWindow(ctx, panel,
                   [&panel](const link::LinkFrame& f, uint16_t code) { panel.OnReply(f, code); });
}

}  // namespace quartell::reference
