/*
 * Connects the main window's menu entries, buttons and keys to one shared MainMenu and carries out
 * the commands behind them. Entries that open a window go through Open, which looks up an opener
 * in ctx_.windows by name at the moment of the click. The clock commands go straight to
 * ctx_.Link(), and some are followed by a modal wait for the reply. Key presses drive a small
 * state machine whose last state turns the satellite count labels green and lets "Used Svs" set
 * kSwSvs. PcTimeRecord builds the record that "Set Time from PC" sends.
 */
#include "core/main_menu.h"

#include <array>
#include <ctime>
#include <string>

#include "link/codes.h"

namespace quartell::core {

namespace {

constexpr int kSetTimeWaitTicks = 6;
constexpr int kIgnoreLockWaitTicks = 5;
constexpr int kMinSatelliteViewType = 5;

bool Contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

TimeRecord PcTimeRecord(std::chrono::system_clock::time_point now) {
  // to_time_t gives whole seconds, so the fraction below stays 0. tzset is called before
  // localtime_r because localtime_r need not read the zone settings itself, and both the local
  // fields and `timezone` depend on them.
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::tzset();
  ::localtime_r(&t, &local);
  TimeRecord r;
  r.channel = TimeRecord::kCurrentTime;
  r.time.year = static_cast<uint16_t>(local.tm_year + 1900);
  r.time.month = static_cast<uint8_t>(local.tm_mon + 1);
  r.time.day = static_cast<uint8_t>(local.tm_mday);
  r.time.year_day = 0;
  r.time.hour = static_cast<uint8_t>(local.tm_hour);
  r.time.minute = static_cast<uint8_t>(local.tm_min);
  r.time.second = static_cast<uint8_t>(local.tm_sec);
  r.time.fraction = 0;
  // `timezone` holds the standard-time difference in seconds, positive west of UTC.
  r.time.offset = static_cast<int32_t>(::timezone / 3600);
  // Example: with `timezone` at -19800 (5 h 30 min east of UTC), the integer division truncates
  // toward zero and the offset becomes -5, so the half hour is lost. Daylight saving time is not
  // counted, because `timezone` is the standard-time difference.
  return r;
}

MainMenu::MainMenu(AppContext& ctx, TMainForm& form) : ctx_(ctx), form_(form) {}

std::shared_ptr<MainMenu> MainMenu::Install(AppContext& ctx, TMainForm& form) {
  // The click handlers below capture this shared_ptr, so the menu stays alive even after the
  // caller drops the returned pointer.
  auto menu = std::make_shared<MainMenu>(ctx, form);
  // The file commands run without a window of their own and report on the status bar.
  ctx.set_status = [&form](const std::string& text) { form.SetStatus(text); };
  // Binds an entry to a member function through a pointer to member. Every name used must exist,
  // since MenuEntry throws std::logic_error otherwise.
  auto on = [&form, menu](const char* entry, void (MainMenu::*handler)()) {
    form.MenuEntry(entry).on_click = [menu, handler] { ((*menu).*handler)(); };
  };
  auto confirmed = [&form, menu](const char* entry, const char* caption, uint16_t code) {
    form.MenuEntry(entry).on_click = [menu, caption, code] {
      menu->ConfirmedCommand(caption, code);
    };
  };
  confirmed("InitUserParameter", "Init User Parameter", link::kCodeInitUserParameters);
  confirmed("InitSystemParameter", "Init System Parameter", link::kCodeInitSystemParameters);
  confirmed("ForceBootMode", "Force Boot Mode", link::kCodeForceBootMode);
  on("SetTimefromPC", &MainMenu::SetTimefromPCClick);
  on("IgnoreLock", &MainMenu::IgnoreLockClick);
  on("SetTimezone1", &MainMenu::SetTimezoneClick);
  on("SerialParameter1", &MainMenu::SerialParameterClick);
  on("PulsesTimer1", &MainMenu::PulsesTimerClick);
  on("UsedSvs", &MainMenu::UsedSvsClick);
  on("PCCOMParameter1", &MainMenu::PCCOMParameterClick);
  on("Help", &MainMenu::HelpClick);
  on("HelpLanGe", &MainMenu::HelpLanGeClick);
  on("HelpLanEn", &MainMenu::HelpLanEnClick);
  // The names are string literals, so the captured pointer stays valid. Each click looks up the
  // opener of the same name, and nothing happens when none is registered at that time.
  for (const char* entry : {"SendConfiguration1",
                            "ReceiveConfiguration1",
                            "CompareWithFile",
                            "SendAlmanac",
                            "ReceiveAlmanac",
                            "InitialPosition1",
                            "CableLength",
                            "RxDistance",
                            "NavigationMode",
                            "ExtendedControls",
                            "SNSMode",
                            "ReferenceSettings",
                            "Timescale",
                            "Enable",
                            "Synthesizer",
                            "IRIG",
                            "GPIOSettings",
                            "HaveQuickSettings",
                            "ForceGpsConnection",
                            "SCUControl1",
                            "RecInfo",
                            "LANModuleInfo1",
                            "About",
                            "Events"}) {
    form.MenuEntry(entry).on_click = [menu, entry] { menu->OpenByEntry(entry); };
  }
  form.MenuEntry("Exit1").on_click = [&form] { form.Exit(); };

  form.SerialButton().on_click = [menu] { menu->SerialButtonClick(); };
  // This button shares the opener of the "ExtendedControls" entry.
  form.Get<ui::Button>("ExtctrlButton").on_click = [menu] {
    menu->OpenByEntry("ExtendedControls");
  };
  form.on_key_down = [menu](int key) { menu->OnKeyDown(key); };
  form.on_key_up = [menu](int key) { menu->OnKeyUp(key); };
  return menu;
}

bool MainMenu::Open(const std::string& key) {
  auto it = ctx_.windows.find(key);
  if (it == ctx_.windows.end() || !it->second) return false;
  // The call runs on a copy, so an opener that replaces or erases its own map entry does not
  // destroy the function it is running in.
  std::function<void()> open = it->second;
  open();
  return true;
}

void MainMenu::OpenByEntry(const std::string& entry) {
  Open(entry);
}

void MainMenu::ConfirmedCommand(const char* caption, uint16_t code) {
  if (ctx_.host.Message("Are you sure ?", caption, ui::Buttons::YesNo, ui::Icon::Question) !=
      ui::Answer::Yes)
    return;
  link::LinkRequest(ctx_.Link(), code);
}

void MainMenu::SetTimefromPCClick() {
  if (ctx_.host.Message("Are you sure ?", "Set initial time", ui::Buttons::YesNo,
                        ui::Icon::Question) != ui::Answer::Yes)
    return;
  // exchange_pending stays true through both sends and the wait between them, and is cleared only
  // after the second send.
  ctx_.poll.exchange_pending = true;
  std::array<uint8_t, TimeRecord::kSize> bytes{};
  PcTimeRecord(ctx_.host.Now()).Encode(bytes);
  ctx_.Link().SendRecord(link::kCodeTimeRecord, bytes);
  ctx_.ModalWait(kSetTimeWaitTicks);
  // The same bytes go out again after the wait, so the second record carries the moment read
  // before the wait, not a fresh time.
  ctx_.Link().SendRecord(link::kCodeTimeRecord, bytes);
  ctx_.poll.exchange_pending = false;
}

void MainMenu::IgnoreLockClick() {
  // Sends the opposite of the current state: 0 becomes 1, and any nonzero value becomes 0. The
  // request that follows reads the state back, and the 5-tick wait leaves time for the reply.
  link::LinkSendWord(ctx_.Link(), link::kCodeIgnoreLockState, ctx_.ignore_lock == 0 ? 1 : 0);
  link::LinkRequest(ctx_.Link(), link::kCodeIgnoreLockState);
  ctx_.ModalWait(kIgnoreLockWaitTicks);
}

void MainMenu::SerialButtonClick() {
  if (link::LinkIsOpen(ctx_.Link())) {
    form_.Disconnect();
  } else {
    form_.Connect();
  }
  // The caption is refreshed on both paths, after the link state has changed.
  form_.SetCommStateLabel();
}

void MainMenu::HelpClick() {
  ctx_.host.ShowHelpContents();
}

void MainMenu::HelpLanGeClick() {
  ctx_.setup.help_language = 1;
  form_.ApplyHelpLanguage();
}

void MainMenu::HelpLanEnClick() {
  ctx_.setup.help_language = 0;
  form_.ApplyHelpLanguage();
}

void MainMenu::SetTimezoneClick() {
  const std::string ident = ctx_.receiver_info.ModelName();
  // Long-wave receivers (except the 180 models) keep their zone in the time code window.
  Open(Contains(ident, "QLW") && !Contains(ident, "180") ? "TTZcodePanel" : "TTzPanel");
}

void MainMenu::SerialParameterClick() {
  // Model 0 opens TSerialParmPanel. Any other model opens TSerialPrm only once port settings are
  // known; otherwise the click does nothing.
  if (ctx_.receiver_info.model == 0) {
    Open("TSerialParmPanel");
  } else if (ctx_.port_settings_known) {
    Open("TSerialPrm");
  }
}

void MainMenu::PulsesTimerClick() {
  Open(ctx_.receiver_info.model != 0 ? "TProgOutPanel" : "TTimerPanel");
}

void MainMenu::UsedSvsClick() {
  // The sequence must still be held (state 3) at the moment of the click. The switch is only added
  // here, never removed, and the window opens only for receiver types 5 and up, whether or not the
  // switch is set.
  if (key_state_ == 3) ctx_.switches |= kSwSvs;
  if (ctx_.receiver_type >= kMinSatelliteViewType) Open("TSvInfoPanel");
}

void MainMenu::PCCOMParameterClick() {
  Open("PCCOMParameter1");
  // The entry is updated after the opener returns, so it reflects the connection mode as it stands
  // at that point.
  form_.MenuEntry("ForceGpsConnection").SetEnabled(ctx_.setup.connection_mode == kModeSerial);
}

void MainMenu::SetSatelliteCountColour(ui::Colour c) {
  form_.Get<ui::Label>("SvsInView").SetFontColour(c);
  form_.Get<ui::Label>("GoodSvs").SetFontColour(c);
}

void MainMenu::OnKeyDown(int key) {
  // Each key must follow the one before it: Control, then Shift, then S. Any other key in states 0
  // to 2 starts the sequence over, and state 3 holds until a key is released. Example: Control
  // followed by S gives 1, then 0.
  if (key_state_ == 0 && key == kVkControl) {
    key_state_ = 1;
  } else if (key_state_ == 1 && key == kVkShift) {
    key_state_ = 2;
  } else if (key_state_ == 2 && key == kVkS) {
    key_state_ = 3;
    SetSatelliteCountColour(ui::kClGreen);
  } else if (key_state_ != 3) {
    key_state_ = 0;
  }
}

void MainMenu::OnKeyUp(int) {
  // Releasing any key, including one of the three, ends the sequence and restores black.
  key_state_ = 0;
  SetSatelliteCountColour(ui::kClBlack);
}

}  // namespace quartell::core
