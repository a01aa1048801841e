// A menu entry with its sub-entries: the main menu bar of a window and the context menus of
// controls are trees of these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/names.h"

namespace quartell::ui {

class MenuItem {
 public:
  MenuItem(std::string name, std::string caption)
      : name_(std::move(name)), caption_(std::move(caption)) {}
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string c) {
    if (caption_ != c) caption_ = std::move(c), Notify();
  }
  bool IsSeparator() const { return caption_ == "-"; }
  bool Visible() const { return visible_; }
  void SetVisible(bool on) {
    if (visible_ != on) visible_ = on, Notify();
  }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) {
    if (enabled_ != on) enabled_ = on, Notify();
  }
  bool Checked() const { return checked_; }
  void SetChecked(bool on) {
    if (checked_ != on) checked_ = on, Notify();
  }

  // Adds a child entry; a caption of "-" makes a separator.
  MenuItem& Add(std::string name, std::string caption);
  const std::vector<std::unique_ptr<MenuItem>>& Children() const { return children_; }
  // Counts up with every entry added at or below this one: the binding rebuilds its menus when
  // it has changed.
  uint64_t Version() const { return version_; }
  // This entry or the first below it (depth first) of that name. The status display looks up
  // its entries by name on every reply, so the names below an entry are kept in an index.
  MenuItem* Find(std::string_view name);

  // What the user's choice does; the binding calls Click().
  void Click() {
    if (enabled_ && visible_ && on_click) on_click();
  }
  std::function<void()> on_click;
  // The binding's hook: called when the caption, visibility, enabled state or check mark
  // changed (setting what is already there calls nothing).
  std::function<void(MenuItem&)> view_observer;

 private:
  void Notify() {
    if (view_observer) view_observer(*this);
  }
  void IndexInto(NameIndex<MenuItem>& index);
  std::string name_;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
  bool checked_ = false;
  std::vector<std::unique_ptr<MenuItem>> children_;
  MenuItem* parent_ = nullptr;
  // The index of the names at and below this entry, valid while `indexed_` equals `version_`,
  // which every Add at or below this entry counts up.
  NameIndex<MenuItem> index_;
  uint64_t version_ = 1;
  uint64_t indexed_ = 0;
};

}  // namespace quartell::ui
