/*
 * Keeps a window's controls in creation order, indexed by name. Adopt links each control's focus
 * request and stale flag back to the form. SetStale and Close pass the form's state on to its
 * controls and observers.
 */
#include "ui/form.h"

namespace quartell::ui {

Form::Form(std::string class_name, std::string caption, int client_width, int client_height)
    : class_name_(std::move(class_name)),
      caption_(std::move(caption)),
      client_width_(client_width),
      client_height_(client_height) {}

void Form::Adopt(std::unique_ptr<Control> c) {
  // The check comes before any linking, so a rejected control leaves the index and the list as
  // they were.
  if (by_name_.count(c->Name())) throw std::logic_error("duplicate control " + c->Name());
  c->on_focus_request = [this](Control& who) {
    focused_ = &who;
    if (focus_observer) focus_observer(who);
  };
  c->window_stale = &stale_;
  by_name_[c->Name()] = c.get();
  controls_.push_back(std::move(c));
}

Control* Form::Find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

void Form::SetStale(bool stale) {
  if (stale == stale_) return;
  stale_ = stale;
  for (const auto& c : controls_)
    if (c->Live() && (stale || c->GetKind() != Kind::Lamp)) c->SetStale(stale);
  for (const auto& listener : stale_listeners_) listener(stale);
}

void Form::Close(ModalResult result) {
  // A second Close is ignored and keeps the first result.
  if (closed_) return;
  modal_result_ = result;
  // on_close still sees Closed() as false; close_observer runs after the flag is set.
  if (on_close) on_close();
  closed_ = true;
  if (close_observer) close_observer(*this);
}

}  // namespace quartell::ui
