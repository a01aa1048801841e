// The life cycle every parameter window shares: opened modally from the menu with its reply
// handler in the main window's slot, a lamp and a label telling whether what is shown is being
// fetched, fresh from the clock or edited, and the exchange-pending flag that holds back the
// periodic polling while the window awaits a reply.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "core/app_context.h"
#include "ui/form.h"

namespace quartell::core {

// Edit states of LedCntl.
enum EditState : int {
  kStateChanged = 0,  // yellow "!" "Changed"
  kStateUpdated = 1,  // green "Updated"
  kStateReceive = 2,  // red "Receive"
  kStateDefault = 3,  // blue "i" "Default", only where enabled
};

inline constexpr const char* kUnsavedQuestion = "Values have not been saved ! Save them now ?";

class ParameterPanel : public ui::Form {
 public:
  // Places Led1 and State at the given spot (form pixels). `with_default_state` enables state 3.
  ParameterPanel(AppContext& ctx, std::string class_name, std::string caption, int client_width,
                 int client_height, ui::Rect led_rect = {8, 8, 17, 17},
                 bool with_default_state = false);
  ~ParameterPanel() override = default;

  AppContext& Ctx() { return ctx_; }
  link::Terminal& Link() { return ctx_.Link(); }
  ui::Lamp& Led1;
  ui::Label& State;

  // Sets the edit state; an unknown state (or 3 where it is not enabled) gives state 0.
  void LedCntl(int state);
  int EditStateNow() const { return state_; }

  bool Unsaved() const { return unsaved_; }
  void SetUnsaved(bool on) { unsaved_ = on; }

  // The handler shared by the edit controls: state "Changed" and unsaved edits.
  void AnyControlChanged();
  // Connects every edit, list, check box, radio group and spinner that has no change handler of
  // its own to AnyControlChanged. Call once after the controls are built.
  void WatchControls();
  // Asks the unsaved-changes question when the tabs are about to change.
  void WatchTabs(ui::TabControl& tabs);
  // The tab control's changing handler: true allows the change. With unsaved edits it asks; Yes
  // saves the current tab (SaveCurrentTab) and keeps it, No discards the edits and allows it.
  bool TabChanging();

  // The reply handler the dispatcher calls while the panel is open (after transfers, before the
  // main window's own handling). Any code arrives here; a panel picks its own.
  virtual void OnReply(const link::LinkFrame& frame, uint16_t code);

  // Send helpers through the program's link.
  void Request(uint16_t code) { link::LinkRequest(Link(), code); }
  void SendWord(uint16_t code, uint16_t value) { link::LinkSendWord(Link(), code, value); }
  void SendRecord(uint16_t code, std::span<const uint8_t> record) {
    Link().SendRecord(code, record);
  }

  // The usual steps: an exchange begins (pending set, state "Receive") ...
  void BeginExchange();
  // ... and its reply has been shown (state "Updated", edits gone, pending cleared).
  void ReplyShown();

  // Sets the exchange-pending flag, sends the record, shows "Receive" and requests the record
  // again (a bare request of `read_code`) so the window shows what the clock stored.
  void SendAndReadBack(uint16_t write_code, std::span<const uint8_t> record, uint16_t read_code);
  // The same for indexed records: the read-back asks for element `index`.
  void SendAndReadBackElement(uint16_t write_code, std::span<const uint8_t> record,
                              uint16_t read_code, uint16_t index);

 protected:
  // Life-cycle events: the base installs on_activate/on_close to call these.
  virtual void OnActivate() {}
  // The base clears the exchange-pending flag; overrides call it too.
  virtual void OnClose();
  // What Yes to the tab-change question does: send the current tab's record like Send.
  virtual void SaveCurrentTab() {}

 private:
  AppContext& ctx_;
  bool with_default_state_;
  int state_ = -1;
  bool unsaved_ = false;
};

// Runs the menu handler's steps for a panel of type P built from (ctx, args...): create, fill the
// reply handler slot, show modally, empty the slot, destroy.
template <class P, class... Args>
ui::ModalResult OpenPanel(AppContext& ctx, Args&&... args) {
  auto panel = std::make_unique<P>(ctx, std::forward<Args>(args)...);
  P* raw = panel.get();
  ReplySlot slot(ctx, [raw](const link::LinkFrame& f, uint16_t code) { raw->OnReply(f, code); });
  LiveSlot live(ctx, *panel);
  return ctx.host.ShowModal(*panel);
}

// The same for a window that is not a ParameterPanel but has a reply handler (or none).
ui::ModalResult OpenWindow(AppContext& ctx, ui::Form& form, ReplyHandler handler);

}  // namespace quartell::core
