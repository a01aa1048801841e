/*
 * Setters of the toolkit-neutral controls, kept out of line. Each records what changed through
 * Notify, which also calls the binding's view observer, and most do so only when the state really
 * differs. The index, text and position setters still fire on_change on every call, even when
 * nothing changed; CheckBox::SetChecked fires only on a real change. List setters that replace the
 * items reset the selection without firing any event.
 */
#include "ui/controls.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quartell::ui {

void Control::SetColour(Colour c) {
  bool changed = colour_ != c;
  colour_ = c;
  // A stale live lamp becomes current only when its window's stale flag is set and false; the
  // change is then reported even for the same colour, because the shown colour moves from the
  // button face back to the lamp's own.
  if (stale_ && live_ && kind_ == Kind::Lamp && window_stale && !*window_stale) {
    stale_ = false;
    changed = true;
  }
  if (changed) Notify(kChangeColour);
}

void Control::SetFocus() {
  if (on_focus_request) on_focus_request(*this);
}

MenuItem& Control::SetPopupMenu(std::unique_ptr<MenuItem> menu) {
  if (!menu) throw std::invalid_argument("no popup menu for " + name_);
  popup_menu_ = std::move(menu);
  Notify(kChangeOther);
  return *popup_menu_;
}

void Edit::Type(std::string t) {
  // With a maximum of 4, typing "12345" sets "1234"; a maximum of 0 cuts nothing.
  if (max_length_ > 0 && t.size() > max_length_) t.resize(max_length_);
  SetText(std::move(t));
}

void Edit::SetText(std::string t) {
  if (text_ != t) {
    text_ = std::move(t);
    Notify(kChangeText);
  }
  Fire(on_change);
}

void ComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  index_ = -1;
  Notify(kChangeItems | kChangeSelection);
}

void ComboBox::SetIndex(int i) {
  // Any index outside the items, -1 included, gives -1: with three items, SetIndex(5) selects
  // nothing. std::exchange hands back the old index for the comparison.
  const int was = std::exchange(index_, (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1);
  if (was != index_) Notify(kChangeSelection);
  Fire(on_change);
}

std::string ComboBox::SelectedText() const {
  return index_ >= 0 ? items_[static_cast<size_t>(index_)] : std::string();
}

void CheckBox::SetChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  Notify(kChangeSelection);
  Fire(on_change);
}

void RadioGroup::SetIndex(int i) {
  const int was = std::exchange(index_, (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1);
  if (was != index_) Notify(kChangeSelection);
  Fire(on_change);
}

void UpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  // The bounds may come reversed: SetRange(10, 0) still clamps into 0..10, since std::clamp needs
  // its low bound first.
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Notify(kChangeItems | kChangeSelection);
}

void UpDown::SetPosition(int p) {
  const int was =
      std::exchange(position_, std::clamp(p, std::min(min_, max_), std::max(min_, max_)));
  // The associated edit's text is set on every call, which fires that edit's on_change as well.
  if (associate_) associate_->SetText(std::to_string(position_));
  if (was != position_) Notify(kChangeSelection);
  Fire(on_change);
}

void TabControl::SetTabs(std::vector<std::string> tabs) {
  tabs_ = std::move(tabs);
  index_ = tabs_.empty() ? -1 : 0;
  Notify(kChangeItems | kChangeSelection);
}

void TabControl::SetIndex(int i) {
  const int was = std::exchange(index_, (i >= 0 && i < static_cast<int>(tabs_.size())) ? i : -1);
  if (was != index_) Notify(kChangeSelection);
  Fire(on_change);
}

bool TabControl::RequestIndex(int i) {
  if (i == index_) return true;
  // On a refusal the selection is reported changed so the binding redraws the tab that stayed
  // selected.
  if (on_changing && !on_changing()) {
    Notify(kChangeSelection);  // the view may already show the other tab: put it back
    return false;
  }
  SetIndex(i);
  return true;
}

void RichText::Append(std::string text, Colour colour) {
  lines_.push_back({std::move(text), colour});
  // The generation only grows; Clear leaves it as it is.
  ++generation_;
  Notify(kChangeItems);
}

void ListView::SetSelected(int i) {
  const int was =
      std::exchange(selected_, (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1);
  if (was != selected_) Notify(kChangeSelection);
  Fire(on_change);
}

}  // namespace quartell::ui

namespace quartell::ui {

void Canvas::Draw(int layer, Op op) {
  // LayerIndex throws before anything is stored, so a bad layer leaves both layers untouched.
  layers_[LayerIndex(layer)].push_back(std::move(op));
  Notify(kChangeItems);
}

}  // namespace quartell::ui
