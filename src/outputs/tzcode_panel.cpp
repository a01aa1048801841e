/*
 * Reads and writes the single zone index of the long-wave receivers' time code. The list starts
 * with three English names and is refilled with all four names in the help language each time the
 * window opens. The list position is both the zone index that is sent and the one that is shown.
 */
#include "outputs/tzcode_panel.h"

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

TimeCodeZoneRecord TimeCodeZoneRecord::Decode(std::span<const uint8_t> b) {
  return {link::GetU16(b, 0)};
}

void TimeCodeZoneRecord::Encode(std::span<uint8_t> b) const {
  link::PutU16(b, 0, zone);
}

std::vector<std::string> TimeCodeZoneNames(int help_language) {
  if (help_language == 1) return {"MEZ/MESZ", "MEZ", "UTC", "OEZ/OESZ"};
  return {"CET/CEST", "CET", "UTC", "EET/EEST"};
}

TTZcodePanel::TTZcodePanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TTZcodePanel", "QLW Timezone", 260, 110, ui::Rect{16, 76, 17, 17}) {
  auto& zone = Add<ui::ComboBox>("Timezone", nullptr, ui::Rect{16, 24, 120, 21});
  zone.SetItems({"CET/CEST", "CET", "UTC"});
  auto& send = Add<ui::Button>("Send", nullptr, ui::Rect{160, 20, 75, 25}, "&Send");
  send.on_click = [this] { SendClick(); };
  auto& refresh = Add<ui::Button>("Refresh", nullptr, ui::Rect{160, 72, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshClick(); };
  // No change event on the list: the lamp tells only about the exchanges.
}

void TTZcodePanel::OnActivate() {
  Get<ui::ComboBox>("Timezone").SetItems(TimeCodeZoneNames(Ctx().setup.help_language));
  Request(link::kCodeTimeCodeZone);
}

void TTZcodePanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeTimeCodeZone) return;
  if (frame.payload.size() < TimeCodeZoneRecord::kSize) return;
  const TimeCodeZoneRecord r = TimeCodeZoneRecord::Decode(frame.payload);
  // A zone past the last name is not shown, and the list keeps its previous selection.
  if (r.zone >= TimeCodeZoneRecord::kZones) return;
  Get<ui::ComboBox>("Timezone").SetIndex(r.zone);
  ReplyShown();
}

void TTZcodePanel::SendClick() {
  BeginExchange();
  const int zone = Get<ui::ComboBox>("Timezone").Index();
  // With nothing selected no word is sent, but the value is read back either way.
  if (zone >= 0) SendWord(link::kCodeTimeCodeZone, static_cast<uint16_t>(zone));
  Request(link::kCodeTimeCodeZone);
}

void TTZcodePanel::RefreshClick() {
  LedCntl(core::kStateReceive);
  Request(link::kCodeTimeCodeZone);
}

}  // namespace quartell::outputs
