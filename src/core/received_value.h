// A value the clock sent that a window shows only approximately (rounded to a list entry, cut to
// whole hours, clamped, or not at all), kept with what its control read once it was shown. While
// the control still reads the same, the operator has not touched it and the value goes back to
// the clock exactly as it came; once the control reads otherwise, the operator's entry counts.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/controls.h"

namespace quartell::core {

// What a control reads, in a form that tells an edit apart: an edit's text, a list's selection.
inline std::string Reading(const ui::Edit& e) {
  return e.Text();
}
inline std::string Reading(const ui::ComboBox& c) {
  return std::to_string(c.Index()) + '\n' + c.SelectedText();
}

template <class T>
class ReceivedValue {
 public:
  // After the control was filled from `value`.
  template <class Control>
  void Shown(const Control& control, T value) {
    kept_.emplace(Reading(control), std::move(value));
  }
  void Forget() { kept_.reset(); }
  // The value received while the control reads as it did when it was shown; else `edited`.
  template <class Control>
  T Or(const Control& control, T edited) const {
    if (kept_ && kept_->first == Reading(control)) return kept_->second;
    return edited;
  }
  // Whether the control still reads what the received value showed.
  template <class Control>
  bool Untouched(const Control& control) const {
    return kept_ && kept_->first == Reading(control);
  }

 private:
  std::optional<std::pair<std::string, T>> kept_;
};

}  // namespace quartell::core
