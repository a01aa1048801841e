/*
 * Reads and writes the navigation engine settings record, changing only the platform fields.
 * Decode and Encode copy the two unknown runs byte for byte, so a record read and re-encoded
 * unchanged gives back the same 56 bytes. Send works in two steps: SendClick sets mode_ to
 * kSendMarker and requests the record. OnReply then applies WithPlatform to the fresh copy, writes
 * it, clears mode_ and requests it again. That second reply updates the list and the lamp.
 * OnActivate fills the platform list and starts a read.
 */
#include "reference/nav_mode_panel.h"

#include <algorithm>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::reference {

NavEngineSettings NavEngineSettings::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  NavEngineSettings r;
  r.platform = b[0];
  std::copy_n(b.begin() + 1, r.unknown1.size(), r.unknown1.begin());
  r.stationary = link::GetU32(b, 20);
  r.stationary_a = link::GetU32(b, 24);
  r.stationary_b = link::GetU32(b, 28);
  std::copy_n(b.begin() + 32, r.unknown2.size(), r.unknown2.begin());
  return r;
}

void NavEngineSettings::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  b[0] = platform;
  std::copy(unknown1.begin(), unknown1.end(), b.begin() + 1);
  link::PutU32(b, 20, stationary);
  link::PutU32(b, 24, stationary_a);
  link::PutU32(b, 28, stationary_b);
  std::copy(unknown2.begin(), unknown2.end(), b.begin() + 32);
}

const std::array<const char*, kPlatformCount> kPlatformNames = {
    "Portable    ", "Fixed       ", "Stationary  ", "Pedestrian  ", "Automotive  ",
    "Sea         ", "Airborne <1G", "Airborne <2G", "Airborne <4G"};

NavEngineSettings WithPlatform(NavEngineSettings r, int selected) {
  // Nothing selected (no platform the window knows was read): the record goes back as it came,
  // rather than with a platform of 0xFF the operator never chose.
  if (selected < 0) return r;
  r.platform = static_cast<uint8_t>(selected);
  // Fixed and Stationary set the flag and the two values at 24 and 28. Every other platform only
  // clears the flag, leaving the values at 24 and 28 as read.
  if (selected == kPlatformFixed || selected == kPlatformStationary) {
    r.stationary = 1;
    r.stationary_a = 60;
    r.stationary_b = 10000000;
  } else {
    r.stationary = 0;
  }
  return r;
}

TNavModePanel::TNavModePanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TNavModePanel", "Navigation Engine Settings", 280, 110,
                     ui::Rect{8, 80, 17, 17}) {
  Add<ui::Label>("PlatformLabel", nullptr, ui::Rect{16, 20, 110, 16}, "Dynamic Platform :");
  auto& platform = Add<ui::ComboBox>("Platform", nullptr, ui::Rect{130, 16, 130, 21});
  platform.SetItems({"Platform"});
  // No change handler: choosing a platform does not switch the lamp to "Changed".
  platform.on_change = [] {};
  auto& send = Add<ui::Button>("Send", nullptr, ui::Rect{104, 76, 75, 25}, "&Send");
  send.on_click = [this] { SendClick(); };
  auto& refresh = Add<ui::Button>("Refresh", nullptr, ui::Rect{188, 76, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshClick(); };
  Led1.SetColour(ui::kClRed);
  Led1.SetCaption(" ");
  State.SetCaption("Updated");
}

void TNavModePanel::OnActivate() {
  mode_ = 0;
  // Replaces the single "Platform" placeholder item with the nine names, so list index equals
  // platform code.
  Get<ui::ComboBox>("Platform").SetItems({kPlatformNames.begin(), kPlatformNames.end()});
  Request(link::kCodeNavEngineSettings);
}

void TNavModePanel::SendClick() {
  BeginExchange();
  mode_ = kSendMarker;
  // Sending is deferred: the write happens in OnReply, on top of the record just read.
  Request(link::kCodeNavEngineSettings);
}

void TNavModePanel::RefreshClick() {
  LedCntl(core::kStateReceive);
  mode_ = 0;
  Request(link::kCodeNavEngineSettings);
}

void TNavModePanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeNavEngineSettings) return;
  // A short record cannot be written back whole: it is neither shown nor sent.
  if (frame.payload.size() < NavEngineSettings::kSize) return;
  const NavEngineSettings read = NavEngineSettings::Decode(frame.payload);
  if (mode_ == kSendMarker) {
    // A selection of -1 sends the record exactly as read.
    const auto bytes = WithPlatform(read, Get<ui::ComboBox>("Platform").Index()).Bytes();
    SendRecord(link::kCodeNavEngineSettings, bytes);
    mode_ = 0;
    Request(link::kCodeNavEngineSettings);
    return;
  }
  // A platform code of 9 or more leaves the list selection as it was.
  if (read.platform < kPlatformCount) Get<ui::ComboBox>("Platform").SetIndex(read.platform);
  Ctx().poll.exchange_pending = false;
  LedCntl(core::kStateUpdated);
}

}  // namespace quartell::reference
