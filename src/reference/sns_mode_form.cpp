/*
 * Encodes and decodes the satellite-system records of kCodeSatSystemMode and drives the window
 * that edits them. Activation asks for the record. OnReply shows one check box per supported
 * system, ticked from the in-use mask, and marks the lamp updated. Send builds a settings record
 * from all four boxes and passes it to SendAndReadBack under the same code; Refresh asks again.
 */
#include "reference/sns_mode_form.h"

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::reference {

GnssModeInfo GnssModeInfo::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  return {b[0], b[16]};
}

GnssModeSettings GnssModeSettings::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  return {link::GetU32(b, 0)};
}

void GnssModeSettings::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  // The span is zeroed first, so bytes 4 to 15 go out as zero whatever it held.
  std::fill_n(b.begin(), kSize, uint8_t{0});
  link::PutU32(b, 0, used);
}

namespace {
constexpr std::array<const char*, kGnssSystemCount> kBoxNames = {"cbGnss_GPS", "cbGnss_Glonass",
                                                                 "cbGnss_Beidou", "cbGnss_Galileo"};
constexpr std::array<const char*, kGnssSystemCount> kBoxCaptions = {"GPS", "GLONASS", "BEIDOU",
                                                                    "GALILEO"};
}  // namespace

TFormGPSGLOMode::TFormGPSGLOMode(core::AppContext& ctx)
    : ParameterPanel(ctx, "TFormGPSGLOMode", "SNS Mode", 270, 170, ui::Rect{8, 140, 17, 17}) {
  auto& group = Add<ui::GroupBox>("SystemsGroup", nullptr, ui::Rect{8, 8, 254, 90},
                                  "Used Satellite Navigation System(s)");
  for (size_t i = 0; i < kGnssSystemCount; ++i) {
    // The boxes form a two-by-two grid: GPS and GLONASS in the top row, BEIDOU and GALILEO below.
    const int left = i % 2 == 0 ? 16 : 130;
    const int top = i < 2 ? 28 : 56;
    auto& box =
        Add<ui::CheckBox>(kBoxNames[i], &group, ui::Rect{left, top, 100, 17}, kBoxCaptions[i]);
    // All boxes start hidden; only a reply's supported mask shows them.
    box.SetVisible(false);
    // No change handler: ticking a system does not switch the lamp to "Changed".
    box.on_change = [] {};
  }
  auto& refresh = Add<ui::Button>("RefreshButton", nullptr, ui::Rect{100, 106, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshButtonClick(); };
  auto& send = Add<ui::Button>("SendButton", nullptr, ui::Rect{184, 106, 75, 25}, "&Send");
  send.on_click = [this] { SendButtonClick(); };
}

// at() throws for a bit of 4 or more instead of reading past the four names.
ui::CheckBox& TFormGPSGLOMode::SystemBox(size_t bit) const {
  return Get<ui::CheckBox>(kBoxNames.at(bit));
}

void TFormGPSGLOMode::OnActivate() {
  BeginExchange();
  Request(link::kCodeSatSystemMode);
}

void TFormGPSGLOMode::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeSatSystemMode) return;
  // Without the supported byte the window cannot tell which boxes to offer.
  if (frame.payload.size() < GnssModeInfo::kSize) return;
  const GnssModeInfo info = GnssModeInfo::Decode(frame.payload);
  for (size_t i = 0; i < kGnssSystemCount; ++i) {
    ui::CheckBox& box = SystemBox(i);
    // For example, supported 0x05 with used 0x04 shows GPS unticked and BEIDOU ticked and hides
    // the other two. A hidden box keeps its earlier check state.
    if (info.supported >> i & 1) {
      box.SetVisible(true);
      box.SetChecked((info.used >> i & 1) != 0);
    } else {
      box.SetVisible(false);
    }
  }
  LedCntl(core::kStateUpdated);
  // A short reply, or one with another code, returns earlier and leaves exchange_pending set.
  Ctx().poll.exchange_pending = false;
}

GnssModeSettings TFormGPSGLOMode::ControlsToRecord() const {
  GnssModeSettings r;
  // For example, GPS and GALILEO ticked gives used 0x09.
  for (size_t i = 0; i < kGnssSystemCount; ++i)
    if (SystemBox(i).Checked()) r.used |= 1u << i;
  return r;
}

void TFormGPSGLOMode::SendButtonClick() {
  SendAndReadBack(link::kCodeSatSystemMode, ControlsToRecord().Bytes(), link::kCodeSatSystemMode);
}

// Unlike OnActivate, Refresh does not call BeginExchange.
void TFormGPSGLOMode::RefreshButtonClick() {
  LedCntl(core::kStateReceive);
  Request(link::kCodeSatSystemMode);
}

}  // namespace quartell::reference
