// "Compare with File..." against the simulated clock: a backup received from the clock and then
// edited is compared with the clock, two groups are restored, and the clock that takes the
// position without keeping it is named for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "integration/program_rig.h"
#include "setup/config_compare_panel.h"
#include "setup/config_file.h"

namespace quartell::test {
namespace {

using Bytes = std::vector<uint8_t>;
using setup::TConfigComparePanel;

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class CompareAgainstClocksim : public ProgramTest {};

TEST_F(CompareAgainstClocksim, RestoresTheTickedGroupsAndNamesWhatTheClockDidNotKeep) {
  StartSimulatorSerial({"--profile", "gps", "--ignore-write", "0x0006"});
  StartConnected();
  ASSERT_TRUE(PumpUntil([this] { return Main().MenuEntry("CompareWithFile").Visible(); }));

  // The backup, as Receive Configuration writes it.
  const auto backup = dir_ / "backup.cfg";
  host_.save_answers.push_back(backup.string());
  Main().MenuEntry("ReceiveConfiguration1").Click();
  ASSERT_TRUE(PumpUntil([this] { return !Ctx().config_transfer; }));
  Bytes file = ReadAll(backup);
  ASSERT_GT(file.size(), setup::ConfigFileHeader::kRecordsOffset + 24 + 60);
  // Edited: the initial position's altitude (its highest 16-bit word comes first) and the time
  // zone's standard-time offset, +3:00.
  const size_t position = setup::ConfigFileHeader::kRecordsOffset;
  const size_t zone = position + 24;
  file[position + 16] ^= 0x01;
  file[zone + 0] = 0x30;
  file[zone + 1] = 0x2A;
  file[zone + 2] = 0x00;
  file[zone + 3] = 0x00;
  WriteAll(backup, file);

  bool shown = false;
  host_.OnModal("TConfigComparePanel", [&](ui::Form& f) {
    shown = true;
    auto& w = static_cast<TConfigComparePanel&>(f);
    ASSERT_TRUE(
        PumpUntil([&w] { return w.CurrentPhase() == TConfigComparePanel::Phase::Compared; }));
    std::vector<std::string> groups;
    for (const auto& d : w.Differences())
      if (groups.empty() || groups.back() != d.group) groups.push_back(d.group);
    EXPECT_EQ(groups, (std::vector<std::string>{"position", "timezone"}));
    EXPECT_TRUE(w.GroupCheck("position")->Checked());
    EXPECT_TRUE(w.GroupCheck("timezone")->Checked());
    EXPECT_FALSE(w.GroupCheck("serial:0")->Checked());

    w.Get<ui::Button>("RestoreSelected").Click();
    ASSERT_TRUE(
        PumpUntil([&w] { return w.CurrentPhase() == TConfigComparePanel::Phase::Compared; }));
    const auto& lines = w.Get<ui::RichText>("NotKept").Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Sent position, timezone; the clock did not keep 1 field as sent:");
    EXPECT_EQ(lines[1].text.rfind("initial position: altitude sent ", 0), 0u) << lines[1].text;
    // The time zone was taken; the position is all that differs now.
    groups.clear();
    for (const auto& d : w.Differences())
      if (groups.empty() || groups.back() != d.group) groups.push_back(d.group);
    EXPECT_EQ(groups, (std::vector<std::string>{"position"}));
    f.Close(ui::ModalResult::Cancel);
  });
  host_.open_answers.push_back(backup.string());
  Main().MenuEntry("CompareWithFile").Click();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages.front().text;
  EXPECT_EQ(ReadAll(backup), file);
}

}  // namespace
}  // namespace quartell::test
