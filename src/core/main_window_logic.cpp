#include "core/main_window_logic.h"

#include <memory>
#include <string>

#include "core/event_detector.h"
#include "core/event_window.h"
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
  EventDetector detector;
  std::unique_ptr<TMSG_FRAME> messages;
};

// The clock as the status group names it: identification and serial number, once they came.
std::string ClockIdentity(TMainForm& form) {
  auto shown = [&form](const char* name) {
    std::string text = form.Get<ui::Label>(name).Caption();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text == "?" || text == "N/A" || text == "see GPS-Ident" ? std::string() : text;
  };
  const std::string ident = shown("GpsIdent");
  const std::string serial = shown("GpsSerNo");
  if (ident.empty()) return serial;
  return serial.empty() ? ident : ident + " " + serial;
}

std::string AlarmCountText(int alarms) {
  if (alarms == 0) return {};
  return std::to_string(alarms) +
         (alarms == 1 ? " unacknowledged alarm" : " unacknowledged alarms");
}

void InstallEventDetector(AppContext& ctx, TMainForm& form,
                          const std::shared_ptr<MainWindowLogic>& logic) {
  EventDetector& d = logic->detector;
  d.now = [&ctx] { return ctx.host.Now(); };
  d.identity = [&form] { return ClockIdentity(form); };
  d.sink = [&ctx](Event e) { ctx.events.Add(std::move(e)); };
  d.active_source =
      [&ctx](std::span<const uint8_t> p) -> std::optional<EventDetector::ActiveSource> {
    if (!ctx.active_source_of) return std::nullopt;
    auto active = ctx.active_source_of(p);
    if (!active) return std::nullopt;
    return EventDetector::ActiveSource{active->first, active->second};
  };
  form.after_tick = [&ctx, &form, logic](bool lost) {
    logic->detector.min_good_satellites = ctx.min_good_satellites;
    const std::string endpoint = !ctx.link_name.empty() ? ctx.link_name
                                 : ctx.setup.connection_mode == kModeNetwork
                                     ? ctx.setup.network.ip
                                     : ctx.setup.serial.port_name;
    logic->detector.OnLinkState(lost, form.Reconnect().Attempt(), endpoint);
  };
  auto show_count = [&ctx, &form] {
    form.StatusMain().SetNotice(AlarmCountText(ctx.events.UnacknowledgedAlarms()));
  };
  ctx.notify_alarms = ctx.HasSwitch(kSwNotify);
  ctx.events.on_change = show_count;
  show_count();
  // "Info" > "Events".
  ctx.windows["TEventsPanel"] = [&ctx] { OpenEventsWindow(ctx); };
  ctx.windows["Events"] = ctx.windows["TEventsPanel"];
}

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
  form.status_handler = [logic, &ctx](const link::LinkFrame& frame, uint16_t code) {
    logic->status.OnReply(frame, code);
    // After the status group took the reply, so that the clock's identity is current.
    logic->detector.min_good_satellites = ctx.min_good_satellites;
    logic->detector.OnReply(frame, code);
  };
  InstallEventDetector(ctx, form, logic);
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
