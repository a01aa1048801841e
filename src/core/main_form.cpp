/*
 * Provides the main window: the clock-status group with its lamps, the optional connect buttons,
 * the status bar and the menu. Create settles the working directory, opens the event log, reads
 * the setup and connects. A host timer then drives the poll cycle: on each tick it watches the
 * link for silence and reconnection and marks the shown values stale, and every eleventh free tick
 * it sends a burst of requests. Replies arrive through ReplyDispatcher, which the constructor
 * installs in the shared context. A pending configuration or almanac transfer takes a reply
 * exclusively; otherwise it goes to the current reply handler, to the poll bookkeeping and then to
 * the status handler. With the connection-check switch, the address in xptchk.dat is tried, the
 * outcome is written to xptchrslt.txt and the program exits without saving the setup.
 */
#include "core/main_form.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/connect.h"
#include "link/address_check.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::core {

namespace {

constexpr int kClientWidth = 480;
constexpr int kClientHeight = 330;
constexpr int kGroupHeight = 262;
constexpr int kRowHeight = 18;
// Passed to LinkAliveTick as the silence limit.
constexpr uint32_t kSilenceLimit = 20;
// Timer ticks without a fresh SCU or LAN reply before the matching menu entry is hidden again.
constexpr uint32_t kPresenceTicks = 30;
// How many ticks the connection check waits for the receiver-info reply.
constexpr int kCheckWaitTicks = 10;
// The feature number tested with HasFeature before the ignore-lock state is requested.
constexpr uint16_t kFeatureIgnoreLock = 9;

constexpr const char* kCheckInputFile = "xptchk.dat";
constexpr const char* kCheckResultFile = "xptchrslt.txt";

// The address text of the check input: at most 32 bytes, ending at a zero byte or a line end,
// without surrounding blanks (an editor's or echo's line end would otherwise become part of it).
std::string CheckAddress(const std::string& raw) {
  std::string s = raw.substr(0, raw.find_first_of(std::string("\0\r\n", 3)));
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t first = 0;
  while (first < s.size() && std::isspace(static_cast<unsigned char>(s[first]))) ++first;
  s = s.substr(first);
  // Longer text is cut to 31 characters.
  if (s.size() > 31) s.resize(31);
  return s;
}

}  // namespace

// BuildControls and BuildMenu must run first, because SetStale and SerialButton() look up controls
// by name.
TMainForm::TMainForm(AppContext& ctx)
    : ui::Form("TMainForm", "QUARTELL", kClientWidth, kClientHeight), ctx_(ctx) {
  BuildControls();
  BuildMenu();
  // Nothing the clock said is shown yet.
  SetStale(true);
  SerialButton().on_click = [this] { SerialButtonClick(); };
  on_close = [this] { Exit(); };
  ctx_.dispatcher = [this](const link::LinkFrame& f, uint16_t code) { ReplyDispatcher(f, code); };
}

TMainForm::~TMainForm() {
  // Clears the dispatcher so that the context no longer calls into this form once it is gone.
  ctx_.dispatcher = nullptr;
  // The host timer is stopped here only if Create started it and Exit has not stopped it already.
  if (timer_running_) ctx_.host.StopTimer();
}

void TMainForm::BuildControls() {
  auto& g =
      Add<ui::GroupBox>("GroupBox1", nullptr, ui::Rect{8, 8, 464, kGroupHeight}, "Clock Status");
  const int cap_x = 12, cap_w = 112, val_x = 128, val_w = 150;
  // Row i sits 18 pixels below row i-1; for example, row 6 has its top at 20 + 6*18 = 128.
  auto row = [](int i) { return 20 + i * kRowHeight; };
  auto caption = [&](const char* name, int i, const char* text) -> ui::Label& {
    return Add<ui::Label>(name, &g, ui::Rect{cap_x, row(i), cap_w, 16}, text);
  };
  auto value = [&](const char* name, int i, const char* text) -> ui::Label& {
    return Add<ui::Label>(name, &g, ui::Rect{val_x, row(i), val_w, 16}, text);
  };

  caption("StaticText1", 0, "Clock-Ident :");
  value("GpsIdent", 0, "N/A");
  caption("StaticText2", 1, "Serial Number :");
  value("GpsSerNo", 1, "N/A");
  caption("StaticText3", 2, "SW-Rev.:");
  value("SwRev", 2, "N/A");
  caption("StaticText4", 3, "Time:");
  value("LocalTime", 3, "?");
  caption("StaticText7", 4, "Date.:");
  value("LocalDate", 4, "?");
  caption("StaticText15", 5, "Mode:");
  value("GpsMode", 5, "?");
  caption("StaticText5", 6, "Sv's In View:");
  value("SvsInView", 6, "?");
  caption("StaticText6", 7, "Good Sv's:");
  value("GoodSvs", 7, "?");
  caption("StaticText8", 8, "Position Lat.:");
  value("UsrPosLat", 8, "?");
  caption("StaticText9", 9, "Position Lon.:");
  value("UsrPosLon", 9, "?");
  caption("StaticText10", 10, "Altitude:");
  value("UsrPosAlt", 10, "?");
  caption("UcapL0", 11, "User Capture 0:");
  // The capture values get a wider 320-pixel label than the other values.
  Add<ui::Label>("Ucap0", &g, ui::Rect{val_x, row(11), 320, 16}, "?");
  caption("UcapL1", 12, "User Capture 1:");
  Add<ui::Label>("Ucap1", &g, ui::Rect{val_x, row(12), 320, 16}, "?");

  // The GLONASS counts beside the satellite counts, hidden until a GLONASS reply comes.
  const int glo_cap_x = 290, glo_val_x = 410;
  Add<ui::Label>("StaticText12", &g, ui::Rect{glo_cap_x, row(6), 118, 16}, "GLO: Sv's In View:")
      .SetVisible(false);
  Add<ui::Label>("gln_svs_in_view", &g, ui::Rect{glo_val_x, row(6), 44, 16}, "?").SetVisible(false);
  Add<ui::Label>("StaticText14", &g, ui::Rect{glo_cap_x, row(7), 118, 16}, "GLO Good Sv's:")
      .SetVisible(false);
  Add<ui::Label>("gln_good_svs", &g, ui::Rect{glo_val_x, row(7), 44, 16}, "?").SetVisible(false);

  // The three lamps at the top right.
  const int lamp_x = 290, lamp_label_x = 312;
  Add<ui::Lamp>("LedTimeSync", &g, ui::Rect{lamp_x, 20, 17, 17});
  Add<ui::Label>("TimeSyncLabel", &g, ui::Rect{lamp_label_x, 21, 140, 16}, "Time Sync");
  Add<ui::Lamp>("LedNavSolved", &g, ui::Rect{lamp_x, 44, 17, 17});
  Add<ui::Label>("StaticText13", &g, ui::Rect{lamp_label_x, 45, 140, 16}, "Nav Solved");
  Add<ui::Lamp>("LedAntconn", &g, ui::Rect{lamp_x, 68, 17, 17});
  Add<ui::Label>("StaticText11", &g, ui::Rect{lamp_label_x, 69, 140, 16}, "Antenna Connected");

  // The connect buttons, shown only with the "commcntl" switch.
  const int buttons_top = 8 + kGroupHeight + 4;
  Add<ui::Panel>("SerButtonBevel", nullptr, ui::Rect{8, buttons_top, 464, 32}, true)
      .SetVisible(false);
  Add<ui::Button>("SerialButton", nullptr, ui::Rect{14, buttons_top + 4, 130, 24}, "Comm: Standby")
      .SetVisible(false);
  Add<ui::Button>("ExtctrlButton", nullptr, ui::Rect{152, buttons_top + 4, 130, 24},
                  "Extended Controls")
      .SetVisible(false);

  Add<ui::StatusBar>("StatusMain", nullptr, ui::Rect{0, kClientHeight - 20, kClientWidth, 20});
}

// Packs the visible rows upward, skipping any row whose caption and value are both hidden, so
// every name in kRows must name an existing control. The group then grows or shrinks to fit, but
// never ends above the lamps: 10 rows give 20 + 180 + 8 = 208, while 3 rows would give 82 and are
// raised to 93. Below the group come the button bevel if it is shown, then the message frame if it
// exists, then the status bar, each 4 pixels lower. Finally the client height is set to end at the
// bar.
void TMainForm::ArrangeStatusRows() {
  static constexpr std::pair<const char*, const char*> kRows[] = {
      {"StaticText1", "GpsIdent"},  {"StaticText2", "GpsSerNo"},   {"StaticText3", "SwRev"},
      {"StaticText4", "LocalTime"}, {"StaticText7", "LocalDate"},  {"StaticText15", "GpsMode"},
      {"StaticText5", "SvsInView"}, {"StaticText6", "GoodSvs"},    {"StaticText8", "UsrPosLat"},
      {"StaticText9", "UsrPosLon"}, {"StaticText10", "UsrPosAlt"}, {"UcapL0", "Ucap0"},
      {"UcapL1", "Ucap1"}};
  constexpr int kLampsBottom = 68 + 17 + 8;
  int slot = 0;
  for (const auto& [caption, value] : kRows) {
    ui::Control& c = *Find(caption);
    ui::Control& v = *Find(value);
    if (!c.Visible() && !v.Visible()) continue;
    const int top = 20 + slot * kRowHeight;
    for (ui::Control* x : {&c, &v}) {
      ui::Rect r = x->Geometry();
      r.top = top;
      x->SetGeometry(r);
    }
    ++slot;
  }
  ui::Rect group = GroupBox1().Geometry();
  group.height = std::max(20 + slot * kRowHeight + 8, kLampsBottom);
  GroupBox1().SetGeometry(group);
  int bottom = group.top + group.height;
  ui::Control& bevel = *Find("SerButtonBevel");
  if (bevel.Visible()) {
    const int top = bottom + 4;
    for (const char* name : {"SerButtonBevel", "SerialButton", "ExtctrlButton"}) {
      ui::Control& x = *Find(name);
      ui::Rect r = x.Geometry();
      // The comparison goes through std::string because comparing two const char* would compare
      // addresses. The buttons sit 4 pixels below the top of the bevel.
      r.top = name == std::string("SerButtonBevel") ? top : top + 4;
      x.SetGeometry(r);
    }
    bottom = top + bevel.Geometry().height;
  }
  if (ui::Control* log = Find("MSG_FRAME")) {
    ui::Rect r = log->Geometry();
    r.top = bottom + 4;
    log->SetGeometry(r);
    bottom = r.top + r.height;
  }
  ui::StatusBar& bar = StatusMain();
  ui::Rect r = bar.Geometry();
  r.top = bottom + 4;
  bar.SetGeometry(r);
  SetClientSize(ClientWidth(), r.top + r.height);
}

// Every entry is looked up later through MenuEntry by the name given here. The entries created
// hidden are switched on or off by Create and by WithdrawReceiverInfo.
void TMainForm::BuildMenu() {
  ui::MenuItem& root = Menu();
  auto hidden = [](ui::MenuItem& m) { m.SetVisible(false); };

  ui::MenuItem& init = root.Add("MainMenu", "GPS Init");
  init.Add("SendConfiguration1", "Send Configuration");
  init.Add("ReceiveConfiguration1", "Receive Configuration");
  init.Add("CompareWithFile", "Compare with File...");
  hidden(init.Add("N0", "-"));
  hidden(init.Add("SendAlmanac", "Send Almanac"));
  hidden(init.Add("ReceiveAlmanac", "Receive Almanac"));
  init.Add("N1", "-");
  init.Add("InitUserParameter", "Init User Parameter");
  init.Add("InitSystemParameter", "Init System Parameter");
  init.Add("SetTimefromPC", "Set Time from PC");
  init.Add("ForceBootMode", "Force Boot Mode");
  init.Add("N3", "-");
  init.Add("SetTimezone1", "Set Timezone");
  init.Add("InitialPosition1", "Initial Position");
  init.Add("N5", "-");
  init.Add("CableLength", "Cable Length");
  hidden(init.Add("RxDistance", "Distance from TX"));
  init.Add("NavigationMode", "Navigation Mode");
  hidden(init.Add("ExtendedControls", "Extended Controls"));
  init.Add("SNSMode", "SNS Mode");
  hidden(init.Add("ReferenceSettings", "Reference Settings"));
  init.Add("Timescale", "Timescale");
  init.Add("N2", "-");
  init.Add("Exit1", "Exit");

  ui::MenuItem& outputs = root.Add("Outputs1", "Outputs");
  outputs.Add("Enable", "Enable Flags");
  outputs.Add("SerialParameter1", "Serial Parameter");
  outputs.Add("PulsesTimer1", "Pulses/Timer");
  outputs.Add("Synthesizer", "Synthesizer");
  hidden(outputs.Add("IRIG", "IRIG-Output"));
  hidden(outputs.Add("IgnoreLock", "Ignore Lock"));
  outputs.Add("GPIOSettings", "GPIO Settings");
  hidden(outputs.Add("HaveQuickSettings", "HaveQuick"));

  ui::MenuItem& conn = root.Add("Connetion1", "Connection");
  conn.Add("PCCOMParameter1", "Settings");
  conn.Add("ForceGpsConnection", "Enforce Connection");
  conn.Add("N6", "-");

  hidden(root.Add("SCUControl1", "SCU-Control"));

  ui::MenuItem& info = root.Add("Info1", "Info");
  info.Add("UsedSvs", "Used Sv's");
  hidden(info.Add("RecInfo", "Receiver Info"));
  hidden(info.Add("LANModuleInfo1", "LAN Module Info"));
  info.Add("Events", "Events");
  info.Add("N4", "-");
  info.Add("About", "About");

  ui::MenuItem& help = root.Add("Help1", "Help");
  help.Add("Help", "Help");
  help.Add("HelpLanGe", "Deutsch");
  help.Add("HelpLanEn", "English");

  MenuEntry("Exit1").on_click = [this] { Exit(); };
}

ui::MenuItem& TMainForm::MenuEntry(std::string_view name) {
  ui::MenuItem* m = FindMenu(name);
  // A misspelt or absent name throws instead of handing back a null entry.
  if (!m) throw std::logic_error("no menu entry " + std::string(name));
  return *m;
}

void TMainForm::Create() {
  SetCaption(std::string("QUARTELL v") + kVersionText);
  // The timer starts before anything else, so polling runs during the modal waits inside Connect.
  ctx_.host.StartTimer(kTimerIntervalMs, [this] { MyTimerHandler(); });
  timer_running_ = true;

  // The working directory is settled before the event file and the setup file are named through
  // WorkFile.
  SetupWorkingDirectory();
  ctx_.events.Open(ctx_.WorkFile(kEventFileName));

  ReadSetup(ctx_.setup, ctx_.WorkFile(kSetupFileName));
  // The port and the flags are overwritten whatever the setup file held. The non-blocking switch
  // selects the non-blocking flag; otherwise the address-check flag is used.
  ctx_.setup.network.port = 10001;
  ctx_.setup.network.flags = ctx_.HasSwitch(kSwSocketNonBlocking)
                                 ? link::NetworkSettings::kFlagNonBlocking
                                 : link::NetworkSettings::kFlagAddressCheck;
  SetPosition(ctx_.setup.left, ctx_.setup.top);

  ctx_.geodesy = geo::InitGeodesy();
  ctx_.receiver_info.model = 0;
  ctx_.string_types = {};
  // With the model reset to 0 and last_model at 0xFFFF, the first reply that carries a non-zero
  // model differs from last_model, so ReplyDispatcher calls rearrange_layout.
  ctx_.last_model = 0xFFFF;

  const bool alm = ctx_.HasSwitch(kSwAlm);
  MenuEntry("ExtendedControls").SetVisible(ctx_.HasSwitch(kSwExt));
  MenuEntry("N0").SetVisible(alm);
  MenuEntry("SendAlmanac").SetVisible(alm);
  MenuEntry("ReceiveAlmanac").SetVisible(alm);
  const bool buttons = ctx_.HasSwitch(kSwCommCntl);
  for (const char* name : {"SerialButton", "SerButtonBevel", "ExtctrlButton"})
    Find(name)->SetVisible(buttons);

  ApplyHelpLanguage();
  SetHelpContext(kMainHelpContext);
  MenuEntry("ForceGpsConnection").SetEnabled(ctx_.setup.connection_mode == kModeSerial);

  Connect();
  // In check mode, Connect always ends in Exit, so nothing else is set up.
  if (exited_) return;

  SetCommStateLabel();
  if (ctx_.HasSwitch(kSwMsgWin) && create_message_window) create_message_window();
}

void TMainForm::SetupWorkingDirectory() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Tries base/data as the current directory and creates it when entering fails. If it still
  // cannot be entered, a message is shown and working_dir becomes whatever directory is current,
  // or base if even that cannot be read.
  fs::path base = ctx_.start_dir.empty() ? fs::current_path(ec) : ctx_.start_dir;
  const fs::path data = base / "data";
  fs::current_path(data, ec);
  if (ec) {
    fs::create_directories(data, ec);
    fs::current_path(data, ec);
  }
  if (ec) ctx_.host.Message("No appropriate working direcory found !", "");
  ctx_.working_dir = fs::current_path(ec);
  if (ec) ctx_.working_dir = base;
}

void TMainForm::ApplyHelpLanguage() {
  const uint16_t lang = ctx_.setup.help_language;
  // Language 1 checks German and 0 checks English. Any other value checks neither entry and uses
  // the "en" folder.
  MenuEntry("HelpLanGe").SetChecked(lang == 1);
  MenuEntry("HelpLanEn").SetChecked(lang == 0);
  ctx_.host.SetHelpFolder((ctx_.program_dir / "help" / (lang == 1 ? "de" : "en")).string());
}

void TMainForm::SetStatus(const std::string& text) {
  StatusMain().SetText(text);
}

void TMainForm::SetCommStateLabel() {
  ui::Button& b = SerialButton();
  if (link::LinkIsOpen(ctx_.Link())) {
    b.SetCaption("Comm: active");
    b.SetFontColour(ui::kClDarkGreen);
  } else {
    b.SetCaption("Comm: Standby");
    b.SetFontColour(ui::kClRed);
  }
}

void TMainForm::FinishCheck(const std::string& text, const std::string& tail) {
  // Whoever started the check reads its outcome from this file: without it the check has not
  // happened, and that must not look like a clean end.
  if (!WriteResultFile(ctx_.WorkFile(kCheckResultFile), text, tail)) {
    check_result_lost_ = true;
    const std::string why = "Cannot write " + ctx_.WorkFile(kCheckResultFile).string();
    std::cerr << "QUARTELL: " << why << '\n';
  }
  Exit();
}

void TMainForm::Connect() {
  const bool check = ctx_.HasSwitch(kSwChkXptConn);
  SetupRecord& setup = ctx_.setup;

  if (check) {
    // The check always uses the network with non-blocking flags, whatever the stored setup says.
    setup.connection_mode = kModeNetwork;
    setup.network.flags = link::NetworkSettings::kFlagNonBlocking;
    std::ifstream in(ctx_.WorkFile(kCheckInputFile));
    if (!in) {
      ctx_.InstallIdleLink();
      FinishCheck("xptchk.dat missing");
      return;
    }
    std::string raw(32, '\0');
    in.read(raw.data(), 32);
    // Keeps only the bytes actually read; a 12-byte file, for example, leaves 12 bytes.
    raw.resize(static_cast<size_t>(in.gcount()));
    setup.network.ip = CheckAddress(raw);
    if (setup.network.ip.empty()) {
      ctx_.InstallIdleLink();
      FinishCheck("xptchk.dat invalid");
      return;
    }
  }

  ConnectSteps steps;
  // After the login callback the reply handler is cleared, so no later reply reaches a handler
  // left over from the login.
  steps.login = [this, check] {
    if (login) login(check);
    ctx_.reply_handler = nullptr;
  };
  steps.quiet_address_check = check;
  ConnectResult result = ConnectSequence(ctx_, steps);
  if (!check) {
    // A refused password is asked for again, on a new connection (the module dropped the old
    // one); Cancel ends it and leaves the program idle.
    while (result == ConnectResult::kLoginFailed && ctx_.password_refused && !exited_)
      result = ConnectSequence(ctx_, steps);
    // Cancelled: the operator wants no link now, not even the one lost before.
    if (result == ConnectResult::kLoginFailed) reconnect_.Stop();
    RefreshStatusText();
    return;
  }

  // The check counts as successful only when receiver info arrived within kCheckWaitTicks ticks
  // and no exchange is left pending; ReplyDispatcher sets receiver_info_received when that reply
  // comes.
  if (result == ConnectResult::kOpen && !ctx_.poll.exchange_pending) {
    ctx_.receiver_info_received = false;
    link::LinkRequest(ctx_.Link(), link::kCodePollLead);
    link::LinkRequest(ctx_.Link(), link::kCodeReceiverInfo);
    ctx_.ModalWait(kCheckWaitTicks, [this] { return ctx_.receiver_info_received; });
    const bool ok = !ctx_.poll.exchange_pending && ctx_.receiver_info_received;
    FinishCheck(setup.network.ip, ok ? "success" : "failed");
    return;
  }
  // Every other way through the check ends here: no link, or the password was refused.
  FinishCheck(setup.network.ip, "failed");
}

void TMainForm::Disconnect() {
  // Reconnection stops first, so the lost link is not brought back after the release is sent.
  reconnect_.Stop();
  link::LinkRequest(ctx_.Link(), link::kCodeLinkRelease);
  ctx_.InstallIdleLink();
}

void TMainForm::SerialButtonClick() {
  if (link::LinkIsOpen(ctx_.Link()))
    Disconnect();
  else
    Connect();
  // Connect may have ended in Exit, and then the label is no longer updated.
  if (!exited_) SetCommStateLabel();
}

void TMainForm::Exit() {
  // Exit runs at most once: Close at its end fires on_close, which calls Exit again and returns at
  // this check.
  if (exited_) return;
  exited_ = true;
  reconnect_.Stop();
  ctx_.setup.left = Left();
  ctx_.setup.top = Top();
  // The window position is saved into the setup before the release is sent, the timer is stopped
  // and the idle link replaces the current one.
  link::LinkRequest(ctx_.Link(), link::kCodeLinkRelease);
  ctx_.host.StopTimer();
  timer_running_ = false;
  ctx_.InstallIdleLink();
  // The connection check replaces the stored connection with the address under test; the
  // operator's own settings stay as they were.
  if (!ctx_.HasSwitch(kSwChkXptConn)) {
    if (WriteSetup(ctx_.setup, ctx_.WorkFile(kSetupFileName)) != 0)
      ctx_.host.Message("Cannot Write Setup !", "");
  }
  ctx_.host.Quit();
  if (!Closed()) Close(ui::ModalResult::Ok);
}

// Runs when the receiver-info countdown reaches zero without a fresh reply. The menu entries and
// state that depend on the receiver's model and features are withdrawn until receiver info arrives
// again.
void TMainForm::WithdrawReceiverInfo() {
  for (const char* name : {"PulsesTimer1", "Synthesizer", "CableLength"})
    MenuEntry(name).SetEnabled(false);
  for (const char* name :
       {"IRIG", "ReferenceSettings", "RecInfo", "GPIOSettings", "IgnoreLock", "HaveQuickSettings"})
    MenuEntry(name).SetVisible(false);
  ctx_.receiver_info.model = 0;
  ctx_.receiver_info.features = 0;
  ctx_.port_settings_known = false;
  ctx_.ignore_lock = 0;
}

void TMainForm::SendBurst() {
  link::Terminal& t = ctx_.Link();
  link::LinkRequest(t, link::kCodePollLead);
  link::LinkRequest(t, link::kCodeSoftwareRevision);
  link::LinkRequest(t, link::kCodeIdentText);
  link::LinkRequest(t, link::kCodeReceiverInfo);
  // The receiver mode is asked for only while the countdown is zero, that is when no current
  // receiver info is held.
  if (ctx_.poll.rx_info_countdown == 0) link::LinkRequest(t, link::kCodeReceiverMode);
  link::LinkRequest(t, link::kCodePositionXYZ);
  // The ignore-lock state is requested only from receivers that report that feature, and the LAN
  // module identity only over a network connection.
  if (ctx_.receiver_info.HasFeature(kFeatureIgnoreLock))
    link::LinkRequest(t, link::kCodeIgnoreLockState);
  if (ctx_.setup.connection_mode == kModeNetwork)
    link::LinkRequest(t, link::kCodeLanModuleIdentity);
}

// Example: "connected to " plus the IP address or the serial port name, with "( CLK2 )" appended
// when an SCU is present and its messages come from clock 2, "( CLK1 )" otherwise.
void TMainForm::RefreshStatusText() {
  if (!link::LinkIsOpen(ctx_.Link())) {
    SetStatus(kNoConnectionText);
    return;
  }
  std::string text = "connected to ";
  text += ctx_.setup.connection_mode == kModeNetwork ? ctx_.setup.network.ip
                                                     : ctx_.setup.serial.port_name;
  if (ctx_.poll.scu_present) {
    text += ctx_.scu_status.MessagesFromClock2() ? "( CLK2 )" : "( CLK1 )";
  }
  SetStatus(text);
}

void TMainForm::MyTimerHandler() {
  PollState& poll = ctx_.poll;
  ctx_.host.SetTimerInterval(kTimerIntervalMs);
  if (poll.wait_countdown > 0) --poll.wait_countdown;
  // A copy: the transfer may end itself here.
  if (ctx_.transfer_tick) std::function<void()>(ctx_.transfer_tick)();
  // While the link is busy, only the wait countdown and the transfer tick advance; nothing is
  // polled.
  if (poll.link_busy) return;
  ctx_.WatchLink();

  // The countdown pauses while an exchange is pending and is reloaded to kRxInfoReload by each
  // receiver-info reply.
  if (poll.rx_info_countdown != 0 && !poll.exchange_pending) {
    --poll.rx_info_countdown;
    if (poll.rx_info_countdown == 0) WithdrawReceiverInfo();
  }

  ++poll.poll_counter;
  // The burst goes out on the eleventh tick. While an exchange is pending the counter stays above
  // 10, so the burst is sent on the first tick after the exchange ends; the status text is
  // refreshed on each of these ticks.
  if (poll.poll_counter > 10) {
    if (!poll.exchange_pending) {
      poll.poll_counter = 0;
      SendBurst();
    }
    RefreshStatusText();
  }

  // The handlers called from Poll may replace the link: fetch it anew afterwards.
  link::LinkPoll(ctx_.Link(), link::Terminal::kPollBufferSize);
  // A return of -1 from LinkAliveTick counts as silence beyond kSilenceLimit.
  const bool silent = link::LinkAliveTick(ctx_.Link(), kSilenceLimit) == -1;
  if (silent) {
    // Without any link there is nothing to lose: the status bar says how to connect instead.
    if (link::LinkIsOpen(ctx_.Link()))
      SetStatus("Communication lost !");
    else
      SetStatus(kNoConnectionText);
    GroupBox1().SetFontColour(ui::kClRed);
  } else {
    GroupBox1().SetFontColour(ui::kClBlack);
  }
  const std::string reconnecting = reconnect_.Tick(silent);
  // Tick returns the reconnection text to show, or an empty string when there is none.
  if (!reconnecting.empty()) SetStatus(reconnecting);
  // What is shown stays marked as stale until the link is back, whichever link object (a new
  // one silent only since the last attempt) is in place meanwhile.
  if (reconnect_.Pending()) GroupBox1().SetFontColour(ui::kClRed);
  if (exited_) return;
  // The values shown, here and in the open window, are current only while the clock answers.
  const bool stale = silent || reconnect_.Pending() || !link::LinkIsOpen(ctx_.Link());
  ctx_.poll.stale = stale;
  SetStale(stale);
  if (ctx_.live_window) ctx_.live_window->SetStale(stale);
  // after_tick gets true while a reconnection is pending or while an open link has gone silent.
  if (after_tick) after_tick(reconnect_.Pending() || (silent && link::LinkIsOpen(ctx_.Link())));

  // While the flag is set, each tick counts up. The reply handler resets the count to 0; once the
  // old count exceeds kPresenceTicks the flag clears, and the entry is hidden on the next tick.
  auto presence = [this](bool& flag, uint32_t& ticks, const char* entry) {
    ui::MenuItem& m = MenuEntry(entry);
    if (flag) {
      m.SetVisible(true);
      if (ticks++ > kPresenceTicks) flag = false;
    } else {
      m.SetVisible(false);
    }
  };
  presence(poll.scu_present, poll.scu_ticks, "SCUControl1");
  presence(poll.lan_present, poll.lan_ticks, "LANModuleInfo1");

  // Whenever the current link has no text-line handler, for example after the link was replaced,
  // the form's handler is set on it again.
  if (ctx_.HasSwitch(kSwMsgWin) && !ctx_.Link().OnTextLine && text_line_handler)
    ctx_.Link().OnTextLine = text_line_handler;
}

void TMainForm::ReplyDispatcher(const link::LinkFrame& frame, uint16_t code) {
  // A reply too short for the record its receiver reads is passed over by that receiver only;
  // the others still get it, and the link goes on.
  auto deliver = [&frame, code](const ReplyHandler& h) {
    try {
      h(frame, code);
    } catch (const link::FieldOutOfRange&) {
    }
  };
  // Copies, so that a handler may empty its own slot while it runs.
  if (ctx_.config_transfer) {
    // A running transfer takes every reply. Neither the poll bookkeeping nor the status handler
    // sees it until the transfer's slot is empty.
    deliver(ReplyHandler(ctx_.config_transfer));
    return;
  }
  if (ctx_.almanac_transfer) {
    deliver(ReplyHandler(ctx_.almanac_transfer));
    return;
  }
  // The layout is rearranged only for a known, non-zero model that differs from last_model.
  if (ctx_.receiver_info.model != 0 && ctx_.receiver_info.model != ctx_.last_model &&
      rearrange_layout)
    rearrange_layout();
  if (ctx_.reply_handler) deliver(ReplyHandler(ctx_.reply_handler));

  // What the poll cycle itself keeps of the replies; the status display does the rest.
  PollState& poll = ctx_.poll;
  switch (code) {
    case link::kCodeReceiverInfo:
      // Every receiver-info reply restarts the countdown that would otherwise withdraw the
      // receiver info.
      poll.rx_info_countdown = kRxInfoReload;
      ctx_.receiver_info_received = true;
      break;
    case link::kCodeScu:
      // The SCU record is taken only when both the declared length and the payload match its size.
      // A shorter or different frame leaves the SCU state and its presence count as they were, but
      // the status handler still gets the reply.
      if (frame.len == link::ScuStatusRecord::kSize &&
          frame.payload.size() >= link::ScuStatusRecord::kSize) {
        ctx_.scu_status = link::ScuStatusRecord::Decode(frame.payload);
        poll.scu_present = true;
        poll.scu_ticks = 0;
      }
      break;
    case link::kCodeLanModuleIdentity:
      poll.lan_present = true;
      poll.lan_ticks = 0;
      break;
    default:
      break;
  }
  // Unlike the other handlers, the status handler is called through its slot, not through a copy.
  if (status_handler) deliver(status_handler);
}

}  // namespace quartell::core
