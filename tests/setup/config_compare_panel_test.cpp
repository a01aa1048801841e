// "Compare with File..." end to end on a scripted host: the main window's menu, a file written
// by hand, and a clock made of hand-written records behind an in-memory link.
#include "setup/config_compare_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/main_window_logic.h"
#include "setup/fake_clock.h"
#include "setup/setup_windows.h"

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Filled;
namespace fs = std::filesystem;

// A time zone record with only its standard-time offset set (seconds, little-endian).
Bytes Zone(uint8_t b0, uint8_t b1) {
  Bytes z(60, 0);
  z[0] = b0;
  z[1] = b1;
  return z;
}

// A serial port record: its index and baud rate (little-endian), the rest zero.
Bytes Port(uint8_t index, uint8_t baud0, uint8_t baud1) {
  Bytes p(38, 0);
  p[0] = index;
  p[2] = baud0;
  p[3] = baud1;
  return p;
}

const Bytes kClockZone = Zone(0x10, 0x0E);      // +1:00
const Bytes kFileZone = Zone(0x20, 0x1C);       // +2:00
const Bytes kClockPort1 = Port(1, 0x80, 0x25);  // 9600
const Bytes kFilePort1 = Port(1, 0x00, 0x4B);   // 19200

// The head of a configuration of the clock of test::InfoBytes with its string type "Standard":
// the checksum of the receiver information, the information, the string types.
Bytes Head() {
  // The head is 1370 bytes: a two-byte checksum at 0 and 1, the receiver information copied from
  // offset 4, the string type's mode byte at 90 and its name at 94. The records follow from offset
  // 1370.
  Bytes f(1370, 0);
  const Bytes info = test::InfoBytes();
  std::copy(info.begin(), info.end(), f.begin() + 4);
  // 0x1234 + 0x14 + 0x02 + 0x10 + 2 + 1 + 1
  f[0] = 0x5E;
  f[1] = 0x12;
  // Equals the modes SetUp gives string type 0, so the file and the clock agree on the string type
  // unless a test overwrites the name at 94.
  f[90] = 0x1F;
  std::memcpy(&f[94], "Standard", 8);
  return f;
}

// A configuration: the head, then position, time zone, enable flags, COM0, COM1, PORT 1, IRIG.
Bytes Config(const std::vector<Bytes>& records) {
  Bytes f = Head();
  // Records are appended in the order given, with no separators. The full set is 1370 + 24 + 60 +
  // 8 + 38 + 38 + 82 + 8 = 1628 bytes, the size the incomplete-file case expects.
  for (const Bytes& r : records) f.insert(f.end(), r.begin(), r.end());
  return f;
}

class CompareWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The menu logic and the setup windows are installed before the clock is attached, so
    // "CompareWithFile" exists and its window can reach the fake clock.
    core::InstallMainWindowLogic(rig.ctx, rig.form);
    AddSetupWindows(rig.ctx);
    clock = test::AttachFakeClock(rig);
    rig.ctx.working_dir = dir.Path();
    // The receiver information and string type 0 are set to what Head writes into every file, so
    // only record contents decide what differs.
    rig.ctx.receiver_info = link::ReceiverInfo::Decode(test::InfoBytes());
    rig.ctx.string_types[0].modes = 0x1F;
    std::strcpy(rig.ctx.string_types[0].name.data(), "Standard");

    auto& r = clock->records;
    // Records are keyed by code and index. The filler here differs from the position in
    // FileConfig, so the position group differs.
    r[{0x0006, 0}] = Filled(24, 0x06);
    r[{0x0007, 0}] = kClockZone;
    r[{0x000C, 0}] = Filled(8, 0x0C);
    // COM0 and COM1 share code 0x0017 and are told apart by the second key. The byte at 0 of each
    // port record repeats that index.
    r[{0x0017, 0}] = Port(0, 0x00, 0x4B);
    r[{0x0017, 1}] = kClockPort1;
    Bytes output = Filled(82, 0x19);
    output[0] = output[1] = 0;  // PORT 1
    r[{0x0019, 0}] = output;
    r[{0x001B, 0}] = Filled(8, 0x1B);
  }

  // The clock's configuration as it stands.
  Bytes ClockConfig() const {
    // The records must be listed in Config's order. at() throws if a test removed one, rather than
    // building a shorter file.
    const auto& r = clock->records;
    return Config({r.at({0x0006, 0}), r.at({0x0007, 0}), r.at({0x000C, 0}), r.at({0x0017, 0}),
                   r.at({0x0017, 1}), r.at({0x0019, 0}), r.at({0x001B, 0})});
  }
  // The file: position, time zone and COM1 other than the clock's.
  Bytes FileConfig() const {
    // The enable flags, COM0, PORT 1 and IRIG are taken from the clock's own records. Exactly
    // three groups differ: position, timezone and serial:1, as the first test expects.
    const auto& r = clock->records;
    return Config({Filled(24, 0x16), kFileZone, r.at({0x000C, 0}), r.at({0x0017, 0}), kFilePort1,
                   r.at({0x0019, 0}), r.at({0x001B, 0})});
  }
  fs::path Write(const Bytes& b, const char* name = "backup.cfg") {
    // Files go into the test's temporary directory. The first test counts its entries to prove
    // that only this file exists there.
    const fs::path p = dir.Path() / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return p;
  }
  static Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Opens the window on `file` from the menu and runs `script` in it once the comparison had
  // its ticks; false when no window opened.
  bool Open(const fs::path& file, const std::function<void(TConfigComparePanel&)>& script) {
    bool shown = false;
    // The modal handler is registered before the menu click because the click runs the window
    // modally. The handler must drive it and then close it, or Open would not return.
    rig.host.OnModal("TConfigComparePanel", [&](ui::Form& f) {
      shown = true;
      // Twenty ticks let the receive finish before the script looks. The silent-clock test adds
      // more ticks inside its script.
      rig.host.Tick(20);
      script(static_cast<TConfigComparePanel&>(f));
      f.Close(ui::ModalResult::Cancel);
    });
    // This answers the open-file dialog that the menu entry shows first. If the file is refused,
    // no window opens and shown stays false.
    rig.host.open_answers.push_back(file.string());
    rig.form.MenuEntry("CompareWithFile").Click();
    return shown;
  }
  std::vector<test::SentFrame> TransferFrames() { return clock->TakeTransferFrames(); }
  static std::vector<std::vector<std::string>> Rows(TConfigComparePanel& w) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& item : w.Get<ui::ListView>("Differences").Items())
      rows.push_back(item.columns);
    return rows;
  }
  static std::vector<std::string> RowGroups(TConfigComparePanel& w) {
    // Consecutive rows with the same first column are collapsed, keeping their order. Equality
    // with an expected list therefore also checks that each group's rows are adjacent.
    std::vector<std::string> groups;
    for (const auto& row : Rows(w))
      if (groups.empty() || groups.back() != row[0]) groups.push_back(row[0]);
    return groups;
  }
  static std::vector<std::string> Lines(TConfigComparePanel& w) {
    std::vector<std::string> lines;
    // Only the text of the "NotKept" lines is kept, which is what the restore report is checked
    // against.
    for (const auto& l : w.Get<ui::RichText>("NotKept").Lines()) lines.push_back(l.text);
    return lines;
  }

  test::TempDir dir;
  test::CoreRig rig;
  test::FakeClock* clock = nullptr;
};

TEST_F(CompareWindowTest, ListsEveryDifferenceAndTicksTheGroupsThatDiffer) {
  const fs::path file = Write(FileConfig());
  const bool shown = Open(file, [&](TConfigComparePanel& w) {
    EXPECT_EQ(w.CurrentPhase(), TConfigComparePanel::Phase::Compared);
    EXPECT_EQ(w.Caption(), "Compare with File");
    EXPECT_EQ(w.HelpContext(), 43);
    EXPECT_EQ(w.Get<ui::Label>("FileName").Caption(), file.string());
    // Groups that match are absent. The time zone yields two rows because both its offsets read
    // from the changed bytes.
    EXPECT_EQ(RowGroups(w), (std::vector<std::string>{"position", "timezone", "serial:1"}));
    const auto rows = Rows(w);
    const std::vector<std::vector<std::string>> zone = {
        {"timezone", "time zone: Daylight Saving On offset from UTC", "+2:00", "+1:00"},
        {"timezone", "time zone: Daylight Saving Off offset from UTC", "+2:00", "+1:00"}};
    for (const auto& row : zone)
      EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row[1];
    const std::vector<std::string> port = {"serial:1", "serial port COM1: baud rate", "19200",
                                           "9600"};
    EXPECT_NE(std::find(rows.begin(), rows.end(), port), rows.end());
    // The status counts rows, not groups: three groups here give at least four rows.
    EXPECT_EQ(w.Get<ui::Label>("Status").Caption(), std::to_string(rows.size()) + " differences");
    struct Case {
      const char* group;
      const char* caption;
      bool ticked;
    };
    // Each group has a checkbox whether or not it differs. It is ticked exactly when the group has
    // a difference, and it is enabled once the comparison is done.
    for (const Case& c :
         {Case{"position", "initial position", true}, Case{"timezone", "time zone", true},
          Case{"enable", "output enable", false}, Case{"serial:0", "COM0", false},
          Case{"serial:1", "COM1", true}, Case{"output:1", "PORT 1", false},
          Case{"irig", "IRIG output", false}}) {
      ui::CheckBox* check = w.GroupCheck(c.group);
      ASSERT_NE(check, nullptr) << c.group;
      EXPECT_EQ(check->Caption(), c.caption);
      EXPECT_EQ(check->Checked(), c.ticked) << c.group;
      EXPECT_TRUE(check->Enabled());
    }
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(rig.host.open_requests.at(0).title, "Compare with File");
  EXPECT_EQ(rig.host.open_requests.at(0).filter, "GPS Configuration (*.cfg)|*.cfg");
  // Received into memory: nothing written beside the file, and no write to the clock.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
  // Frames with at most two payload bytes count as requests. A longer payload would be a write.
  for (const auto& f : TransferFrames()) EXPECT_TRUE(f.payload.size() <= 2) << f.code;
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_FALSE(rig.ctx.config_transfer);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST_F(CompareWindowTest, RestoreSendsExactlyTheTickedGroupsAndReportsWhatTheClockRefused) {
  // The written position is kept while the time zone reverts. This gives one field restored and
  // two refused in the same restore.
  clock->keeps = {0x0006};  // the position is kept; the time zone write is taken and forgotten
  const Bytes file = FileConfig();
  Open(Write(file), [&](TConfigComparePanel& w) {
    // Unticking COM1 leaves position and timezone ticked. The sent frames prove that an unticked
    // group is skipped even though it differs.
    w.GroupCheck("serial:1")->SetChecked(false);
    // This discards the frames of the initial receive, so sent holds only the restore's frames.
    TransferFrames();
    w.Get<ui::Button>("RestoreSelected").Click();
    rig.host.Tick(20);
    const auto sent = TransferFrames();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0x0006);
    EXPECT_EQ(sent[0].payload, Filled(24, 0x16));
    EXPECT_EQ(sent[1].code, 0x0007);
    EXPECT_EQ(sent[1].payload, kFileZone);
    // Then only the read-back's requests.
    std::vector<uint16_t> rest;
    for (size_t i = 2; i < sent.size(); ++i) {
      EXPECT_LE(sent[i].payload.size(), 2u) << "a write of " << sent[i].code;
      rest.push_back(sent[i].code);
    }
    // After the writes, the whole configuration is read back in record order. 0x0017 appears
    // twice, for COM0 and COM1.
    EXPECT_EQ(rest,
              (std::vector<uint16_t>{0x0006, 0x0007, 0x000C, 0x0017, 0x0017, 0x0019, 0x001B}));
    EXPECT_EQ(
        Lines(w),
        (std::vector<std::string>{
            "Sent position, timezone; the clock did not keep 2 fields as sent:",
            "time zone: Daylight Saving On offset from UTC sent +2:00, the clock kept +1:00",
            "time zone: Daylight Saving Off offset from UTC sent +2:00, the clock kept +1:00"}));
    // The list shows the clock as read back: the position is restored, the rest still differs.
    EXPECT_EQ(RowGroups(w), (std::vector<std::string>{"timezone", "serial:1"}));
    EXPECT_EQ(w.CurrentPhase(), TConfigComparePanel::Phase::Compared);
  });
  // The fake clock still holds the written position after the window closes, so the restore
  // reached the clock and was not only shown.
  EXPECT_EQ(clock->records.at({0x0006, 0}), Filled(24, 0x16));
}

TEST_F(CompareWindowTest, EqualConfigurationSaysNoDifferencesAndCopiesIt) {
  const fs::path file = Write(ClockConfig());
  Open(file, [&](TConfigComparePanel& w) {
    EXPECT_EQ(w.Get<ui::Label>("Status").Caption(), "no differences");
    EXPECT_TRUE(Rows(w).empty());
    // With no differences, no group starts ticked, so Restore has nothing to send.
    for (const char* g : {"position", "timezone", "serial:0", "irig"})
      EXPECT_FALSE(w.GroupCheck(g)->Checked()) << g;
    w.Get<ui::Button>("CopyButton").Click();
    // Nothing ticked: nothing is sent.
    TransferFrames();
    w.Get<ui::Button>("RestoreSelected").Click();
    EXPECT_TRUE(TransferFrames().empty());
    EXPECT_TRUE(rig.host.Asked("No group is ticked; tick the groups to restore from the file."));
  });
  // The clipboard is checked after the window closed. The copy made inside the script is the one
  // entry.
  ASSERT_EQ(rig.host.clipboard.size(), 1u);
  EXPECT_EQ(rig.host.clipboard[0],
            "The clock compared with " + file.string() + ":\nno differences\n");
}

TEST_F(CompareWindowTest, CopyPutsTheDifferencesAsDiffConfigPrintsThem) {
  const fs::path file = Write(FileConfig());
  Open(file, [&](TConfigComparePanel& w) { w.Get<ui::Button>("CopyButton").Click(); });
  ASSERT_EQ(rig.host.clipboard.size(), 1u);
  const std::string& text = rig.host.clipboard[0];
  // The text starts with the heading naming the file. Each difference is one line giving the
  // file's value first and then the clock's.
  EXPECT_EQ(text.rfind("The clock compared with " + file.string() + ":\n", 0), 0u);
  EXPECT_NE(text.find("\ntime zone: Daylight Saving Off offset from UTC +2:00 (file) / +1:00 "
                      "(clock)\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nserial port COM1: baud rate 19200 (file) / 9600 (clock)\n"),
            std::string::npos);
}

TEST_F(CompareWindowTest, FileOfAnotherKindSaysSoFirstAndRestoreWarnsAsSendDoes) {
  Bytes file = FileConfig();
  // The name is padded with NULs to keep all eight bytes, so only the name differs from the
  // clock's string type.
  std::memcpy(&file[94], "Other\0\0\0", 8);  // the file's clock names its string type otherwise
  Open(Write(file), [&](TConfigComparePanel& w) {
    const auto rows = Rows(w);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"clock", "clock kind: serial string type 0",
                                                 "Other", "Standard"}));
    EXPECT_EQ(RowGroups(w),
              (std::vector<std::string>{"clock", "position", "timezone", "serial:1"}));
    // The clock-kind row has no checkbox, so it cannot be restored, only reported.
    EXPECT_EQ(w.GroupCheck("clock"), nullptr);
    // With position and COM1 unticked, the time zone is the first and only group written.
    for (const char* g : {"position", "serial:1"}) w.GroupCheck(g)->SetChecked(false);
    TransferFrames();
    w.Get<ui::Button>("RestoreSelected").Click();
    rig.host.Tick(20);
    const auto sent = TransferFrames();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].code, 0x0007);
    EXPECT_EQ(sent[0].payload, kFileZone);
  });
  // The string-type mismatch brings up the same question that sending a configuration asks, before
  // anything is sent.
  EXPECT_TRUE(rig.host.Asked(
      "             Serial string list doesn't fit !\nPlease check serial settings after "
      "transfer."));
}

TEST_F(CompareWindowTest, SaveClockAsWritesWhatWasReceived) {
  const fs::path file = Write(FileConfig());
  // The answer has no extension, and the file is written as clock.cfg. The compared file is read
  // back afterwards to show that it was left untouched.
  rig.host.save_answers.push_back((dir.Path() / "clock").string());
  Open(file, [&](TConfigComparePanel& w) { w.Get<ui::Button>("SaveClockAs").Click(); });
  ASSERT_EQ(rig.host.save_requests.size(), 1u);
  EXPECT_EQ(rig.host.save_requests[0].title, "Save Clock As");
  EXPECT_EQ(ReadAll(dir.Path() / "clock.cfg"), ClockConfig());
  EXPECT_EQ(ReadAll(file), FileConfig());
}

TEST_F(CompareWindowTest, SilentClockLeavesNothingToRestore) {
  // The first reply for 0x0017 (COM0) comes and COM1's does not, so the receive stops partway.
  clock->silent_after[0x0017] = 1;  // COM1 never comes
  Open(Write(FileConfig()), [&](TConfigComparePanel& w) {
    // These ticks go past the initial twenty, so the missing reply ends the receive as failed.
    rig.host.Tick(30);
    EXPECT_EQ(w.CurrentPhase(), TConfigComparePanel::Phase::ReceiveFailed);
    EXPECT_EQ(w.Get<ui::Label>("Status").Caption(),
              "The clock's configuration could not be received; close the window and try again.");
    EXPECT_FALSE(w.Get<ui::Button>("RestoreSelected").Enabled());
    EXPECT_FALSE(w.Get<ui::Button>("SaveClockAs").Enabled());
    // After a failed receive, the group checkboxes are disabled along with Restore and Save, since
    // nothing of the clock's is known.
    EXPECT_FALSE(w.GroupCheck("timezone")->Enabled());
  });
  EXPECT_TRUE(rig.host.Asked("Configuration transfer failed: no reply from the clock"));
  EXPECT_FALSE(rig.ctx.config_transfer);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST_F(CompareWindowTest, ClosedWhileReceivingEndsTheReceive) {
  clock->silent_after[0x0017] = 1;
  rig.host.OnModal("TConfigComparePanel", [&](ui::Form& f) {
    // The window closes after only three ticks, while it is still waiting for COM1.
    rig.host.Tick(3);
    f.Close(ui::ModalResult::Cancel);
  });
  rig.host.open_answers.push_back(Write(FileConfig()).string());
  rig.form.MenuEntry("CompareWithFile").Click();
  // Closing the window must clear the transfer flags and the pending exchange. Otherwise the main
  // window's polling would stay blocked.
  EXPECT_FALSE(rig.ctx.config_transfer);
  EXPECT_FALSE(rig.ctx.transfer_tick);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  // The forty further ticks would be enough for a time-out. No message shows that the closed
  // receive was fully stopped.
  rig.host.Tick(40);  // no reply reaches the window that is gone, no time-out is reported
  EXPECT_TRUE(rig.host.messages.empty());
}

TEST_F(CompareWindowTest, FileThatDoesNotFitIsRefusedWithSendsMessage) {
  struct Case {
    Bytes bytes;
    std::string message;
  };
  Bytes short_file = FileConfig();
  // Dropping one byte leaves 1627 of the 1628 bytes that the records need.
  short_file.resize(short_file.size() - 1);
  for (const Case& c :
       {Case{Filled(100, 0x33), "This is no valid configuration\n     for the present clock !"},
        Case{short_file,
             "This configuration file is incomplete: its records need 1628 bytes, it holds "
             "1627.\nNothing was sent."}}) {
    // Messages are cleared for each case, so Asked sees only this file's message.
    rig.host.messages.clear();
    const bool shown = Open(Write(c.bytes), [](TConfigComparePanel&) {});
    EXPECT_FALSE(shown);
    EXPECT_TRUE(rig.host.Asked(c.message)) << c.message;
  }
  // Neither refused file started a receive, so no frame went to the clock.
  EXPECT_TRUE(TransferFrames().empty());
}

}  // namespace
}  // namespace quartell::setup
