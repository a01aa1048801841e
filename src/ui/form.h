// A window: its caption, size, controls by their form names, menu, and life-cycle events.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/names.h"

namespace quartell::ui {

class Form {
 public:
  // `class_name` is the window class (e.g. "TTzPanel"), the name scripts and help look it up by.
  Form(std::string class_name, std::string caption, int client_width, int client_height);
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& ClassName() const { return class_name_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string c) {
    if (caption_ != c) caption_ = std::move(c), NotifyForm();
  }
  int ClientWidth() const { return client_width_; }
  int ClientHeight() const { return client_height_; }
  // Setting what is there already tells the view nothing: it would lay the window out again.
  void SetClientSize(int w, int h) {
    if (w != client_width_ || h != client_height_)
      client_width_ = w, client_height_ = h, NotifyForm();
  }
  int Left() const { return left_; }
  int Top() const { return top_; }
  void SetPosition(int left, int top) { left_ = left, top_ = top, placed_ = true, NotifyForm(); }
  // True once a position was set: (0, 0) is a place like any other, not "wherever it falls".
  bool Placed() const { return placed_; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int c) {
    if (help_context_ != c) help_context_ = c, NotifyForm();
  }

  // Creates a control owned by the form. `parent` is nullptr for the form itself, or a group box,
  // panel or tab control of this form. Names are unique within a form.
  template <class T, class... Args>
  T& Add(std::string name, Control* parent, Rect r, Args&&... args) {
    auto c = std::make_unique<T>(name, parent, r, std::forward<Args>(args)...);
    T& ref = *c;
    Adopt(std::move(c));
    return ref;
  }
  // The controls in creation order (parents always come before their children).
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  Control* Find(std::string_view name) const;
  // The control of that name and type; throws std::logic_error when there is none.
  template <class T>
  T& Get(std::string_view name) const {
    T* t = dynamic_cast<T*>(Find(name));
    if (!t) throw std::logic_error("no control " + std::string(name) + " on " + class_name_);
    return *t;
  }
  const Control* Focused() const { return focused_; }

  // Whether the clock's replies behind the window's live controls are current (the poll cycle
  // tells the open windows on every tick): live controls are marked stale meanwhile, and the
  // listeners (lamps the window draws itself) are told. Cheap when nothing changes.
  void SetStale(bool stale);
  bool Stale() const { return stale_; }
  void OnStale(std::function<void(bool stale)> listener) {
    stale_listeners_.push_back(std::move(listener));
  }

  // The menu bar (empty for dialogs).
  MenuItem& Menu() { return menu_; }
  MenuItem* FindMenu(std::string_view name) { return menu_.Find(name); }

  // Life cycle. on_activate runs when the window is shown; Close ends a modal showing with the
  // given result after running on_close.
  std::function<void()> on_activate;
  std::function<void()> on_close;
  std::function<void(int key)> on_key_down;  // virtual key codes: 16 Shift, 17 Control, 'A'..'Z'
  std::function<void(int key)> on_key_up;
  void Close(ModalResult result = ModalResult::Cancel);
  bool Closed() const { return closed_; }
  ModalResult GetModalResult() const { return modal_result_; }
  // Makes the form showable again (the host calls it before each showing).
  void Reopen() { closed_ = false, modal_result_ = ModalResult::None; }

  // The binding's hooks.
  std::function<void(Form&)> view_observer;   // caption, size, position, help context
  std::function<void(Form&)> close_observer;  // the host ends a modal loop
  std::function<void(Control&)> focus_observer;

 private:
  void Adopt(std::unique_ptr<Control> c);
  void NotifyForm() {
    if (view_observer) view_observer(*this);
  }
  std::string class_name_;
  std::string caption_;
  int client_width_;
  int client_height_;
  int left_ = 0;
  int top_ = 0;
  bool placed_ = false;
  int help_context_ = 0;
  std::vector<std::unique_ptr<Control>> controls_;
  NameIndex<Control> by_name_;
  const Control* focused_ = nullptr;
  MenuItem menu_{"", ""};
  bool stale_ = false;
  std::vector<std::function<void(bool)>> stale_listeners_;
  bool closed_ = false;
  ModalResult modal_result_ = ModalResult::None;
};

}  // namespace quartell::ui
