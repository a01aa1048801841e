/*
 * Edits the GPS receiver's extended settings: the DAC calibration value, the oscillator type and
 * flags, a fixed frequency, the multi-reference priorities, and a restart. Opening refills the
 * oscillator list and copies in what the receiver information holds. It then asks for the DAC
 * value, the calibration and the fixed frequency, and for the priorities when the receiver reports
 * that feature. OnReply shows each record and turns the lamp green. Oscillator and fixed-frequency
 * writes go out only when the password field matches DerivedPassword; dac_cal_set_,
 * init_dac_cal_shown_ and password_ last for one opening and are reset on activate and close.
 */
#include "reference/ext_controls_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/panel_text.h"
#include "core/setup_file.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "link/receiver_info.h"
#include "reference/qrf_records.h"
#include "reference/receiver_text.h"

namespace quartell::reference {

// kDacOffset is subtracted in 16-bit arithmetic and the result is read as signed, so
// DacShown(DacWord(v)) == v for any v in the int16 range.
int DacShown(uint16_t word) {
  return static_cast<int16_t>(static_cast<uint16_t>(word - kDacOffset));
}

// The reverse of DacShown: adds kDacOffset and keeps the low 16 bits.
uint16_t DacWord(int32_t value) {
  return static_cast<uint16_t>(static_cast<uint32_t>(value) + kDacOffset);
}

OscillatorRecord OscillatorRecord::Decode(std::span<const uint8_t> b) {
  // The size check comes first because the two bytes are then read by plain indexing.
  link::NeedField(b.size(), 0, kSize);
  return {b[0], b[1]};
}

void OscillatorRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  b[0] = type;
  b[1] = flags;
}

FixedFrequencyRecord FixedFrequencyRecord::Decode(std::span<const uint8_t> b) {
  return {link::GetU16(b, 0), link::GetU16(b, 2)};
}

void FixedFrequencyRecord::Encode(std::span<uint8_t> b) const {
  link::PutU16(b, 0, khz);
  link::PutU16(b, 2, reserved);
}

// The first kLevels bytes hold one reference type per priority level. A u32 bit set of supported
// types follows at 4, and the u16 count of levels in use at 8.
RefPriorityRecord RefPriorityRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  RefPriorityRecord r;
  std::copy_n(b.begin(), kLevels, r.types.begin());
  r.supported = link::GetU32(b, 4);
  r.levels = link::GetU16(b, 8);
  return r;
}

void RefPriorityRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  std::copy(types.begin(), types.end(), b.begin());
  link::PutU32(b, 4, supported);
  link::PutU16(b, 8, levels);
}

// An oscillator code not in the list maps to position 0, so an unknown type shows as the first
// entry.
int OscListPosition(unsigned code) {
  for (size_t i = 0; i < kOscListCodes.size(); ++i)
    if (kOscListCodes[i] == code) return static_cast<int>(i);
  return 0;
}

// Any negative or too large position gives code 0.
uint8_t OscListCode(int position) {
  if (position < 0 || position >= static_cast<int>(kOscListCodes.size())) return 0;
  return kOscListCodes[static_cast<size_t>(position)];
}

// Skips leading spaces, then reads at most two hex digits of either case, stopping at the first
// other character. " 1f" gives 31, "123" gives 0x12 (18), and "x5" and "" give 0.
uint8_t HexByte(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  unsigned value = 0;
  for (int digits = 0; digits < 2 && i < text.size(); ++digits, ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
  }
  return static_cast<uint8_t>(value);
}

namespace {

// The priority panel sits to the right of the main area and comes into view only when OnActivate
// widens the window by kPrioPanelWidth.
constexpr int kMainWidth = 500;
constexpr int kPrioPanelWidth = 200;
// Control names for the priority levels, indexed by level; ShowPriorities and
// PrioritiesFromControls both use them.
constexpr const char* kPrioNames[] = {"Prio0", "Prio1", "Prio2", "Prio3"};
constexpr const char* kPrioLabels[] = {"PrioLabel0", "PrioLabel1", "PrioLabel2", "PrioLabel3"};

// Only the low byte is formatted, as two upper-case hex digits that HexByte can read back.
std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

}  // namespace

// Controls that need receiver support start disabled or hidden; OnActivate and the fixed-frequency
// reply enable them.
TExtControlsPanel::TExtControlsPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TExtControlsPanel", "Extended GPS Controls", kMainWidth, 300,
                     ui::Rect{8, 270, 17, 17}) {
  auto& warning = Add<ui::Panel>("WarningPanel", nullptr, ui::Rect{8, 8, 484, 58});
  warning.SetColour(ui::kClYellow);
  Add<ui::Label>("WarningTitle", &warning, ui::Rect{8, 4, 100, 16}, "WARNING !");
  Add<ui::Label>("WarningText1", &warning, ui::Rect{8, 20, 470, 16},
                 "These values are intended to be changed by a skilled person only !");
  Add<ui::Label>("WarningText2", &warning, ui::Rect{8, 36, 470, 16},
                 "Wrong DAC value or Oscillator Type can cause serious receiver malfunctions !");

  Add<ui::Label>("DacCalLabel", nullptr, ui::Rect{16, 84, 90, 16}, "DAC_CAL Set:");
  auto& dac_set = Add<ui::Edit>("DacCalSet", nullptr, ui::Rect{110, 80, 50, 21}, "0");
  dac_set.SetMaxLength(5);
  // The spinner runs from -2047 to 2048. Its position is set before it is tied to the field, so
  // the field keeps its "0".
  auto& dac_ud = Add<ui::UpDown>("DacCalUd", nullptr, ui::Rect{160, 80, 16, 21}, -2047, 2048);
  dac_ud.SetPosition(0);
  dac_ud.SetAssociate(&dac_set);  // DacCalUdChange: the position into DacCalSet
  dac_ud.on_change = [] {};
  auto& send_dac = Add<ui::Button>("SendButton", nullptr, ui::Rect{186, 78, 90, 25}, "&Send DAC");
  send_dac.on_click = [this] { SetDacButtonClick(); };
  Add<ui::Label>("DacLabel", nullptr, ui::Rect{16, 114, 90, 16}, "DAC :");
  Add<ui::Label>("DacVal", nullptr, ui::Rect{110, 114, 150, 16}, "0");
  Add<ui::Label>("InitDacCalLabel", nullptr, ui::Rect{16, 138, 130, 16}, "Initial DAC_CAL was :");
  Add<ui::Label>("InitDacCal", nullptr, ui::Rect{150, 138, 80, 16}, "");

  auto& password =
      Add<ui::Edit>("Password", nullptr, ui::Rect{300, 80, 110, 21}, kPasswordPlaceholder);
  // The field starts disabled; OnActivate or a fixed-frequency reply enables it.
  password.SetEnabled(false);
  // Typing the password changes nothing the clock holds.
  password.on_change = [] {};
  auto disabled = [](ui::Control& c) { c.SetEnabled(false); };
  disabled(Add<ui::Label>("OscTypeLabel", nullptr, ui::Rect{300, 114, 96, 16}, "Oscillator Type:"));
  auto& osc_type = Add<ui::ComboBox>("OscType", nullptr, ui::Rect{400, 110, 92, 21});
  disabled(osc_type);
  disabled(
      Add<ui::Label>("OscFlagsLabel", nullptr, ui::Rect{300, 142, 96, 16}, "Oscillator Flags:"));
  disabled(Add<ui::Edit>("OscFlags", nullptr, ui::Rect{400, 138, 40, 21}, "0"));
  auto& osc_set =
      Add<ui::Button>("OscSetButton", nullptr, ui::Rect{400, 166, 92, 25}, "Set Oscillator");
  disabled(osc_set);
  osc_set.on_click = [this] { OscSetButtonClick(); };
  disabled(
      Add<ui::Label>("FixedFreqLabel", nullptr, ui::Rect{300, 206, 96, 16}, "Fixed Frequency :"));
  auto& fixed = Add<ui::Edit>("FixedFreq", nullptr, ui::Rect{400, 202, 50, 21}, "0");
  fixed.SetMaxLength(5);
  disabled(fixed);
  disabled(Add<ui::Label>("FixedFreqUnit", nullptr, ui::Rect{454, 206, 30, 16}, "kHz"));
  auto& fixed_button =
      Add<ui::Button>("FixedFreqButton", nullptr, ui::Rect{400, 230, 92, 25}, "Set Fix Freq.");
  disabled(fixed_button);
  fixed_button.on_click = [this] { FixedFreqButtonClick(); };

  auto& reset = Add<ui::Button>("ResetButton", nullptr, ui::Rect{16, 230, 90, 25}, "Reset GPS");
  reset.on_click = [this] { ResetButtonClick(); };

  // The panel is placed at x = kMainWidth, past the width the window starts with, and is also
  // hidden and disabled until OnActivate shows it.
  auto& prio = Add<ui::Panel>("RefSourceSettings", nullptr,
                              ui::Rect{kMainWidth, 8, kPrioPanelWidth - 8, 250});
  prio.SetVisible(false);
  prio.SetEnabled(false);
  Add<ui::Label>("PrioTitle", &prio, ui::Rect{8, 6, 170, 16}, "Multi Reference Priority");
  for (int i = 0; i < 4; ++i) {
    auto& label = Add<ui::Label>(kPrioLabels[i], &prio, ui::Rect{8, 34 + 44 * i, 80, 16},
                                 "Priority " + std::to_string(i));
    label.SetVisible(false);
    auto& list = Add<ui::ComboBox>(kPrioNames[i], &prio, ui::Rect{8, 50 + 44 * i, 170, 21});
    list.SetVisible(false);
  }
  auto& prio_send = Add<ui::Button>("PrioSend", &prio, ui::Rect{8, 218, 100, 25}, "&Set Priority");
  prio_send.on_click = [this] { PrioSendClick(); };

  // Watchers go on after every control exists; ShowNothingReceived then sets the lamp's starting
  // look.
  WatchControls();
  ShowNothingReceived();
}

void TExtControlsPanel::ShowNothingReceived() {
  // Until the first reply the lamp stays red while the label already reads "Updated".
  Led1.SetColour(ui::kClRed);
  Led1.SetCaption(" ");
  State.SetCaption("Updated");
}

// The password is derived from the receiver's serial number using the table held for this opening.
// A default table is used when password_ is empty, which is the case before activation and after
// close.
std::string TExtControlsPanel::DerivedPassword() {
  const ServicePassword table = password_ ? *password_ : ServicePassword();
  return table.Derive(Ctx().receiver_info.SerialNumber());
}

// Clearing both flags makes the first calibration reply of this opening load the spinner, the
// field and the initial-value label again.
void TExtControlsPanel::OnActivate() {
  dac_cal_set_ = false;
  init_dac_cal_shown_ = false;
  auto& osc_type = Get<ui::ComboBox>("OscType");
  std::vector<std::string> names;
  for (uint8_t code : kOscListCodes) names.emplace_back(link::OscillatorTypeName(code));
  osc_type.SetItems(std::move(names));

  const link::ReceiverInfo& info = Ctx().receiver_info;
  // The receiver information's oscillator and frequency values are copied in only when its model
  // is nonzero. Bit 0 of its flags also enables the oscillator controls and the password field.
  if (info.model != 0) {
    osc_type.SetIndex(OscListPosition(info.osc_type));
    Get<ui::Edit>("OscFlags").SetText(Hex2(info.osc_flags));
    Get<ui::Edit>("FixedFreq").SetText(std::to_string(info.fixed_freq_mantissa));
    if (info.flags & 0x0001) {
      for (const char* name :
           {"OscType", "OscFlags", "Password", "OscSetButton", "OscTypeLabel", "OscFlagsLabel"})
        Find(name)->SetEnabled(true);
    }
  }
  // What the receiver information filled in is not an edit of the operator's.
  ShowNothingReceived();
  password_.emplace();

  Request(link::kCodeDacValue);
  Request(link::kCodeDacCalibration);
  Request(link::kCodeFixedFrequency);

  // Feature bit 0x80 shows the priority panel, widens the client area to hold it and asks for the
  // priorities.
  if (info.features & 0x80) {
    auto& prio = Get<ui::Panel>("RefSourceSettings");
    prio.SetEnabled(true);
    prio.SetVisible(true);
    SetClientSize(kMainWidth + kPrioPanelWidth, ClientHeight());
    Request(link::kCodeReferencePriorityRead);
  }

  // With the service-password switch, the derived password is filled in and made read-only, so the
  // password checks pass without typing.
  if (Ctx().HasSwitch(core::kSwServicePassword)) {
    auto& password = Get<ui::Edit>("Password");
    password.SetText(DerivedPassword());
    password.SetReadOnly(true);
    password.SetFontColour(ui::kClBlue);
    password.SetColour(ui::kClBtnFace);
  }
}

// Drops the table and the once-per-opening flags before the base class closes.
void TExtControlsPanel::OnClose() {
  password_.reset();
  dac_cal_set_ = false;
  init_dac_cal_shown_ = false;
  ParameterPanel::OnClose();
}

// Shows "calibration / current", e.g. "-12 / 340".
void TExtControlsPanel::ShowDac() {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d / %d", dac_cal_, dac_);
  Get<ui::Label>("DacVal").SetCaption(buf);
}

void TExtControlsPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  const auto& p = frame.payload;
  switch (code) {
    case link::kCodeDacCalibration: {
      if (p.size() < 2) return;
      dac_cal_ = DacShown(link::GetU16(p, 0));
      // Only the first calibration reply after opening or after a DAC write loads the spinner and
      // the field, so later replies do not overwrite what the operator types.
      if (!dac_cal_set_) {
        Get<ui::UpDown>("DacCalUd").SetPosition(dac_cal_);
        Get<ui::Edit>("DacCalSet").SetText(std::to_string(dac_cal_));
        dac_cal_set_ = true;
      }
      ShowDac();
      // This label is set once per opening, so it keeps the value from before any write.
      if (!init_dac_cal_shown_) {
        Get<ui::Label>("InitDacCal").SetCaption(std::to_string(dac_cal_));
        init_dac_cal_shown_ = true;
      }
      break;
    }
    case link::kCodeDacValue:
      // A short payload returns before the lamp is touched.
      if (p.size() < 2) return;
      dac_ = DacShown(link::GetU16(p, 0));
      ShowDac();
      break;
    case link::kCodeOscillatorType: {
      if (p.size() < OscillatorRecord::kSize) return;
      const OscillatorRecord r = OscillatorRecord::Decode(p);
      Get<ui::ComboBox>("OscType").SetIndex(OscListPosition(r.type));
      Get<ui::Edit>("OscFlags").SetText(Hex2(r.flags));
      break;
    }
    case link::kCodeFixedFrequency: {
      if (p.size() < FixedFrequencyRecord::kSize) return;
      // A fixed-frequency reply is what enables that setting's controls and the password field.
      for (const char* name :
           {"Password", "FixedFreq", "FixedFreqButton", "FixedFreqLabel", "FixedFreqUnit"})
        Find(name)->SetEnabled(true);
      Get<ui::Edit>("FixedFreq").SetText(std::to_string(FixedFrequencyRecord::Decode(p).khz));
      break;
    }
    case link::kCodeReferencePriorityRead:
      if (p.size() < RefPriorityRecord::kSize) return;
      ShowPriorities(RefPriorityRecord::Decode(p));
      break;
    default:
      // Unrelated codes leave the lamp as it is.
      return;
  }
  // Every record shown is fresh from the clock, so the lamp goes green whichever came; filling
  // the fields has marked them "Changed" on the way.
  LedCntl(core::kStateUpdated);
}

// Each level's list is rebuilt from the supported bit set, so list positions differ from type
// numbers. With supported 0b101 the list holds types 0 and 2, and a level set to type 2 selects
// position 1. A type the list does not offer leaves the level with no selection (-1), and levels
// at or beyond r.levels are hidden together with their labels.
void TExtControlsPanel::ShowPriorities(const RefPriorityRecord& r) {
  for (size_t level = 0; level < RefPriorityRecord::kLevels; ++level) {
    auto& list = Get<ui::ComboBox>(kPrioNames[level]);
    list.ClearItems();
    for (size_t type = 0; type < kReferenceTypeNames.size(); ++type)
      if (r.supported >> type & 1) list.AddItem(std::string(kReferenceTypeNames[type]));
    int shown = -1;
    if (r.types[level] < kReferenceTypeNames.size()) {
      const auto& items = list.Items();
      auto it = std::find(items.begin(), items.end(), kReferenceTypeNames[r.types[level]]);
      if (it != items.end()) shown = static_cast<int>(it - items.begin());
    }
    list.SetIndex(shown);
    const bool visible = r.levels > level;
    list.SetVisible(visible);
    Get<ui::Label>(kPrioLabels[level]).SetVisible(visible);
  }
}

// The value is read before the confirmation. After Yes the calibration word is sent, then a
// follow-up word of 0, and dac_cal_set_ is cleared so the read-back loads the spinner and the
// field again.
void TExtControlsPanel::SetDacButtonClick() {
  const int32_t value = core::LenientNumber(Get<ui::Edit>("DacCalSet").Text());
  if (Ctx().host.Message("Are you sure ?", "Set DAC", ui::Buttons::YesNo, ui::Icon::Question) !=
      ui::Answer::Yes)
    return;
  SendWord(link::kCodeDacCalibration, DacWord(value));
  SendWord(link::kCodeDacCalibrationFollowUp, 0);
  dac_cal_set_ = false;
  LedCntl(core::kStateReceive);
  // Read back what the clock took, as after every write: without it the lamp would stay red.
  Request(link::kCodeDacCalibration);
  Request(link::kCodeDacValue);
}

// On a mismatch the error is shown, the record under code is read again to restore its controls,
// and the field returns to the placeholder. Only a match lets the caller send.
bool TExtControlsPanel::PasswordAccepted(const char* title, uint16_t code) {
  auto& field = Get<ui::Edit>("Password");
  if (field.Text() == DerivedPassword()) return true;
  Ctx().host.Message("Incorrect Password", title, ui::Buttons::Ok, ui::Icon::Error);
  LedCntl(core::kStateReceive);
  Request(code);
  field.SetText(kPasswordPlaceholder);
  return false;
}

// An empty or unknown list position sends code 0; the flags are read as at most two hex digits.
OscillatorRecord TExtControlsPanel::OscillatorFromControls() const {
  return {OscListCode(Get<ui::ComboBox>("OscType").Index()),
          HexByte(Get<ui::Edit>("OscFlags").Text())};
}

FixedFrequencyRecord TExtControlsPanel::FixedFrequencyFromControls() const {
  // Only the low 16 bits of the field's value are sent, with the reserved word as 0.
  return {static_cast<uint16_t>(core::LenientNumber(Get<ui::Edit>("FixedFreq").Text())), 0};
}

void TExtControlsPanel::OscSetButtonClick() {
  if (!PasswordAccepted("Set OSC", link::kCodeOscillatorType)) return;
  SendRecord(link::kCodeOscillatorType, OscillatorFromControls().Bytes());
  LedCntl(core::kStateReceive);
  Request(link::kCodeOscillatorType);
}

void TExtControlsPanel::FixedFreqButtonClick() {
  if (!PasswordAccepted("Set Fixed Freq.", link::kCodeFixedFrequency)) return;
  SendRecord(link::kCodeFixedFrequency, FixedFrequencyFromControls().Bytes());
  LedCntl(core::kStateReceive);
  Request(link::kCodeFixedFrequency);
}

// A level whose selected text is not a reference type name, an empty selection included, is
// written as kEmptySlotType.
std::array<uint8_t, RefPriorityRecord::kWriteSize> TExtControlsPanel::PrioritiesFromControls()
    const {
  std::array<uint8_t, RefPriorityRecord::kWriteSize> types{};
  for (size_t level = 0; level < types.size(); ++level) {
    const std::string name = Get<ui::ComboBox>(kPrioNames[level]).SelectedText();
    auto it = std::find(kReferenceTypeNames.begin(), kReferenceTypeNames.end(), name);
    types[level] = it == kReferenceTypeNames.end()
                       ? kEmptySlotType
                       : static_cast<uint8_t>(it - kReferenceTypeNames.begin());
  }
  return types;
}

// Writes the priority bytes, then waits kPriorityWaitTicks through ModalWait before the read-back
// that refills the lists.
void TExtControlsPanel::PrioSendClick() {
  SendRecord(link::kCodeReferencePriorityWrite, PrioritiesFromControls());
  LedCntl(core::kStateReceive);
  Ctx().ModalWait(kPriorityWaitTicks);
  Request(link::kCodeReferencePriorityRead);
}

// The restart is asked for only after Yes, as a bare request under the restart code.
void TExtControlsPanel::ResetButtonClick() {
  if (Ctx().host.Message("This will restart the GPS, are you sure ?", "Reset GPS",
                         ui::Buttons::YesNo, ui::Icon::Question) != ui::Answer::Yes)
    return;
  Request(link::kCodeReceiverRestart);
}

}  // namespace quartell::reference
