// Lookup of controls and menu entries by name. Windows look theirs up by name on every reply (the
// status display a few dozen of them), mostly with literal names: the index takes a string_view,
// so that a lookup builds no string, and hashes it rather than comparing names that often share
// long beginnings ("StaticText1", "StaticText10", ...).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quartell::ui {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

template <class T>
using NameIndex = std::unordered_map<std::string, T*, NameHash, std::equal_to<>>;

}  // namespace quartell::ui
