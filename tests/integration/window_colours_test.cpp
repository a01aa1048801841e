// Every window the program registers, opened from its menu entry in every clock profile that
// offers it and filled from the simulated clock's records: every text of every control stands
// out from what it stands on by 4.5:1 or more, in a light and in a dark desktop palette, and no
// window is taller than 1000 pixels at scale 1.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/security_panel.h"
#include "integration/program_rig.h"
#include "link/terminal.h"
#include "setup/comport_panel.h"
#include "setup/config_compare_panel.h"
#include "ui/palette.h"

namespace quartell::test {
namespace {

constexpr int kLargest = 1000;

struct Profile {
  const char* name;
  std::vector<std::string> sim_args;
};

// Entries that open no window of their own (commands, files, help, the program's end), or
// whose window takes the link over (the enforced connection tries 42 line settings).
const std::set<std::string> kNotOpened = {"SendConfiguration1",
                                          "ReceiveConfiguration1",
                                          "SendAlmanac",
                                          "ReceiveAlmanac",
                                          "InitUserParameter",
                                          "InitSystemParameter",
                                          "SetTimefromPC",
                                          "ForceBootMode",
                                          "Exit1",
                                          "IgnoreLock",
                                          "Help",
                                          "HelpLanGe",
                                          "HelpLanEn",
                                          "ForceGpsConnection"};

// The names of the main menu's entries that open something, depth first.
void Leaves(const ui::MenuItem& item, std::vector<std::string>& out) {
  for (const auto& c : item.Children()) {
    if (c->Children().empty()) {
      if (!c->IsSeparator()) out.push_back(c->Name());
    } else {
      Leaves(*c, out);
    }
  }
}

class WindowColours : public ProgramTest, public ::testing::WithParamInterface<Profile> {
 protected:
  // Checks a window as it stands now in both palettes; returns what it found.
  void Check(const ui::Form& f) {
    checked_.insert(f.ClassName());
    EXPECT_LE(f.ClientHeight(), kLargest) << f.ClassName() << " is too tall";
    for (const auto& [name, palette] :
         {std::pair{"light", ui::Palette::Light()}, std::pair{"dark", ui::Palette::Dark()}}) {
      for (const ui::ContrastFault& fault : ui::CheckContrast(f, palette))
        ADD_FAILURE() << name << ": " << fault.where << " contrast " << fault.ratio;
      // What the window asks for before a shade is chosen, for the record.
      for (const ui::ContrastFault& fault : ui::CheckContrast(f, palette, true))
        given_.insert(std::string(name) + ": " + fault.where);
    }
  }

  std::set<std::string> checked_;
  std::set<std::string> given_;
};

TEST_P(WindowColours, EveryWindowReadableInBothPalettesAndNotTooLarge) {
  const Profile& profile = GetParam();
  StartModelSerial(profile.sim_args);
  // Older clocks describe themselves without the receiver information: the link is enough.
  StartProgram({"ext", "msg_win", "commcntl", "alm"});
  ASSERT_TRUE(link::LinkIsOpen(Ctx().Link()));
  // A few seconds of records: times, counts, the receiver's texts.
  PumpUntil([] { return false; }, Ms(2500));
  Check(Main());

  for (const auto& [key, open] : Ctx().windows) {
    (void)open;
    host_.OnModal(key, [this](ui::Form& f) {
      // Filled from the clock: a parameter window says "Updated", the others have had their
      // records meanwhile.
      PumpUntil(
          [&f] {
            const ui::Control* state = f.Find("State");
            if (auto* compare = dynamic_cast<setup::TConfigComparePanel*>(&f))
              return compare->CurrentPhase() != setup::TConfigComparePanel::Phase::Receiving;
            return state && state->Caption() == "Updated";
          },
          Ms(1500));
      Check(f);
      // The connection window's module list is there once a search has found modules: one of
      // them the clock's own address (its entry shows another icon), one not.
      if (auto* com = dynamic_cast<setup::TComPortPanel*>(&f)) {
        com->search = [](std::vector<uint32_t>& found, uint16_t) {
          found = {0x7F000001, 0xC0A80117};
          return 2;
        };
        Ctx().setup.network.ip = "127.0.0.1";
        com->FindButtonClick();
        const auto& list = f.Get<ui::ListView>("ModuleList");
        EXPECT_TRUE(list.Visible());
        EXPECT_EQ(list.Items().size(), 2u);
        Check(f);
        // Its lime on teal reads as the window gives it, with no lighter shade of lime needed.
        for (const ui::Palette& palette : {ui::Palette::Light(), ui::Palette::Dark()})
          for (const ui::ContrastFault& fault : ui::CheckContrast(f, palette, true))
            EXPECT_EQ(fault.where.find("/ModuleList"), std::string::npos) << fault.where;
      }
      f.Close(ui::ModalResult::Cancel);
    });
  }
  // The comparison opens on a file: the clock's own configuration, received first.
  if (Main().MenuEntry("CompareWithFile").Visible()) {
    const std::string file = (dir_ / "colours.cfg").string();
    host_.save_answers.push_back(file);
    Main().MenuEntry("ReceiveConfiguration1").Click();
    EXPECT_TRUE(PumpUntil([this] { return !Ctx().config_transfer; }));
    host_.open_answers.push_back(file);
  }
  std::vector<std::string> entries;
  Leaves(Main().Menu(), entries);
  for (const std::string& key : entries) {
    ui::MenuItem* entry = Main().FindMenu(key);
    if (!entry || kNotOpened.count(key) || !entry->Visible() || !entry->Enabled()) continue;
    entry->Click();
  }
  {
    core::TSecurityPanel password(Ctx());
    Check(password);
  }

  // An outage: every value red, every lamp unknown, all of it readable.
  Ctx().InstallIdleLink();
  Ctx().switches |= core::kSwNoReconnect;
  host_.Tick(25);
  Check(Main());

  std::cout << profile.name << ": checked";
  for (const std::string& c : checked_) std::cout << ' ' << c;
  std::cout << '\n';
  for (const std::string& g : given_) std::cout << "  as given, below 4.5:1: " << g << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WindowColours,
    ::testing::Values(
        Profile{"gps", {"--profile", "gps", "--scu", "--multiref", "3,2,6", "--sync-after", "0"}},
        Profile{"gnss", {"--profile", "gnss"}}, Profile{"zrt714", {"--profile", "zrt714"}},
        Profile{"zrt718", {"--profile", "zrt718"}},
        Profile{"qlw", {"--profile", "qlw", "--sync-after", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartell::test
