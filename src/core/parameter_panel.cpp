/*
 * Serves as the base of the parameter windows: a lamp and a state label show whether the values
 * are updated, being received, default or changed, and an unsaved flag records edits. An exchange
 * runs as BeginExchange or SendAndReadBack, then the window's reply handling, then ReplyShown.
 * ctx_.poll.exchange_pending is set at the start and cleared by ReplyShown or by closing the
 * window. WatchControls and WatchTabs tie control edits and tab switches to the unsaved flag.
 */
#include "core/parameter_panel.h"

namespace quartell::core {

ParameterPanel::ParameterPanel(AppContext& ctx, std::string class_name, std::string caption,
                               int client_width, int client_height, ui::Rect led_rect,
                               bool with_default_state)
    : ui::Form(std::move(class_name), std::move(caption), client_width, client_height),
      Led1(Add<ui::Lamp>("Led1", nullptr, ui::Rect{led_rect.left, led_rect.top, 17, 17})),
      State(Add<ui::Label>("State", nullptr, ui::Rect{led_rect.left + 24, led_rect.top + 2, 80, 16},
                           "")),
      ctx_(ctx),
      with_default_state_(with_default_state) {
  // Each activation starts with no unsaved edits before the window's own OnActivate runs.
  on_activate = [this] {
    unsaved_ = false;
    OnActivate();
  };
  on_close = [this] { OnClose(); };
}

void ParameterPanel::LedCntl(int state) {
  // The font goes back to black first, so the white "i" of the default state does not stay on the
  // lamp after another state is shown.
  if (with_default_state_) Led1.SetFontColour(ui::kClBlack);
  switch (state) {
    case kStateUpdated:
      Led1.SetColour(ui::kClGreen);
      Led1.SetCaption(" ");
      State.SetCaption("Updated");
      break;
    case kStateReceive:
      Led1.SetColour(ui::kClRed);
      Led1.SetCaption(" ");
      State.SetCaption("Receive");
      break;
    case kStateDefault:
      if (with_default_state_) {
        Led1.SetColour(ui::kClBlue);
        Led1.SetFontColour(ui::kClWhite);
        Led1.SetCaption("i");
        State.SetCaption("Default");
        break;
      }
      // Without a default state, kStateDefault is shown and stored as Changed, like any unknown
      // state.
      [[fallthrough]];
    default:
      state = kStateChanged;
      Led1.SetColour(ui::kClYellow);
      Led1.SetCaption("!");
      State.SetCaption("Changed");
      break;
  }
  state_ = state;
}

void ParameterPanel::AnyControlChanged() {
  LedCntl(kStateChanged);
  unsaved_ = true;
}

void ParameterPanel::WatchControls() {
  auto watch = [this](std::function<void()>& f) {
    // Only empty handlers are filled, so a control with its own on_change keeps it and does not
    // mark the window changed. Controls added after this call are not watched.
    if (!f) f = [this] { AnyControlChanged(); };
  };
  for (const auto& c : Controls()) {
    if (auto* e = dynamic_cast<ui::Edit*>(c.get())) watch(e->on_change);
    if (auto* b = dynamic_cast<ui::ComboBox*>(c.get())) watch(b->on_change);
    if (auto* k = dynamic_cast<ui::CheckBox*>(c.get())) watch(k->on_change);
    if (auto* r = dynamic_cast<ui::RadioGroup*>(c.get())) watch(r->on_change);
    if (auto* u = dynamic_cast<ui::UpDown*>(c.get())) watch(u->on_change);
  }
}

void ParameterPanel::WatchTabs(ui::TabControl& tabs) {
  tabs.on_changing = [this] { return TabChanging(); };
}

bool ParameterPanel::TabChanging() {
  if (!unsaved_) return true;
  const ui::Answer a =
      ctx_.host.Message(kUnsavedQuestion, "", ui::Buttons::YesNo, ui::Icon::Question);
  // Yes saves the current tab and returns false, which cancels the switch.
  if (a == ui::Answer::Yes) {
    SaveCurrentTab();
    return false;
  }
  // The edits are given up with the tab they were made on.
  unsaved_ = false;
  return true;
}

void ParameterPanel::OnReply(const link::LinkFrame&, uint16_t) {}

void ParameterPanel::BeginExchange() {
  ctx_.poll.exchange_pending = true;
  LedCntl(kStateReceive);
}

void ParameterPanel::ReplyShown() {
  LedCntl(kStateUpdated);
  unsaved_ = false;
  ctx_.poll.exchange_pending = false;
}

void ParameterPanel::SendAndReadBack(uint16_t write_code, std::span<const uint8_t> record,
                                     uint16_t read_code) {
  ctx_.poll.exchange_pending = true;
  SendRecord(write_code, record);
  LedCntl(kStateReceive);
  Request(read_code);
}

// Differs from SendAndReadBack only in the read-back: the read code goes out as a word carrying
// the element index.
void ParameterPanel::SendAndReadBackElement(uint16_t write_code, std::span<const uint8_t> record,
                                            uint16_t read_code, uint16_t index) {
  ctx_.poll.exchange_pending = true;
  SendRecord(write_code, record);
  LedCntl(kStateReceive);
  SendWord(read_code, index);
}

void ParameterPanel::OnClose() {
  // Closing ends any exchange the window started, even when no reply came.
  ctx_.poll.exchange_pending = false;
}

ui::ModalResult OpenWindow(AppContext& ctx, ui::Form& form, ReplyHandler handler) {
  // Both guards are locals, so they last exactly as long as the modal show; when it returns they
  // are destroyed in reverse order, live before slot.
  ReplySlot slot(ctx, std::move(handler));
  LiveSlot live(ctx, form);
  return ctx.host.ShowModal(form);
}

}  // namespace quartell::core
