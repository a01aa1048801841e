/*
 * Reads and writes the clock's HaveQuick output settings through one format list and two check
 * boxes. Activating the panel or pressing Refresh asks for the info record. Its reply is decoded
 * and handed to RecordToControls, which lists only the formats in the supported mask and enables
 * only the supported options. Send builds settings from the controls, writes them when a format is
 * chosen, then asks for the info record again so the controls show what the clock holds.
 */
#include "outputs/havequick_panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetU16;
using link::GetU32;
using link::PutU16;
using link::PutU32;

HaveQuickSettings HaveQuickSettings::Decode(std::span<const uint8_t> b) {
  // The span is checked against the 16-byte size before either u16 is read; the trailing 12 bytes
  // are not kept.
  link::NeedField(b.size(), 0, kSize);
  HaveQuickSettings s;
  s.format = GetU16(b, 0);
  s.flags = GetU16(b, 2);
  return s;
}

void HaveQuickSettings::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, format);
  PutU16(b, 2, flags);
  // Bytes 4 to 15 are zeroed, so only format and flags reach the clock even when an old buffer is
  // reused.
  std::fill(b.begin() + 4, b.begin() + kSize, uint8_t{0});
}

HaveQuickInfoRecord HaveQuickInfoRecord::Decode(std::span<const uint8_t> b) {
  HaveQuickInfoRecord r;
  // Both masks follow the 16 settings bytes, at offsets 16 and 20.
  r.settings = HaveQuickSettings::Decode(b.subspan(0, HaveQuickSettings::kSize));
  r.formats = GetU32(b, 16);
  r.flags = GetU32(b, 20);
  return r;
}

void HaveQuickInfoRecord::Encode(std::span<uint8_t> b) const {
  settings.Encode(b.subspan(0, HaveQuickSettings::kSize));
  PutU32(b, 16, formats);
  PutU32(b, 20, flags);
}

// The search goes through the table in order, so the result is also the format number on the wire;
// an empty or unknown name gives -1.
int HaveQuickFormatIndex(std::string_view name) {
  for (size_t i = 0; i < kHaveQuickFormats.size(); ++i)
    if (name == kHaveQuickFormats[i]) return static_cast<int>(i);
  return kNoHaveQuickFormat;
}

// ---------------------------------------------------------------------------------------------

THaveQuickPanel::THaveQuickPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "THaveQuickPanel", "HaveQuick Output", 330, 150,
                     ui::Rect{16, 116, 17, 17}) {
  auto& format = Add<ui::GroupBox>("FormatGroup", nullptr, ui::Rect{8, 8, 150, 56}, "Format");
  Add<ui::ComboBox>("HaveQuickFormat", &format, ui::Rect{8, 20, 130, 21});
  auto& options = Add<ui::GroupBox>("OptionsGroup", nullptr, ui::Rect{168, 8, 150, 72}, "Options");
  Add<ui::CheckBox>("cbLocalTime", &options, ui::Rect{8, 20, 130, 17}, "LocalTime");
  Add<ui::CheckBox>("cbInverted", &options, ui::Rect{8, 44, 130, 17}, "Output Inverted");
  auto& refresh = Add<ui::Button>("Refresh", nullptr, ui::Rect{152, 112, 75, 25}, "Refresh");
  refresh.on_click = [this] { RefreshClick(); };
  auto& send = Add<ui::Button>("Send", nullptr, ui::Rect{236, 112, 75, 25}, "Send");
  send.on_click = [this] { SendClick(); };
  // No change events: the lamp shows what came from the clock until the next exchange.
  LedCntl(core::kStateReceive);
}

void THaveQuickPanel::OnActivate() {
  BeginExchange();
  Request(link::kCodeHaveQuickInfo);
}

void THaveQuickPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeHaveQuickInfo) return;
  // A short record would leave the fields it lacks to chance: such a reply is not shown.
  if (frame.payload.size() < HaveQuickInfoRecord::kSize) return;
  RecordToControls(HaveQuickInfoRecord::Decode(frame.payload));
  ReplyShown();
}

// The button reads the settings again, as its caption says.
void THaveQuickPanel::RefreshClick() {
  BeginExchange();
  Request(link::kCodeHaveQuickInfo);
}

void THaveQuickPanel::SendClick() {
  const HaveQuickSettings s = ControlsToSettings();
  Ctx().poll.exchange_pending = true;
  // No selection gives index -1, which the u16 cast in ControlsToSettings turns into 0xFFFF; the
  // same cast here skips the write, while the read below still runs.
  if (s.format != static_cast<uint16_t>(kNoHaveQuickFormat)) {
    const auto bytes = s.Bytes();
    SendRecord(link::kCodeHaveQuickSettings, bytes);
  }
  LedCntl(core::kStateReceive);
  Request(link::kCodeHaveQuickInfo);
}

void THaveQuickPanel::RecordToControls(const HaveQuickInfoRecord& r) {
  auto& list = Get<ui::ComboBox>("HaveQuickFormat");
  std::vector<std::string> names;
  for (size_t i = 0; i < kHaveQuickFormats.size(); ++i)
    if (r.formats & (1u << i)) names.emplace_back(kHaveQuickFormats[i]);
  list.SetItems(names);
  auto& local = Get<ui::CheckBox>("cbLocalTime");
  auto& inverted = Get<ui::CheckBox>("cbInverted");
  local.SetEnabled(r.flags & HaveQuickSettings::kFlagLocalTime);
  inverted.SetEnabled(r.flags & HaveQuickSettings::kFlagInverted);
  // The list holds only the offered names, so the stored format is matched by its name. With the
  // mask above, a stored format of 2 is PTTI and selects list item 1. A format the clock does not
  // offer leaves nothing selected.
  if (r.settings.format < kHaveQuickFormats.size()) {
    const std::string name = kHaveQuickFormats[r.settings.format];
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) list.SetIndex(static_cast<int>(i));
  }
  // The check marks follow the stored flags even when the mask leaves the box disabled.
  local.SetChecked(r.settings.flags & HaveQuickSettings::kFlagLocalTime);
  inverted.SetChecked(r.settings.flags & HaveQuickSettings::kFlagInverted);
}

HaveQuickSettings THaveQuickPanel::ControlsToSettings() const {
  HaveQuickSettings s;
  s.format = static_cast<uint16_t>(
      HaveQuickFormatIndex(Get<ui::ComboBox>("HaveQuickFormat").SelectedText()));
  if (Get<ui::CheckBox>("cbLocalTime").Checked()) s.flags |= HaveQuickSettings::kFlagLocalTime;
  if (Get<ui::CheckBox>("cbInverted").Checked()) s.flags |= HaveQuickSettings::kFlagInverted;
  return s;
}

}  // namespace quartell::outputs
