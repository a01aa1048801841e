/*
 * Encodes and decodes the 56-byte timer program and its 8-byte times, and runs the window that
 * shows one channel's program at a time. Opening the window, picking a channel, Refresh and Send
 * each ask the clock for the selected channel with a one-byte request. A reply for a known channel
 * whose mode word is in kTimerModes is shown by RecordToControls, which also keeps it in last_.
 * ApplyLayout shows only the fields the mode word uses, and CycleCheck colours the cycle edit.
 * ControlsToRecord builds the record to send, taking what the window does not show from last_ when
 * that came for the same channel; filling_ silences the list events while the code sets the lists
 * itself.
 */
#include "outputs/timer_panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetU16;
using link::PutU16;

TimerTime TimerTime::Decode(std::span<const uint8_t> b) {
  // The span's length is checked against kSize before bytes 0-7 are read.
  link::NeedField(b.size(), 0, kSize);
  TimerTime t;
  t.second = b[0];
  t.minute = b[1];
  t.hour = b[2];
  // Bytes 3-7 are kept unchanged so that ControlsToRecord can send them back as received.
  std::copy(b.begin() + 3, b.begin() + 8, t.rest.begin());
  return t;
}

void TimerTime::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  b[0] = second;
  b[1] = minute;
  b[2] = hour;
  std::copy(rest.begin(), rest.end(), b.begin() + 3);
}

TimerProgramRecord TimerProgramRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  TimerProgramRecord r;
  r.channel = GetU16(b, 0);
  r.mode = GetU16(b, 2);
  r.pulse = GetU16(b, 4);
  r.suspend = GetU16(b, 6);
  // The times follow the 8-byte header at offsets 8, 16, …, 48; the last ends at 56, which is
  // kSize.
  for (size_t i = 0; i < kTimes; ++i)
    r.times[i] = TimerTime::Decode(b.subspan(8 + i * TimerTime::kSize, TimerTime::kSize));
  return r;
}

void TimerProgramRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, channel);
  PutU16(b, 2, mode);
  PutU16(b, 4, pulse);
  PutU16(b, 6, suspend);
  for (size_t i = 0; i < kTimes; ++i)
    times[i].Encode(b.subspan(8 + i * TimerTime::kSize, TimerTime::kSize));
}

namespace {

// Even entries are on times and odd entries off times, in the record's order; the constructor lays
// them out in this order.
constexpr const char* kTimeNames[TimerProgramRecord::kTimes] = {"OnTime1",  "OffTime1", "OnTime2",
                                                                "OffTime2", "OnTime3",  "OffTime3"};
constexpr int kTimeRowTop = 92;
constexpr int kLowerRowTop = 188;

// Matches the word exactly, so callers strip the inverted bit first: 0x0C02 becomes 0x0C00 and
// finds Cyclic (item 1). A word not in the table gives -1.
int FindMode(uint16_t word) {
  for (size_t i = 0; i < kTimerModes.size(); ++i)
    if (kTimerModes[i].word == word) return static_cast<int>(i);
  return -1;
}

}  // namespace

TTimerPanel::TTimerPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TTimerPanel", "Programmable Outputs", 400, 290,
                     ui::Rect{16, 256, 17, 17}),
      Channel(Add<ui::ComboBox>("Channel", nullptr, ui::Rect{90, 12, 100, 21})),
      Mode(Add<ui::ComboBox>("Mode", nullptr, ui::Rect{90, 44, 140, 21})),
      Times{},
      SingleShotTime(Add<ui::Edit>("SingleShotTime", nullptr, ui::Rect{140, kLowerRowTop, 56, 21})),
      DCFSuspend(Add<ui::Edit>("DCFSuspend", nullptr, ui::Rect{140, kLowerRowTop + 32, 48, 21})),
      Inverted(Add<ui::CheckBox>("Inverted", nullptr, ui::Rect{260, 44, 100, 21}, "Inverted")),
      TimerRefresh(
          Add<ui::Button>("TimerRefresh", nullptr, ui::Rect{220, 252, 80, 25}, "&Refresh")),
      SendPrograms(Add<ui::Button>("SendPrograms", nullptr, ui::Rect{310, 252, 80, 25}, "&Send")) {
  Add<ui::Label>("ChannelLabel", nullptr, ui::Rect{16, 16, 70, 16}, "Channel");
  Add<ui::Label>("ModeLabel", nullptr, ui::Rect{16, 48, 70, 16}, "Mode");
  Channel.SetItems({"OC 1", "OC 2", "OC 3"});
  Channel.SetIndex(0);
  std::vector<std::string> modes;
  for (const TimerMode& m : kTimerModes) modes.emplace_back(m.text);
  Mode.SetItems(std::move(modes));
  Add<ui::Panel>("BvTimer", nullptr, ui::Rect{8, kTimeRowTop - 12, 384, 96});
  for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i) {
    // Even indexes go in the left column at x 16, odd ones at x 200, in rows at top 92, 118 and
    // 144 inside the BvTimer frame.
    const bool on = i % 2 == 0;
    const int top = kTimeRowTop + static_cast<int>(i / 2) * 26;
    const int left = on ? 16 : 200;
    const std::string name = kTimeNames[i];
    Add<ui::Label>(name + "Label", nullptr, ui::Rect{left, top + 4, 70, 16},
                   on ? "On Time" : "Off Time");
    // Eight characters fit "hh:mm:ss".
    Times[i] = &Add<ui::Edit>(name, nullptr, ui::Rect{left + 72, top, 70, 21}, "00:00:00");
    Times[i]->SetMaxLength(8);
  }
  Add<ui::Label>("SingleShotLabel", nullptr, ui::Rect{16, kLowerRowTop + 4, 120, 16},
                 "Single Shot Time");
  Add<ui::Label>("SingleShotUnit", nullptr, ui::Rect{200, kLowerRowTop + 4, 30, 16}, "ms");
  SingleShotTime.SetMaxLength(5);
  Add<ui::Label>("DCFSuspendLabel", nullptr, ui::Rect{16, kLowerRowTop + 36, 120, 16},
                 "DCF Suspend After");
  Add<ui::Label>("DCFSuspendUnit", nullptr, ui::Rect{192, kLowerRowTop + 36, 30, 16}, "min");
  DCFSuspend.SetMaxLength(4);

  TimerRefresh.on_click = [this] { TimerRefreshClick(); };
  SendPrograms.on_click = [this] { SendProgramsClick(); };
  Channel.on_change = [this] { ChannelChange(); };
  Mode.on_change = [this] { ModeChange(); };
  Inverted.on_change = [this] { EditChange(); };
  SingleShotTime.on_change = [this] { EditChange(); };
  DCFSuspend.on_change = [this] { EditChange(); };
  for (ui::Edit* e : Times) e->on_change = [this] { EditChange(); };
  // Lays out for Timer (word 0): all six times, with no pulse-length or suspension fields.
  ApplyLayout(kTimerModes[0].word);
}

uint16_t TTimerPanel::ChannelIndex() const {
  // With no selection the channel goes out as 0.
  return static_cast<uint16_t>(std::max(0, Channel.Index()));
}

void TTimerPanel::RequestChannel() {
  LedCntl(core::kStateReceive);
  const uint8_t channel = static_cast<uint8_t>(ChannelIndex());
  // The request is the program code with one byte, the channel number.
  SendRecord(link::kCodeTimerProgram, std::span<const uint8_t>(&channel, 1));
}

void TTimerPanel::OnActivate() {
  // filling_ keeps ChannelChange from sending its own request for this SetIndex; the requests
  // below are sent instead.
  filling_ = true;
  Channel.SetIndex(0);
  filling_ = false;
  Ctx().poll.exchange_pending = true;
  SetHelpContext(kTimerHelpContext);
  // Asked twice: the older clocks may drop the first request after the burst.
  RequestChannel();
  RequestChannel();
}

void TTimerPanel::ChannelChange() {
  if (filling_) return;
  Ctx().poll.exchange_pending = true;
  RequestChannel();
}

void TTimerPanel::TimerRefreshClick() {
  Ctx().poll.exchange_pending = true;
  RequestChannel();
}

void TTimerPanel::SendProgramsClick() {
  Ctx().poll.exchange_pending = true;
  const auto bytes = ControlsToRecord().Bytes();
  SendRecord(link::kCodeTimerProgram, bytes);
  // Asking again after the write fetches what the clock now holds for the channel.
  RequestChannel();
}

void TTimerPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeTimerProgram) return;
  // A short record would leave the times to chance: such a reply is not shown.
  if (frame.payload.size() < TimerProgramRecord::kSize) return;
  const TimerProgramRecord r = TimerProgramRecord::Decode(frame.payload);
  // A program for a channel the window does not have would be shown under the selected one and
  // written to it with the next Send.
  if (r.channel >= Channel.Items().size()) return;
  // When the mode is rejected, the reply is not marked as shown.
  if (!RecordToControls(r)) return;
  ReplyShown();
}

bool TTimerPanel::RecordToControls(const TimerProgramRecord& r) {
  filling_ = true;
  // Set under filling_ so that ChannelChange does not request the channel again. The channel list
  // follows the reply even when its mode is then rejected.
  if (r.channel < Channel.Items().size()) Channel.SetIndex(r.channel);
  filling_ = false;
  const int item = FindMode(static_cast<uint16_t>(r.mode & ~kTimerInverted));
  // Returning before last_ is written keeps the previous record as ControlsToRecord's fallback.
  if (item < 0) {
    Ctx().host.Message(kInvalidModeMessage, "Error", ui::Buttons::OkCancel, ui::Icon::Error);
    return false;
  }
  received_ = true;
  last_ = r;
  filling_ = true;
  Mode.SetIndex(item);
  filling_ = false;
  // The inverted bit 0x0002 goes to the check box. ApplyLayout gets the whole word, and none of
  // its tests looks at that bit.
  Inverted.SetChecked((r.mode & kTimerInverted) != 0);
  ApplyLayout(r.mode);
  // Shown in ms from 10 ms units, so 25 shows as "250".
  SingleShotTime.SetText(std::to_string(r.pulse * 10));
  DCFSuspend.SetText(std::to_string(r.suspend));
  for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i)
    Times[i]->SetText(core::TimeText02(r.times[i].hour, r.times[i].minute, r.times[i].second));
  // Run after both the mode and the cycle text are set, so the red marking matches the reply.
  CycleCheck();
  return true;
}

void TTimerPanel::ApplyLayout(uint16_t m) {
  auto show_time = [this](size_t i, bool on) {
    Times[i]->SetVisible(on);
    Find(std::string(kTimeNames[i]) + "Label")->SetVisible(on);
  };
  auto show = [this](std::span<const char* const> names, bool on) {
    for (const char* n : names) Find(n)->SetVisible(on);
  };
  static constexpr std::array<const char*, 3> kSingle = {"SingleShotTime", "SingleShotLabel",
                                                         "SingleShotUnit"};
  static constexpr std::array<const char*, 3> kDcf = {"DCFSuspend", "DCFSuspendLabel",
                                                      "DCFSuspendUnit"};
  static constexpr std::array<const char*, 1> kFrame = {"BvTimer"};

  ui::Label& on1_label = Get<ui::Label>("OnTime1Label");
  on1_label.SetCaption("On Time");
  // Each call starts from the full Timer layout and then hides fields by mode bits, so nothing
  // from an earlier mode stays visible.
  for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i) show_time(i, true);
  show(kFrame, true);
  show(kSingle, false);
  show(kDcf, false);
  // Status (0x0200) and Idle (0x0001) show no fields; single shot and suspension are already
  // hidden above.
  if (m & 0x0201) {  // Idle, Status
    for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i) show_time(i, false);
    show(kFrame, false);
    return;
  }
  // Order matters: the pulse bit hides all times, and the daily and cyclic tests below bring back
  // only the first. Pulse per day (0x8400) ends with the single-shot time plus "  Time", and
  // Cyclic (0x0C00) with it plus "  Cycle". Per minute, second and hour show the single-shot time
  // alone.
  if (m & 0x0400) {  // the pulse modes
    for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i) show_time(i, false);
    show(kFrame, false);
    show(kSingle, true);
  }
  if (m & 0x8000) {  // once a day: the time of the pulse
    show_time(0, true);
    on1_label.SetCaption("  Time");
  }
  if (m & 0x0800) {  // cyclic: the cycle
    show_time(0, true);
    on1_label.SetCaption("  Cycle");
  }
  // DCF-Sim (0x0004) shows only the suspension field.
  if (m & 0x0004) {  // DCF77 simulation
    for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i) show_time(i, false);
    show(kFrame, false);
    show(kSingle, false);
    show(kDcf, true);
  }
}

void TTimerPanel::CycleCheck() {
  ui::Edit& cycle = *Times[0];
  // Tested by list index (item 1, Cyclic), not by the mode word.
  const bool red = Mode.Index() == kTimerCyclicItem && core::CycleDoesNotDivideDay(cycle.Text());
  // Otherwise the toolkit's own text colour, black.
  cycle.SetFontColour(red ? ui::kClRed : ui::kClDefault);
}

void TTimerPanel::ModeChange() {
  if (filling_) return;
  // With no selection, the current layout stays.
  if (Mode.Index() >= 0) ApplyLayout(kTimerModes[static_cast<size_t>(Mode.Index())].word);
  LedCntl(core::kStateChanged);
  CycleCheck();
}

void TTimerPanel::EditChange() {
  LedCntl(core::kStateChanged);
  CycleCheck();
}

TimerProgramRecord TTimerPanel::ControlsToRecord() const {
  TimerProgramRecord r;
  r.channel = ChannelIndex();
  // What the window does not show (bytes 3-7 of each time, a mode with no selection) goes back as
  // the clock last sent it for this channel, or as zeros.
  TimerProgramRecord fallback;
  fallback.mode = 0;
  // The default record has zero time tails; last_ is used only when it came for this same channel.
  if (received_ && last_.channel == r.channel) fallback = last_;

  const uint16_t word = Mode.Index() >= 0 ? kTimerModes[static_cast<size_t>(Mode.Index())].word
                                          : static_cast<uint16_t>(fallback.mode & ~kTimerInverted);
  r.mode = static_cast<uint16_t>(word | (Inverted.Checked() ? kTimerInverted : 0));
  // At least one unit of 10 ms; a negative text gives the shortest pulse too.
  const int32_t units = core::LenientNumber(SingleShotTime.Text()) / 10;
  // Integer division: "255" gives 25 units, "5" gives 0 and is raised to 1, and "-30" gives -3 and
  // is raised to 1.
  r.pulse = static_cast<uint16_t>(std::clamp<int32_t>(units, 1, 0xFFFF));
  r.suspend =
      static_cast<uint16_t>(std::clamp<int32_t>(core::LenientNumber(DCFSuspend.Text()), 0, 0xFFFF));
  for (size_t i = 0; i < TimerProgramRecord::kTimes; ++i) {
    TimerTime& t = r.times[i];
    // Copying the fallback first keeps bytes 3-7; only hour, minute and second come from the edit.
    t = fallback.times[i];
    const core::TimeFields f = core::ParseTimeFields(Times[i]->Text());
    t.hour = static_cast<uint8_t>(f.hour);
    t.minute = static_cast<uint8_t>(f.minute);
    t.second = static_cast<uint8_t>(f.second);
  }
  return r;
}

}  // namespace quartell::outputs
