// A window with one control of every kind, laid out as a form designer at 96 dpi would.
#pragma once

#include "ui/form.h"

namespace quartell::gui::testing {

// Builds every control in its constructor, so each instance carries the same named controls, and
// tests fetch them by name, as with Get<ui::Edit>("Cable"). Coordinates are in pixels at 96 dpi.
struct DemoForm : ui::Form {
  DemoForm() : ui::Form("TDemoForm", "Demo Settings", 420, 330) {
    // Add returns a reference to the new control. Keeping it here lets the following controls name
    // the group as their parent.
    auto& group = Add<ui::GroupBox>("Group", nullptr, {8, 4, 200, 120}, "Serial Parameters");
    Add<ui::Label>("BaudLabel", &group, {8, 20, 40, 13}, "Baudrate");
    Add<ui::ComboBox>("Baud", &group, {80, 16, 110, 21});
    Add<ui::Label>("NameLabel", &group, {8, 48, 30, 13}, "Station name of the clock");
    Add<ui::Edit>("Name", &group, {8, 66, 120, 21}, "ZRT700");
    Add<ui::CheckBox>("Enable", &group, {8, 94, 100, 17}, "Enable output");
    Add<ui::RadioGroup>("Mode", nullptr, {216, 4, 196, 72}, "Mode",
                        std::vector<std::string>{"Off", "On Sync", "Always", "Pulse per minute"},
                        2);
    Add<ui::Edit>("Cable", nullptr, {216, 84, 50, 21}, "0");
    // The up-down comes after "Cable" because SetAssociate is handed that edit, which Get can only
    // find once it has been added.
    auto& ud = Add<ui::UpDown>("UpDown1", nullptr, {266, 84, 15, 21}, 0, 2000);
    ud.SetAssociate(&Get<ui::Edit>("Cable"));
    Add<ui::Label>("CableUnit", nullptr, {286, 88, 10, 13}, "m");
    // The tab control is kept so its tabs can be set and the two controls after it can use it as
    // their parent.
    auto& tabs = Add<ui::TabControl>("TabControl", nullptr, {8, 130, 200, 90});
    tabs.SetTabs({"COM 0", "COM 1", "COM 2"});
    Add<ui::Label>("TabLabel", &tabs, {8, 32, 50, 13}, "Framing");
    Add<ui::ComboBox>("Framing", &tabs, {80, 28, 100, 21});
    auto& panel = Add<ui::Panel>("Panel1", nullptr, {216, 112, 196, 30}, true);
    panel.SetCaption("Panel caption");
    Add<ui::ProgressBar>("Progress", nullptr, {216, 150, 196, 16});
    Add<ui::ListView>("Modules", nullptr, {216, 172, 196, 60},
                      std::vector<std::string>{"IP address", "MAC"});
    Add<ui::RichText>("Log", nullptr, {8, 226, 200, 50});
    Add<ui::Canvas>("Plot", nullptr, {216, 238, 60, 60});
    Add<ui::Lamp>("Led1", nullptr, {284, 244, 17, 17}, ui::kClGreen);
    Add<ui::Label>("State", nullptr, {306, 246, 40, 13}, "Updated");
    // Both buttons span y 284 to 309, ending just above the status bar at 311.
    Add<ui::Button>("SendButton", nullptr, {8, 284, 75, 25}, "&Send");
    Add<ui::Button>("CancelButton", nullptr, {90, 284, 75, 25}, "Cancel");
    // The status bar spans the form's full width of 420, and 311 plus 19 reaches the form's height
    // of 330.
    Add<ui::StatusBar>("StatusBar1", nullptr, {0, 311, 420, 19});

    auto& file = Menu().Add("File1", "&File");
    file.Add("Open1", "&Open...");
    file.Add("N1", "-");
    file.Add("Exit1", "E&xit");
    auto& help = Menu().Add("Help1", "&Help");
    // SetChecked works on the item that Add returns. Of the two language items, only English
    // starts checked.
    help.Add("HelpLanEn", "English").SetChecked(true);
    help.Add("HelpLanGe", "Deutsch");
  }
};

}  // namespace quartell::gui::testing
