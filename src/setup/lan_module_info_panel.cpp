/*
 * Shows the LAN module's MAC address, firmware version and serial number. Activating the form
 * sends the identity request. OnReply decodes a matching reply and fills the three value labels,
 * which read "-?-" until then.
 */
#include "setup/lan_module_info_panel.h"

#include <cstdio>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::setup {

std::optional<LanModuleIdentity> LanModuleIdentity::Decode(std::span<const uint8_t> b) {
  if (b.size() < kMinSize) return std::nullopt;
  LanModuleIdentity id;
  // The six MAC bytes come from payload offsets 2..7.
  for (size_t i = 0; i < id.mac.size(); ++i) id.mac[i] = b[2 + i];
  id.version = link::GetText(b, 10, 17);
  // A payload of exactly kMinSize bytes leaves zero bytes for the serial number.
  id.serial_number = link::GetText(b, 27, b.size() - 27);
  return id;
}

std::string LanModuleIdentity::MacText() const {
  // Twenty-four bytes leave room over the 17 characters and the terminating zero that six pairs
  // need.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return buf;
}

TLanModuleInfoPanel::TLanModuleInfoPanel(core::AppContext& ctx)
    : Form("TLanModuleInfoPanel", "LAN Module Info", 300, 130), ctx_(ctx) {
  Add<ui::Label>("Label1", nullptr, ui::Rect{12, 12, 90, 16}, "Mac-ID :");
  Add<ui::Label>("MacID", nullptr, ui::Rect{108, 12, 180, 16}, "-?-");
  Add<ui::Label>("Label2", nullptr, ui::Rect{12, 36, 90, 16}, "Version :");
  Add<ui::Label>("VersionString", nullptr, ui::Rect{108, 36, 180, 16}, "-?-");
  Add<ui::Label>("Label3", nullptr, ui::Rect{12, 60, 90, 16}, "Serial No.:");
  Add<ui::Label>("SerialNumber", nullptr, ui::Rect{108, 60, 180, 16}, "-?-");
  auto& ok = Add<ui::Button>("CloseBtn", nullptr, ui::Rect{112, 94, 75, 25}, "&Ok");
  ok.SetDefault(true);
  ok.on_click = [this] { Close(ui::ModalResult::Ok); };
  on_activate = [this] { OnActivate(); };
}

void TLanModuleInfoPanel::OnActivate() {
  // The request goes out on each activation, so coming back to the form asks again.
  link::LinkRequest(ctx_.Link(), link::kCodeLanModuleIdentity);
  SetHelpContext(kLanModuleInfoHelpContext);
}

void TLanModuleInfoPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  // Replies to other codes, and replies too short to decode, leave the labels as they were.
  if (code != link::kCodeLanModuleIdentity) return;
  const auto id = LanModuleIdentity::Decode(
      std::span<const uint8_t>(frame.payload.data(), frame.payload.size()));
  if (!id) return;
  Get<ui::Label>("MacID").SetCaption(id->MacText());
  Get<ui::Label>("VersionString").SetCaption(id->version);
  Get<ui::Label>("SerialNumber").SetCaption(id->serial_number);
}

}  // namespace quartell::setup
