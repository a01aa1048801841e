/*
 * Reads and writes the settings of the clock's GPIOs, one tab each. Activation asks for the
 * summary, whose count builds the tabs and requests GPIO 0; each info reply is stored in entries_
 * by its index and shown only when it belongs to the current tab. ShowType fills the controls from
 * the raw settings bytes according to the type. ControlsToSettings turns them back, starting from
 * the stored bytes so that fields without a control go out unchanged, and Send writes the record
 * and reads the same GPIO back. The filling_ flag keeps filling done by the code from counting as
 * an operator edit.
 */
#include "outputs/gpio_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetU32;
using link::PutU32;

uint32_t GpioSettings::U32(size_t at) const {
  return GetU32(bytes, at);
}

void GpioSettings::SetU32(size_t at, uint32_t v) {
  PutU32(bytes, at, v);
}

// Exactly kSize bytes are copied, after NeedField has been given the span's size; any bytes of a
// longer span are not read.
GpioSettings GpioSettings::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  GpioSettings s;
  std::copy_n(b.begin(), kSize, s.bytes.begin());
  return s;
}

void GpioSettings::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  std::copy(bytes.begin(), bytes.end(), b.begin());
}

uint32_t GpioCapabilities::HardwareType() const {
  return GetU32(bytes, 0);
}

uint32_t GpioCapabilities::Mask() const {
  return GetU32(bytes, kMask);
}

GpioCapabilities GpioCapabilities::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  GpioCapabilities c;
  std::copy_n(b.begin(), kSize, c.bytes.begin());
  return c;
}

void GpioCapabilities::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  std::copy(bytes.begin(), bytes.end(), b.begin());
}

// Three 32-bit words at offsets 0, 4 and 8, taken in the record's field order.
GpioSummaryRecord GpioSummaryRecord::Decode(std::span<const uint8_t> b) {
  return {GetU32(b, 0), GetU32(b, 4), GetU32(b, 8)};
}

// The index is at offset 0, the settings start at 4 and the capabilities at 40, each decoded from
// a subspan of its own kSize.
GpioInfoRecord GpioInfoRecord::Decode(std::span<const uint8_t> b) {
  GpioInfoRecord r;
  r.index = GetU32(b, 0);
  r.settings = GpioSettings::Decode(b.subspan(4, GpioSettings::kSize));
  r.caps = GpioCapabilities::Decode(b.subspan(40, GpioCapabilities::kSize));
  return r;
}

void GpioInfoRecord::Encode(std::span<uint8_t> b) const {
  PutU32(b, 0, index);
  settings.Encode(b.subspan(4, GpioSettings::kSize));
  caps.Encode(b.subspan(40, GpioCapabilities::kSize));
}

// The write record holds the GPIO index at 0 and the settings at 4, with no capabilities; the
// array starts zeroed, so any byte the two do not cover goes out as 0.
std::array<uint8_t, GpioWriteRecord::kSize> GpioWriteRecord::Bytes() const {
  std::array<uint8_t, kSize> b{};
  PutU32(b, 0, index);
  settings.Encode(std::span<uint8_t>(b).subspan(4, GpioSettings::kSize));
  return b;
}

namespace {

// A decimal number with an optional comma or point before its decimals, times `scale`, with the
// decimals beyond the scale dropped; exact, so "1,544" MHz is 1544000 Hz and not one Hz less.
std::optional<uint64_t> DecimalTimes(std::string_view text, uint64_t scale) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The whole part is checked against the 32-bit maximum after every digit, so whole * 10 never
  // overflows; whole * scale stays in 64 bits because the callers pass scales of at most 1000000.
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  uint64_t whole = 0;
  uint64_t part = 0;
  uint64_t step = scale;
  bool digits = false;
  bool decimals = false;
  for (char c : text) {
    // Only the first comma or point starts the decimals; a second one reaches the digit test and
    // makes the text invalid, as a sign or any other character does.
    if ((c == ',' || c == '.') && !decimals) {
      decimals = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits = true;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (!decimals) {
      whole = whole * 10 + d;
      if (whole > kLimit) return std::nullopt;
    } else {
      // Each decimal digit is worth a tenth of the one before: with scale 1000, "2.5678" adds 500,
      // 60 and 7, after which step is 0 and the 8 adds nothing, giving 2567.
      step /= 10;
      part += d * step;
    }
  }
  // Text without any digit, such as a lone comma, is rejected.
  if (!digits) return std::nullopt;
  const uint64_t value = whole * scale + part;
  if (value > kLimit) return std::nullopt;
  return value;
}

// 1000 to the power of range: 1 for Hz, 1000 for kHz and 1000000 for MHz, as the callers use it.
uint64_t Pow1000(int range) {
  uint64_t scale = 1;
  for (int i = 0; i < range; ++i) scale *= 1000;
  return scale;
}

// The table indexes whose bits are set in the mask, in table order: list position -> index.
std::vector<uint32_t> MaskIndexes(uint32_t mask, size_t entries) {
  // Only the bits below entries are tested; e.g. mask 0b1010 with 4 entries gives {1, 3}, so list
  // position 1 stands for table index 3.
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < entries; ++i)
    if (mask & (1u << i)) out.push_back(i);
  return out;
}

template <size_t N>
std::vector<std::string> MaskNames(uint32_t mask, const std::array<const char*, N>& names) {
  std::vector<std::string> out;
  // The names come out in MaskIndexes order, which is what lets PositionOf and ControlsToSettings
  // map list positions back to table indexes.
  for (uint32_t i : MaskIndexes(mask, N)) out.emplace_back(names[i]);
  return out;
}

int PositionOf(uint32_t index, uint32_t mask, size_t entries) {
  const auto indexes = MaskIndexes(mask, entries);
  auto it = std::find(indexes.begin(), indexes.end(), index);
  // The result is -1 when the index's bit is not in the mask, which leaves the list without a
  // selection.
  return it == indexes.end() ? -1 : static_cast<int>(it - indexes.begin());
}

std::vector<std::string> QualityItems(int count) {
  std::vector<std::string> out;
  // Each item is the value as four binary digits, most significant first (5 gives "0101"), so a
  // list position equals its 4-bit code.
  for (int v = 0; v < count; ++v) {
    std::string s;
    for (int bit = 3; bit >= 0; --bit) s += ((v >> bit) & 1) ? '1' : '0';
    out.push_back(s);
  }
  return out;
}

const std::vector<std::string> kSaBitItems = {"Sa4", "Sa5", "Sa6", "Sa7", "Sa8"};
// Position 0 of kSaBitItems is Sa4, so a stored Sa bit number is its list position plus 4.
constexpr int kFirstSaBit = 4;
constexpr int kInQualityItems = 16;   // "0000" .. "1111"
constexpr int kOutQualityItems = 15;  // "0000" .. "1110"

int TypeIndex(std::string_view name) {
  for (size_t i = 0; i < kGpioTypeNames.size(); ++i)
    if (name == kGpioTypeNames[i]) return static_cast<int>(i);
  return -1;
}

bool IsBits(uint32_t type) {
  return type == kGpioBitsIn || type == kGpioBitsOut;
}

}  // namespace

GpioFrequencyText GpioFrequencyToText(uint32_t hz) {
  // Zero has no digits to count, so it is shown as 0 Hz directly.
  if (hz == 0) return {"0", 0};
  // After the loop, e is the number of decimal digits minus one; 50000 gives 4.
  int e = 0;
  for (uint32_t v = hz; v >= 10; v /= 10) ++e;
  // The unit is Hz, kHz or MHz: the exponent goes down to a multiple of three, 6 at most.
  e = std::min(e - e % 3, 6);
  // E.g. 10000000 gives e 7, lowered to 6, and d 1000000, which divides it exactly: the result is
  // "10" with range 2 (MHz). The loop always ends, at d 1 at the latest.
  uint64_t d = Pow1000(e / 3);
  // A frequency that is not a whole number of the unit goes to the next smaller unit, until it
  // is one: nothing of it may be lost on the way to the screen and back.
  while (hz % d != 0) {
    d /= 1000;
    e -= 3;
  }
  return {std::to_string(hz / d), e / 3};
}

std::optional<uint32_t> GpioTextToFrequency(std::string_view text, int range) {
  // The range is clamped to Hz..MHz; DecimalTimes already rejects anything above the 32-bit
  // maximum, so the cast loses nothing.
  auto v = DecimalTimes(text, Pow1000(std::clamp(range, 0, 2)));
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// Picks the first entry, in list order, whose value is at least slip; -1 when slip exceeds every
// entry, which leaves the list without a selection.
int GpioSlipItem(uint32_t slip) {
  for (size_t i = 0; i < kGpioSlipItems.size(); ++i)
    if (GpioSlipValue(static_cast<int>(i)) >= slip) return static_cast<int>(i);
  return -1;
}

uint32_t GpioSlipValue(int item) {
  // An item out of range, including -1 for no selection, gives 0; any other item gives its entry
  // text read as a decimal number times 1000.
  if (item < 0 || item >= static_cast<int>(kGpioSlipItems.size())) return 0;
  return static_cast<uint32_t>(*DecimalTimes(kGpioSlipItems[static_cast<size_t>(item)], 1000));
}

// ---------------------------------------------------------------------------------------------

TGPIOForm::TGPIOForm(core::AppContext& ctx)
    : ParameterPanel(ctx, "TGPIOForm", "GPIO Settings", 440, 290, ui::Rect{16, 256, 17, 17}) {
  // Every control is built once here; which of them can be used is decided later, per GPIO type,
  // by ShowType and DisableValueControls.
  auto& tabs = Add<ui::TabControl>("TabControl", nullptr, ui::Rect{8, 8, 424, 236});
  auto& mode = Add<ui::GroupBox>("GroupBox1", &tabs, ui::Rect{8, 28, 136, 52}, "Mode");
  Add<ui::ComboBox>("GPIO_Mode", &mode, ui::Rect{8, 20, 120, 21});
  auto& freq = Add<ui::GroupBox>("GroupBox2", &tabs, ui::Rect{152, 28, 200, 52}, "Frequency");
  Add<ui::Edit>("Freq", &freq, ui::Rect{8, 20, 100, 21});
  Add<ui::ComboBox>("FreqRange", &freq, ui::Rect{116, 20, 72, 21}).SetItems({"Hz", "kHz", "MHz"});
  auto& slip = Add<ui::GroupBox>("GroupBox3", &tabs, ui::Rect{8, 88, 136, 52}, "max. Slip");
  std::vector<std::string> slips(kGpioSlipItems.begin(), kGpioSlipItems.end());
  Add<ui::ComboBox>("SlipCycles", &slip, ui::Rect{8, 20, 64, 21}).SetItems(slips);
  Add<ui::Label>("Label1", &slip, ui::Rect{80, 24, 48, 16}, "Cycles");
  auto& fixed =
      Add<ui::GroupBox>("GroupBox4", &tabs, ui::Rect{152, 88, 200, 52}, "Fixed Frequency");
  Add<ui::ComboBox>("FixedFreqVal", &fixed, ui::Rect{8, 20, 180, 21});
  auto& ssm = Add<ui::GroupBox>("SSM", &tabs, ui::Rect{8, 148, 344, 72}, "Quality");
  Add<ui::Label>("maxSSMLabel", &ssm, ui::Rect{8, 18, 80, 16}, "max. SSM");
  Add<ui::ComboBox>("maxSSM", &ssm, ui::Rect{8, 38, 80, 21});
  Add<ui::Label>("SaBitsLabel", &ssm, ui::Rect{120, 18, 80, 16}, "SaBits");
  Add<ui::ComboBox>("SaBits", &ssm, ui::Rect{120, 38, 80, 21});

  auto& send = Add<ui::Button>("BitBtn1", nullptr, ui::Rect{264, 252, 75, 25}, "&Send");
  send.on_click = [this] { BitBtn1Click(); };
  auto& refresh = Add<ui::Button>("RefreshButton", nullptr, ui::Rect{348, 252, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshButtonClick(); };

  // The value controls stay disabled and empty until a GPIO's info has been shown.
  DisableValueControls();
  Get<ui::ComboBox>("GPIO_Mode").on_change = [this] { ModeChanged(); };
  Get<ui::ComboBox>("FixedFreqVal").on_change = [this] { FixedFreqValChanged(); };
  // These handlers skip changes made while filling_ is set, so only operator edits reach
  // AnyControlChanged; the mode and fixed-value lists test filling_ inside their own handlers.
  for (const char* name : {"FreqRange", "SlipCycles", "maxSSM", "SaBits"}) {
    Get<ui::ComboBox>(name).on_change = [this] {
      if (!filling_) AnyControlChanged();
    };
  }
  Get<ui::Edit>("Freq").on_change = [this] {
    if (!filling_) AnyControlChanged();
  };
  // Edits of one GPIO are not lost to a tab change without a question.
  WatchTabs(tabs);
  tabs.on_change = [this] { AskForCurrentTab(); };
  LedCntl(core::kStateReceive);
}

void TGPIOForm::OnActivate() {
  LedCntl(core::kStateReceive);
  // Only the summary is requested here; the requests for single GPIOs follow from its reply.
  Request(link::kCodeGpioSummary);
}

int TGPIOForm::CurrentTab() const {
  return Get<ui::TabControl>("TabControl").Index();
}

void TGPIOForm::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code == link::kCodeGpioSummary) {
    if (frame.payload.size() < GpioSummaryRecord::kSize) return;
    count_ = GpioSummaryRecord::Decode(frame.payload).count;
    // A count of 0 builds no tabs and requests no GPIO.
    if (count_ == 0) return;
    // Requests GPIO 0, the GPIO of the first tab.
    SendWord(link::kCodeGpioInfo, 0);
    // The window keeps 32 GPIOs; a tab beyond them could never be filled.
    std::vector<std::string> tabs;
    for (uint32_t i = 0; i < count_ && i < kGpioMaxCount; ++i) {
      char caption[16];
      std::snprintf(caption, sizeof caption, "GPIO %u", static_cast<unsigned>(i));
      tabs.emplace_back(caption);
    }
    Get<ui::TabControl>("TabControl").SetTabs(tabs);
    return;
  }
  if (code != link::kCodeGpioInfo) return;
  if (frame.payload.size() < GpioInfoRecord::kSize) return;
  const GpioInfoRecord r = GpioInfoRecord::Decode(frame.payload);
  // A reply whose index lies beyond the tabs built or beyond entries_ is dropped.
  if (r.index >= kGpioMaxCount || r.index >= count_) return;
  Entry& e = entries_[r.index];
  e.settings = r.settings;
  e.caps = r.caps;
  // read marks the entry as holding the clock's data; ControlsToSettings, ModeChanged and
  // AskForCurrentTab use nothing from an entry without it.
  e.read = true;
  // A late reply for another GPIO is kept for its tab; showing it under this one would send it
  // to the wrong GPIO with the next Send.
  if (static_cast<int>(r.index) != CurrentTab()) return;
  RecordToControls(e.settings, e.caps);
  ReplyShown();
}

void TGPIOForm::DisableValueControls() {
  // filling_ is raised so that clearing the lists and the edit fires no edit handler, then
  // restored rather than cleared, because ShowType calls this with filling_ already set.
  const bool was = filling_;
  filling_ = true;
  for (const char* name : {"Freq", "FreqRange", "SlipCycles", "Label1", "FixedFreqVal", "SSM",
                           "maxSSM", "SaBits", "maxSSMLabel", "SaBitsLabel"})
    Find(name)->SetEnabled(false);
  Get<ui::Edit>("Freq").SetText("");
  Get<ui::ComboBox>("FreqRange").SetIndex(-1);
  Get<ui::ComboBox>("SlipCycles").SetIndex(-1);
  Get<ui::ComboBox>("FixedFreqVal").ClearItems();
  Get<ui::ComboBox>("maxSSM").ClearItems();
  Get<ui::ComboBox>("SaBits").ClearItems();
  Get<ui::GroupBox>("GroupBox4").SetCaption("Fixed Frequency");
  Get<ui::GroupBox>("SSM").SetCaption("Quality");
  Get<ui::Label>("maxSSMLabel").SetCaption("max. SSM");
  Get<ui::Label>("SaBitsLabel").SetCaption("SaBits");
  filling_ = was;
}

void TGPIOForm::ShowBitsLabels(bool e1_framed) {
  // A format other than E1 framed shows the BOC code in the quality list and has no Sa bit, so the
  // Sa bit list is disabled.
  Get<ui::Label>("maxSSMLabel").SetCaption(e1_framed ? "max. SSM" : "min. BOC");
  Get<ui::Label>("SaBitsLabel").SetCaption(e1_framed ? "SaBits" : "n.a.");
  Get<ui::ComboBox>("SaBits").SetEnabled(e1_framed);
}

void TGPIOForm::ShowType(uint32_t type, const GpioSettings& s, const GpioCapabilities& c) {
  const bool was = filling_;
  filling_ = true;
  // Everything is reset first, so only the controls of the new type end up enabled and filled.
  DisableValueControls();
  const uint32_t mask = c.Mask();
  auto& freq = Get<ui::Edit>("Freq");
  auto& range = Get<ui::ComboBox>("FreqRange");
  auto& slip = Get<ui::ComboBox>("SlipCycles");
  auto& value = Get<ui::ComboBox>("FixedFreqVal");
  auto& quality = Get<ui::ComboBox>("maxSSM");
  auto& sa = Get<ui::ComboBox>("SaBits");
  switch (type) {
    case kGpioFreqIn: {
      freq.SetEnabled(true);
      range.SetEnabled(true);
      slip.SetEnabled(true);
      Find("Label1")->SetEnabled(true);
      const GpioFrequencyText f = GpioFrequencyToText(s.U32(GpioSettings::kValue));
      freq.SetText(f.text);
      range.SetIndex(f.range);
      slip.SetIndex(GpioSlipItem(s.U32(GpioSettings::kSlip)));
      break;
    }
    case kGpioFixedFreqOut:
      value.SetEnabled(true);
      // The low 8 capability bits give the fixed frequencies this GPIO offers; the list shows only
      // those, and the stored value, a table index, becomes its list position.
      value.SetItems(MaskNames(mask & 0xFF, kGpioFixedFrequencies));
      value.SetIndex(
          PositionOf(s.U32(GpioSettings::kValue), mask & 0xFF, kGpioFixedFrequencies.size()));
      break;
    case kGpioBitsIn:
    case kGpioBitsOut: {
      const bool in = type == kGpioBitsIn;
      const uint32_t format = s.U32(GpioSettings::kValue);
      Get<ui::GroupBox>("GroupBox4").SetCaption("BITS Mode");
      value.SetEnabled(true);
      Find("SSM")->SetEnabled(true);
      quality.SetEnabled(true);
      Find("maxSSMLabel")->SetEnabled(true);
      Find("SaBitsLabel")->SetEnabled(true);
      slip.SetEnabled(in);
      Find("Label1")->SetEnabled(in);
      // For BITS the low 4 capability bits give the offered line formats, and the stored value is
      // the table index of the format.
      value.SetItems(MaskNames(mask & 0x0F, kGpioBitsFormats));
      value.SetIndex(PositionOf(format, mask & 0x0F, kGpioBitsFormats.size()));
      quality.SetItems(QualityItems(in ? kInQualityItems : kOutQualityItems));
      sa.SetItems(kSaBitItems);
      const bool e1 = format == kGpioE1Framed;
      if (in) {
        slip.SetIndex(GpioSlipItem(s.U32(GpioSettings::kSlip)));
        // The input quality code is the low nibble of its byte and is used as the list position
        // directly; the Sa bit byte's low nibble minus 4 gives its position, and any value below 4
        // is shown as Sa4.
        quality.SetIndex(s.U8(GpioSettings::kInQuality) & 0x0F);
        sa.SetIndex(std::max((s.U8(GpioSettings::kInSaBit) & 0x0F) - kFirstSaBit, 0));
      } else {
        sa.SetIndex(std::max((s.U8(GpioSettings::kOutSaBit) & 0x0F) - kFirstSaBit, 0));
        // The output quality comes from the SSM byte for E1 framed and from the BOC byte
        // otherwise, used as the list position as it is.
        quality.SetIndex(s.U8(e1 ? GpioSettings::kOutSsm : GpioSettings::kOutBoc));
      }
      ShowBitsLabels(e1);
      break;
    }
    default:  // a frequency output has nothing to set; an unknown type neither
      break;
  }
  filling_ = was;
}

void TGPIOForm::RecordToControls(const GpioSettings& s, const GpioCapabilities& c) {
  filling_ = true;
  const uint32_t t = s.Type();
  const uint32_t h = c.HardwareType();
  auto& mode = Get<ui::ComboBox>("GPIO_Mode");
  // The mode list offers only the hardware's own type name, or nothing for a hardware type beyond
  // the name table.
  mode.SetItems(h < kGpioTypeNames.size() ? std::vector<std::string>{kGpioTypeNames[h]}
                                          : std::vector<std::string>{});
  // A stored type that differs from the hardware type leaves the list without a selection, while
  // the value controls still follow the stored type.
  mode.SetIndex(t == h ? 0 : -1);
  ShowType(t, s, c);
  filling_ = false;
}

void TGPIOForm::ModeChanged() {
  if (filling_) return;
  const int tab = CurrentTab();
  const int type = TypeIndex(Get<ui::ComboBox>("GPIO_Mode").SelectedText());
  // A tab whose info has not arrived, or a mode text that names no type, has nothing to show and
  // gets empty, disabled controls.
  if (tab >= 0 && entries_[static_cast<size_t>(tab)].read && type >= 0) {
    const Entry& e = entries_[static_cast<size_t>(tab)];
    ShowType(static_cast<uint32_t>(type), e.settings, e.caps);
  } else {
    DisableValueControls();
  }
  AnyControlChanged();
}

void TGPIOForm::FixedFreqValChanged() {
  if (filling_) return;
  const int type = TypeIndex(Get<ui::ComboBox>("GPIO_Mode").SelectedText());
  // For BITS types the captions follow the format the operator picks, compared by name with the E1
  // framed entry.
  if (type >= 0 && IsBits(static_cast<uint32_t>(type))) {
    ShowBitsLabels(Get<ui::ComboBox>("FixedFreqVal").SelectedText() ==
                   kGpioBitsFormats[kGpioE1Framed]);
  }
  // A new frequency or line format is an edit like any other: it must not be lost unasked.
  AnyControlChanged();
}

std::optional<GpioSettings> TGPIOForm::ControlsToSettings(std::string* error) const {
  const int tab = CurrentTab();
  // Nothing is built when there is no tab or its GPIO has not been read yet, and error stays
  // empty, so Send shows no message.
  if (tab < 0 || !entries_[static_cast<size_t>(tab)].read) return std::nullopt;
  const Entry& e = entries_[static_cast<size_t>(tab)];
  GpioSettings s = e.settings;
  const uint32_t mask = e.caps.Mask();
  // With no type chosen the stored one stays, rather than a type that does not exist.
  const int chosen = TypeIndex(Get<ui::ComboBox>("GPIO_Mode").SelectedText());
  // The chosen type is written before type is read back, so the fields below follow the operator's
  // choice.
  if (chosen >= 0) s.SetU32(GpioSettings::kType, static_cast<uint32_t>(chosen));
  const uint32_t type = s.Type();
  // Lists without a selection leave their field as the clock sent it. So does the slip list
  // while it shows the entry the stored slip selects: the list rounds up to its next entry, and
  // the stored slip must not grow by a Send the operator did not mean for it.
  auto slip = [&] {
    const int i = Get<ui::ComboBox>("SlipCycles").Index();
    if (i >= 0 && i != GpioSlipItem(e.settings.U32(GpioSettings::kSlip)))
      s.SetU32(GpioSettings::kSlip, GpioSlipValue(i));
  };
  // Turns the list position back into a table index through the mask order the list was filled in;
  // MaskIndexes only tests the first `entries` bits of the full mask.
  auto from_mask = [&](size_t entries) {
    const int i = Get<ui::ComboBox>("FixedFreqVal").Index();
    const auto indexes = MaskIndexes(mask, entries);
    if (i >= 0 && static_cast<size_t>(i) < indexes.size())
      s.SetU32(GpioSettings::kValue, indexes[static_cast<size_t>(i)]);
  };
  const int quality = Get<ui::ComboBox>("maxSSM").Index();
  const int sa = Get<ui::ComboBox>("SaBits").Index();
  switch (type) {
    case kGpioFreqIn: {
      const std::string& text = Get<ui::Edit>("Freq").Text();
      // A range list without a selection counts as Hz.
      const auto hz =
          GpioTextToFrequency(text, std::max(Get<ui::ComboBox>("FreqRange").Index(), 0));
      if (!hz) {
        if (error) *error = "'" + text + "' is not a valid floating point value";
        return std::nullopt;
      }
      s.SetU32(GpioSettings::kValue, *hz);
      s.SetU32(GpioSettings::kValue2, 0);
      slip();
      break;
    }
    case kGpioFixedFreqOut:
      from_mask(kGpioFixedFrequencies.size());
      break;
    case kGpioBitsIn:
      from_mask(kGpioBitsFormats.size());
      slip();
      if (quality >= 0) {
        // The list edits only the low nibble; the high nibble is kept as the clock sent it.
        const uint8_t high = s.U8(GpioSettings::kInQuality) & 0xF0;
        s.SetU8(GpioSettings::kInQuality, static_cast<uint8_t>(high | (quality & 0x0F)));
      }
      // List position 0 stands for Sa4, so 4 is added back.
      if (sa >= 0) s.SetU8(GpioSettings::kInSaBit, static_cast<uint8_t>(sa + kFirstSaBit));
      // A BITS input write always carries kInMarkerValue in the marker field, whatever the clock
      // sent there.
      s.SetU32(GpioSettings::kInMarker, GpioSettings::kInMarkerValue);
      break;
    case kGpioBitsOut:
      from_mask(kGpioBitsFormats.size());
      if (sa >= 0) s.SetU8(GpioSettings::kOutSaBit, static_cast<uint8_t>(sa + kFirstSaBit));
      // The list shows the SSM code with "E1 framed" and the BOC code otherwise; it goes into
      // that byte, and the other code stays as the clock has it.
      if (quality >= 0) {
        const bool e1 = s.U32(GpioSettings::kValue) == kGpioE1Framed;
        s.SetU8(e1 ? GpioSettings::kOutSsm : GpioSettings::kOutBoc, static_cast<uint8_t>(quality));
      }
      break;
    default:
      break;
  }
  return s;
}

void TGPIOForm::BitBtn1Click() {
  const int tab = CurrentTab();
  std::string error;
  const auto s = ControlsToSettings(&error);
  if (!s) {
    // An empty error means this tab has no settings to send yet, which is not reported.
    if (!error.empty()) Ctx().host.Message(error, "Error", ui::Buttons::Ok, ui::Icon::Error);
    return;
  }
  // Reached only with a tab of 0 or more, because ControlsToSettings returns nothing for -1. The
  // local copy is updated before the read-back arrives, and the tab position serves as the GPIO
  // index in the write record.
  entries_[static_cast<size_t>(tab)].settings = *s;
  const auto bytes = GpioWriteRecord{static_cast<uint32_t>(tab), *s}.Bytes();
  // The info request that follows the write reads the result back into this tab.
  SendRecord(link::kCodeGpioWrite, bytes);
  SendWord(link::kCodeGpioInfo, static_cast<uint16_t>(tab));
  LedCntl(core::kStateReceive);
}

void TGPIOForm::RefreshButtonClick() {
  const int tab = CurrentTab();
  // Without a tab there is no GPIO to ask for.
  if (tab < 0) return;
  LedCntl(core::kStateReceive);
  SendWord(link::kCodeGpioInfo, static_cast<uint16_t>(tab));
}

void TGPIOForm::AskForCurrentTab() {
  const int tab = CurrentTab();
  if (tab < 0) return;
  // Until its reply comes the new tab shows what is known of its GPIO, never the last one's.
  const Entry& e = entries_[static_cast<size_t>(tab)];
  if (e.read) {
    RecordToControls(e.settings, e.caps);
  } else {
    filling_ = true;
    Get<ui::ComboBox>("GPIO_Mode").ClearItems();
    DisableValueControls();
    filling_ = false;
  }
  // The reply is handled in OnReply, which shows it only if this tab is still the current one.
  RefreshButtonClick();
}

}  // namespace quartell::outputs
