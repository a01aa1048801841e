// The main window: the clock status group, the status bar, the connect buttons, the menu, the
// 200 ms heartbeat and the reply dispatcher, the connect routine and the program end.
//
// The constructor only builds controls and menu. Before Create() runs, the window logic fills the
// hooks below (InstallMainWindowLogic); an empty hook does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/app_context.h"
#include "core/reconnect.h"
#include "ui/form.h"

namespace quartell::core {

inline constexpr const char* kVersionText = "2.28";
inline constexpr int kMainHelpContext = 4;
// The status bar of a program without a link: what is the matter and how to connect.
inline constexpr const char* kNoConnectionText =
    "no connection ! Choose Connection > Settings to connect";

class TMainForm : public ui::Form {
 public:
  explicit TMainForm(AppContext& ctx);
  ~TMainForm() override;

  // The creation steps: caption, timer, working directory, setup file, position, switches,
  // help language, connect, communication label, message window. In connection check mode the
  // check runs here to its end and the window closes (Exited() is true afterwards).
  void Create();

  // --- hooks filled by the window logic ---
  // The main window's own handling of a reply (last step of the dispatcher).
  ReplyHandler status_handler;
  // Arranges the status layout for the receiver kind (called when the model word is known).
  std::function<void()> rearrange_layout;
  // Opens the network password dialog after a network link opened: fills ctx.reply_handler with
  // the dialog's handler and shows it modally; with check_mode true it confirms the default
  // password `tarvenol` without showing anything. Returns when done; the slot is emptied after.
  std::function<void(bool check_mode)> login;
  // Builds the message window below the status group (and makes this window taller).
  std::function<void()> create_message_window;
  // The message window's line handler; installed on the link by the tick while the link has none.
  link::TextLineHandler text_line_handler;
  // Called at the end of every tick with whether the clock is out of reach: a silent line, or a
  // lost link the reconnect is recovering.
  std::function<void(bool lost)> after_tick;

  // --- the heartbeat and the dispatcher ---
  void MyTimerHandler();
  void ReplyDispatcher(const link::LinkFrame& frame, uint16_t code);
  // Withdraws the receiver-dependent menu entries and facts (receiver-info countdown ran out).
  void WithdrawReceiverInfo();

  // Closes the gaps of the status group: the rows shown follow one another (a long-wave receiver
  // has no position rows, a clock may have no capture inputs), the group ends below the last,
  // and what stands below it (the connect buttons, the message window, the status bar) moves
  // up, the window with them.
  void ArrangeStatusRows();

  // The simple text of StatusMain.
  void SetStatus(const std::string& text);
  // SerialButton: "Comm: active" in green while the link is open, "Comm: Standby" in red.
  void SetCommStateLabel();

  // The connect routine, and the disconnect of the connect button.
  void Connect();
  void Disconnect();
  // The connect button: disconnects an open link or connects, then updates its own caption.
  void SerialButtonClick();
  // Sets the help folder for the help language of the setup record and its check marks.
  void ApplyHelpLanguage();

  // The program end: position stored, link released, timer stopped, link destroyed, setup
  // written, host asked to quit. Runs once; later calls do nothing.
  void Exit();
  bool Exited() const { return exited_; }
  // What the program should end with: 0, or 1 when the connection check could not write its
  // result file.
  int ExitCode() const { return check_result_lost_ ? 1 : 0; }

  AppContext& Ctx() { return ctx_; }
  Reconnector& Reconnect() { return reconnect_; }
  // The menu entry of that name; throws std::logic_error when there is none.
  ui::MenuItem& MenuEntry(std::string_view name);
  ui::GroupBox& GroupBox1() { return Get<ui::GroupBox>("GroupBox1"); }
  ui::StatusBar& StatusMain() { return Get<ui::StatusBar>("StatusMain"); }
  ui::Button& SerialButton() { return Get<ui::Button>("SerialButton"); }

 private:
  void BuildControls();
  void BuildMenu();
  void SetupWorkingDirectory();
  // Connection check mode: writes the result file and closes the window.
  void FinishCheck(const std::string& text, const std::string& tail = {});
  void SendBurst();
  void RefreshStatusText();

  AppContext& ctx_;
  Reconnector reconnect_{ctx_};
  bool exited_ = false;
  bool timer_running_ = false;
  bool check_result_lost_ = false;
};

}  // namespace quartell::core
