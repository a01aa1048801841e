/*
 * Builds menu trees and finds entries by name. Each entry keeps an index that is rebuilt only when
 * an Add at or below it has raised its version.
 */
#include "ui/menu.h"

namespace quartell::ui {

MenuItem& MenuItem::Add(std::string name, std::string caption) {
  children_.push_back(std::make_unique<MenuItem>(std::move(name), std::move(caption)));
  children_.back()->parent_ = this;
  // Every ancestor's version rises too, so their cached indexes also get rebuilt.
  for (MenuItem* m = this; m; m = m->parent_) ++m->version_;
  return *children_.back();
}

MenuItem* MenuItem::Find(std::string_view name) {
  if (indexed_ != version_) {
    index_.clear();
    IndexInto(index_);
    indexed_ = version_;
  }
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

void MenuItem::IndexInto(NameIndex<MenuItem>& index) {
  index.emplace(name_, this);  // the first of a name, depth first, is the one found
  for (auto& c : children_) c->IndexInto(index);
}

}  // namespace quartell::ui
