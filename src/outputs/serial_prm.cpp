/*
 * Encodes and decodes the serial port records, and drives the window that shows and writes one COM
 * port per tab. The baud, framing and string lists are rebuilt from the masks in each port's info
 * reply, with string names taken from the receiver's string type table. The mode list holds the
 * modes of the chosen string type. A port is requested on activation, on a tab change, on Refresh
 * and after Send, and OnReply shows only a full record for the selected tab. ControlsToRecord
 * turns the list texts back into wire values and falls back to last_ for a list without a
 * selection when last_ is the same port.
 */
#include "outputs/serial_prm.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetText;
using link::GetU16;
using link::GetU32;
using link::PutText;
using link::PutU16;
using link::PutU32;

// 16 bytes: baud u32 at 0, framing text in bytes 4-7, a u16 at 8, mode at 10, string type at 11
// and a u32 at 12.
SerialPortSettings SerialPortSettings::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  SerialPortSettings s;
  s.baud = GetU32(b, 0);
  s.framing = GetText(b, 4, kFramingField);
  s.reserved8 = GetU16(b, 8);
  s.mode = b[10];
  s.string_type = b[11];
  s.reserved12 = GetU32(b, 12);
  return s;
}

void SerialPortSettings::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU32(b, 0, baud);
  PutText(b, 4, kFramingField, framing);
  PutU16(b, 8, reserved8);
  b[10] = mode;
  b[11] = string_type;
  PutU32(b, 12, reserved12);
}

// Settings at 2-17, then the baud, framing and string masks at 18, 22 and 26, and eight bytes from
// 30 kept as they came.
SerialPortInfoRecord SerialPortInfoRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  SerialPortInfoRecord r;
  r.port = GetU16(b, 0);
  r.settings = SerialPortSettings::Decode(b.subspan(2, SerialPortSettings::kSize));
  r.baud_mask = GetU32(b, 18);
  r.framing_mask = GetU32(b, 22);
  r.string_mask = GetU32(b, 26);
  std::copy(b.begin() + 30, b.begin() + 38, r.tail.begin());
  return r;
}

void SerialPortInfoRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, port);
  settings.Encode(b.subspan(2, SerialPortSettings::kSize));
  PutU32(b, 18, baud_mask);
  PutU32(b, 22, framing_mask);
  PutU32(b, 26, string_mask);
  std::copy(tail.begin(), tail.end(), b.begin() + 30);
}

SerialPortWriteRecord SerialPortWriteRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  SerialPortWriteRecord r;
  r.port = GetU16(b, 0);
  r.settings = SerialPortSettings::Decode(b.subspan(2, SerialPortSettings::kSize));
  return r;
}

// 18 bytes: the port, then the settings.
void SerialPortWriteRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, port);
  settings.Encode(b.subspan(2, SerialPortSettings::kSize));
}

namespace {

// Returns the names of the set bits in table order. Mask 0b101 gives table[0] and table[2]; bits
// at N and above are ignored.
template <size_t N>
std::vector<std::string> MaskedNames(const std::array<std::string_view, N>& table, uint32_t mask) {
  std::vector<std::string> names;
  for (size_t i = 0; i < N; ++i)
    if (mask >> i & 1u) names.emplace_back(table[i]);
  return names;
}

template <size_t N>
int IndexIn(const std::array<std::string_view, N>& table, const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == name) return static_cast<int>(i);
  return -1;
}

// Returns the position of text among the list's current items, or -1.
int ItemIndex(const ui::ComboBox& box, const std::string& text) {
  const auto& items = box.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

constexpr int kTabLeft = 8;
constexpr int kListLeft = 100;

}  // namespace

TSerialPrm::TSerialPrm(core::AppContext& ctx)
    : ParameterPanel(ctx, "TSerialPrm", "GPS Serial Port Settings", 340, 230,
                     ui::Rect{16, 196, 17, 17}),
      TabControl(Add<ui::TabControl>("TabControl", nullptr, ui::Rect{kTabLeft, 8, 322, 170})),
      Baud(Add<ui::ComboBox>("Baud", &TabControl, ui::Rect{kListLeft, 36, 200, 21})),
      Framing(Add<ui::ComboBox>("Framing", &TabControl, ui::Rect{kListLeft, 68, 200, 21})),
      String(Add<ui::ComboBox>("String", &TabControl, ui::Rect{kListLeft, 100, 200, 21})),
      Mode(Add<ui::ComboBox>("Mode", &TabControl, ui::Rect{kListLeft, 132, 200, 21})),
      SaveButton(Add<ui::Button>("SaveButton", nullptr, ui::Rect{250, 192, 80, 25}, "&Send")),
      RefreshButton(
          Add<ui::Button>("RefreshButton", nullptr, ui::Rect{160, 192, 80, 25}, "&Refresh")),
      app_(ctx) {
  // The window starts with one tab; OnActivate replaces the set with one tab per port.
  TabControl.SetTabs({"COM 0"});
  Add<ui::Label>("Label1", &TabControl, ui::Rect{16, 40, 80, 16}, "Baudrate");
  Add<ui::Label>("Label2", &TabControl, ui::Rect{16, 72, 80, 16}, "Framing");
  Add<ui::Label>("Label3", &TabControl, ui::Rect{16, 104, 80, 16}, "String");
  Add<ui::Label>("Label4", &TabControl, ui::Rect{16, 136, 80, 16}, "Mode");

  SaveButton.on_click = [this] { SaveButtonClick(); };
  RefreshButton.on_click = [this] { RefreshButtonClick(); };
  String.on_change = [this] { StringChange(); };
  WatchTabs(TabControl);
  TabControl.on_change = [this] { SelectNextTab(); };
  WatchControls();
  // Until the first reply the lamp stays red while the label already reads "Updated".
  Led1.SetColour(ui::kClRed);
  Led1.SetCaption(" ");
  State.SetCaption("Updated");
}

bool TSerialPrm::NetworkMode() const {
  return app_.setup.connection_mode == core::kModeNetwork;
}

void TSerialPrm::UpdateSaveButton() {
  // Over the network COM0 carries the clock's own link to its LAN module.
  SaveButton.SetEnabled(TabControl.Index() != 0 || !NetworkMode());
}

// Builds one tab per reported COM port, and keeps COM 0 even when the count is 0 or 1.
void TSerialPrm::OnActivate() {
  const unsigned ports = Ctx().receiver_info.n_comports;
  std::vector<std::string> tabs = {"COM 0"};
  for (unsigned p = 1; p < ports; ++p) tabs.push_back("COM " + std::to_string(p));
  TabControl.SetTabs(tabs);  // selects tab 0
  UpdateSaveButton();
  SetHelpContext(kSerialPrmHelpContext);
  Ctx().poll.exchange_pending = true;
  SendWord(link::kCodeSerialPortInfo, 0);
  SetUnsaved(false);
}

void TSerialPrm::SelectNextTab() {
  BeginExchange();
  SendWord(link::kCodeSerialPortInfo, static_cast<uint16_t>(std::max(0, TabControl.Index())));
  // Send stays disabled on COM 0 in network mode.
  UpdateSaveButton();
}

void TSerialPrm::RefreshButtonClick() {
  BeginExchange();
  SendWord(link::kCodeSerialPortInfo, static_cast<uint16_t>(std::max(0, TabControl.Index())));
}

void TSerialPrm::SaveButtonClick() {
  Ctx().poll.exchange_pending = true;
  const uint16_t tab = static_cast<uint16_t>(std::max(0, TabControl.Index()));
  // The warning takes the place of the write, and the re-read shows the clock's values again over
  // the edits.
  if (NetworkMode() && tab == 0) {
    Ctx().host.Message(kCom0NetworkMessage, "Attention", ui::Buttons::Ok, ui::Icon::Warning);
    SendWord(link::kCodeSerialPortInfo, tab);
    return;
  }
  const auto bytes = ControlsToRecord().Bytes();
  SendRecord(link::kCodeSerialPortWrite, bytes);
  LedCntl(core::kStateReceive);
  // The clock needs a moment to set its port up again before it is asked for it.
  Ctx().ModalWait(kSerialPrmSendWaitTicks);
  SendWord(link::kCodeSerialPortInfo, tab);
}

void TSerialPrm::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeSerialPortInfo) return;
  // A short record would leave the masks to chance: such a reply is not shown.
  if (frame.payload.size() < SerialPortInfoRecord::kSize) return;
  const SerialPortInfoRecord r = SerialPortInfoRecord::Decode(frame.payload);
  // A late reply for the port of another tab would be shown here and sent to this tab's port
  // with the next Send.
  if (r.port != std::max(0, TabControl.Index())) return;
  RecordToControls(r);
  ReplyShown();
}

// Bounded by both the receiver's count and the table's size, so every index below it is valid in
// string_types.
size_t TSerialPrm::StringTypeCount() const {
  return std::min<size_t>(app_.receiver_info.n_str_types, app_.string_types.size());
}

// Searches only the first StringTypeCount entries and returns -1 when no name matches.
int TSerialPrm::FindStringType(const std::string& name) const {
  for (size_t i = 0; i < StringTypeCount(); ++i)
    if (app_.string_types[i].Name() == name) return static_cast<int>(i);
  return -1;
}

// An unknown or out-of-range type leaves the mode list empty.
void TSerialPrm::FillModes(int string_type) {
  uint32_t modes = 0;
  if (string_type >= 0 && static_cast<size_t>(string_type) < StringTypeCount())
    modes = Ctx().string_types[static_cast<size_t>(string_type)].modes;
  Mode.SetItems(MaskedNames(kStringModeNames, modes));
}

// Each list is rebuilt from this port's masks before its selection is set, so a value the mask
// does not offer ends with no selection.
void TSerialPrm::RecordToControls(const SerialPortInfoRecord& r) {
  received_ = true;
  last_ = r;
  const SerialPortSettings& s = r.settings;
  Baud.SetItems(MaskedNames(kBaudNames, r.baud_mask));
  Framing.SetItems(MaskedNames(kFramingNames, r.framing_mask));
  std::vector<std::string> strings;
  for (size_t i = 0; i < StringTypeCount(); ++i)
    if (r.string_mask >> i & 1u) strings.push_back(Ctx().string_types[i].Name());
  String.SetItems(std::move(strings));

  // Baud is matched as decimal text: 19200 selects the item "19200".
  Baud.SetIndex(ItemIndex(Baud, std::to_string(s.baud)));
  Framing.SetIndex(ItemIndex(Framing, s.framing));
  // A string type index at or past StringTypeCount selects nothing and leaves the mode list empty.
  const bool valid_type = s.string_type < StringTypeCount();
  String.SetIndex(valid_type ? ItemIndex(String, Ctx().string_types[s.string_type].Name()) : -1);

  // Selecting the string above rebuilt the modes for the list's choice; the port's own type
  // decides them.
  FillModes(valid_type ? s.string_type : -1);
  Mode.SetIndex(s.mode < kStringModeNames.size()
                    ? ItemIndex(Mode, std::string(kStringModeNames[s.mode]))
                    : -1);
}

void TSerialPrm::StringChange() {
  // Keeps the mode's list position, not its name. With item 3 selected before and a new list of 2
  // modes, item 0 is selected.
  const int previous = Mode.Index();
  FillModes(FindStringType(String.SelectedText()));
  const int count = static_cast<int>(Mode.Items().size());
  Mode.SetIndex(previous >= 0 && previous < count ? previous : 0);
  AnyControlChanged();
}

SerialPortWriteRecord TSerialPrm::ControlsToRecord() const {
  SerialPortWriteRecord w;
  w.port = static_cast<uint16_t>(std::max(0, TabControl.Index()));
  // Nothing received for this port: a list without a selection sends zeros (and "no string
  // type"); otherwise what the clock last told for the port.
  SerialPortSettings fallback;
  if (received_ && last_.port == w.port) fallback = last_.settings;

  SerialPortSettings& s = w.settings;
  // The selected baud text is read back as a number.
  s.baud = Baud.Index() >= 0 ? static_cast<uint32_t>(core::LenientNumber(Baud.SelectedText()))
                             : fallback.baud;
  s.framing = Framing.Index() >= 0 ? Framing.SelectedText() : fallback.framing;
  // These bytes are always sent as zero, never as received.
  s.reserved8 = 0;
  s.reserved12 = 0;
  if (String.Index() >= 0) {
    // A selected name not found among the first StringTypeCount types sends kNoStringType.
    const int type = FindStringType(String.SelectedText());
    s.string_type = type >= 0 ? static_cast<uint8_t>(type) : SerialPortSettings::kNoStringType;
  } else {
    s.string_type = fallback.string_type;
  }
  // The mode text is mapped back to its position in kStringModeNames, because the list holds only
  // the chosen type's modes.
  const int mode = Mode.Index() >= 0 ? IndexIn(kStringModeNames, Mode.SelectedText()) : -1;
  s.mode = mode >= 0 ? static_cast<uint8_t>(mode) : fallback.mode;
  return w;
}

}  // namespace quartell::outputs
