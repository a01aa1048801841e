/*
 * Runs the multi-reference settings window. On activation it asks for slot 0, and each slot reply
 * asks for the next one until a reply whose index reaches its count ends the chain; that last
 * reply rebuilds the tabs, status frames and optional chart from slots_ and slot_known_. OnReply
 * routes each incoming record by code after a minimum-length check. Set Prio sends all known slots
 * and then an end record; Set Offs. sends one slot; both then restart the chain at slot 0 to read
 * the result back. Time records pace status requests at one slot per second and give the chart its
 * elapsed time, while status records update the frames and the plot.
 */
#include "reference/ref_settings_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/panel_text.h"
#include "core/setup_file.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::reference {

namespace {

// A time record whose first u16 equals this value carries the week and seconds that serve as the
// chart's time base.
constexpr uint16_t kCurrentTimeChannel = 0xFFFF;
// OnReply drops shorter time records, so the reads at offsets 0 to 7 and 21 stay inside the
// payload.
constexpr size_t kTimeRecordSize = 32;
constexpr size_t kTimeRecordSecond = 21;  // the seconds of the clock time the record carries
// Week times this plus the second count gives one running second number; e.g. week 2, second 10
// gives 1209610.
constexpr uint32_t kSecondsPerWeek = 604800;
constexpr int kOffsetLimit = 12;  // hours either way

// Strips whitespace from both ends. All-blank text gives an empty string once b meets e.
std::string Trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace

// Accumulates the digits in 64 bits and applies the sign at the end. Empty text, a lone sign, or
// any non-digit after the sign gives nullopt.
std::optional<int32_t> StrictInteger(std::string_view text) {
  const std::string t = Trimmed(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    v = v * 10 + (t[i] - '0');
    // The limit is INT32_MAX + 1 so that the magnitude of INT32_MIN survives until the sign is
    // applied. For example, "-2147483648" passes here and the final range check, while
    // "2147483648" passes here but fails that check. The early stop also keeps long digit runs
    // from overflowing the 64-bit value.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

std::string NotAnIntegerText(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

// Creates every control under a name; the handlers and the later Get<> lookups find them by these
// names, so a renamed control here breaks those lookups.
TRefSettingsPanel::TRefSettingsPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TRefSettingsPanel", "Reference Settings", kClientWidth, kInitialHeight,
                     ui::Rect{16, 254, 17, 17}) {
  auto& tabs = Add<ui::TabControl>("TabControl", nullptr, ui::Rect{8, 8, 473, 96});
  tabs.on_change = [this] { OnTabChange(); };
  Add<ui::Label>("RefTypeLabel", &tabs, ui::Rect{8, 10, 72, 16}, "Ref. Type :");
  auto& prio = Add<ui::ComboBox>("Prio", &tabs, ui::Rect{84, 8, 200, 21});
  prio.on_change = [this] { OnPrioChange(); };
  Add<ui::Label>("DelayLabel", &tabs, ui::Rect{8, 40, 72, 16}, "Path Delay :");
  auto& delay = Add<ui::Edit>("RefDelay", &tabs, ui::Rect{84, 38, 96, 21});
  delay.on_change = [this] { OnCntrlChanged(); };
  Add<ui::Label>("DelayUnit", &tabs, ui::Rect{186, 40, 24, 16}, "ns");
  Add<ui::Button>("SetPrio", &tabs, ui::Rect{300, 6, 80, 25}, "Set Prio").on_click = [this] {
    SetPrioClick();
  };
  Add<ui::Button>("SetOffs", &tabs, ui::Rect{300, 36, 80, 25}, "Set Offs.").on_click = [this] {
    SetOffset();
  };

  auto& tc =
      Add<ui::GroupBox>("TcInputSettings", nullptr, ui::Rect{8, 112, 236, 96}, "Timecode Input");
  Add<ui::Label>("TcFormatLabel", &tc, ui::Rect{8, 22, 48, 16}, "Format");
  auto& irig = Add<ui::ComboBox>("IrigCode", &tc, ui::Rect{60, 20, 168, 21});
  // OnTimeCodeInfo replaces this list with the names of the formats the clock reports as
  // supported.
  irig.SetItems({"1", "2", "3", "4"});
  irig.on_change = [this] { OnCntrlChanged(); };
  Add<ui::Label>("TcOffsetLabel", &tc, ui::Rect{8, 56, 70, 16}, "Ref. Offset");
  auto& ref_offset = Add<ui::Edit>("RefOffset", &tc, ui::Rect{80, 54, 40, 21}, "0");
  auto& ref_updown =
      Add<ui::UpDown>("RefOffsUpDown", &tc, ui::Rect{120, 54, 16, 21}, -kOffsetLimit, kOffsetLimit);
  ref_updown.SetPosition(0);
  ref_updown.SetAssociate(&ref_offset);
  ref_offset.on_change = [this, &ref_offset] { RefOffsChanged(ref_offset); };
  Add<ui::Button>("Send", &tc, ui::Rect{152, 52, 76, 25}, "Send").on_click = [this] {
    SendTCClick();
  };

  auto& hq = Add<ui::GroupBox>("HaveQuickInputSettings", nullptr, ui::Rect{252, 112, 229, 96},
                               "HaveQuick Input");
  Add<ui::Label>("HqFormatLabel", &hq, ui::Rect{8, 22, 48, 16}, "Format");
  auto& hq_format = Add<ui::ComboBox>("HaveQuickFormat", &hq, ui::Rect{60, 20, 160, 21});
  hq_format.SetItems({"1", "2", "3", "4"});
  hq_format.on_change = [this] { OnCntrlChanged(); };
  Add<ui::Label>("HqOffsetLabel", &hq, ui::Rect{8, 48, 70, 16}, "Ref. Offset");
  auto& hq_offset = Add<ui::Edit>("HaveQuickOffset", &hq, ui::Rect{80, 46, 40, 21}, "0");
  auto& hq_updown =
      Add<ui::UpDown>("UpDown1", &hq, ui::Rect{120, 46, 16, 21}, -kOffsetLimit, kOffsetLimit);
  hq_updown.SetPosition(0);
  hq_updown.SetAssociate(&hq_offset);
  hq_offset.on_change = [this, &hq_offset] { RefOffsChanged(hq_offset); };
  Add<ui::CheckBox>("cbHaveQuickInverted", &hq, ui::Rect{8, 72, 80, 17}, "Inverted");
  Add<ui::CheckBox>("cbHaveQuickExtPPS", &hq, ui::Rect{96, 72, 110, 17}, "use ext. PPS");
  Add<ui::Button>("SendHQSettings", &hq, ui::Rect{148, 44, 72, 25}, "Send").on_click = [this] {
    SendHQSettingsClick();
  };

  auto& master = Add<ui::ComboBox>("QRFMaster", nullptr, ui::Rect{8, 216, 200, 21});
  master.on_change = [this] { OnPrioChange(); };
  Add<ui::Button>("Button1", nullptr, ui::Rect{216, 214, 75, 25}, "Button1").on_click = [this] {
    Button1Click();
  };
  Add<ui::Button>("Button2", nullptr, ui::Rect{296, 214, 75, 25}, "Button2").on_click = [this] {
    Button2Click();
  };
  // Button2Click reads this field as a number of milliseconds.
  Add<ui::Edit>("Edit1", nullptr, ui::Rect{376, 216, 105, 21}, "Edit1");

  Add<ui::Button>("Refresh", nullptr, ui::Rect{406, 250, 75, 25}, "Refresh").on_click = [this] {
    RefreshClick();
  };
  // Where the chart tells what went wrong with its logs; hidden while there is nothing to say.
  Add<ui::StatusBar>("StatusBar1", nullptr, ui::Rect{0, 0, 0, 0}).SetVisible(false);
}

TRefSettingsPanel::~TRefSettingsPanel() = default;

int TRefSettingsPanel::Count() const {
  return count_;
}

int TRefSettingsPanel::Priorities() const {
  return priorities_;
}

// Caps n at the array size, so every loop up to Known() indexes slots_, slot_known_ and frames_
// within bounds even when the clock reports a larger count.
int TRefSettingsPanel::Known() const {
  return std::min<int>(Count(), static_cast<int>(kQrfSlots));
}

// Starts the slot chain at index 0, and asks for the time code settings only when the receiver
// reports that feature. The HaveQuick group stays disabled until OnHaveQuickInfo arrives, and the
// first rebuild opens on the first tab.
void TRefSettingsPanel::OnActivate() {
  if (Ctx().receiver_info.HasFeature(kFeatureTimeCodeInput)) {
    Request(link::kCodeTimeCodeInputInfo);
    Request(link::kCodeTimeCodeInputOffset);
  }
  Request(link::kCodeMultiRefStored);
  SendWord(link::kCodeQrfInstance, 0);
  Get<ui::GroupBox>("HaveQuickInputSettings").SetEnabled(false);
  saved_tab_ = 0;
}

void TRefSettingsPanel::OnClose() {
  ParameterPanel::OnClose();
  chart_.reset();  // closes the logs
}

void TRefSettingsPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  const std::span<const uint8_t> b = frame.payload;
  // Records shorter than their layout are passed over.
  switch (code) {
    case link::kCodeTimeRecord:
      if (b.size() >= kTimeRecordSize) OnTimeRecord(b);
      break;
    case link::kCodeTimeCodeInputInfo:
      if (b.size() >= TimeCodeInputInfo::kSize) OnTimeCodeInfo(TimeCodeInputInfo::Decode(b));
      break;
    case link::kCodeTimeCodeInputOffset:
      if (b.size() >= TimeCodeInputOffset::kSize) OnTimeCodeOffset(TimeCodeInputOffset::Decode(b));
      break;
    case link::kCodeQrfInstance:
      if (b.size() >= QrfInstanceRecord::kSize) OnSlot(QrfInstanceRecord::Decode(b));
      break;
    case link::kCodeQrfStatus:
      if (b.size() >= QrfStatusRecord::kSize) OnStatus(QrfStatusRecord::Decode(b));
      break;
    case link::kCodeHaveQuickInputInfo:
      if (b.size() >= HaveQuickInputInfo::kSize) OnHaveQuickInfo(HaveQuickInputInfo::Decode(b));
      break;
    case link::kCodeMultiRefStored:
      // The stored multi-reference reply is kept whole, with no length check.
      stored_.assign(b.begin(), b.end());
      break;
    default:
      break;
  }
}

// Each reply stores its slot and asks for the next index while index < count. Indices beyond the
// array are not stored but still continue the chain. For example, with count 3 the chain asks for
// 1, 2 and 3, and the reply with index 3 ends it.
void TRefSettingsPanel::OnSlot(const QrfInstanceRecord& r) {
  if (r.index < kQrfSlots) {
    slots_[r.index] = r;
    slot_known_[r.index] = true;
  }
  if (r.index < r.count) {
    SendWord(link::kCodeQrfInstance, static_cast<uint16_t>(r.index + 1));
    return;
  }
  // The counts hold from one complete chain to the next: Set Prio moves whole slots, and a slot
  // that lands in place 0 may tell other counts than the one the tabs were built from.
  count_ = slot_known_[0] ? slots_[0].count : 0;
  priorities_ = slot_known_[0] ? slots_[0].priority : 0;
  // The tabs and frames are rebuilt only at the chain's end, so a partly received chain leaves the
  // layout as it was.
  BuildTabsAndFrames();
  // saved_tab_ returns to the tab that was current before Set Offs. or Refresh restarted the
  // chain; after activation it is 0.
  Get<ui::TabControl>("TabControl").SetIndex(saved_tab_);
  UpdateTabControls();
  LedCntl(core::kStateUpdated);
  // Only slot 0's record decides whether the HaveQuick settings are asked for.
  if (slot_known_[0] && slots_[0].HasHaveQuickInput()) {
    Request(link::kCodeHaveQuickInputInfo);
    LedCntl(core::kStateReceive);
  }
}

void TRefSettingsPanel::GrowBy(int pixels) {
  SetClientSize(ClientWidth(), ClientHeight() + pixels);
}

// Names the first p tabs "Prio i" and the rest "Src. i"; e.g. n 4 and p 2 give Prio 0, Prio 1,
// Src. 2, Src. 3. Frames are only ever added, stacked below the lower row, and each new frame
// grows the window by its height plus one pixel; existing frames stay when n shrinks. Clearing
// origin_set_ makes the next current-time record the chart's new zero.
void TRefSettingsPanel::BuildTabsAndFrames() {
  origin_set_ = false;
  const int n = Count();
  const int p = Priorities();
  std::vector<std::string> tabs;
  for (int i = 0; i < n; ++i) tabs.push_back((i < p ? "Prio " : "Src. ") + std::to_string(i));
  Get<ui::TabControl>("TabControl").SetTabs(std::move(tabs));
  for (int i = 0; i < Known(); ++i) {
    if (frames_[i]) continue;
    frames_[i] =
        std::make_unique<TQRFSTF>(*this, i, 8, kLowerFrameBottom + 4 + i * TQRFSTF::kHeight);
    GrowBy(TQRFSTF::kHeight + 1);
  }
  // The chart is built once, and only when the plot switch is set.
  if (Ctx().HasSwitch(core::kSwPlotQrf) && !chart_) BuildChart();
}

// Doubles the client width and places the chart at the top of the new right half, half the current
// height tall; e.g. a 500 by 600 client becomes 1000 by 600, with a 500 by 300 chart at x 500. The
// callback routes the chart's messages to the status bar.
void TRefSettingsPanel::BuildChart() {
  // Beside the frames rather than below them: below, a window with all its frames would be
  // taller than a screen.
  const int left = ClientWidth();
  const int width = ClientWidth();
  const int height = ClientHeight() / 2;
  SetClientSize(left + width, ClientHeight());
  chart_ = std::make_unique<QrfChart>(*this, left, 0, width, height, Ctx().working_dir,
                                      [this](const std::string& t) { ShowStatusText(t); });
}

// Shows the bar with its first text; nothing here hides it again.
void TRefSettingsPanel::ShowStatusText(const std::string& text) {
  auto& bar = Get<ui::StatusBar>("StatusBar1");
  bar.SetText(text);
  bar.SetVisible(true);
}

// Compares against the text built by InstanceText, so of two slots with the same type and number
// the lower index wins. Empty or unreported slots never match.
int TRefSettingsPanel::FindSlot(std::string_view text) const {
  for (int i = 0; i < Known(); ++i) {
    if (!slot_known_[i] || slots_[i].Empty()) continue;
    if (InstanceText(slots_[i].type, slots_[i].number) == text) return i;
  }
  return -1;
}

// Refills both combo lists with the known, non-empty slots. It then selects in Prio the entry of
// the current tab's slot (no selection when that slot is empty) and shows that slot's delay. The
// Prio controls are enabled only on the first p tabs.
void TRefSettingsPanel::UpdateTabControls() {
  const int s = Get<ui::TabControl>("TabControl").Index();
  std::vector<std::string> items;
  for (int i = 0; i < Known(); ++i) {
    if (slot_known_[i] && !slots_[i].Empty())
      items.push_back(InstanceText(slots_[i].type, slots_[i].number));
  }
  auto& prio = Get<ui::ComboBox>("Prio");
  prio.SetItems(items);
  Get<ui::ComboBox>("QRFMaster").SetItems(items);
  // A tab beyond the kept slots leaves the selection and the delay field as they were.
  if (s >= 0 && s < Known()) {
    const QrfInstanceRecord& slot = slots_[s];
    int at = -1;
    if (!slot.Empty()) {
      const std::string text = InstanceText(slot.type, slot.number);
      for (size_t k = 0; k < items.size(); ++k)
        if (items[k] == text) at = static_cast<int>(k);
    }
    prio.SetIndex(at);
    Get<ui::Edit>("RefDelay").SetText(std::to_string(slot.delay_ns));
  }
  // A "Src." tab allows only the path delay.
  const bool priority_slot = s >= 0 && s < Priorities();
  prio.SetEnabled(priority_slot);
  Get<ui::Button>("SetPrio").SetEnabled(priority_slot);
  Get<ui::Label>("RefTypeLabel").SetEnabled(priority_slot);
}

void TRefSettingsPanel::OnTabChange() {
  UpdateTabControls();
  LedCntl(core::kStateUpdated);
}

// Loads the chosen slot's path delay into the field, so Set Prio sends that delay unless the user
// edits it.
void TRefSettingsPanel::OnPrioChange() {
  const int i = FindSlot(Get<ui::ComboBox>("Prio").SelectedText());
  if (i < 0) return;
  Get<ui::Edit>("RefDelay").SetText(std::to_string(slots_[i].delay_ns));
  LedCntl(core::kStateChanged);
}

void TRefSettingsPanel::OnCntrlChanged() {
  LedCntl(core::kStateChanged);
}

// Clamps the typed hours to the limit by rewriting the field; values inside the range are left
// exactly as typed.
void TRefSettingsPanel::RefOffsChanged(ui::Edit& field) {
  const int32_t v = core::LenientNumber(field.Text());
  if (v > kOffsetLimit) {
    field.SetText(std::to_string(kOffsetLimit));
  } else if (v < -kOffsetLimit) {
    field.SetText(std::to_string(-kOffsetLimit));
  }
  LedCntl(core::kStateChanged);
}

// Parses the delay strictly and shows an error box on failure, so callers only need to return on
// nullopt.
std::optional<int32_t> TRefSettingsPanel::PathDelay() {
  const std::string& text = Get<ui::Edit>("RefDelay").Text();
  std::optional<int32_t> v = StrictInteger(text);
  if (!v) Ctx().host.Message(NotAnIntegerText(text), "Error", ui::Buttons::Ok, ui::Icon::Error);
  return v;
}

void TRefSettingsPanel::SetPrioClick() {
  const int s = Get<ui::TabControl>("TabControl").Index();
  const std::string chosen = Get<ui::ComboBox>("Prio").SelectedText();
  const int source = FindSlot(chosen);
  if (s < 0 || source < 0) return;
  // Nothing is changed before the delay is known to be a number.
  const std::optional<int32_t> delay = PathDelay();
  if (!delay) return;

  // Type and number are copied before the swap, because the swap changes slots_[source].
  const uint8_t type = slots_[source].type;
  const uint8_t number = slots_[source].number;
  // After the swap the chosen source sits in slot s, and both slots get their own index back. For
  // example, on tab 0 with the source found in slot 2, slots 0 and 2 trade places. When s equals
  // source, nothing moves.
  if (s < Known()) {
    // The chosen source moves into slot s, the slot's former source into the chosen one's place.
    std::swap(slots_[s], slots_[source]);
    std::swap(slot_known_[s], slot_known_[source]);
    slots_[s].index = static_cast<uint16_t>(s);
    slots_[source].index = static_cast<uint16_t>(source);
  }
  // Looked up again because the swap moved it; when s is beyond Known(), it is still in its old
  // slot.
  const int now = FindSlot(chosen);
  if (now < 0) return;
  QrfInstanceRecord& entry = slots_[now];
  // The entry is rewritten with zeroed reserved fields and zero seconds, so only the typed
  // nanoseconds set the delay.
  entry.reserved4 = 0;
  entry.reserved14 = {};
  entry.type = type;
  entry.number = number;
  entry.delay_ns = *delay;
  entry.delay_s = 0;

  // Sends every known slot in index order, then the end record. It then waits kSetPrioWaitTicks
  // before restarting the chain at slot 0, which reads the new order back.
  for (int i = 0; i < Known(); ++i)
    SendRecord(link::kCodeQrfSettings, QrfSettingsRecord::Of(slots_[i]));
  SendRecord(link::kCodeQrfSettings, QrfSettingsRecord::End());
  LedCntl(core::kStateReceive);
  Ctx().ModalWait(kSetPrioWaitTicks);
  SendWord(link::kCodeQrfInstance, 0);
}

// Sends only the current tab's slot with the new delay. It remembers the tab so the rebuild after
// the chain returns to it.
void TRefSettingsPanel::SetOffset() {
  const int s = Get<ui::TabControl>("TabControl").Index();
  if (s < 0 || s >= Known()) return;
  const std::optional<int32_t> delay = PathDelay();
  if (!delay) return;
  saved_tab_ = s;
  slots_[s].delay_s = 0;
  slots_[s].delay_ns = *delay;
  SendRecord(link::kCodeQrfSettings, QrfSettingsRecord::Of(slots_[s]));
  LedCntl(core::kStateReceive);
  SendWord(link::kCodeQrfInstance, 0);
}

// The format is the position of the selected name in kTimeCodeFormatNames. With no match nothing
// is sent, but both settings are still asked for again.
void TRefSettingsPanel::SendTCClick() {
  const int f = NameIndex(kTimeCodeFormatNames, Get<ui::ComboBox>("IrigCode").SelectedText());
  if (f >= 0) {
    std::array<uint8_t, TimeCodeInputSettings::kSize> settings{};
    TimeCodeInputSettings{static_cast<uint16_t>(f), 0}.Encode(settings);
    SendRecord(link::kCodeTimeCodeInputSettings, settings);
    std::array<uint8_t, TimeCodeInputOffset::kSize> offset{};
    const auto& field = Get<ui::Edit>("RefOffset");
    const int32_t hours = core::LenientNumber(field.Text());
    // The typed hours become minutes before passing through tc_offset_; e.g. 3 gives 180.
    const int16_t minutes = tc_offset_.Or(field, static_cast<int16_t>(hours * 60));
    TimeCodeInputOffset{minutes}.Encode(offset);
    SendRecord(link::kCodeTimeCodeInputOffset, offset);
  }
  LedCntl(core::kStateReceive);
  Request(link::kCodeTimeCodeInputInfo);
  Request(link::kCodeTimeCodeInputOffset);
}

// Lists only the formats whose bit is set in the supported mask and selects the current one at its
// position in that shortened list. For example, mask 0b1010 with format 3 lists names 1 and 3 and
// selects index 1. An unsupported current format leaves no selection.
void TRefSettingsPanel::OnTimeCodeInfo(const TimeCodeInputInfo& info) {
  auto& list = Get<ui::ComboBox>("IrigCode");
  std::vector<std::string> names;
  int at = -1;
  for (size_t i = 0; i < kTimeCodeFormatNames.size(); ++i) {
    if (!(info.supported >> i & 1u)) continue;
    if (i == info.settings.format) at = static_cast<int>(names.size());
    names.push_back(kTimeCodeFormatNames[i]);
  }
  list.SetItems(std::move(names));
  list.SetIndex(at);
}

void TRefSettingsPanel::OnTimeCodeOffset(const TimeCodeInputOffset& off) {
  // Integer division truncates toward zero; e.g. -90 minutes shows -1.
  const int hours = off.minutes / 60;
  auto& field = Get<ui::Edit>("RefOffset");
  field.SetText(std::to_string(hours));
  Get<ui::UpDown>("RefOffsUpDown").SetPosition(hours);
  tc_offset_.Shown(field, off.minutes);
  LedCntl(core::kStateUpdated);
}

// Follows the same pattern as SendTCClick, with flags taken from the two check boxes and the
// offset in seconds (hours times 3600; e.g. 2 gives 7200).
void TRefSettingsPanel::SendHQSettingsClick() {
  const int f =
      NameIndex(kHaveQuickFormatNames, Get<ui::ComboBox>("HaveQuickFormat").SelectedText());
  if (f >= 0) {
    HaveQuickInputSettings s;
    s.format = static_cast<uint16_t>(f);
    if (Get<ui::CheckBox>("cbHaveQuickExtPPS").Checked())
      s.flags |= HaveQuickInputSettings::kExternalPps;
    if (Get<ui::CheckBox>("cbHaveQuickInverted").Checked())
      s.flags |= HaveQuickInputSettings::kInverted;
    const auto& field = Get<ui::Edit>("HaveQuickOffset");
    s.offset_s = hq_offset_.Or(field, core::LenientNumber(field.Text()) * 3600);
    std::array<uint8_t, HaveQuickInputSettings::kSize> bytes{};
    s.Encode(bytes);
    SendRecord(link::kCodeHaveQuickInputSettings, bytes);
  }
  LedCntl(core::kStateReceive);
  Request(link::kCodeHaveQuickInputInfo);
}

// Enables the HaveQuick group on the first reply. Each check box is enabled only if its flag is in
// supported_flags, and is checked from the current flags.
void TRefSettingsPanel::OnHaveQuickInfo(const HaveQuickInputInfo& info) {
  Get<ui::GroupBox>("HaveQuickInputSettings").SetEnabled(true);
  auto& list = Get<ui::ComboBox>("HaveQuickFormat");
  std::vector<std::string> names;
  int at = -1;
  for (size_t i = 0; i < kHaveQuickFormatNames.size(); ++i) {
    if (!(info.supported >> i & 1u)) continue;
    if (i == info.settings.format) at = static_cast<int>(names.size());
    names.push_back(kHaveQuickFormatNames[i]);
  }
  list.SetItems(std::move(names));
  auto& inverted = Get<ui::CheckBox>("cbHaveQuickInverted");
  auto& ext_pps = Get<ui::CheckBox>("cbHaveQuickExtPPS");
  inverted.SetEnabled((info.supported_flags & HaveQuickInputSettings::kInverted) != 0);
  ext_pps.SetEnabled((info.supported_flags & HaveQuickInputSettings::kExternalPps) != 0);
  list.SetIndex(at);
  inverted.SetChecked((info.settings.flags & HaveQuickInputSettings::kInverted) != 0);
  ext_pps.SetChecked((info.settings.flags & HaveQuickInputSettings::kExternalPps) != 0);
  // Whole hours truncated toward zero; e.g. 5400 s shows 1.
  const int hours = info.settings.offset_s / 3600;
  auto& field = Get<ui::Edit>("HaveQuickOffset");
  field.SetText(std::to_string(hours));
  Get<ui::UpDown>("UpDown1").SetPosition(hours);
  hq_offset_.Shown(field, info.settings.offset_s);
  LedCntl(core::kStateUpdated);
}

// Keeps the current tab (a negative index becomes 0) and restarts the slot chain; the time code
// settings are asked for along with it.
void TRefSettingsPanel::RefreshClick() {
  saved_tab_ = std::max(0, Get<ui::TabControl>("TabControl").Index());
  LedCntl(core::kStateReceive);
  SendWord(link::kCodeQrfInstance, 0);
  Request(link::kCodeTimeCodeInputInfo);
  Request(link::kCodeTimeCodeInputOffset);
  SendWord(link::kCodeQrfInstance, 0);
}

void TRefSettingsPanel::OnTimeRecord(std::span<const uint8_t> b) {
  const int n = Count();
  // The second of the clock's time picks the slot whose status is asked for, round the slots.
  const int second = static_cast<int8_t>(b[kTimeRecordSecond]);
  // Makes the remainder non-negative for negative seconds; e.g. with n 3, second 7 asks for slot 1
  // and second -1 asks for slot 2. With n 0, k is 0 and the k < n check sends nothing.
  const int k = n > 0 ? ((second % n) + n) % n : 0;
  if (k < n) SendWord(link::kCodeQrfStatus, static_cast<uint16_t>(k));
  Request(link::kCodeMultiRefRecord);
  // Only current-time records move the chart's clock. The first one after a rebuild sets the
  // origin, and later ones give the seconds since it; e.g. origin 1209610 and t 1209670 give 60.
  if (link::GetU16(b, 0) == kCurrentTimeChannel) {
    const uint32_t t =
        static_cast<uint32_t>(link::GetU16(b, 2)) * kSecondsPerWeek + link::GetU32(b, 4);
    if (!origin_set_) {
      origin_ = t;
      origin_set_ = true;
    }
    elapsed_ = t - origin_;
  }
  // Logs the last kept statuses of slots 0 and 1 at each time record, whether or not a new status
  // arrived since.
  if (chart_) chart_->Log(elapsed_, last_status_[0].offset_ns, last_status_[1].offset_ns);
}

// Updates the slot's frame when one exists, marking it active from the flag. Statuses are kept and
// plotted only while a chart exists.
void TRefSettingsPanel::OnStatus(const QrfStatusRecord& r) {
  if (r.index >= kQrfSlots) return;
  if (TQRFSTF* f = frames_[r.index].get()) f->Update(r, (r.flags & QrfStatusRecord::kActive) != 0);
  if (chart_) {
    last_status_[r.index] = r;
    chart_->Plot(r.index, elapsed_, r.offset_s, r.offset_ns);
  }
}

// Sends a status record for index 0 that names the slot chosen in QRFMaster, with the active flag
// set. Nothing is sent when the choice matches no slot.
void TRefSettingsPanel::Button1Click() {
  const int i = FindSlot(Get<ui::ComboBox>("QRFMaster").SelectedText());
  if (i < 0) return;
  QrfStatusRecord r;
  r.index = 0;
  r.type = slots_[i].type;
  r.number = slots_[i].number;
  r.flags = QrfStatusRecord::kActive;
  SendRecord(link::kCodeQrfStatus, r.Bytes());
}

// Reads Edit1 as milliseconds and requires the whole trimmed text to parse; empty text becomes NaN
// and is rejected. It also rejects seconds of magnitude 2^31 or more, so both casts stay in range.
// For example, 1250 ms gives offset_s 1 and offset_ns 250000000, and -500 ms gives 0 and
// -500000000.
void TRefSettingsPanel::Button2Click() {
  const std::string& text = Get<ui::Edit>("Edit1").Text();
  const std::string t = Trimmed(text);
  char* end = nullptr;
  const double ms = t.empty() ? NAN : std::strtod(t.c_str(), &end);
  const double seconds = ms / 1000.0;
  if (!std::isfinite(seconds) || end != t.c_str() + t.size() ||
      std::fabs(seconds) >= 2147483648.0) {
    Ctx().host.Message("'" + text + "' is not a valid floating point value", "Error",
                       ui::Buttons::Ok, ui::Icon::Error);
    return;
  }
  QrfStatusRecord r;
  r.index = 0;
  r.type = 5;  // NTP
  r.number = 0;
  r.flags = 0;
  r.offset_s = static_cast<int32_t>(std::trunc(seconds));
  r.offset_ns = static_cast<int32_t>(std::trunc((seconds - std::trunc(seconds)) * 1e9));
  SendRecord(link::kCodeQrfStatus, r.Bytes());
}

}  // namespace quartell::reference
