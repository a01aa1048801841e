/*
 * Checks the startup path: StartupSwitches turns command-line words into a bit set, and
 * TMainForm::Create reads the setup file from a data folder below the start directory, applies it,
 * opens a link and sets up the form. CreateRig points the start directory at a fresh temporary
 * folder and replaces the serial opener with one that counts calls and returns a terminal over an
 * in-memory transport, so Create runs without a device. Each Create test stores a setup record or
 * none, calls Create once, then inspects the form, the scripted host, the context and the file
 * system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/setup_file.h"
#include "core_rig.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using test::CoreRig;
using test::TempDir;

// Each case pairs the arguments as given with the bit set expected back, covering single words,
// mixed case, near misses that must not match, blanks inside one argument and an unknown word
// beside a known one.
TEST(StartupSwitches, EachWordSetsItsBit) {
  struct Case {
    std::vector<std::string> args;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{"ext"}, kSwExt},
      {{"5B0E93D2"}, kSwServicePassword},
      {{"alm", "c8", "svs"}, kSwAlm | kSwC8 | kSwSvs},
      {{"chkxptconn"}, kSwChkXptConn},
      {{"commcntl", "msg_win"}, kSwCommCntl | kSwMsgWin},
      {{"plot_lla", "plot_qrf"}, kSwPlotLla | kSwPlotQrf},
      {{"socket_nonblocking"}, kSwSocketNonBlocking},
      {{"noreconnect"}, kSwNoReconnect},
      {{"notify"}, kSwNotify},
      // Letter case does not matter.
      {{"MSG_WIN", "Ext", "5b0e93d2"}, kSwMsgWin | kSwExt | kSwServicePassword},
      // Whole words only.
      {{"msg_windows", "xalm", "ex", "c8c8"}, 0},
      // One argument may hold several words.
      {{"  alm   ext "}, kSwAlm | kSwExt},
      {{"unknown", "c8"}, kSwC8},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Brackets mark where each argument begins and ends, so a failing case with inner blanks
    // traces as [  alm   ext ] rather than losing its spacing.
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    EXPECT_EQ(StartupSwitches(c.args), c.expected);
  }
}

// A 254-character word is passed over like any unknown word, but a 255-character one stops the
// scan, so words after it are not read, whether it stands alone or sits inside a longer argument.
TEST(StartupSwitches, AVeryLongWordEndsTheSearch) {
  const std::string w254(254, 'x');
  const std::string w255(255, 'x');
  EXPECT_EQ(StartupSwitches({"alm", w254, "ext"}), kSwAlm | kSwExt);
  EXPECT_EQ(StartupSwitches({"alm", w255, "ext"}), kSwAlm);
  EXPECT_EQ(StartupSwitches({"alm " + w255 + " ext"}), kSwAlm);
}

// Creation with the serial port replaced by an in-memory link, so no device is needed.
struct CreateRig : CoreRig {
  // Fresh start directory; Create looks for its data folder below it.
  TempDir dir;
  // Lets tests check that Create opens the serial port exactly once.
  int serial_opens = 0;
  explicit CreateRig(uint32_t switches = 0) {
    ctx.switches = switches;
    ctx.start_dir = dir.Path();
    // Fixed program directory, so the help folder can be compared as a plain path such as
    // /opt/quartell/help/en.
    ctx.program_dir = "/opt/quartell";
    // The settings are ignored; each call returns a serial terminal over a memory transport.
    ctx.open_serial = [this](const link::SerialSettings&) {
      ++serial_opens;
      return std::make_unique<link::Terminal>(link::LinkKind::Serial,
                                              std::make_unique<test::MemoryTransport>());
    };
  }
  // Writes the record to data/kSetupFileName below the start directory, where Create reads it; the
  // folder is made first because WriteSetup is given the full path.
  void StoreSetup(const SetupRecord& r) {
    fs::create_directories(dir.Path() / "data");
    ASSERT_EQ(WriteSetup(r, dir.Path() / "data" / kSetupFileName), 0);
  }
};

// A stored port of 2000 and flags of 0 are not kept: after Create the context holds port 10001 and
// flags 1, while the window position 123, 45 is taken as stored. The serial link is open with its
// frame callback set, and the button shows it in 0x008000.
TEST(MainFormCreate, RunsTheCreationSteps) {
  CreateRig rig;
  SetupRecord stored = SetupRecord::Defaults();
  stored.left = 123;
  stored.top = 45;
  stored.network.port = 2000;
  stored.network.flags = 0;
  rig.StoreSetup(stored);

  rig.form.Create();

  EXPECT_EQ(rig.form.Caption(), "QUARTELL v2.28");
  EXPECT_TRUE(rig.host.timer_running);
  EXPECT_EQ(rig.host.timer_interval, 200);
  // canonical resolves the temporary path so it compares equal to what current_path reports after
  // Create moved into data.
  EXPECT_EQ(fs::current_path(), fs::canonical(rig.dir.Path() / "data"));
  EXPECT_EQ(rig.ctx.working_dir, fs::current_path());
  EXPECT_EQ(rig.form.Left(), 123);
  EXPECT_EQ(rig.form.Top(), 45);
  EXPECT_EQ(rig.ctx.setup.network.port, 10001);
  EXPECT_EQ(rig.ctx.setup.network.flags, 1);
  EXPECT_EQ(rig.ctx.last_model, 0xFFFF);
  EXPECT_EQ(rig.form.HelpContext(), 4);
  EXPECT_EQ(rig.host.help_folder, "/opt/quartell/help/en");
  EXPECT_TRUE(rig.form.MenuEntry("HelpLanEn").Checked());
  EXPECT_FALSE(rig.form.MenuEntry("HelpLanGe").Checked());
  EXPECT_TRUE(rig.form.MenuEntry("ForceGpsConnection").Enabled());
  // Serial connection made, callbacks in place, label set.
  EXPECT_EQ(rig.serial_opens, 1);
  EXPECT_TRUE(rig.ctx.Link().IsOpen());
  EXPECT_TRUE(static_cast<bool>(rig.ctx.Link().OnFrame));
  EXPECT_FALSE(rig.ctx.poll.link_busy);
  EXPECT_EQ(rig.form.SerialButton().Caption(), "Comm: active");
  EXPECT_EQ(rig.form.SerialButton().FontColour(), 0x008000u);
  EXPECT_TRUE(rig.host.messages.empty());
}

// Each case says whether the extended-controls entry, the three almanac entries and the three
// buttons should be visible; the last sets all three switches together.
TEST(MainFormCreate, SwitchesShowMenuEntriesAndButtons) {
  struct Case {
    uint32_t switches;
    bool ext, alm, buttons;
  };
  for (const Case& c : {Case{0, false, false, false}, Case{kSwExt, true, false, false},
                        Case{kSwAlm, false, true, false}, Case{kSwCommCntl, false, false, true},
                        Case{kSwExt | kSwAlm | kSwCommCntl, true, true, true}}) {
    SCOPED_TRACE(c.switches);
    CreateRig rig(c.switches);
    rig.form.Create();
    EXPECT_EQ(rig.form.MenuEntry("ExtendedControls").Visible(), c.ext);
    for (const char* m : {"N0", "SendAlmanac", "ReceiveAlmanac"})
      EXPECT_EQ(rig.form.MenuEntry(m).Visible(), c.alm) << m;
    for (const char* b : {"SerialButton", "SerButtonBevel", "ExtctrlButton"})
      EXPECT_EQ(rig.form.Find(b)->Visible(), c.buttons) << b;
  }
}

// kSwSocketNonBlocking turns stored flags 1 into 2, both in the context and in the settings the
// network opener receives, skips the invalid-address question and disables the force-connection
// entry.
TEST(MainFormCreate, SocketNonBlockingForcesFlagsTwoAndSkipsTheAddressCheck) {
  CreateRig rig(kSwSocketNonBlocking);
  SetupRecord stored = SetupRecord::Defaults();
  stored.connection_mode = kModeNetwork;
  stored.network.ip = "127.0.0.1";
  stored.network.flags = 1;
  rig.StoreSetup(stored);
  link::NetworkSettings opened;
  // Captures what Create hands to the network opener, so its flags and port can be checked after
  // Create returns.
  rig.ctx.open_network = [&](const link::NetworkSettings& s) {
    opened = s;
    return std::make_unique<link::Terminal>(link::LinkKind::Network,
                                            std::make_unique<test::MemoryTransport>());
  };
  rig.form.Create();
  EXPECT_EQ(rig.ctx.setup.network.flags, 2);
  EXPECT_EQ(opened.flags, 2);
  EXPECT_EQ(opened.port, 10001);
  EXPECT_FALSE(rig.host.Asked("Current IP-Address invalid, please check settings !"));
  EXPECT_FALSE(rig.form.MenuEntry("ForceGpsConnection").Enabled());
}

// help_language 1 picks the German help folder and checks HelpLanGe instead of HelpLanEn.
TEST(MainFormCreate, GermanHelpWhenTheSetupSaysSo) {
  CreateRig rig;
  SetupRecord stored = SetupRecord::Defaults();
  stored.help_language = 1;
  rig.StoreSetup(stored);
  rig.form.Create();
  EXPECT_EQ(rig.host.help_folder, "/opt/quartell/help/de");
  EXPECT_TRUE(rig.form.MenuEntry("HelpLanGe").Checked());
  EXPECT_FALSE(rig.form.MenuEntry("HelpLanEn").Checked());
}

// With no stored setup Create makes the data folder and writes a file of 154 bytes, the 2-byte
// checksum plus the 152-byte record.
TEST(MainFormCreate, MakesTheWorkingDirectoryAndWritesDefaults) {
  CreateRig rig;
  rig.form.Create();
  EXPECT_TRUE(fs::is_directory(rig.dir.Path() / "data"));
  EXPECT_EQ(fs::file_size(rig.dir.Path() / "data" / kSetupFileName), 154u);
}

// A plain file named data blocks the folder: Create reports it, stays in the start directory,
// writes the setup file there and still opens the link.
TEST(MainFormCreate, WithoutAWorkingDirectoryItSaysSoAndGoesOn) {
  CreateRig rig;
  std::ofstream(rig.dir.Path() / "data") << "a file where the folder should be";
  // Sets the current directory first, so the test can see that Create leaves it unchanged.
  fs::current_path(rig.dir.Path());
  rig.form.Create();
  EXPECT_TRUE(rig.host.Asked("No appropriate working direcory found !"));
  EXPECT_EQ(fs::current_path(), fs::canonical(rig.dir.Path()));
  EXPECT_TRUE(fs::exists(rig.dir.Path() / kSetupFileName));
  EXPECT_TRUE(rig.ctx.Link().IsOpen());
}

// The window builder is replaced by a counter: it must run once with kSwMsgWin and never without
// it.
TEST(MainFormCreate, MessageWindowOnlyWithItsSwitch) {
  for (bool with : {false, true}) {
    CreateRig rig(with ? uint32_t{kSwMsgWin} : 0u);
    int built = 0;
    rig.form.create_message_window = [&] { ++built; };
    rig.form.Create();
    EXPECT_EQ(built, with ? 1 : 0);
  }
}

}  // namespace
}  // namespace quartell::core
