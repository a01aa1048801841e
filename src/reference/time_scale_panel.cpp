/*
 * Encodes and decodes the time-scale records of kCodeTimeScale and drives the window that shows
 * and sets the clock's scale. OnReply fills the list with the names of the supported scales,
 * selects the one in force and records in received_ what was shown. Send writes either that
 * received scale or the selected one through SendAndReadBack.
 */
#include "reference/time_scale_panel.h"

#include <algorithm>
#include <string_view>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::reference {

// The index is the scale number. OnReply and SelectedScale match these names by text, so they must
// stay distinct.
const std::array<const char*, kTimeScaleCount> kTimeScaleNames = {"UTC/local", "GPS", "TAI"};

TimeScaleInfo TimeScaleInfo::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  return {b[0], link::GetU32(b, 4)};
}

void TimeScaleRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  b[0] = scale;
  b[1] = 0;
}

TTimeScalePanel::TTimeScalePanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TTimeScalePanel", "Time Scale Settings", 270, 110,
                     ui::Rect{8, 80, 17, 17}) {
  Add<ui::Label>("TimeScaleLabel", nullptr, ui::Rect{16, 20, 80, 16}, "Time Scale :");
  auto& list = Add<ui::ComboBox>("TimeScale", nullptr, ui::Rect{100, 16, 150, 21});
  list.on_change = [this] { AnyControlChanged(); };  // AnyCntlChanged
  auto& refresh = Add<ui::Button>("RefreshButton", nullptr, ui::Rect{100, 76, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshButtonClick(); };
  auto& send = Add<ui::Button>("SendButton", nullptr, ui::Rect{184, 76, 75, 25}, "&Send");
  send.on_click = [this] { SendButtonClick(); };
}

void TTimeScalePanel::OnActivate() {
  BeginExchange();
  SetHelpContext(kTimeScaleHelpContext);
  Request(link::kCodeTimeScale);
}

void TTimeScalePanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeTimeScale) return;
  // Without the supported mask there is nothing to offer.
  if (frame.payload.size() < TimeScaleInfo::kSize) return;
  const TimeScaleInfo info = TimeScaleInfo::Decode(frame.payload);
  auto& list = Get<ui::ComboBox>("TimeScale");
  // The list holds only supported scales, so positions are not scale numbers: with supported 0x05
  // the list is UTC/local and TAI, and scale 2 is shown at index 1.
  list.ClearItems();
  for (size_t i = 0; i < kTimeScaleCount; ++i)
    if (info.supported >> i & 1) list.AddItem(kTimeScaleNames[i]);
  int shown = -1;
  // A scale out of range, or one not supported, leaves the list with no selection (-1).
  if (info.scale < kTimeScaleCount) {
    const auto& items = list.Items();
    auto it = std::find(items.begin(), items.end(), kTimeScaleNames[info.scale]);
    if (it != items.end()) shown = static_cast<int>(it - items.begin());
  }
  list.SetIndex(shown);
  // received_ keeps the scale together with what the list showed, so ScaleToSend can tell whether
  // the user has changed it since.
  received_.Shown(list, info.scale);
  LedCntl(core::kStateUpdated);
  Ctx().poll.exchange_pending = false;
}

uint8_t TTimeScalePanel::SelectedScale() const {
  const std::string name = Get<ui::ComboBox>("TimeScale").SelectedText();
  for (size_t i = 0; i < kTimeScaleCount; ++i)
    if (name == kTimeScaleNames[i]) return static_cast<uint8_t>(i);
  return kNoTimeScale;
}

uint8_t TTimeScalePanel::ScaleToSend() const {
  return received_.Or(Get<ui::ComboBox>("TimeScale"), SelectedScale());
}

void TTimeScalePanel::SendButtonClick() {
  SendAndReadBack(link::kCodeTimeScale, TimeScaleRecord{ScaleToSend()}.Bytes(),
                  link::kCodeTimeScale);
}

void TTimeScalePanel::RefreshButtonClick() {
  LedCntl(core::kStateReceive);
  Request(link::kCodeTimeScale);
}

}  // namespace quartell::reference
