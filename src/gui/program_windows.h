// The program entry's part in wiring the windows: the window libraries built on the core hand
// the main menu their openers, and the menu is installed again with all of them.
#pragma once

#include "core/application.h"
#include "core/main_form.h"
#include "core/main_menu.h"
#include "outputs/tz_panel.h"

namespace quartell::gui {

inline void InstallProgramWindows(core::Application& app) {
  core::AppContext& ctx = app.Context();
  core::WindowOpeners openers;
  outputs::AddOutputWindows(openers, ctx);
  core::MainMenu::Install(ctx, static_cast<core::TMainForm&>(app.MainForm()), std::move(openers));
}

}  // namespace quartell::gui
