// The connection settings window: a PC serial port or the network address of the clock's LAN
// module, the module search and the module's address assignment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "setup/lan_search.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr int kComPortHelpContext = 29;
inline constexpr int kSerialModeHelpContext = 3;
inline constexpr int kNetworkModeHelpContext = 30;
inline constexpr int kModuleSettingsHelpContext = 31;

// What the send of the module settings waits: after the record, and then for the module to
// restart with its new address (in steps of the progress bar).
inline constexpr int kAfterSettingsTicks = 25;
inline constexpr int kRestartSteps = 30;
inline constexpr int kRestartStepTicks = 5;

// Module list icons.
enum ModuleIcon : int {
  kIconSearching = 0,
  kIconModule = 1,
  kIconCurrentModule = 2,
  kIconError = 3,
};

class TComPortPanel : public ui::Form {
 public:
  // Builds the window and probes the serial ports (the link's own port released for the probe
  // and connected again after it, in serial mode).
  explicit TComPortPanel(core::AppContext& ctx);

  // The search and the address assignment; tests put their own here.
  std::function<int(std::vector<uint32_t>& found, uint16_t network_port)> search =
      [](std::vector<uint32_t>& found, uint16_t port) { return SearchModules(found, port); };
  std::function<ArpOutcome(uint32_t ip, uint32_t mask, const MacAddress& mac)> arp_assign =
      ArpAssign;

  // The window's reply handler: the chained handler first, then the module settings (0x0800).
  void OnReply(const link::LinkFrame& frame, uint16_t code);

  void ConnModeClick();
  void ChangeButtonClick();
  void ComConfirmButtonClick();
  void FindButtonClick();
  void ModuleListSelect();
  void cbUseMacIDClick();
  void SendIPSettingsButtonClick();
  void OnKeyDown(int key);
  void OnKeyUp(int key);

  // The controls into the setup record (the file is written at the program's end).
  void ApplyControls();
  // The connect sequence, with the password dialog's replies passed on by this window.
  void Connect();

  bool ModuleListExists() const { return module_list_exists_; }
  bool ControlHeld() const { return control_held_; }
  const core::ReplyHandler& ChainedHandler() const { return chained_; }
  int NarrowWidth() const;

 private:
  void Probe();
  void OnShow();
  void RunSearch();
  void ShowModules(int result, const std::vector<uint32_t>& found);
  void Telnet(const std::string& address);
  void Relayout();
  void EnableConnectionControls(bool on);
  void WaitTicks(int ticks);

  core::AppContext& ctx_;
  core::ReplyHandler chained_;
  bool module_list_exists_ = false;
  bool control_held_ = false;
};

}  // namespace quartell::setup
