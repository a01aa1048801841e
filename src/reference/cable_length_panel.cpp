#include "reference/cable_length_panel.h"

#include <cstdio>

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "reference/receiver_text.h"

namespace quartell::reference {

CableLengthRecord CableLengthRecord::Decode(std::span<const uint8_t> b) {
  return {link::GetU16(b, 0)};
}

void CableLengthRecord::Encode(std::span<uint8_t> b) const {
  link::PutU16(b, 0, metres);
}

std::string CableDelayText(int32_t metres) {
  const double delay = metres * 5e-9;  // seconds
  const double t = delay * 1e9;        // nanoseconds
  char buf[64];
  if (t >= 1000) {
    std::snprintf(buf, sizeof buf, "%1.3lf us", t * 0.001);
  } else {
    std::snprintf(buf, sizeof buf, "%3.0lf ns", t);
  }
  return buf;
}

namespace {
constexpr int kSpinnerMin = 0;
constexpr int kSpinnerMax = 2000;
constexpr size_t kFieldLength = 4;
}  // namespace

WordValuePanel::WordValuePanel(core::AppContext& ctx, const Layout& layout)
    : ParameterPanel(ctx, layout.class_name, layout.caption, 260, 130, ui::Rect{8, 96, 17, 17}),
      layout_(layout) {
  auto& field = Add<ui::Edit>(layout.field, nullptr, ui::Rect{16, 16, 48, 21}, layout.start_text);
  field.SetMaxLength(kFieldLength);
  auto& spinner =
      Add<ui::UpDown>("UpDown1", nullptr, ui::Rect{64, 16, 16, 21}, kSpinnerMin, kSpinnerMax);
  // The start position goes in before the spinner is tied to the field, so the field keeps its
  // start text.
  spinner.SetPosition(layout.start_position);
  spinner.SetAssociate(&field);
  // Moving the spinner writes its position into the field, whose handler does the rest.
  spinner.on_change = [] {};
  field.on_change = [this] { CableLengthChanged(); };
  Add<ui::Label>("UnitLabel", nullptr, ui::Rect{86, 20, 24, 16}, layout.unit);

  auto& send = Add<ui::Button>("Send", nullptr, ui::Rect{90, 92, 75, 25}, "&Send");
  send.on_click = [this] { SendClick(); };
  auto& refresh = Add<ui::Button>("Refresh", nullptr, ui::Rect{172, 92, 75, 25}, "&Refresh");
  refresh.on_click = [this] { RefreshClick(); };

  // Until the first reply the lamp stays red while the label already reads "Updated".
  Led1.SetColour(ui::kClRed);
  Led1.SetCaption(" ");
  State.SetCaption("Updated");
}

void WordValuePanel::OnActivate() {
  if (layout_.help_context != 0) SetHelpContext(layout_.help_context);
  Request(layout_.code);
}

void WordValuePanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != layout_.code) return;
  // A reply without its word holds no value to show.
  if (frame.payload.size() < kWordSize) return;
  const uint16_t value = link::GetU16(frame.payload, 0);
  // The spinner first (it writes its own plain text into the field), then the field's "%4d".
  Spinner().SetPosition(value);
  Field().SetText(IntText("%4d", value));
  LedCntl(core::kStateUpdated);
  Ctx().poll.exchange_pending = false;
}

uint16_t WordValuePanel::ValueToSend() const {
  return static_cast<uint16_t>(core::LenientNumber(Field().Text()));
}

void WordValuePanel::SendClick() {
  BeginExchange();
  SendWord(layout_.code, ValueToSend());
  Request(layout_.code);
}

void WordValuePanel::RefreshClick() {
  LedCntl(core::kStateReceive);
  Request(layout_.code);
}

void WordValuePanel::CableLengthChanged() {
  LedCntl(core::kStateChanged);
}

TCableLengthPanel::TCableLengthPanel(core::AppContext& ctx)
    : WordValuePanel(ctx, {"TCableLengthPanel", "Antenna Cable Length", link::kCodeCableLength,
                           "CableLength", "m", "0", 0, kCableLengthHelpContext}) {
  Add<ui::Label>("Label2", nullptr, ui::Rect{120, 20, 70, 16}, "Cable Delay");
  Add<ui::Label>("DelayTime", nullptr, ui::Rect{120, 40, 100, 16}, CableDelayText(0));
}

void TCableLengthPanel::CableLengthChanged() {
  Get<ui::Label>("DelayTime").SetCaption(CableDelayText(core::LenientNumber(Field().Text())));
  WordValuePanel::CableLengthChanged();
}

}  // namespace quartell::reference
