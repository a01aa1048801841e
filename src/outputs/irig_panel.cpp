/*
 * Reads and writes the clock's IRIG time code settings: the code, local time and the TFOM switch.
 * The info reply is shown by RecordToControls, which lists only the supported codes. Edits go
 * through ControlChanged, which sets the changed lamp and updates the hint and the TFOM box. Send
 * turns the controls into a 4-byte record and writes it with a read back, or only reads again when
 * no code is chosen. The filling_ flag keeps the panel's own refill from counting as an edit.
 */
#include "outputs/irig_panel.h"

#include <string>
#include <vector>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetU16;
using link::GetU32;
using link::PutU16;
using link::PutU32;

IrigSettings IrigSettings::Decode(std::span<const uint8_t> b) {
  IrigSettings s;
  s.code = GetU16(b, 0);
  s.flags = GetU16(b, 2);
  return s;
}

void IrigSettings::Encode(std::span<uint8_t> b) const {
  PutU16(b, 0, code);
  PutU16(b, 2, flags);
}

IrigInfoRecord IrigInfoRecord::Decode(std::span<const uint8_t> b) {
  IrigInfoRecord r;
  r.settings = IrigSettings::Decode(b.subspan(0, IrigSettings::kSize));
  // The supported mask follows the settings at offset 4; bit i stands for kIrigCodes entry i.
  r.supported = GetU32(b, 4);
  return r;
}

void IrigInfoRecord::Encode(std::span<uint8_t> b) const {
  settings.Encode(b.subspan(0, IrigSettings::kSize));
  PutU32(b, 4, supported);
}

// Each entry's position is its code number on the wire and its bit in the supported mask, so
// moving an entry changes what is sent. The 17 entries match kIrigCodeCount and bits 0 to 16.
const std::array<IrigCodeEntry, kIrigCodeCount> kIrigCodes = {{
    {"B002+B122", "100 bps, DCLS or 1 kHz carrier"},
    {"B003+B123", "100 bps, DCLS or 1 kHz carrier, SBS"},
    {"A002+A132", "1000 bps, DCLS or 10 kHz carrier"},
    {"A003+A133", "1000 bps, DCLS or 10 kHz carrier, SBS"},
    {"AFNOR NF S87-500", "100 bps, DCLS or 1 kHz carrier, SBS, complete date"},
    {"IEEE1344", "100 bps, DCLS or 1 kHz carrier, SBS, complete date, time zone info"},
    {"B220(1344) DCLS", "100 bps, Manchester enc., DCLS only, SBS, complete date, time zone info"},
    {"B222 DCLS", "100 bps, Manchester enc., DCLS only"},
    {"B223 DCLS", "100 bps, Manchester enc., DCLS only, SBS"},
    {"B006+B126", "100 bps, DCLS or 1 kHz carrier, complete date"},
    {"B007+B127", "100 bps, DCLS or 1 kHz carrier, complete date, SBS"},
    {"G002+G142", "10 kbps, DCLS or 100 kHz carrier"},
    {"G006+G146", "10 kbps, DCLS or 100 kHz carrier, complete date"},
    {"C37.118", "like IEEE1344, but UTC offset with reversed sign"},
    {"TXC-101 DTR-6", "code from TV time sync device TXC-101 DTR-6"},
    {"E002+E112", "10 bps, DCLS or 100 Hz carrier"},
    {"NASA 36", "100 bps, DCLS or 1 kHz carrier"},
}};

// An empty selection or a name not in the table gives 0xFFFF, which SendClick treats as nothing to
// write.
uint16_t IrigCodeIndex(std::string_view name) {
  for (size_t i = 0; i < kIrigCodes.size(); ++i)
    if (name == kIrigCodes[i].name) return static_cast<uint16_t>(i);
  return IrigSettings::kNoCode;
}

bool IrigCodeAllowsTfom(uint32_t code) {
  constexpr uint32_t kTfomCodes = 0x2020;  // bits 5 and 13
  // The range test keeps the shift below 32 bits, so kNoCode (0xFFFF) gives false. For code 5,
  // 0x2020 shifted down is 0x101, whose low bit is 1, so the result is true; code 4 gives 0x202
  // and false.
  return code < 32 && ((kTfomCodes >> code) & 1u) != 0;
}

// ---------------------------------------------------------------------------------------------

TIRIGPanel::TIRIGPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TIRIGPanel", "IRIG Output Configuration", 330, 150,
                     ui::Rect{16, 112, 17, 17}) {
  Add<ui::Label>("CodeLabel", nullptr, ui::Rect{16, 16, 60, 16}, "Code");
  auto& code = Add<ui::ComboBox>("IrigCode", nullptr, ui::Rect{16, 34, 150, 21});
  // These items fill the list only until the first reply, when RecordToControls replaces them with
  // the names of the supported codes.
  code.SetItems({"1", "2", "3", "4"});
  Add<ui::CheckBox>("CodeLocal", nullptr, ui::Rect{184, 24, 140, 17}, "output local time");
  Add<ui::CheckBox>("DisableTFOM", nullptr, ui::Rect{184, 48, 140, 17}, "disable TFOM");
  auto& refresh = Add<ui::Button>("Refresh", nullptr, ui::Rect{152, 108, 75, 25}, "Refresh");
  refresh.on_click = [this] { RefreshClick(); };
  auto& send = Add<ui::Button>("Send", nullptr, ui::Rect{236, 108, 75, 25}, "Send");
  send.on_click = [this] { SendClick(); };

  code.on_change = [this] { ControlChanged(); };
  Get<ui::CheckBox>("CodeLocal").on_change = [this] { ControlChanged(); };
  Get<ui::CheckBox>("DisableTFOM").on_change = [this] { ControlChanged(); };
  LedCntl(core::kStateReceive);
}

void TIRIGPanel::OnActivate() {
  Ctx().poll.exchange_pending = true;
  LedCntl(core::kStateReceive);
  SetHelpContext(kIrigHelpContext);
  Request(link::kCodeIrigInfo);
}

void TIRIGPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeIrigInfo) return;
  // A short record would leave the fields it lacks to chance: such a reply is not shown.
  if (frame.payload.size() < IrigInfoRecord::kSize) return;
  RecordToControls(IrigInfoRecord::Decode(frame.payload));
  ReplyShown();
}

void TIRIGPanel::RefreshClick() {
  BeginExchange();
  Request(link::kCodeIrigInfo);
}

void TIRIGPanel::SendClick() {
  const IrigSettings s = ControlsToSettings();
  // Without a code chosen (the clock's own is not among those it offers) there is nothing to
  // write (0xFFFF is no code at all). The settings are read again all the same.
  if (s.code == IrigSettings::kNoCode) {
    BeginExchange();
    Request(link::kCodeIrigInfo);
    return;
  }
  const auto bytes = s.Bytes();
  // Writes the record with the settings code, naming the info code to be read back.
  SendAndReadBack(link::kCodeIrigSettings, bytes, link::kCodeIrigInfo);
}

void TIRIGPanel::ShowCode(uint32_t code) {
  auto& list = Get<ui::ComboBox>("IrigCode");
  // A code outside the table, including kNoCode, gets an empty hint and, through
  // IrigCodeAllowsTfom, a disabled TFOM box.
  list.SetHint(code < kIrigCodes.size() ? kIrigCodes[code].hint : "");
  Get<ui::CheckBox>("DisableTFOM").SetEnabled(IrigCodeAllowsTfom(code));
}

void TIRIGPanel::RecordToControls(const IrigInfoRecord& r) {
  // SetItems, SetIndex and SetChecked below fire on_change. While this flag is set, ControlChanged
  // returns at once, so showing a reply does not set the changed lamp.
  filling_ = true;
  auto& list = Get<ui::ComboBox>("IrigCode");
  std::vector<std::string> names;
  for (size_t i = 0; i < kIrigCodes.size(); ++i)
    if (r.supported & (1u << i)) names.emplace_back(kIrigCodes[i].name);
  list.SetItems(names);
  // The list holds names, so the record's code is found by its name (a code the clock does not
  // offer leaves nothing selected).
  if (r.settings.code < kIrigCodes.size()) {
    const std::string name = kIrigCodes[r.settings.code].name;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) list.SetIndex(static_cast<int>(i));
  }
  Get<ui::CheckBox>("DisableTFOM").SetChecked(r.settings.flags & IrigSettings::kFlagTfomDisabled);
  Get<ui::CheckBox>("CodeLocal").SetChecked(r.settings.flags & IrigSettings::kFlagLocalTime);
  filling_ = false;
  // This runs after the flag is cleared and uses the record's code, so the hint and the TFOM box
  // match the clock even when that code could not be selected.
  ShowCode(r.settings.code);
}

void TIRIGPanel::ControlChanged() {
  if (filling_) return;
  LedCntl(core::kStateChanged);
  // The selection is looked up by name, so an empty list gives kNoCode and clears the hint.
  ShowCode(IrigCodeIndex(Get<ui::ComboBox>("IrigCode").SelectedText()));
}

IrigSettings TIRIGPanel::ControlsToSettings() const {
  IrigSettings s;
  s.code = IrigCodeIndex(Get<ui::ComboBox>("IrigCode").SelectedText());
  // The box is sent as it stands even where the code ignores it, so the clock keeps it for a
  // later change back to a code that has a figure of merit.
  if (Get<ui::CheckBox>("DisableTFOM").Checked()) s.flags |= IrigSettings::kFlagTfomDisabled;
  if (Get<ui::CheckBox>("CodeLocal").Checked()) s.flags |= IrigSettings::kFlagLocalTime;
  return s;
}

}  // namespace quartell::outputs
