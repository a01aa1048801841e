// The live status frame of one reference source: its name, its measured offset and four round
// lamps (available, good, phase, active), in a framed strip below the reference window's buttons.
#pragma once

#include <memory>
#include <string>

#include "reference/qrf_records.h"
#include "ui/form.h"

namespace quartell::reference {

// Lamp colours (0x00BBGGRR). The active source's lamps are bright; the others' are pale, and
// only "avail." shows its fault in colour.
inline constexpr ui::Colour kQrfLime = 0x00FF00;
inline constexpr ui::Colour kQrfRed = 0x0000FF;
inline constexpr ui::Colour kQrfPaleGreen = 0x8FFF60;
inline constexpr ui::Colour kQrfLightRed = 0x6868FF;
inline constexpr ui::Colour kQrfSilver = 0xC0C0C0;

// A round lamp: a filled circle with a grey outline on a small canvas. While its window is
// stale it is drawn silver ("unknown"), until the next record sets its colour.
class RoundLamp {
 public:
  RoundLamp(ui::Form& form, const std::string& name, ui::Control* parent, int left, int top);
  ui::Colour Colour() const { return state_->colour; }
  void SetColour(ui::Colour c);
  ui::Canvas& Canvas() const { return state_->canvas; }
  // The colour drawn: silver while stale.
  ui::Colour ShownColour() const { return state_->stale ? kQrfSilver : state_->colour; }

  static constexpr int kSize = 14;

 private:
  // Shared with the window's stale listener, which may outlive this lamp.
  struct State {
    ui::Canvas& canvas;
    const ui::Form& form;
    ui::Colour colour = kQrfSilver;
    bool stale = false;
    void Draw();
  };
  std::shared_ptr<State> state_;
};

class TQRFSTF {
 public:
  static constexpr int kWidth = 473;
  static constexpr int kHeight = 34;

  // Builds the frame for slot `index` on `form` at (left, top). Its controls are named after
  // the frame ("QRFSTF3" for slot 3) and their own names ("QRFSTF3RefName").
  TQRFSTF(ui::Form& form, int index, int left, int top);

  // Shows one status record; `active` tells whether this source is the one the clock follows.
  void Update(const QrfStatusRecord& r, bool active);

  int Index() const { return index_; }
  ui::Panel& Frame() const { return frame_; }
  ui::Label& RefName() const { return ref_name_; }
  ui::Label& DelayPrio() const { return delay_prio_; }
  const RoundLamp& AvPrio() const { return av_; }
  const RoundLamp& LockPrio() const { return lock_; }
  const RoundLamp& Phase() const { return phase_; }
  const RoundLamp& MstrPrio() const { return master_; }

 private:
  int index_;
  ui::Panel& frame_;
  ui::Label& ref_name_;
  ui::Label& delay_prio_;
  RoundLamp av_;
  RoundLamp lock_;
  RoundLamp phase_;
  RoundLamp master_;
};

}  // namespace quartell::reference
