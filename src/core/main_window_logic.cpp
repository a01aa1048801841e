#include "core/main_window_logic.h"

#include <memory>
#include <string>

#include "core/main_menu.h"
#include "core/msg_frame.h"
#include "core/security_panel.h"
#include "core/status_display.h"

namespace quartell::core {

namespace {

constexpr int kMessageWindowGap = 4;

// What the main window's hooks share; kept alive by the hooks themselves.
struct MainWindowLogic {
  MainWindowLogic(AppContext& ctx, TMainForm& form) : status(ctx, form) {}
  StatusDisplay status;
  std::unique_ptr<TMSG_FRAME> messages;
};

void CreateMessageWindow(TMainForm& form, MainWindowLogic& logic) {
  if (logic.messages) return;
  const ui::Rect group = form.GroupBox1().Geometry();
  // The connect buttons ("commcntl") sit right below the status group too: the log goes below
  // them, so that neither hides the other, and the window grows by the difference as well.
  ui::Rect above = group;
  if (const ui::Control* bevel = form.Find("SerButtonBevel"); bevel && bevel->Visible())
    above = bevel->Geometry();
  const int below = (above.top + above.height) - (group.top + group.height);
  logic.messages =
      std::make_unique<TMSG_FRAME>(form, group.left, above.top + above.height + kMessageWindowGap);
  const int extra = TMSG_FRAME::kHeight - kMessageWindowGap + below;
  form.SetClientSize(form.ClientWidth(), form.ClientHeight() + extra);
  // The status bar stays at the bottom edge of the taller window.
  ui::StatusBar& bar = form.StatusMain();
  ui::Rect r = bar.Geometry();
  r.top += extra;
  bar.SetGeometry(r);
}

}  // namespace

void InstallMainWindowLogic(AppContext& ctx, TMainForm& form) {
  auto logic = std::make_shared<MainWindowLogic>(ctx, form);
  MainMenu::Install(ctx, form);
  form.status_handler = [logic](const link::LinkFrame& frame, uint16_t code) {
    logic->status.OnReply(frame, code);
  };
  form.rearrange_layout = [logic] { logic->status.RearrangeLayout(); };
  form.login = [&ctx](bool check_mode) { RunNetworkLogin(ctx, check_mode); };
  form.create_message_window = [logic, &form] { CreateMessageWindow(form, *logic); };
  form.text_line_handler = [logic](const char* line) {
    if (logic->messages) logic->messages->OnTextLine(line);
  };
  form.Reconnect().log = [logic](const std::string& line, ui::Colour colour) {
    if (logic->messages) logic->messages->MainEdit().Append(line, colour);
  };
}

}  // namespace quartell::core
