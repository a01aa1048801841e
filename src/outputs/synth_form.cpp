/*
 * Encodes and decodes the 6-byte synthesizer record and maps it to and from the window's digit
 * edits, range list and direction list. A reply with that code goes through RecordToControls,
 * which writes the frequency digits, then selects the range, then writes the phase. Selecting the
 * range runs RangeChange, which sets the units edit width, the commas and whether the phase can be
 * set. Send reads the controls back into a capped record and writes it with the same code. Any
 * digit edit runs FrequencyCheck, which pulls an entry above 10,00 MHz or 360,0 degrees back to
 * those limits. The filling_ flag, shared by RecordToControls and FrequencyCheck, keeps digit
 * change events from judging a half-written number.
 */
#include "outputs/synth_form.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetI16;
using link::GetU16;
using link::PutI16;
using link::PutU16;

// Reads the three little-endian fields at offsets 0, 2 and 4 without a length check, so the caller
// must pass at least kSize bytes; OnReply checks this first.
SynthesizerRecord SynthesizerRecord::Decode(std::span<const uint8_t> b) {
  SynthesizerRecord r;
  r.frequency = GetU16(b, 0);
  r.range = GetU16(b, 2);
  r.phase = GetI16(b, 4);
  return r;
}

void SynthesizerRecord::Encode(std::span<uint8_t> b) const {
  PutU16(b, 0, frequency);
  PutU16(b, 2, range);
  PutI16(b, 4, phase);
}

namespace {

// Indexed by the units digit of range 0: digit 2 shows as "1/4", and SynthDigitValue reads "1/4"
// back as 2, so a received value survives the round trip unchanged.
constexpr std::array<const char*, 10> kFractions = {"0", "1/8", "1/4", "1/3", "4",
                                                    "5", "2/3", "7",   "8",   "9"};
// The index is the range and only picks the unit beside the digits; ShowCommas places the comma,
// so range 2 with 1234 reads 12,34 kHz.
const std::vector<std::string> kRangeItems = {"Hz", "kHz", "kHz", "kHz", "MHz", "MHz"};

// Most significant first: FrequencyValue folds them in this order, so edits reading 1, 2, 3, 4
// give 1234.
const char* const kFreqDigits[4] = {"freq_hi", "freq_hi_m", "freq_lo_m", "freq_lo"};
const char* const kPhaseDigits[4] = {"phase_hi", "phase_hi_m", "phase_lo_m", "phase_lo"};

// Callers pass only 0..9, because values are capped at 9999 before they are split into digits.
std::string Digit(int d) {
  return std::string(1, static_cast<char>('0' + d));
}

}  // namespace

// Range 0 counts tenths of a Hz, so the value is divided by 10; a range r above 0 multiplies by
// 10^(r-1). So 1000 in range 5 is 10,000,000 Hz, and 999 in range 2 is 9990 Hz. A negative range
// (no selection) is treated like range 0.
int64_t SynthHz(int value, int range) {
  if (range <= 0) return value / 10;
  int64_t hz = value;
  for (int i = 1; i < range; ++i) hz *= 10;
  return hz;
}

std::string SynthFractionText(int digit) {
  // The clamp keeps any digit within the table's ten entries.
  return kFractions[static_cast<size_t>(std::clamp(digit, 0, 9))];
}

int SynthDigitValue(std::string_view text) {
  if (text.find('/') != std::string_view::npos) {
    if (text == "1/8") return 1;
    if (text == "1/4") return 2;
    if (text == "1/3") return 3;
    if (text == "2/3") return 6;
    return 0;
  }
  return std::clamp(core::LenientNumber(text), 0, 9);
}

// ---------------------------------------------------------------------------------------------

TSynthForm::TSynthForm(core::AppContext& ctx)
    : ParameterPanel(ctx, "TSynthForm", "Synthesizer", 320, 160, ui::Rect{16, 124, 17, 17}) {
  // Frequency: thousands, hundreds, tens, units with a comma slot between each pair.
  const int freq_left[4] = {16, 48, 80, 112};
  const int freq_width[4] = {20, 20, 20, 32};
  for (int i = 0; i < 4; ++i) {
    auto& e =
        Add<ui::Edit>(kFreqDigits[i], nullptr, ui::Rect{freq_left[i], 28, freq_width[i], 21}, "0");
    e.SetMaxLength(1);
  }
  Add<ui::Label>("Comma3", nullptr, ui::Rect{38, 32, 8, 16}, " ");
  Add<ui::Label>("Comma2", nullptr, ui::Rect{70, 32, 8, 16}, " ");
  Add<ui::Label>("Comma1", nullptr, ui::Rect{102, 32, 8, 16}, ",");
  Add<ui::Label>("RangeLabel", nullptr, ui::Rect{168, 10, 60, 16}, "Range");
  auto& range = Add<ui::ComboBox>("FreqRange", nullptr, ui::Rect{168, 28, 64, 21});
  range.SetItems(kRangeItems);
  range.SetIndex(0);
  Get<ui::Edit>("freq_lo").SetMaxLength(3);  // range 0 takes the fraction texts

  // Phase: four digits, the last after the fixed comma, and the direction.
  Add<ui::Label>("PhaseLabel", nullptr, ui::Rect{16, 62, 60, 16}, "Phase");
  const int phase_left[4] = {16, 40, 64, 96};
  for (int i = 0; i < 4; ++i) {
    auto& e = Add<ui::Edit>(kPhaseDigits[i], nullptr, ui::Rect{phase_left[i], 80, 20, 21}, "0");
    e.SetMaxLength(1);
  }
  Add<ui::Label>("PhaseComma", nullptr, ui::Rect{86, 84, 8, 16}, ",");
  Add<ui::Label>("DirLabel", nullptr, ui::Rect{168, 62, 70, 16}, "Direction");
  auto& dir = Add<ui::ComboBox>("PhaseDir", nullptr, ui::Rect{168, 80, 48, 21});
  dir.SetItems({"+", "-"});
  dir.SetIndex(0);

  auto& refresh = Add<ui::Button>("Refresh", nullptr, ui::Rect{144, 120, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshClick(); };
  auto& send = Add<ui::Button>("Send", nullptr, ui::Rect{228, 120, 75, 25}, "&Send");
  send.on_click = [this] { SendClick(); };

  // The events go on once every control is there, so that building the form changes nothing.
  for (const char* name : kFreqDigits) Get<ui::Edit>(name).on_change = [this] { FrequencyCheck(); };
  for (const char* name : kPhaseDigits)
    Get<ui::Edit>(name).on_change = [this] { FrequencyCheck(); };
  range.on_change = [this] { RangeChange(); };
  dir.on_change = [this] { RangeChange(); };
  LedCntl(core::kStateReceive);
}

void TSynthForm::OnActivate() {
  Ctx().poll.exchange_pending = true;
  LedCntl(core::kStateReceive);
  SetHelpContext(kSynthHelpContext);
  Request(link::kCodeSynthesizer);
}

void TSynthForm::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeSynthesizer) return;
  // A short record would leave the fields it lacks to chance: such a reply is not shown.
  if (frame.payload.size() < SynthesizerRecord::kSize) return;
  RecordToControls(SynthesizerRecord::Decode(frame.payload));
  ReplyShown();
}

void TSynthForm::RefreshClick() {
  LedCntl(core::kStateReceive);
  Request(link::kCodeSynthesizer);
}

void TSynthForm::SendClick() {
  const auto bytes = ControlsToRecord().Bytes();
  // The read-back uses the same code, so the clock's answer arrives through OnReply and shows what
  // it stored.
  SendAndReadBack(link::kCodeSynthesizer, bytes, link::kCodeSynthesizer);
}

int TSynthForm::FrequencyValue() const {
  int v = 0;
  // Each edit adds one decimal place. The units edit may hold a fraction text, which
  // SynthDigitValue turns into a digit, so "1/3" adds 3.
  for (const char* name : kFreqDigits) v = 10 * v + SynthDigitValue(Get<ui::Edit>(name).Text());
  return v;
}

int TSynthForm::PhaseValue() const {
  int v = 0;
  for (const char* name : kPhaseDigits) {
    v = 10 * v + std::clamp(core::LenientNumber(Get<ui::Edit>(name).Text()), 0, 9);
  }
  const int dir = Get<ui::ComboBox>("PhaseDir").Index();
  // Direction item 1 is "-": digits 3, 6, 0, 0 with "-" give -3600, that is -360,0 degrees.
  return dir > 0 ? -v : v;
}

bool TSynthForm::PhaseEnabled() const {
  return Get<ui::Edit>("phase_hi").Enabled();
}

SynthesizerRecord TSynthForm::ControlsToRecord() const {
  SynthesizerRecord r;
  int value = FrequencyValue();
  // With no range selected, range 0 is sent rather than -1.
  const int range = std::max(Get<ui::ComboBox>("FreqRange").Index(), 0);
  // Range 5 carries at most 1000 (10,00 MHz), so 9999 there is sent as 1000; other ranges keep all
  // four digits.
  if (range == kSynthMaxRange && value > kSynthTopValue) value = kSynthTopValue;
  r.frequency = static_cast<uint16_t>(value);
  r.range = range_.Or(Get<ui::ComboBox>("FreqRange"), static_cast<uint16_t>(range));
  r.phase = static_cast<int16_t>(std::clamp(PhaseValue(), -kSynthMaxPhase, kSynthMaxPhase));
  return r;
}

void TSynthForm::RecordToControls(const SynthesizerRecord& r) {
  // The frequency goes first, so that when ShowFrequency selects the range, RangeChange judges the
  // new digits. filling_ keeps the digit events from clamping the new value against the old range.
  filling_ = true;
  ShowFrequency(std::min<int>(r.frequency, kSynthMaxValue), r.range);
  ShowPhase(r.phase);
  filling_ = false;
  range_.Shown(Get<ui::ComboBox>("FreqRange"), r.range);
}

void TSynthForm::ShowFrequency(int value, int range) {
  Get<ui::Edit>("freq_hi").SetText(Digit(value / 1000));
  Get<ui::Edit>("freq_hi_m").SetText(Digit(value % 1000 / 100));
  Get<ui::Edit>("freq_lo_m").SetText(Digit(value % 100 / 10));
  // In range 0 the units digit is written as its fraction text: 1232 shows 1, 2, 3 and "1/4".
  Get<ui::Edit>("freq_lo").SetText(range == 0 ? SynthFractionText(value % 10) : Digit(value % 10));
  ShowCommas(range);
  // Selecting the range runs the range change, which sets the units edit and the phase for it.
  Get<ui::ComboBox>("FreqRange").SetIndex(range);
}

void TSynthForm::ShowPhase(int phase) {
  // The sign goes only to the direction list; the digits show the magnitude, capped at 9999.
  const int a = std::min(std::abs(phase), kSynthMaxValue);
  Get<ui::Edit>("phase_hi").SetText(Digit(a / 1000));
  Get<ui::Edit>("phase_hi_m").SetText(Digit(a % 1000 / 100));
  Get<ui::Edit>("phase_lo_m").SetText(Digit(a % 100 / 10));
  Get<ui::Edit>("phase_lo").SetText(Digit(a % 10));
  Get<ui::ComboBox>("PhaseDir").SetIndex(phase < 0 ? 1 : 0);
}

void TSynthForm::ShowCommas(int range) {
  // The comma moves one slot left per range step and repeats every three. Ranges 0 and 3 use
  // Comma1 (123,4), 1 and 4 use Comma3 (1,234), 2 and 5 use Comma2 (12,34). An index of -1 shows
  // no comma.
  const int m = range >= 0 ? range % 3 : -1;
  Get<ui::Label>("Comma1").SetCaption(m == 0 ? "," : " ");
  Get<ui::Label>("Comma3").SetCaption(m == 1 ? "," : " ");
  Get<ui::Label>("Comma2").SetCaption(m == 2 ? "," : " ");
}

void TSynthForm::EnablePhase(bool on) {
  for (const char* name : kPhaseDigits) Get<ui::Edit>(name).SetEnabled(on);
  // Find is used because these names mix a combo box and labels.
  for (const char* name : {"PhaseDir", "PhaseLabel", "DirLabel", "PhaseComma"})
    Find(name)->SetEnabled(on);
  Get<ui::Label>("PhaseLabel").SetCaption(on ? "Phase" : "ignored");
}

void TSynthForm::RangeChange() {
  const int range = Get<ui::ComboBox>("FreqRange").Index();
  auto& units = Get<ui::Edit>("freq_lo");
  if (range == 0) {
    units.SetMaxLength(3);
  } else {
    // On leaving range 0, a fraction text such as "1/4" would not fit the one-digit limit, so it
    // is reset to "0".
    if (units.Text().size() > 1) units.SetText("0");
    units.SetMaxLength(1);
  }
  // The phase is settable only below 10 kHz: 999 in range 2 (9990 Hz) enables it, and 1000 (10000
  // Hz) disables it.
  EnablePhase(SynthHz(FrequencyValue(), range) < kSynthPhaseLimitHz);
  LedCntl(core::kStateChanged);
  ShowCommas(range);
}

void TSynthForm::FrequencyCheck() {
  if (filling_) return;
  LedCntl(core::kStateChanged);
  // Held while the digits below are rewritten, so that each SetText does not run this check again.
  filling_ = true;
  int range = Get<ui::ComboBox>("FreqRange").Index();
  // The limit is SynthHz(1000, 5) = 10,000,000 Hz. 2000 in range 5 (20 MHz) becomes 1000 in range
  // 5, while 9999 in range 4 (9,999 MHz) stays.
  if (SynthHz(FrequencyValue(), range) > SynthHz(kSynthTopValue, kSynthMaxRange)) {
    ShowFrequency(kSynthTopValue, kSynthMaxRange);
    // The local range follows the new selection, so the phase decision below uses it.
    range = kSynthMaxRange;
  }
  const int phase = PhaseValue();
  // For example, digits 3, 7, 0, 0 (370,0 degrees) exceed the 3600-tenths limit.
  if (std::abs(phase) > kSynthMaxPhase) {
    // The digits go to 360,0; the direction stays as it is.
    Get<ui::Edit>("phase_hi").SetText("3");
    Get<ui::Edit>("phase_hi_m").SetText("6");
    Get<ui::Edit>("phase_lo_m").SetText("0");
    Get<ui::Edit>("phase_lo").SetText("0");
  }
  filling_ = false;
  // Decided after filling_ is cleared, from the digits as corrected above.
  EnablePhase(SynthHz(FrequencyValue(), range) < kSynthPhaseLimitHz);
}

}  // namespace quartell::outputs
