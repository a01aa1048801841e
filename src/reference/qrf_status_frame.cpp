/*
 * Draws the live status strip of one reference source and keeps its four lamps in step with the
 * window's stale state. A RoundLamp keeps its canvas, colour and stale flag in a shared State, and
 * the form's stale listener holds its own share of it to grey the lamp out. TQRFSTF builds a panel
 * holding the name and offset labels, four lamps and their captions. Update maps a status record's
 * flag bits onto lamp colours and writes the record's name and offset text.
 */
#include "reference/qrf_status_frame.h"

// GCC 12 takes the text member of the canvas's drawing variant for uninitialised when a drawing
// without text is appended (a false alarm of its variant analysis at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace quartell::reference {

namespace {

std::string Prefix(int index) {
  return "QRFSTF" + std::to_string(index);
}

}  // namespace

RoundLamp::RoundLamp(ui::Form& form, const std::string& name, ui::Control* parent, int left,
                     int top)
    : state_(std::make_shared<State>(
          State{form.Add<ui::Canvas>(name, parent, ui::Rect{left, top, kSize, kSize}), form})) {
  state_->canvas.SetBackground(ui::kClBtnFace);
  // A lamp built while the window is already stale starts silver.
  state_->stale = form.Stale();
  state_->Draw();
  // The listener only greys out; leaving stale is left to SetColour, which reads the form again.
  form.OnStale([state = state_](bool stale) {
    if (!stale) return;  // the next record says what the lamp shows
    state->stale = true;
    state->Draw();
  });
}

void RoundLamp::SetColour(ui::Colour c) {
  state_->colour = c;
  // Each new colour also picks up the form's current stale state, so silver clears only once the
  // form reports fresh data.
  state_->stale = state_->form.Stale();
  state_->Draw();
}

void RoundLamp::State::Draw() {
  canvas.Clear();
  constexpr int kCentre = kSize / 2;
  constexpr int kRadius = kSize / 2 - 1;
  // With kSize 14 the disc sits at (7, 7) with radius 6; the grey outline is drawn over its edge.
  canvas.Disc(kCentre, kCentre, kRadius, stale ? kQrfSilver : colour);
  canvas.Circle(kCentre, kCentre, kRadius, ui::kClGray);
}

TQRFSTF::TQRFSTF(ui::Form& form, int index, int left, int top)
    : index_(index),
      frame_(
          form.Add<ui::Panel>(Prefix(index), nullptr, ui::Rect{left, top, kWidth, kHeight}, true)),
      ref_name_(
          form.Add<ui::Label>(Prefix(index) + "RefName", &frame_, ui::Rect{6, 9, 160, 16}, "")),
      delay_prio_(form.Add<ui::Label>(Prefix(index) + "delayPrio", &frame_,
                                      ui::Rect{170, 9, 80, 16}, "-?-")),
      av_(form, Prefix(index) + "avPrio", &frame_, 256, 10),
      lock_(form, Prefix(index) + "lockPrio", &frame_, 310, 10),
      phase_(form, Prefix(index) + "Phase", &frame_, 362, 10),
      master_(form, Prefix(index) + "MstrPrio", &frame_, 416, 10) {
  const struct {
    const char* name;
    int left;
    const char* caption;
  } labels[] = {{"avLabel", 272, "avail."},
                {"lockLabel", 326, "good"},
                {"PhaseLabel", 378, "phase"},
                {"MstrLabel", 432, "active"}};
  for (const auto& l : labels)
    form.Add<ui::Label>(Prefix(index) + l.name, &frame_, ui::Rect{l.left, 9, 38, 16}, l.caption);
  // Only the two value labels follow the stale state; the captions never change.
  for (ui::Label* value : {&ref_name_, &delay_prio_}) {
    value->SetLive(true);
    value->SetStale(form.Stale());
  }
}

void TQRFSTF::Update(const QrfStatusRecord& r, bool active) {
  const ui::Colour good = active ? kQrfLime : kQrfPaleGreen;
  // Active source: lime or red. Other sources: pale green, or `bad`, which is light red for
  // "avail." and silver for the rest.
  auto show = [&](RoundLamp& lamp, bool is_good, ui::Colour bad) {
    lamp.SetColour(is_good ? good : (active ? kQrfRed : bad));
  };
  // Available and phase lamps are good when their fault bit is clear; good and active lamps need
  // their bit set.
  show(av_, (r.flags & QrfStatusRecord::kNotAvailable) == 0, kQrfLightRed);
  show(lock_, (r.flags & QrfStatusRecord::kGood) != 0, kQrfSilver);
  show(master_, (r.flags & QrfStatusRecord::kActive) != 0, kQrfSilver);
  show(phase_, (r.flags & QrfStatusRecord::kPhaseFault) == 0, kQrfSilver);
  delay_prio_.SetCaption(OffsetText(r.offset_s, r.offset_ns));
  // A type beyond the table shows plain "Unknown", without the instance nibbles InstanceText would
  // add.
  ref_name_.SetCaption(r.type < kReferenceTypeNames.size() ? InstanceText(r.type, r.number)
                                                           : "Unknown");
}

}  // namespace quartell::reference
