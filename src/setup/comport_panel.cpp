/*
 * Runs the connection settings window: it loads the setup record into the controls, writes them
 * back, and connects the link again before closing. The constructor builds every control and wires
 * its handler, then probes the serial ports. In network mode, Find opens a module list that
 * SearchModules fills through `search`. Picking a module connects to it, or opens telnet when Ctrl
 * is held. Change opens the module settings group and asks the clock for them; OnReply fills that
 * group. Send checks the fields, may assign the address by ARP, sends the record, waits for the
 * restart and reconnects. `chained_` holds the login dialog's reply handler, and OnReply calls it
 * before its own work.
 */
#include "setup/comport_panel.h"

#include <algorithm>
#include <iostream>

#include "core/connect.h"
#include "core/main_menu.h"
#include "core/security_panel.h"
#include "link/codes.h"
#include "setup/lan_ip_settings.h"
#include "setup/port_probe.h"

namespace quartell::setup {

namespace {

// The window's first column. GroupBox2 and the module list are laid out to the right of this width
// when they are shown.
constexpr int kNarrowWidth = 290;
constexpr int kClientHeight = 330;
constexpr int kGroupGap = 8;
constexpr int kGroup2Width = 240;
constexpr int kModuleListWidth = 150;
constexpr ui::Colour kModuleListTeal = 0x505000;  // RGB 00 50 50
constexpr size_t kMaxAddressText = 31;

// Order matters: ApplyControls takes the framing by the FrameSwitch index, and OnShow finds the
// index by the text that FramingOf builds.
const std::vector<std::string> kFramings = {"8N1", "8N2", "8E1"};
// Must stay in the same order as the BaudSwitch items {"9600", "19200"}, because ApplyControls
// indexes this table with the combo box's index.
const std::vector<uint32_t> kBauds = {9600, 19200};

// Joins the three settings characters into the table's spelling, e.g. '8', 'N', '1' gives "8N1".
std::string FramingOf(const link::SerialSettings& s) {
  return std::string{s.data_bits, s.parity, s.stop_bits};
}

// -1 when the text is not among the items, e.g. a saved port that the probe no longer lists.
int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  const auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Keeps at most `n` characters; a shorter string comes back unchanged.
std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

TComPortPanel::TComPortPanel(core::AppContext& ctx)
    : ui::Form("TComPortPanel", "Connection Settings", kNarrowWidth, kClientHeight), ctx_(ctx) {
  // Index 0 is serial and 1 is network; ConnModeClick, OnShow and ApplyControls all rely on this
  // order.
  auto& mode = Add<ui::RadioGroup>("ConnMode", nullptr, ui::Rect{8, 8, 274, 40}, "",
                                   std::vector<std::string>{"serial", "network"}, 2);
  auto& serial = Add<ui::GroupBox>("Serial", nullptr, ui::Rect{8, 54, 274, 128}, "Serial");
  Add<ui::Label>("StaticText1", &serial, ui::Rect{12, 24, 70, 16}, "COM-Port");
  Add<ui::ComboBox>("ComName", &serial, ui::Rect{90, 20, 100, 21});
  Add<ui::Label>("StaticText2", &serial, ui::Rect{12, 52, 70, 16}, "Baudrate");
  auto& baud = Add<ui::ComboBox>("BaudSwitch", &serial, ui::Rect{90, 48, 100, 21});
  baud.SetItems({"9600", "19200"});
  Add<ui::RadioGroup>("FrameSwitch", &serial, ui::Rect{12, 76, 250, 42}, "Framing", kFramings, 3);

  auto& tcp = Add<ui::GroupBox>("GroupBox1", nullptr, ui::Rect{8, 188, 274, 90}, "TCP/IP-Settings");
  Add<ui::Label>("Label1", &tcp, ui::Rect{12, 24, 70, 16}, "IP-Address");
  Add<ui::Edit>("IP_Address", &tcp, ui::Rect{90, 20, 170, 21});
  auto& find = Add<ui::Button>("FindButton", &tcp, ui::Rect{12, 54, 90, 25}, "&Find");
  auto& change = Add<ui::Button>("ChangeButton", &tcp, ui::Rect{170, 54, 90, 25}, "Change");

  auto& ok = Add<ui::Button>("ComConfirmButton", nullptr, ui::Rect{100, 290, 90, 30}, "&Ok");
  ok.SetDefault(true);

  // Starts hidden and disabled. ChangeButtonClick shows it and Relayout widens the window to make
  // room for it.
  auto& g2 = Add<ui::GroupBox>("GroupBox2", nullptr, ui::Rect{kNarrowWidth, 8, kGroup2Width, 312},
                               "GPS TCP/IP Settings");
  Add<ui::Label>("Label2", &g2, ui::Rect{12, 24, 110, 16}, "IP Address");
  Add<ui::Edit>("NewIPAddress", &g2, ui::Rect{124, 20, 104, 21});
  Add<ui::Label>("Label3", &g2, ui::Rect{12, 52, 110, 16}, "Default Gateway");
  Add<ui::Edit>("NewDefaultGateway", &g2, ui::Rect{124, 48, 104, 21});
  Add<ui::Label>("Label4", &g2, ui::Rect{12, 80, 110, 16}, "Subnet Mask");
  Add<ui::Edit>("NewSubnetMask", &g2, ui::Rect{124, 76, 104, 21});
  auto& arp = Add<ui::CheckBox>("cbUseMacID", &g2, ui::Rect{12, 108, 120, 17}, "use ARP");
  Add<ui::Label>("MacIdLabel", &g2, ui::Rect{12, 136, 60, 16}, "MAC-ID").SetEnabled(false);
  auto& mac = Add<ui::Edit>("MacIdEdit", &g2, ui::Rect{124, 132, 104, 21});
  mac.SetEnabled(false);
  mac.SetColour(ui::kClBtnFace);
  Add<ui::ProgressBar>("ProgressBar1", &g2, ui::Rect{12, 170, 216, 16}, 0, 100);
  auto& send = Add<ui::Button>("SendIPSettingsButton", &g2, ui::Rect{70, 200, 100, 28}, "Send");
  g2.SetVisible(false);
  g2.SetEnabled(false);

  auto& list = Add<ui::ListView>("ModuleList", nullptr,
                                 ui::Rect{kNarrowWidth, 0, kModuleListWidth, kClientHeight});
  // Lime on teal marks the found modules; on the full teal lime stands out by only 3.5:1, on
  // this darker teal by 6.8:1, in a light and a dark desktop alike.
  list.SetColour(kModuleListTeal);
  list.SetFontColour(ui::kClGreen);  // lime
  list.SetVisible(false);

  mode.on_change = [this] { ConnModeClick(); };
  change.on_click = [this] { ChangeButtonClick(); };
  find.on_click = [this] { FindButtonClick(); };
  ok.on_click = [this] { ComConfirmButtonClick(); };
  arp.on_change = [this] { cbUseMacIDClick(); };
  send.on_click = [this] { SendIPSettingsButtonClick(); };
  on_key_down = [this](int key) { OnKeyDown(key); };
  on_key_up = [this](int key) { OnKeyUp(key); };
  on_activate = [this] { OnShow(); };

  // Runs last, because it fills the ComName combo box created above.
  Probe();
}

int TComPortPanel::NarrowWidth() const {
  return kNarrowWidth;
}

void TComPortPanel::Probe() {
  // In network mode the link is left as it is, and no connect follows the probe.
  const bool serial = ctx_.setup.connection_mode != core::kModeNetwork;
  // The link's own port is released so that it is probed (and listed) like any other.
  if (serial) core::ReleaseLink(ctx_);
  // An empty working directory probes in the current directory.
  const std::filesystem::path dir = ctx_.working_dir.empty() ? "." : ctx_.working_dir;
  Get<ui::ComboBox>("ComName").SetItems(ProbePorts(dir, ctx_.HasSwitch(core::kSwC8)));
  if (serial) Connect();
}

void TComPortPanel::OnShow() {
  const core::SetupRecord& s = ctx_.setup;
  auto& com = Get<ui::ComboBox>("ComName");
  // Each control is set from the saved record, so anything changed without pressing Ok is dropped
  // when the window is shown again.
  com.SetIndex(IndexOf(com.Items(), s.serial.port_name));
  Get<ui::RadioGroup>("FrameSwitch").SetIndex(IndexOf(kFramings, FramingOf(s.serial)));
  auto& baud = Get<ui::ComboBox>("BaudSwitch");
  baud.SetIndex(IndexOf(baud.Items(), std::to_string(s.serial.baud)));
  Get<ui::Edit>("IP_Address").SetText(s.network.ip);
  module_list_exists_ = false;
  Get<ui::RadioGroup>("ConnMode").SetIndex(s.connection_mode == core::kModeNetwork ? 1 : 0);
  SetHelpContext(kComPortHelpContext);
}

void TComPortPanel::ConnModeClick() {
  const bool network = Get<ui::RadioGroup>("ConnMode").Index() == 1;
  auto& ip = Get<ui::Edit>("IP_Address");
  if (!network) {
    // The group closes first: closing it gives the address field back, which serial mode then
    // takes away again.
    if (Get<ui::GroupBox>("GroupBox2").Visible()) ChangeButtonClick();
    // The handler is detached before the list is cleared, as in RunSearch; only a successful
    // ShowModules attaches it again.
    if (module_list_exists_) {
      auto& list = Get<ui::ListView>("ModuleList");
      list.on_change = nullptr;
      list.Clear();
      list.SetVisible(false);
      module_list_exists_ = false;
    }
    Relayout();
  }
  ip.SetEnabled(network);
  ip.SetColour(network ? ui::kClWindow : ui::kClBtnFace);
  Get<ui::Button>("FindButton").SetEnabled(network);
  Get<ui::Button>("ChangeButton").SetEnabled(network);
  // The serial controls are enabled exactly when the network ones are not.
  for (const char* name : {"ComName", "BaudSwitch", "FrameSwitch"})
    Find(name)->SetEnabled(!network);
  SetHelpContext(network ? kNetworkModeHelpContext : kSerialModeHelpContext);
}

void TComPortPanel::Relayout() {
  // Example: with GroupBox2 and the list both shown, the width is 290 + 8 + 240 + 150 = 688, and
  // the list starts at x = 538.
  int width = kNarrowWidth;
  const auto& g2 = Get<ui::GroupBox>("GroupBox2");
  if (g2.Visible()) width += kGroupGap + kGroup2Width;
  if (module_list_exists_) {
    auto& list = Get<ui::ListView>("ModuleList");
    list.SetGeometry(ui::Rect{width, 0, kModuleListWidth, ClientHeight()});
    width += kModuleListWidth;
  }
  SetClientSize(width, ClientHeight());
}

void TComPortPanel::ChangeButtonClick() {
  auto& g2 = Get<ui::GroupBox>("GroupBox2");
  auto& ip = Get<ui::Edit>("IP_Address");
  // Toggles the group. Closing it gives the address field back and restores network mode's help.
  if (g2.Visible()) {
    g2.SetVisible(false);
    g2.SetEnabled(false);
    ip.SetEnabled(true);
    Relayout();
    SetHelpContext(kNetworkModeHelpContext);
    return;
  }
  g2.SetVisible(true);
  g2.SetEnabled(true);
  // Send stays disabled until OnReply has filled the fields, or until cbUseMacIDClick enables it.
  Get<ui::Button>("SendIPSettingsButton").SetEnabled(false);
  ip.SetEnabled(false);
  Relayout();
  // The flag is raised only for the time of the request call.
  ctx_.poll.exchange_pending = true;
  link::LinkRequest(ctx_.Link(), link::kCodeLanIpSettings);
  ctx_.poll.exchange_pending = false;
  Get<ui::CheckBox>("cbUseMacID").SetChecked(false);
  Get<ui::Edit>("MacIdEdit").SetText("");
  SetHelpContext(kModuleSettingsHelpContext);
}

void TComPortPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (chained_) {
    const core::ReplyHandler chained = chained_;  // it may empty itself
    chained(frame, code);
  }
  // Frames with other codes, or with fewer than LanIpSettings::kSize bytes, change nothing here.
  if (code != link::kCodeLanIpSettings || frame.payload.size() < LanIpSettings::kSize) return;
  const LanIpSettings s = LanIpSettings::Decode(frame.payload);
  Get<ui::Edit>("NewIPAddress").SetText(DottedAddress(s.ip));
  Get<ui::Edit>("NewDefaultGateway").SetText(DottedAddress(s.gateway));
  Get<ui::Edit>("NewSubnetMask").SetText(DottedAddress(s.subnet_mask));
  Get<ui::Button>("SendIPSettingsButton").SetEnabled(true);
}

void TComPortPanel::ApplyControls() {
  core::SetupRecord& s = ctx_.setup;
  s.serial.port_name = Get<ui::ComboBox>("ComName").SelectedText();
  // Without a selection the first entry of the table is taken.
  const int frame = std::max(0, Get<ui::RadioGroup>("FrameSwitch").Index());
  const std::string& framing = kFramings[static_cast<size_t>(frame)];
  s.serial.data_bits = framing[0];
  s.serial.parity = framing[1];
  s.serial.stop_bits = framing[2];
  s.serial.baud = kBauds[static_cast<size_t>(std::max(0, Get<ui::ComboBox>("BaudSwitch").Index()))];
  // Longer text is cut to kMaxAddressText (31) characters.
  s.network.ip = Cut(Get<ui::Edit>("IP_Address").Text(), kMaxAddressText);
  s.connection_mode =
      Get<ui::RadioGroup>("ConnMode").Index() == 1 ? core::kModeNetwork : core::kModeSerial;
}

void TComPortPanel::Connect() {
  core::ConnectSteps steps;
  steps.login = [this] {
    // The login's reply handler is kept in `chained_`, so OnReply passes each reply to it first.
    core::RunNetworkLogin(ctx_, false, [this](core::ReplyHandler h) { chained_ = std::move(h); });
  };
  core::ConnectSequence(ctx_, steps);
}

void TComPortPanel::ComConfirmButtonClick() {
  // Ok stays disabled from here until the window closes.
  Get<ui::Button>("ComConfirmButton").SetEnabled(false);
  ApplyControls();
  Connect();
  Close(ui::ModalResult::Ok);
}

void TComPortPanel::FindButtonClick() {
  // Only the first Find shows the list and widens the window; later presses just search again.
  if (!module_list_exists_) {
    module_list_exists_ = true;
    Get<ui::ListView>("ModuleList").SetVisible(true);
    Relayout();
  }
  RunSearch();
}

void TComPortPanel::RunSearch() {
  auto& list = Get<ui::ListView>("ModuleList");
  list.on_change = nullptr;
  // The placeholder row has no handler attached, so selecting it does nothing.
  list.SetItems({{{"searching..."}, kIconSearching}});
  // Gives the host a turn to show the placeholder before the search runs.
  ctx_.host.ProcessMessages();
  std::vector<uint32_t> found;
  const int result = search(found, ctx_.setup.network.port);
  ShowModules(result, found);
}

void TComPortPanel::ShowModules(int result, const std::vector<uint32_t>& found) {
  auto& list = Get<ui::ListView>("ModuleList");
  list.Clear();
  // Any result below 1 gives one error row. kSearchCapacityUsed and 0 have their own texts, and
  // every other value shows its code.
  if (result < 1) {
    std::string text;
    if (result == kSearchCapacityUsed)
      text = "insufficient buffer space";
    else if (result == 0)
      text = "No Connections Available";
    else
      text = "error code " + std::to_string(result);
    list.AddItem({{text}, kIconError});
    return;
  }
  std::vector<ui::ListView::Item> items;
  // The rows come from `found`, not from `result`. The address the setup record already uses gets
  // its own icon.
  for (uint32_t a : found) {
    const std::string caption = DottedAddress(a);
    items.push_back(
        {{caption}, caption == ctx_.setup.network.ip ? kIconCurrentModule : kIconModule});
  }
  list.SetItems(std::move(items));
  // The handler is attached only here, so error rows never reach ModuleListSelect.
  list.on_change = [this] { ModuleListSelect(); };
}

void TComPortPanel::ModuleListSelect() {
  auto& list = Get<ui::ListView>("ModuleList");
  const int i = list.Selected();
  if (i < 0 || list.Items()[static_cast<size_t>(i)].columns.empty()) return;
  const std::string address = list.Items()[static_cast<size_t>(i)].columns.front();
  // The module already in use is ignored, and so are an empty selection and a row without columns.
  if (address == ctx_.setup.network.ip) return;
  // With Ctrl held the window stays open and only telnet is started.
  if (control_held_) {
    Telnet(address);
    return;
  }
  list.on_change = nullptr;
  Get<ui::Edit>("IP_Address").SetText(address);
  ApplyControls();
  Connect();
  Close(ui::ModalResult::Ok);
}

void TComPortPanel::Telnet(const std::string& address) {
  // The address is the sender of a datagram: it goes to telnet as an argument of its own, and
  // no shell ever reads it.
  for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
    // A terminal counts as started when RunCommand returns anything but -1; the next one is tried
    // otherwise.
    if (ctx_.host.RunCommand({terminal, "-e", "telnet", address, "9999"}) != -1) return;
  }
  // Used only when no terminal could be started: the command is printed to stderr and shown to the
  // user.
  const std::string command = "telnet " + address + " 9999";
  std::cerr << "QUARTELL: no terminal could be started for \"" << command << "\"\n";
  ctx_.host.Message("No terminal could be started. To configure the module, run \"" + command +
                        "\" in a terminal.",
                    "Attention");
}

void TComPortPanel::OnKeyDown(int key) {
  // These two handlers keep `control_held_` in step with the Ctrl key for ModuleListSelect.
  if (key == core::kVkControl) control_held_ = true;
}

void TComPortPanel::OnKeyUp(int key) {
  if (key == core::kVkControl) control_held_ = false;
}

void TComPortPanel::cbUseMacIDClick() {
  const bool on = Get<ui::CheckBox>("cbUseMacID").Checked();
  auto& mac = Get<ui::Edit>("MacIdEdit");
  mac.SetEnabled(on);
  mac.SetColour(on ? ui::kClWindow : ui::kClBtnFace);
  Get<ui::Label>("MacIdLabel").SetEnabled(on);
  // Checking the box enables Send even before any reply; unchecking it leaves Send as it is.
  if (on) Get<ui::Button>("SendIPSettingsButton").SetEnabled(true);
}

void TComPortPanel::EnableConnectionControls(bool on) {
  for (const char* name :
       {"SendIPSettingsButton", "FindButton", "ChangeButton", "ComConfirmButton", "ConnMode"})
    Find(name)->SetEnabled(on);
}

void TComPortPanel::WaitTicks(int ticks) {
  ctx_.ModalWait(ticks);
}

void TComPortPanel::SendIPSettingsButtonClick() {
  core::SetupRecord& s = ctx_.setup;
  s.network.ip = Cut(Get<ui::Edit>("NewIPAddress").Text(), kMaxAddressText);

  auto& mask_edit = Get<ui::Edit>("NewSubnetMask");
  const uint32_t mask = MaskForCheck(mask_edit.Text());
  if (!SubnetMaskValid(mask)) {
    mask_edit.SetText("0.0.0.0");
    ctx_.host.Message("Invalid subnet mask, no changes made !", "Error");
    return;
  }

  if (Get<ui::CheckBox>("cbUseMacID").Checked()) {
    const auto mac = ParseMacId(Get<ui::Edit>("MacIdEdit").Text());
    if (!mac) {
      ctx_.host.Message("Invalid MAC-ID, no changes made !", "Error");
      return;
    }
    // Only a Yes answer goes on; No returns before anything is sent.
    if (ctx_.host.Message("MAC-ID is " + MacText(*mac) + " ?", "Confirm MAC-ID !",
                          ui::Buttons::YesNo, ui::Icon::Question) != ui::Answer::Yes)
      return;
    ctx_.poll.link_busy = true;
    ctx_.InstallIdleLink();
    // ARP is tried only when the new address parses; otherwise the step is skipped silently.
    if (const auto ip = ParseDottedAddress(s.network.ip)) {
      const ArpOutcome outcome = arp_assign(*ip, mask, *mac);
      if (outcome.result != 0) {
        // Without this the connect below would simply fail, and nobody would know why.
        const std::string why = ArpFailureText(outcome);
        std::cerr << "QUARTELL: " << why << '\n';
        ctx_.host.Message(why, "Error");
      }
    }
    // The module is reached at its new address over the network.
    s.connection_mode = core::kModeNetwork;
    Connect();
  }

  EnableConnectionControls(false);
  ctx_.poll.link_busy = true;
  LanIpSettings record;
  // Refuses text that does not parse and the all-ones address 0xFFFFFFFF.
  const auto read = [](const std::string& text) -> std::optional<uint32_t> {
    const auto a = ParseDottedAddress(text);
    if (!a || *a == 0xFFFFFFFFu) return std::nullopt;
    return a;
  };
  const auto ip = read(s.network.ip);
  const auto subnet = read(mask_edit.Text());
  const auto gateway = read(Get<ui::Edit>("NewDefaultGateway").Text());
  if (!ip || !subnet || !gateway) {
    ctx_.host.Message("Invalid settings, no changes made !", "Error");
    // On this early return the controls are enabled again and `link_busy` is cleared, as before
    // the send.
    EnableConnectionControls(true);
    ctx_.poll.link_busy = false;
    return;
  }
  record.ip = *ip;
  record.subnet_mask = *subnet;
  record.gateway = *gateway;
  ctx_.Link().SendRecord(link::kCodeLanIpSettingsWrite, record.Bytes());

  // Detached so no selection is acted on during the wait; RunSearch below attaches it again after
  // a new search.
  if (module_list_exists_) Get<ui::ListView>("ModuleList").on_change = nullptr;
  WaitTicks(kAfterSettingsTicks);

  ctx_.InstallIdleLink();
  auto& bar = Get<ui::ProgressBar>("ProgressBar1");
  bar.SetRange(0, kRestartSteps);
  // 30 steps of 5 ticks, so 150 ticks for the restart after the 25 ticks above: 175 in all.
  for (int step = 1; step <= kRestartSteps; ++step) {
    bar.SetPosition(step);
    WaitTicks(kRestartStepTicks);
  }

  EnableConnectionControls(true);
  // The address field shows the new address, so the following Connect uses it.
  Get<ui::Edit>("IP_Address").SetText(s.network.ip);
  if (module_list_exists_) RunSearch();
  Connect();
  bar.SetPosition(0);
  Close(ui::ModalResult::Ok);
}

}  // namespace quartell::setup
