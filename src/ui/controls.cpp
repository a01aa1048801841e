#include "ui/controls.h"

#include <algorithm>
#include <stdexcept>

namespace quartell::ui {

void Control::SetColour(Colour c) {
  colour_ = c;
  if (live_ && kind_ == Kind::Lamp && window_stale && !*window_stale) stale_ = false;
  Notify();
}

void Control::SetFocus() {
  if (on_focus_request) on_focus_request(*this);
}

MenuItem& Control::SetPopupMenu(std::unique_ptr<MenuItem> menu) {
  if (!menu) throw std::invalid_argument("no popup menu for " + name_);
  popup_menu_ = std::move(menu);
  Notify();
  return *popup_menu_;
}

void Edit::Type(std::string t) {
  if (max_length_ > 0 && t.size() > max_length_) t.resize(max_length_);
  SetText(std::move(t));
}

void Edit::SetText(std::string t) {
  text_ = std::move(t);
  Notify();
  Fire(on_change);
}

void ComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  index_ = -1;
  Notify();
}

void ComboBox::SetIndex(int i) {
  index_ = (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1;
  Notify();
  Fire(on_change);
}

std::string ComboBox::SelectedText() const {
  return index_ >= 0 ? items_[static_cast<size_t>(index_)] : std::string();
}

void CheckBox::SetChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  Notify();
  Fire(on_change);
}

void RadioGroup::SetIndex(int i) {
  index_ = (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1;
  Notify();
  Fire(on_change);
}

void UpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Notify();
}

void UpDown::SetPosition(int p) {
  position_ = std::clamp(p, std::min(min_, max_), std::max(min_, max_));
  if (associate_) associate_->SetText(std::to_string(position_));
  Notify();
  Fire(on_change);
}

void TabControl::SetTabs(std::vector<std::string> tabs) {
  tabs_ = std::move(tabs);
  index_ = tabs_.empty() ? -1 : 0;
  Notify();
}

void TabControl::SetIndex(int i) {
  index_ = (i >= 0 && i < static_cast<int>(tabs_.size())) ? i : -1;
  Notify();
  Fire(on_change);
}

bool TabControl::RequestIndex(int i) {
  if (i == index_) return true;
  if (on_changing && !on_changing()) {
    Notify();  // the view may already show the other tab: put it back
    return false;
  }
  SetIndex(i);
  return true;
}

void RichText::Append(std::string text, Colour colour) {
  lines_.push_back({std::move(text), colour});
  ++generation_;
  Notify();
}

void ListView::SetSelected(int i) {
  selected_ = (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1;
  Notify();
  Fire(on_change);
}

}  // namespace quartell::ui

namespace quartell::ui {

void Canvas::Draw(int layer, Op op) {
  layers_[LayerIndex(layer)].push_back(std::move(op));
  Notify();
}

}  // namespace quartell::ui
