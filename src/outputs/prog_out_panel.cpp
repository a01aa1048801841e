/*
 * Encodes and decodes the pulse output records byte by byte, and drives the window that shows and
 * writes one pulse output per tab. The selected tab's output is requested on activation, on a tab
 * change, on Refresh and after each Send. OnReply accepts only a full info record for an existing
 * tab. RecordToControls fills the controls with filling_ set, so the tab, mode and check box
 * handlers neither send a request nor mark the window changed. ApplyLayout enables, relabels and
 * shows fields by mode. ControlsToRecord builds the write record and takes what the controls do
 * not show from last_ when last_ is the same output.
 */
#include "outputs/prog_out_panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetU16;
using link::GetU32;
using link::PutU16;
using link::PutU32;

// Bytes 0-3 and 7-9 are kept as they came, so that ControlsToRecord can send them back unchanged.
SwitchTime SwitchTime::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  SwitchTime t;
  std::copy(b.begin(), b.begin() + 4, t.head.begin());
  t.hour = b[4];
  t.minute = b[5];
  t.second = b[6];
  std::copy(b.begin() + 7, b.begin() + 10, t.tail.begin());
  return t;
}

// Writes the layout Decode reads and touches only the first kSize bytes of b.
void SwitchTime::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  std::copy(head.begin(), head.end(), b.begin());
  b[4] = hour;
  b[5] = minute;
  b[6] = second;
  std::copy(tail.begin(), tail.end(), b.begin() + 7);
}

// The six times follow the 8-byte header at 10-byte strides: on 1 at 8, off 1 at 18, and so on up
// to off 3 at 58, which ends at 68.
PulseOutputSettings PulseOutputSettings::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  PulseOutputSettings s;
  s.mode = GetU16(b, 0);
  s.pulse_or_port = GetU16(b, 2);
  s.suspend = GetU16(b, 4);
  s.flags = GetU16(b, 6);
  for (size_t i = 0; i < kTimes; ++i)
    s.times[i] = SwitchTime::Decode(b.subspan(8 + i * SwitchTime::kSize, SwitchTime::kSize));
  return s;
}

void PulseOutputSettings::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, mode);
  PutU16(b, 2, pulse_or_port);
  PutU16(b, 4, suspend);
  PutU16(b, 6, flags);
  for (size_t i = 0; i < kTimes; ++i)
    times[i].Encode(b.subspan(8 + i * SwitchTime::kSize, SwitchTime::kSize));
}

// Output at 0, settings at 2-69, mode mask at 70-73, COM mask at 74, capabilities at 78. The
// unused bytes are kept so that Encode writes them back.
PulseOutputInfoRecord PulseOutputInfoRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  PulseOutputInfoRecord r;
  r.output = GetU16(b, 0);
  r.settings = PulseOutputSettings::Decode(b.subspan(2, PulseOutputSettings::kSize));
  r.mode_mask = GetU32(b, 70);
  r.com_mask = b[74];
  std::copy(b.begin() + 75, b.begin() + 78, r.unused75.begin());
  r.capabilities = GetU16(b, 78);
  std::copy(b.begin() + 80, b.begin() + 82, r.unused80.begin());
  return r;
}

void PulseOutputInfoRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, output);
  settings.Encode(b.subspan(2, PulseOutputSettings::kSize));
  PutU32(b, 70, mode_mask);
  b[74] = com_mask;
  std::copy(unused75.begin(), unused75.end(), b.begin() + 75);
  PutU16(b, 78, capabilities);
  std::copy(unused80.begin(), unused80.end(), b.begin() + 80);
}

PulseOutputWriteRecord PulseOutputWriteRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  PulseOutputWriteRecord r;
  r.output = GetU16(b, 0);
  r.settings = PulseOutputSettings::Decode(b.subspan(2, PulseOutputSettings::kSize));
  return r;
}

// Zero-fills the 70 bytes before the output and the settings are written into them.
void PulseOutputWriteRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  std::fill(b.begin(), b.begin() + kSize, uint8_t{0});
  PutU16(b, 0, output);
  settings.Encode(b.subspan(2, PulseOutputSettings::kSize));
}

namespace {

// Returns the first position of name in the table, or -1. It turns a list's text back into the
// wire number, because the lists hold only what a mask allows, so their item indexes differ from
// it.
template <size_t N>
int IndexIn(const std::array<std::string_view, N>& table, const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == name) return static_cast<int>(i);
  return -1;
}

// Returns the position of text among the combo box's current items, or -1 when the list, built
// from a mask, lacks it.
int ItemIndex(const ui::ComboBox& box, std::string_view text) {
  const auto& items = box.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

// These are the control names of the six time fields, in wire order. ApplyLayout finds their
// labels by appending "Label".
constexpr const char* kTimeNames[PulseOutputSettings::kTimes] = {
    "OnTime1", "OffTime1", "OnTime2", "OffTime2", "OnTime3", "OffTime3"};
// The time pairs sit in rows 28 pixels apart from here. The single shot, COM port and time zone
// rows all share kLowerRowTop and are told apart by visibility.
constexpr int kTimeRowTop = 72;
constexpr int kLowerRowTop = 168;

}  // namespace

TProgOutPanel::TProgOutPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TProgOutPanel", "Programmable Outputs", 440, 300,
                     ui::Rect{16, 262, 17, 17}),
      TabControl(Add<ui::TabControl>("TabControl", nullptr, ui::Rect{8, 8, 424, 240})),
      Mode(Add<ui::ComboBox>("Mode", &TabControl, ui::Rect{100, 36, 180, 21})),
      SingleShotTime(
          Add<ui::Edit>("SingleShotTime", &TabControl, ui::Rect{140, kLowerRowTop, 56, 21})),
      DCFSuspend(
          Add<ui::Edit>("DCFSuspend", &TabControl, ui::Rect{140, kLowerRowTop + 32, 48, 21})),
      Times{},
      Inverted(Add<ui::CheckBox>("Inverted", &TabControl, ui::Rect{340, 36, 80, 21}, "Normal  ")),
      Holdover(Add<ui::CheckBox>("Holdover", &TabControl, ui::Rect{340, 64, 80, 21}, "Holdover")),
      TimestrPort(
          Add<ui::ComboBox>("TimestrPort", &TabControl, ui::Rect{140, kLowerRowTop, 90, 21})),
      Timezone(Add<ui::ComboBox>("Timezone", &TabControl, ui::Rect{140, kLowerRowTop, 90, 21})),
      SendButton(Add<ui::Button>("SendButton", nullptr, ui::Rect{350, 258, 80, 25}, "&Send")),
      RefreshButton(
          Add<ui::Button>("RefreshButton", nullptr, ui::Rect{260, 258, 80, 25}, "&Refresh")) {
  // One tab from the start, so that the strip has its height before the outputs are known.
  TabControl.SetTabs({"PORT 1"});
  Add<ui::Label>("ModeLabel", &TabControl, ui::Rect{16, 40, 80, 16}, "Mode");
  // Even i are on times in the left column and odd i are off times in the right one. For example,
  // i = 3 (off 2) gets top 100 and left 180, with its field at left 252.
  for (size_t i = 0; i < PulseOutputSettings::kTimes; ++i) {
    const bool on = i % 2 == 0;
    const int top = kTimeRowTop + static_cast<int>(i / 2) * 28;
    const int left = on ? 16 : 180;
    const std::string name = kTimeNames[i];
    Add<ui::Label>(name + "Label", &TabControl, ui::Rect{left, top + 4, 70, 16},
                   on ? "On Time" : "Off Time");
    Times[i] = &Add<ui::Edit>(name, &TabControl, ui::Rect{left + 72, top, 70, 21}, "00:00:00");
    Times[i]->SetMaxLength(8);
  }
  Add<ui::Label>("SingleShotLabel", &TabControl, ui::Rect{16, kLowerRowTop + 4, 120, 16},
                 "Single Shot Time");
  Add<ui::Label>("SingleShotUnit", &TabControl, ui::Rect{200, kLowerRowTop + 4, 30, 16}, "ms");
  // Up to five digits of milliseconds. ControlsToRecord divides them by 10.
  SingleShotTime.SetMaxLength(5);
  Add<ui::Label>("DCFSuspendLabel", &TabControl, ui::Rect{16, kLowerRowTop + 36, 120, 16},
                 "DCF Suspend After");
  Add<ui::Label>("DCFSuspendUnit", &TabControl, ui::Rect{192, kLowerRowTop + 36, 30, 16}, "min");
  DCFSuspend.SetMaxLength(4);
  Add<ui::Label>("TimestrPortLabel", &TabControl, ui::Rect{16, kLowerRowTop + 4, 120, 16},
                 "COM Port");
  Add<ui::Label>("TimezoneLabel", &TabControl, ui::Rect{16, kLowerRowTop + 4, 120, 16}, "Timezone");
  Timezone.SetItems({"local", "UTC"});
  Timezone.SetIndex(0);
  // The COM port and time zone rows lie over the single shot row. ApplyLayout shows them by mode.
  for (const char* hidden : {"TimestrPort", "TimestrPortLabel", "Timezone", "TimezoneLabel"})
    Find(hidden)->SetVisible(false);

  SendButton.on_click = [this] { SendButtonClick(); };
  RefreshButton.on_click = [this] { RefreshButtonClick(); };
  Mode.on_change = [this] { ModeChange(); };
  Inverted.on_change = [this] { InvertedClick(); };
  Holdover.on_change = [this] { HoldoverClick(); };
  SingleShotTime.on_change = [this] { EditChange(); };
  DCFSuspend.on_change = [this] { EditChange(); };
  for (ui::Edit* e : Times) e->on_change = [this] { EditChange(); };
  WatchTabs(TabControl);
  TabControl.on_change = [this] { SelectNextTab(); };
  WatchControls();  // TimestrPort and Timezone
  // Until the first reply the lamp stays red while the label already reads "Updated".
  Led1.SetColour(ui::kClRed);
  Led1.SetCaption(" ");
  State.SetCaption("Updated");
}

// An Index() of -1 (no tab selected) becomes output 0.
uint16_t TProgOutPanel::TabIndex() const {
  return static_cast<uint16_t>(std::max(0, TabControl.Index()));
}

void TProgOutPanel::OnActivate() {
  std::vector<std::string> tabs;
  // One tab per programmable output the receiver reports; PORT 1 is output 0.
  for (unsigned i = 1; i <= Ctx().receiver_info.n_prog_outs; ++i)
    tabs.push_back("PORT " + std::to_string(i));
  if (tabs.empty()) tabs.push_back("PORT 1");  // the form's own first tab
  TabControl.SetTabs(tabs);
  // Stays hidden until a reply's capability bits say the output offers it.
  Holdover.SetVisible(false);
  SetHelpContext(kProgOutHelpContext);
  // The first request always asks for output 0.
  SendWord(link::kCodePulseOutputInfo, 0);
}

void TProgOutPanel::SelectNextTab() {
  // RecordToControls switches the tab itself while filling_ is set. A change raised from there
  // must not ask again.
  if (filling_) return;
  SendWord(link::kCodePulseOutputInfo, TabIndex());
  LedCntl(core::kStateReceive);
}

void TProgOutPanel::RefreshButtonClick() {
  SendWord(link::kCodePulseOutputInfo, TabIndex());
  LedCntl(core::kStateReceive);
}

void TProgOutPanel::SendButtonClick() {
  const auto bytes = ControlsToRecord().Bytes();
  SendRecord(link::kCodePulseOutputWrite, bytes);
  LedCntl(core::kStateReceive);
  // The tabs stay disabled from the write until OnReply accepts an info reply, so another output
  // cannot be selected while the write is read back.
  TabControl.SetEnabled(false);
  Ctx().ModalWait(kProgOutSendWaitTicks);
  // Reads the same output back, so the window shows what the clock took.
  SendWord(link::kCodePulseOutputInfo, TabIndex());
}

void TProgOutPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodePulseOutputInfo) return;
  // A short record would leave the masks to chance: such a reply is not shown.
  if (frame.payload.size() < PulseOutputInfoRecord::kSize) return;
  const PulseOutputInfoRecord r = PulseOutputInfoRecord::Decode(frame.payload);
  // An output beyond the tabs would be shown under the selected one and written to it with the
  // next Send.
  if (r.output >= TabControl.Tabs().size()) return;
  RecordToControls(r);
  LedCntl(core::kStateUpdated);
  // Comes after RecordToControls: EditChange ignores filling_, so edit changes raised during the
  // fill still reach AnyControlChanged.
  SetUnsaved(false);
  TabControl.SetEnabled(true);
}

// Example: with mode_mask bits 0, 2 and 3 set, the list holds Idle, Single Shot and Cyclic Pulse,
// so list item 1 gives mode 2.
int TProgOutPanel::SelectedMode() const {
  return Mode.Index() >= 0 ? IndexIn(kPulseModeNames, Mode.SelectedText()) : -1;
}

void TProgOutPanel::RecordToControls(const PulseOutputInfoRecord& r) {
  // filling_ holds back the tab, mode and check box handlers while controls are set. last_ keeps
  // the record for ControlsToRecord's fallback.
  filling_ = true;
  received_ = true;
  last_ = r;
  const PulseOutputSettings& s = r.settings;
  if (r.output < TabControl.Tabs().size() && r.output != TabControl.Index())
    TabControl.SetIndex(r.output);
  Holdover.SetVisible((r.capabilities & kPulseCapSyncOnly) != 0);
  Holdover.SetChecked((s.flags & kPulseFlagSyncOnly) != 0);

  std::vector<std::string> modes;
  // Only modes 0-16 can be listed; mask bits above 16 are ignored.
  for (size_t i = 0; i < kPulseModeCount; ++i)
    if (r.mode_mask >> i & 1u) modes.emplace_back(kPulseModeNames[i]);
  Mode.SetItems(std::move(modes));

  std::vector<std::string> ports;
  for (size_t i = 0; i < kComNames.size(); ++i)
    if (r.com_mask >> i & 1u) ports.emplace_back(kComNames[i]);
  TimestrPort.SetItems(std::move(ports));
  // A port that com_mask does not offer, or a value past COM7, gives -1, and the first listed port
  // is selected instead.
  const int port_item =
      s.pulse_or_port < kComNames.size() ? ItemIndex(TimestrPort, kComNames[s.pulse_or_port]) : -1;
  TimestrPort.SetIndex(port_item >= 0 ? port_item : 0);

  // A mode missing from the list leaves it with no selection. ApplyLayout still lays out for the
  // received mode.
  Mode.SetIndex(s.mode < kPulseModeCount ? ItemIndex(Mode, kPulseModeNames[s.mode]) : -1);
  Inverted.SetChecked((s.flags & kPulseFlagInverted) != 0);
  for (size_t i = 0; i < PulseOutputSettings::kTimes; ++i)
    Times[i]->SetText(core::TimeText02(s.times[i].hour, s.times[i].minute, s.times[i].second));
  DCFSuspend.SetText(std::to_string(s.suspend));
  if (s.mode != kPulseModeComString) {
    // pulse_or_port counts 10 ms units, so 25 shows as 250.
    SingleShotTime.SetText(std::to_string(s.pulse_or_port * 10));
  } else if (port_item >= 0) {
    TimestrPort.SetIndex(port_item);
  }
  // Stored before ApplyLayout, which reads it to decide whether the time zone list appears.
  capabilities_ = r.capabilities;
  ApplyLayout(s.mode);
  // The time zone follows the flag even where the output does not offer the choice (the list
  // stays hidden then), so that the flag goes back as it came instead of as another output's.
  Timezone.SetIndex((s.flags & kPulseFlagUtc) != 0 ? 1 : 0);
  filling_ = false;
}

// Example: mode 3 enables only OnTime1, relabelled "Cycle", plus the pulse length group. Mode 7
// with Holdover unchecked enables only the DCF suspension group, and shows the time zone row in
// place of the pulse row when kPulseCapTimezone is set.
void TProgOutPanel::ApplyLayout(int mode) {
  bool on1 = false, others = false, single = false, dcf = false;
  const char* on1_label = "On Time";
  switch (mode) {
    // These modes get no time, pulse or suspension field. Mode 12 shows only its port list.
    case 0:
    case 8:
    case 9:
    case 10:
    case 11:
    case kPulseModeComString:
      break;
    case kPulseModeSingleShot:
      on1 = single = true;
      on1_label = "   Time";
      break;
    case kPulseModeCyclic:
      on1 = single = true;
      on1_label = "  Cycle";
      break;
    // Modes 4-6 take only the pulse length.
    case 4:
    case 5:
    case 6:
      single = true;
      break;
    case kPulseModeDcf77:
    case kPulseModeDcf77M59:
      // A checked Holdover disables the suspension group. HoldoverClick keeps this in step when
      // the box is toggled.
      dcf = !Holdover.Checked();
      break;
    // Mode 1, modes 13, 15 and 16, and -1 (nothing selected) land here, and all six switching
    // times are enabled.
    default:
      on1 = others = true;
      break;
  }
  for (size_t i = 0; i < PulseOutputSettings::kTimes; ++i) {
    const bool on = i == 0 ? on1 : others;
    Times[i]->SetEnabled(on);
    Find(std::string(kTimeNames[i]) + "Label")->SetEnabled(on);
  }
  Get<ui::Label>("OnTime1Label").SetCaption(on1_label);
  for (const char* c : {"SingleShotTime", "SingleShotLabel", "SingleShotUnit"})
    Find(c)->SetEnabled(single);
  for (const char* c : {"DCFSuspend", "DCFSuspendLabel", "DCFSuspendUnit"})
    Find(c)->SetEnabled(dcf);

  // The port and time zone rows lie over the single shot row, so that row is hidden whenever
  // either of them is shown.
  const bool port = mode == kPulseModeComString;
  const bool zone = (mode == kPulseModeDcf77 || mode == kPulseModeDcf77M59) &&
                    (capabilities_ & kPulseCapTimezone) != 0;
  TimestrPort.SetVisible(port);
  Find("TimestrPortLabel")->SetVisible(port);
  Timezone.SetVisible(zone);
  Find("TimezoneLabel")->SetVisible(zone);
  for (const char* c : {"SingleShotTime", "SingleShotLabel", "SingleShotUnit"})
    Find(c)->SetVisible(!port && !zone);
  RefreshCaptions();
  CycleCheck();
}

void TProgOutPanel::RefreshCaptions() {
  Inverted.SetCaption(Inverted.Checked() ? "Inverted" : "Normal  ");
  Holdover.SetCaption(Holdover.Checked() ? "Sync. only" : "Holdover");
}

// Only the first time field is coloured, and only while the Mode list shows Cyclic Pulse; the
// received mode plays no part.
void TProgOutPanel::CycleCheck() {
  ui::Edit& cycle = *Times[0];
  const bool red = SelectedMode() == kPulseModeCyclic && core::CycleDoesNotDivideDay(cycle.Text());
  // Otherwise the toolkit's own text colour (black), which still shows a disabled field as such.
  cycle.SetFontColour(red ? ui::kClRed : ui::kClDefault);
}

void TProgOutPanel::ModeChange() {
  if (filling_) return;
  // SelectedMode may be -1 here, which ApplyLayout treats as its default case.
  ApplyLayout(SelectedMode());
  AnyControlChanged();
}

void TProgOutPanel::InvertedClick() {
  // Captions follow the check even during a fill; only the change marking waits until the fill is
  // over.
  RefreshCaptions();
  if (!filling_) AnyControlChanged();
}

void TProgOutPanel::HoldoverClick() {
  RefreshCaptions();
  if (filling_) return;
  const int mode = SelectedMode();
  // Mirrors ApplyLayout's DCF case, so the suspension group follows the toggle without a full
  // relayout.
  if (mode == kPulseModeDcf77 || mode == kPulseModeDcf77M59) {
    for (const char* c : {"DCFSuspend", "DCFSuspendLabel", "DCFSuspendUnit"})
      Find(c)->SetEnabled(!Holdover.Checked());
  }
  AnyControlChanged();
}

void TProgOutPanel::EditChange() {
  AnyControlChanged();
  CycleCheck();
}

// Example: with Single Shot selected, "250" in the pulse field gives pulse_or_port 25, and "5"
// gives 0 units, raised to 1.
PulseOutputWriteRecord TProgOutPanel::ControlsToRecord() const {
  PulseOutputWriteRecord w;
  w.output = TabIndex();
  // What the window does not show (the bytes around each switching time, a mode or port with no
  // selection) goes back as the clock last sent it for this output, or as zeros.
  PulseOutputSettings fallback;
  // When last_ belongs to another output, the fallback stays all zeros.
  if (received_ && last_.output == w.output) fallback = last_.settings;

  PulseOutputSettings& s = w.settings;
  const int mode = SelectedMode();
  s.mode = mode >= 0 ? static_cast<uint16_t>(mode) : fallback.mode;
  // Flags are rebuilt from the two check boxes and the time zone list. Other flag bits the clock
  // sent are not carried over.
  s.flags = static_cast<uint16_t>((Inverted.Checked() ? kPulseFlagInverted : 0) |
                                  (Holdover.Checked() ? kPulseFlagSyncOnly : 0) |
                                  (Timezone.Index() > 0 ? kPulseFlagUtc : 0));
  // In COM string mode pulse_or_port carries the port index, and the pulse length field is not
  // read.
  if (s.mode == kPulseModeComString) {
    const int port = TimestrPort.Index() >= 0 ? IndexIn(kComNames, TimestrPort.SelectedText()) : -1;
    s.pulse_or_port = port >= 0 ? static_cast<uint16_t>(port) : fallback.pulse_or_port;
  } else {
    // At least one unit of 10 ms; a negative text gives the shortest pulse too.
    const int32_t units = core::LenientNumber(SingleShotTime.Text()) / 10;
    s.pulse_or_port = static_cast<uint16_t>(std::clamp<int32_t>(units, 1, 0xFFFF));
  }
  // Clamped into a u16, so a negative text sends 0 minutes.
  s.suspend =
      static_cast<uint16_t>(std::clamp<int32_t>(core::LenientNumber(DCFSuspend.Text()), 0, 0xFFFF));
  for (size_t i = 0; i < PulseOutputSettings::kTimes; ++i) {
    SwitchTime& t = s.times[i];
    // Starting from the fallback keeps bytes 0-3 and 7-9. Only hour, minute and second come from
    // the field.
    t = fallback.times[i];
    const core::TimeFields f = core::ParseTimeFields(Times[i]->Text());
    t.hour = static_cast<uint8_t>(f.hour);
    t.minute = static_cast<uint8_t>(f.minute);
    t.second = static_cast<uint8_t>(f.second);
  }
  return w;
}

}  // namespace quartell::outputs
