// The signal changeover unit's window: the unit's status and mode lamps from the status record it
// sends by itself, and the buttons that send its control commands at once (no Send, no Refresh,
// no edit state).
#pragma once

#include <cstdint>

#include "core/parameter_panel.h"
#include "link/scu_record.h"
#include "ui/form.h"

namespace quartell::reference {

inline constexpr int kScuHelpContext = 34;

// The "off" colour of the unit's lamps: the dialog background.
inline constexpr ui::Colour kScuLampOff = ui::kClBtnFace;

class TSCUPanel : public ui::Form {
 public:
  explicit TSCUPanel(core::AppContext& ctx);

  // The reply handler: only status records of exactly 16 bytes change the window.
  void OnReply(const link::LinkFrame& frame, uint16_t code);
  // The lamps and buttons for one status record.
  void ShowStatus(const link::ScuStatusRecord& r);

  // The four control buttons and the two message-source buttons send the record of their row.
  void OnCntlClick(const link::ScuControlRecord& cmd);
  void MsgSrcSelectClick(const link::ScuControlRecord& cmd);

  ui::Lamp& LampNamed(const char* name) const { return Get<ui::Lamp>(name); }

 private:
  void SendControl(const link::ScuControlRecord& cmd);
  ui::Lamp& AddLamp(const char* name, ui::Control* group, int top, const char* caption,
                    ui::Colour colour);

  core::AppContext& ctx_;
};

// Opens the window modally with its reply handler in the main window's slot.
void OpenScuPanel(core::AppContext& ctx);

}  // namespace quartell::reference
