// The headless program against the simulated clock: over loopback TCP with the network login,
// and over a pseudo-terminal reached through a COM name in the working directory. The simulator
// runs in real time, so the test lets timer ticks pass with short real pauses between them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "integration/program_rig.h"
#include "outputs/tz_panel.h"

namespace quartell {
namespace {

class MainWindowIntegration : public test::ProgramTest {
 protected:
  std::string Text(const char* name) { return Caption(name); }

  // "47° 04' 14 \" N": the degree sign in UTF-8, whole seconds; compared within a few seconds.
  static void ExpectAngle(const std::string& text, int deg, int min, double sec, char hemi) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex("(\\d+)\xC2\xB0 (\\d\\d)' (\\d\\d) \" (.)")))
        << text;
    const double shown = std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]);
    EXPECT_NEAR(shown, deg * 3600.0 + min * 60.0 + sec, 3.0) << text;
    EXPECT_EQ(m[4].str(), std::string(1, hemi));
  }

  bool StatusShown() {
    return Text("LocalTime") != "?" && Text("GpsMode") != "?" && Text("SvsInView") != "?" &&
           Text("UsrPosLat") != "?";
  }

  void ExpectStatus() {
    ASSERT_TRUE(PumpUntil([this] { return StatusShown(); })) << Text("LocalTime");
    EXPECT_TRUE(std::regex_match(Text("LocalTime"), std::regex(R"(\d\d:\d\d:\d\d [ S])")))
        << Text("LocalTime");
    EXPECT_TRUE(std::regex_match(Text("LocalDate"), std::regex(R"(\d\d\.\d\d\.\d{4} )")))
        << Text("LocalDate");
    EXPECT_NE(Text("GpsMode"), "???");
    EXPECT_TRUE(std::regex_match(Text("SvsInView"), std::regex(R"(\d+)")));
    EXPECT_TRUE(std::regex_match(Text("GoodSvs"), std::regex(R"(\d+)")));
    // The simulator's default position, 47.0707 N 15.4395 E 365 m (47 04' 14.5", 15 26' 22.2"),
    // with a little noise on it.
    ExpectAngle(Text("UsrPosLat"), 47, 4, 14.5, 'N');
    ExpectAngle(Text("UsrPosLon"), 15, 26, 22.2, 'E');
    std::smatch m;
    const std::string alt = Text("UsrPosAlt");
    ASSERT_TRUE(std::regex_match(alt, m, std::regex(R"((\d+\.\d)m)"))) << alt;
    EXPECT_NEAR(std::stod(m[1]), 365.0, 5.0);
    EXPECT_EQ(Text("GpsIdent"), "ZRT705");
    EXPECT_EQ(Main().MenuEntry("RecInfo").Visible(), true);
  }

  // Writes the MEZ/MESZ preset through the time zone window, then opens the window again and
  // checks what it reads back from the clock.
  void WriteAndReadBackTimeZone() {
    // Until the first reply the window shows "Updated" beside a red lamp: wait for green.
    auto updated = [](ui::Form& f) {
      return f.Get<ui::Label>("State").Caption() == "Updated" &&
             f.Get<ui::Lamp>("Led1").GetColour() == ui::kClGreen;
    };
    bool first_read = false, stored = false;
    host_.OnModal("TTzPanel", [&](ui::Form& f) {
      first_read = PumpUntil([&] { return updated(f); });
      host_.answers.push_back(ui::Answer::Yes);
      f.Get<ui::Button>("MEZButton").Click();
      stored = PumpUntil([&] { return updated(f); });
      f.Close(ui::ModalResult::Ok);
    });
    Main().MenuEntry("SetTimezone1").Click();
    EXPECT_TRUE(first_read);
    EXPECT_TRUE(stored);

    std::string on_name, off_name, on_hours, off_hours, on_time, on_month, off_month;
    host_.OnModal("TTzPanel", [&](ui::Form& f) {
      ASSERT_TRUE(PumpUntil([&] { return updated(f); }));
      on_name = f.Get<ui::Edit>("DlOnTzNam").Text();
      off_name = f.Get<ui::Edit>("DlOffTzName").Text();
      on_hours = f.Get<ui::Edit>("DlOnOffsHr").Text();
      off_hours = f.Get<ui::Edit>("DlOffOffsHr").Text();
      on_time = f.Get<ui::Edit>("DlOnTime").Text();
      on_month = f.Get<ui::ComboBox>("DlOnMonth").SelectedText();
      off_month = f.Get<ui::ComboBox>("DlOffMonth").SelectedText();
      f.Close(ui::ModalResult::Ok);
    });
    Main().MenuEntry("SetTimezone1").Click();
    EXPECT_EQ(on_name, "MESZ");
    EXPECT_EQ(off_name, "MEZ");
    EXPECT_EQ(on_hours, " 2");
    EXPECT_EQ(off_hours, " 1");
    EXPECT_EQ(on_time, " 2:00:00");
    EXPECT_EQ(on_month, "March");
    EXPECT_EQ(off_month, "October");
    EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
  }
};

TEST_F(MainWindowIntegration, NetworkLinkWithLogin) {
  StartSimulatorNetwork({});
  StartProgram();
  ASSERT_EQ(host_.modal_log, std::vector<std::string>{"TSecurityPanel"});
  ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link())) << "login failed";
  EXPECT_TRUE(Main().Ctx().Link().Encrypted());
  EXPECT_FALSE(Main().Ctx().poll.exchange_pending);
  EXPECT_EQ(Text("SerialButton"), "Comm: active");

  ExpectStatus();
  EXPECT_EQ(Text("StatusMain"), "connected to " + ip_);
  WriteAndReadBackTimeZone();
}

TEST_F(MainWindowIntegration, SerialLinkOverPseudoTerminal) {
  StartSimulatorSerial({}, "COM7");
  ASSERT_TRUE(std::filesystem::is_symlink(dir_ / "data" / "COM7"));
  StartProgram();
  ASSERT_TRUE(link::LinkIsOpen(Main().Ctx().Link()));
  EXPECT_TRUE(host_.modal_log.empty());

  ExpectStatus();
  EXPECT_EQ(Text("StatusMain"), "connected to COM7");
  WriteAndReadBackTimeZone();
}

}  // namespace
}  // namespace quartell
