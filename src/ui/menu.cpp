#include "ui/menu.h"

namespace quartell::ui {

MenuItem& MenuItem::Add(std::string name, std::string caption) {
  children_.push_back(std::make_unique<MenuItem>(std::move(name), std::move(caption)));
  return *children_.back();
}

MenuItem* MenuItem::Find(const std::string& name) {
  if (name_ == name) return this;
  for (auto& c : children_) {
    if (MenuItem* m = c->Find(name)) return m;
  }
  return nullptr;
}

}  // namespace quartell::ui
