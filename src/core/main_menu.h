// The main window's menu commands: the windows each entry opens, the confirmed clock commands,
// "Set Time from PC", "Ignore Lock", the connect button, the help entries and the hidden key
// sequence that unlocks the extended satellite view.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/app_context.h"
#include "core/main_form.h"
#include "core/status_display.h"

namespace quartell::core {

// Virtual key codes of the hidden sequence.
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkS = 'S';

// The time record "Set Time from PC" sends for the given moment: the PC's local time, fraction
// 0, and the PC's standard-time difference to UTC in whole hours, positive west of UTC.
TimeRecord PcTimeRecord(std::chrono::system_clock::time_point now);

class MainMenu {
 public:
  // Connects every entry, the two buttons and the key events of the main window to a new menu
  // object (kept alive by those handlers); a later call replaces the earlier one's handlers.
  // Windows open through the openers registered in `ctx.windows` at the time of the click.
  static std::shared_ptr<MainMenu> Install(AppContext& ctx, TMainForm& form);
  MainMenu(AppContext& ctx, TMainForm& form);

  // Yes/No "Are you sure ?" with the entry's name as caption; Yes sends the bare request.
  void ConfirmedCommand(const char* caption, uint16_t code);
  void SetTimefromPCClick();
  void IgnoreLockClick();
  void SerialButtonClick();
  void HelpClick();
  void HelpLanGeClick();
  void HelpLanEnClick();
  void SetTimezoneClick();
  void SerialParameterClick();
  void PulsesTimerClick();
  void UsedSvsClick();
  void PCCOMParameterClick();
  // An entry that opens one window: its opener by the entry's name.
  void OpenByEntry(const std::string& entry);

  void OnKeyDown(int key);
  void OnKeyUp(int key);
  // 0 idle, 1 Control, 2 Control and Shift, 3 Control, Shift and 'S'.
  int KeyState() const { return key_state_; }

 private:
  bool Open(const std::string& key);
  void SetSatelliteCountColour(ui::Colour c);

  AppContext& ctx_;
  TMainForm& form_;
  int key_state_ = 0;
};

}  // namespace quartell::core
