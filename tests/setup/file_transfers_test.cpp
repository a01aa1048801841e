// The four file entries of "GPS Init" end to end: the main window on a scripted host, its menu,
// and a clock made of hand-written records behind an in-memory link.
#include "setup/file_transfers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/main_window_logic.h"
#include "link/codes.h"
#include "setup/fake_clock.h"
#include "setup/setup_windows.h"

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

using test::FakeClock;
using test::Filled;
using test::InfoBytes;

// Runs the file entries through the real menu. SetUp wires the main window logic and the setup
// windows to a FakeClock and records every status text. It also gives the clock one record for
// each configuration code, so a receive has something to collect.
class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::InstallMainWindowLogic(rig.ctx, rig.form);
    AddSetupWindows(rig.ctx);
    // The fake clock becomes the link and the timer starts. From here on, each host tick runs the
    // poll cycle, and every request is answered at once from the records.
    clock = test::AttachFakeClock(rig);
    auto forward = rig.ctx.set_status;
    // The wrapper keeps the earlier status handler running and also stores each text, so tests can
    // compare the whole sequence of statuses a transfer shows.
    rig.ctx.set_status = [this, forward](const std::string& s) {
      statuses.push_back(s);
      forward(s);
    };
    rig.ctx.working_dir = dir.Path();
    // What the "alm" start-up switch does.
    for (const char* entry : {"N0", "SendAlmanac", "ReceiveAlmanac"})
      rig.form.MenuEntry(entry).SetVisible(true);
    // InfoBytes decodes to two COM ports, one string type, one programmable output and the IRIG
    // feature bit. A full configuration therefore holds two port records, one output record and
    // the IRIG record.
    rig.ctx.receiver_info = link::ReceiverInfo::Decode(InfoBytes());
    // The string type's modes and name land in the file head, at offsets 90 and 94 in
    // ExpectedConfig.
    rig.ctx.string_types[0].modes = 0x1F;
    std::strcpy(rig.ctx.string_types[0].name.data(), "Standard");

    auto& r = clock->records;
    // Each record is filled with its own code byte, so a record put in the wrong place changes the
    // file comparison.
    r[{0x0006, 0}] = Filled(24, 0x06);
    r[{0x0007, 0}] = Filled(60, 0x07);
    r[{0x000C, 0}] = Filled(8, 0x0C);
    for (uint8_t p = 0; p < 2; ++p) {
      Bytes port = Filled(38, static_cast<uint8_t>(0x70 + p));
      // The first little-endian word holds the port index. The fill after it, 0x70 or 0x71, tells
      // the two port records apart.
      port[0] = p;
      port[1] = 0;
      r[{0x0017, p}] = port;
    }
    r[{0x0019, 0}] = Filled(82, 0x19);
    r[{0x001B, 0}] = Filled(8, 0x1B);
  }

  // The file the records above make.
  Bytes ExpectedConfig() const {
    // The head is 1370 bytes: four checksum bytes, then the 86 info bytes at 4, the string type's
    // modes at 90 and its name at 94. Everything else stays zero.
    Bytes f(1370, 0);
    const Bytes info = InfoBytes();
    std::copy(info.begin(), info.end(), f.begin() + 4);
    // 0x1234 + 0x14 + 0x02 + 0x10 + 2 + 1 + 1
    f[0] = 0x5E;
    // 0x14 + 0x02 + 0x10 + 2 + 1 + 1 = 0x2A, so the sum is 0x125E, stored little-endian as 0x5E,
    // 0x12.
    f[1] = 0x12;
    f[90] = 0x1F;
    std::memcpy(&f[94], "Standard", 8);
    // The map iterates by (code, index), which is the order in which the receive asks for the
    // records. The almanac SV records of the derived fixture are skipped.
    for (const auto& [key, bytes] : clock->records)
      if (key.first != 0x0101) f.insert(f.end(), bytes.begin(), bytes.end());
    // With the SetUp records this comes to 1370 + 24 + 60 + 8 + 2 × 38 + 82 + 8 = 1628 bytes, the
    // figure the short-file refusal quotes.
    return f;
  }
  void Click(const char* entry) { rig.form.MenuEntry(entry).Click(); }
  // Codes sent since the last call, without the poll cycle's own requests.
  std::vector<uint16_t> TransferCodes() {
    // TakeTransferFrames empties the clock's log, so each call sees only the frames since the
    // previous one. Tests also call it just to discard a receive's frames before a send.
    std::vector<uint16_t> codes;
    for (const auto& f : clock->TakeTransferFrames()) codes.push_back(f.code);
    return codes;
  }
  static Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  size_t FilesIn() const {
    // Counts every entry of the working folder, so a temporary file beside the target shows up as
    // one entry more.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir.Path()), {}));
  }
  bool Running() const {
    // A transfer in progress is held in ctx as config_transfer or almanac_transfer. Either one
    // being set counts as running.
    return static_cast<bool>(rig.ctx.config_transfer) ||
           static_cast<bool>(rig.ctx.almanac_transfer);
  }

  test::TempDir dir;
  test::CoreRig rig;
  FakeClock* clock = nullptr;
  std::vector<std::string> statuses;
};

TEST_F(FileCommandsTest, ReceiveConfigurationWritesTheFileAndResumesThePoll) {
  // The chosen name has no extension; the file that appears is backup.cfg.
  rig.host.save_answers.push_back((dir.Path() / "backup").string());
  Click("ReceiveConfiguration1");
  ASSERT_EQ(rig.host.save_requests.size(), 1u);
  EXPECT_EQ(rig.host.save_requests[0].title, "Receive Configuration");
  EXPECT_EQ(rig.host.save_requests[0].filter, "GPS Configuration (*.cfg)|*.cfg");
  EXPECT_EQ(rig.host.save_requests[0].initial_dir, dir.Path().string());
  EXPECT_TRUE(Running());
  // While the transfer runs, the poll is marked as having an exchange pending. The marks checked
  // after the ticks show that both are released at the end.
  EXPECT_TRUE(rig.ctx.poll.exchange_pending);
  rig.host.Tick(20);
  EXPECT_FALSE(Running());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_FALSE(rig.ctx.transfer_tick);
  // There is one request per record: 0x0017 twice for the two ports, 0x0019 once for the single
  // output, and 0x001B for IRIG.
  EXPECT_EQ(TransferCodes(),
            (std::vector<uint16_t>{0x0006, 0x0007, 0x000C, 0x0017, 0x0017, 0x0019, 0x001B}));
  const Bytes want = ExpectedConfig();
  EXPECT_EQ(want.size(), 1370u + 24 + 60 + 8 + 2 * 38 + 82 + 8);
  EXPECT_EQ(ReadAll(dir.Path() / "backup.cfg"), want);
  // The receive writes through a temporary file; only the final file may remain.
  EXPECT_EQ(FilesIn(), 1u);  // no temporary file left
  EXPECT_EQ(statuses, (std::vector<std::string>{"Reading configuration from GPS...", "...done"}));
  EXPECT_TRUE(rig.host.messages.empty());
  // The poll cycle goes on.
  rig.host.Tick(12);
  bool burst = false;
  // clock->written is the whole byte stream since the clock was attached, poll frames included,
  // which TakeTransferFrames leaves out of its list.
  for (const auto& f : test::ParseFrames(clock->written)) burst |= f.code == 0x0400;
  EXPECT_TRUE(burst);
}

TEST_F(FileCommandsTest, OverwriteQuestionGuardsAnExistingFile) {
  const Bytes old_file = {1, 2, 3};
  WriteAll(dir.Path() / "backup.cfg", old_file);
  struct Case {
    const char* chosen;
    ui::Answer answer;
    bool replaced;
  };
  // The question is about the file that would be replaced: the chosen name with ".cfg".
  for (const Case& c :
       {Case{"backup", ui::Answer::No, false}, Case{"backup.txt", ui::Answer::No, false},
        Case{"backup.cfg", ui::Answer::Yes, true}}) {
    rig.host.messages.clear();
    // The queued answer is taken by the overwrite question. Clearing messages each round lets that
    // one question be counted alone.
    rig.host.answers.push_back(c.answer);
    rig.host.save_answers.push_back((dir.Path() / c.chosen).string());
    Click("ReceiveConfiguration1");
    ASSERT_EQ(rig.host.messages.size(), 1u) << c.chosen;
    EXPECT_EQ(rig.host.messages[0].text, "File exists, overwrite ?");
    EXPECT_EQ(rig.host.messages[0].caption, "Read Configuration");
    EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);
    rig.host.Tick(20);
    // The two No answers keep the old bytes, even though the names differ from backup.cfg; only
    // the Yes lets the receive replace them.
    EXPECT_EQ(ReadAll(dir.Path() / "backup.cfg") == old_file, !c.replaced) << c.chosen;
  }
}

TEST_F(FileCommandsTest, ClockThatFallsSilentIsGivenUpAfterFiveSecondsAndTheOldFileSurvives) {
  Bytes old_file(1000);
  // A byte pattern unlike any record, so a partial write over the old file would show.
  for (size_t i = 0; i < old_file.size(); ++i) old_file[i] = static_cast<uint8_t>(i * 7);
  WriteAll(dir.Path() / "backup.cfg", old_file);
  // FakeClock counts requests per code from 1 and drops those past silent_after. With 1, the port
  // 0 request is answered and the port 1 request never is.
  clock->silent_after[0x0017] = 1;  // port 1 is never answered
  rig.host.answers.push_back(ui::Answer::Yes);
  rig.host.save_answers.push_back((dir.Path() / "backup.cfg").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(5);  // everything up to port 0 has come
  ASSERT_TRUE(Running());
  // The new contents go to a temporary file beside the old one, which stays untouched while the
  // receive waits.
  EXPECT_EQ(FilesIn(), 2u);  // the old file and the temporary one
  rig.host.Tick(20);
  // The wait for port 1 must outlast these 20 ticks and end within the next 5. Both the message
  // box and the status come from that timeout.
  EXPECT_TRUE(Running()) << "given up before 5 s of silence";
  rig.host.Tick(5);
  EXPECT_FALSE(Running());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_FALSE(rig.ctx.transfer_tick);
  EXPECT_TRUE(rig.host.Asked("Configuration transfer failed: no reply from the clock"));
  EXPECT_EQ(rig.host.messages.back().caption, "Error");
  EXPECT_EQ(statuses.back(), "Configuration transfer failed: no reply from the clock");
  // The failed receive discards its temporary file and leaves backup.cfg as it was, byte for byte.
  EXPECT_EQ(ReadAll(dir.Path() / "backup.cfg"), old_file);
  EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(FileCommandsTest, LinkDroppedMidTransferEndsIt) {
  // With 0, the enable-flags request is never answered, so the transfer is sure to be waiting when
  // the link is swapped.
  clock->silent_after[0x000C] = 0;
  rig.host.save_answers.push_back((dir.Path() / "backup").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(3);
  ASSERT_TRUE(Running());
  // Replaces ctx.link under the running transfer. The next tick ends the transfer with the
  // lost-link message.
  rig.ctx.InstallIdleLink();  // the connect button, a failed login, a new connection
  rig.host.Tick(1);
  EXPECT_FALSE(Running());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_TRUE(rig.host.Asked("Configuration transfer failed: the link to the clock was lost"));
  // backup.cfg did not exist before, so neither it nor a temporary file remains.
  EXPECT_FALSE(fs::exists(dir.Path() / "backup.cfg"));
  EXPECT_EQ(FilesIn(), 0u);
}

TEST_F(FileCommandsTest, SecondTransferIsRefusedWhileOneRuns) {
  // The position request is never answered, so the first receive stays running through the loop
  // below.
  clock->silent_after[0x0006] = 0;
  rig.host.save_answers.push_back((dir.Path() / "one").string());
  Click("ReceiveConfiguration1");
  ASSERT_TRUE(Running());
  for (const char* entry :
       {"ReceiveConfiguration1", "SendConfiguration1", "ReceiveAlmanac", "SendAlmanac"}) {
    rig.host.messages.clear();
    Click(entry);
    // Each entry, the running one included, is refused with one message before any dialog opens.
    // That is why save_requests stays at 1 and open_requests stays empty.
    ASSERT_EQ(rig.host.messages.size(), 1u) << entry;
    EXPECT_EQ(rig.host.messages[0].text, "A configuration or almanac transfer is already running.");
  }
  EXPECT_EQ(rig.host.save_requests.size(), 1u);
  EXPECT_TRUE(rig.host.open_requests.empty());
  // Only the first transfer's single position request went out.
  EXPECT_EQ(TransferCodes(), (std::vector<uint16_t>{0x0006}));
}

TEST_F(FileCommandsTest, ClockWithoutAConfigurationLayoutIsToldSo) {
  // No receiver info together with kVariantOther gives no configuration layout. Both entries stop
  // at the message, before any file dialog.
  rig.ctx.receiver_info = link::ReceiverInfo{};
  rig.ctx.device_variant = core::kVariantOther;
  for (const char* entry : {"ReceiveConfiguration1", "SendConfiguration1"}) {
    rig.host.messages.clear();
    Click(entry);
    ASSERT_EQ(rig.host.messages.size(), 1u) << entry;
    EXPECT_EQ(rig.host.messages[0].text,
              "The configuration of this clock cannot be saved or restored.");
  }
  EXPECT_TRUE(rig.host.save_requests.empty());
  EXPECT_TRUE(rig.host.open_requests.empty());
  EXPECT_FALSE(Running());
}

TEST_F(FileCommandsTest, AFolderThatCannotTakeTheFileSendsNothing) {
  // The folder "missing" does not exist, so the file cannot be opened and nothing is asked of the
  // clock.
  rig.host.save_answers.push_back((dir.Path() / "missing" / "backup").string());
  Click("ReceiveConfiguration1");
  EXPECT_TRUE(rig.host.Asked("Cannot open config"));
  EXPECT_EQ(rig.host.messages.back().caption, "Error");
  EXPECT_FALSE(Running());
  EXPECT_TRUE(TransferCodes().empty());
  // A send from a name with no file behind it fails with the same message.
  rig.host.open_answers.push_back((dir.Path() / "nothing-here").string());
  rig.host.messages.clear();
  Click("SendConfiguration1");
  EXPECT_TRUE(rig.host.Asked("Cannot open config"));
  EXPECT_TRUE(TransferCodes().empty());
}

TEST_F(FileCommandsTest, SendConfigurationWarnsOnceForEachMismatchThenSends) {
  rig.host.save_answers.push_back((dir.Path() / "backup").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(20);
  // Discards the receive's frames, so the later check sees only the send.
  TransferCodes();
  // Another clock: three ports, no outputs, another string type.
  rig.ctx.receiver_info.n_comports = 3;
  rig.ctx.receiver_info.n_prog_outs = 0;
  std::strcpy(rig.ctx.string_types[0].name.data(), "SAT");
  statuses.clear();
  rig.host.open_answers.push_back((dir.Path() / "backup.cfg").string());
  // The send uses the write codes 0x0018, 0x001A and 0x0014 for the records the receive read with
  // 0x0017, 0x0019 and 0x001B.
  Click("SendConfiguration1");
  ASSERT_EQ(rig.host.open_requests.size(), 1u);
  EXPECT_EQ(rig.host.open_requests[0].title, "Send Configuration");
  EXPECT_EQ(rig.host.open_requests[0].filter, "GPS Configuration (*.cfg)|*.cfg");
  std::vector<std::string> texts;
  for (const auto& m : rig.host.messages) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "       Number of Comports doesn't fit !\nPlease check serial settings "
                       "after transfer.",
                       "Number of programmable outputs doesn't fit !\n      Please check "
                       "settings after transfer.",
                       "             Serial string list doesn't fit !\nPlease check serial "
                       "settings after transfer."}));
  // The file's own counts: two ports, one output, IRIG.
  EXPECT_EQ(TransferCodes(),
            (std::vector<uint16_t>{0x0006, 0x0007, 0x000C, 0x0018, 0x0018, 0x001A, 0x0014}));
  // The send finishes inside the click: both statuses are shown and the poll is released without
  // any tick.
  EXPECT_EQ(statuses, (std::vector<std::string>{"Sending configuration to GPS...", "Ok!"}));
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

TEST_F(FileCommandsTest, SendConfigurationRefusesDamagedAndShortFiles) {
  rig.host.save_answers.push_back((dir.Path() / "backup").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(20);
  TransferCodes();
  const Bytes good = ReadAll(dir.Path() / "backup.cfg");
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  Bytes damaged = good;
  // Offset 40 lies inside the info bytes (4..89) that the checksum at 0 covers, so one flipped bit
  // makes the stored sum wrong.
  damaged[40] ^= 0x20;
  // One byte under 1628 gets the incomplete message with both counts. An empty file gets the
  // invalid-configuration message instead.
  const Case cases[] = {
      {"damaged", damaged, "This is no valid configuration\n     for the present clock !"},
      {"short", Bytes(good.begin(), good.end() - 1),
       "This configuration file is incomplete: its records need 1628 bytes, it holds "
       "1627.\nNothing was sent."},
      {"empty", {}, "This is no valid configuration\n     for the present clock !"},
  };
  for (const Case& c : cases) {
    WriteAll(dir.Path() / "x.cfg", c.file);
    rig.host.messages.clear();
    rig.host.open_answers.push_back((dir.Path() / "x.cfg").string());
    Click("SendConfiguration1");
    ASSERT_EQ(rig.host.messages.size(), 1u) << c.name;
    EXPECT_EQ(rig.host.messages[0].text, c.message) << c.name;
    EXPECT_TRUE(TransferCodes().empty()) << c.name;
  }
}

// The comparison with a backup receives exactly what a receive into a file receives, and
// writes nothing.
TEST_F(FileCommandsTest, ReceiveIntoMemoryTakesTheSameRecordsAndWritesNothing) {
  FileTransfers t(rig.ctx);
  ASSERT_TRUE(t.ReceiveConfigurationToMemory());
  EXPECT_EQ(t.LastResult(), FileTransfers::Result::Running);
  rig.host.Tick(20);
  EXPECT_EQ(t.LastResult(), FileTransfers::Result::Done);
  EXPECT_EQ(TransferCodes(),
            (std::vector<uint16_t>{0x0006, 0x0007, 0x000C, 0x0017, 0x0017, 0x0019, 0x001B}));
  EXPECT_EQ(t.ReceivedConfiguration(), ExpectedConfig());
  EXPECT_EQ(FilesIn(), 0u);
  EXPECT_FALSE(Running());
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// A limited send keeps the file's checks and sends the records of the groups named alone; a
// name the file does not hold is refused before anything goes out.
TEST_F(FileCommandsTest, LimitedSendSendsTheGroupsNamedOnly) {
  rig.host.save_answers.push_back((dir.Path() / "backup").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(20);
  TransferCodes();
  const std::string file = (dir.Path() / "backup.cfg").string();
  FileTransfers t(rig.ctx);
  struct Case {
    std::vector<std::string> only;
    std::vector<uint16_t> codes;
    const char* message;  // the start of the refusal
  };
  // "serial" sends every port and "serial:N" one port. The file holds ports 0 and 1, so "serial:2"
  // is refused, and a group name not known gets its own refusal.
  const Case cases[] = {
      {{"timezone"}, {0x0007}, nullptr},
      {{"serial:1", "irig"}, {0x0018, 0x0014}, nullptr},
      {{"serial", "output"}, {0x0018, 0x0018, 0x001A}, nullptr},
      {{"serial:2"}, {}, "the file holds no \"serial:2\""},
      {{"output:0"}, {}, "the file holds no \"output:0\""},
      {{"zone"}, {}, "unknown group \"zone\""},
  };
  for (const Case& c : cases) {
    rig.host.messages.clear();
    // A send returns true exactly when it is not refused. c.only[0] labels the case in failure
    // output.
    EXPECT_EQ(t.SendConfiguration(file, c.only), c.message == nullptr) << c.only[0];
    EXPECT_EQ(TransferCodes(), c.codes) << c.only[0];
    if (c.message) {
      ASSERT_EQ(rig.host.messages.size(), 1u) << c.only[0];
      // rfind(prefix, 0) == 0 holds only when the message starts with the prefix; the rest of the
      // text is not checked.
      EXPECT_EQ(rig.host.messages[0].text.rfind(c.message, 0), 0u) << rig.host.messages[0].text;
    } else {
      EXPECT_TRUE(rig.host.messages.empty()) << c.only[0];
    }
  }
  // The port the frame names is the one sent.
  rig.host.messages.clear();
  t.SendConfiguration(file, {"serial:1"});
  const auto& sent = clock->log.back();
  ASSERT_EQ(sent.code, 0x0018);
  // This is the file's port 1 record cut to 18 bytes: the index word 0x0001, then sixteen 0x71
  // fill bytes.
  EXPECT_EQ(sent.payload, (Bytes{0x01, 0x00, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71,
                                 0x71, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71}));
  TransferCodes();
  // Over the network COM0 is never sent: asked for alone, nothing is.
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  rig.host.messages.clear();
  // COM0 alone over the network leaves nothing to send, so the call refuses and returns false.
  EXPECT_FALSE(t.SendConfiguration(file, {"serial:0"}));
  EXPECT_TRUE(TransferCodes().empty());
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text.rfind("COM0 carries the network connection", 0), 0u);
  // The count warnings of a full send come with a limited one as well.
  rig.ctx.setup.connection_mode = core::kModeSerial;
  rig.ctx.receiver_info.n_comports = 3;
  rig.host.messages.clear();
  // Three ports on the clock against the file's two still warn. The time zone is sent anyway and
  // the call returns true.
  EXPECT_TRUE(t.SendConfiguration(file, {"timezone"}));
  EXPECT_EQ(TransferCodes(), (std::vector<uint16_t>{0x0007}));
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text.rfind("       Number of Comports doesn't fit !", 0), 0u);
}

// The older clocks: a ZRT718 file over a serial line whose COM0 settings differ from the PC's.
class LegacyFileCommandsTest : public FileCommandsTest {
 protected:
  void SetUp() override {
    FileCommandsTest::SetUp();
    // Empty receiver info with kVariantZRT718 chooses the older layout by variant.
    rig.ctx.receiver_info = link::ReceiverInfo{};
    rig.ctx.device_variant = core::kVariantZRT718;
    // COM0 4800 "8E1", COM1 9600 "7E2".
    clock->records[{0x0008, 0}] = {0xC0, 0x12, 0, 0,   '8', 'E', '1', 0, 0, 0, 0x80,
                                   0x25, 0,    0, '7', 'E', '2', 0,   0, 0, 1, 0};
  }
};

TEST_F(LegacyFileCommandsTest, ReceiveThenSendAsksAboutReconnecting) {
  rig.host.save_answers.push_back((dir.Path() / "old").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(10);
  EXPECT_EQ(TransferCodes(), (std::vector<uint16_t>{0x0006, 0x0007, 0x000C, 0x0008}));
  const Bytes file = ReadAll(dir.Path() / "old.cfg");
  // 114 = 24 + 60 + 8 + 22: this layout has no head, only the four records.
  ASSERT_EQ(file.size(), 114u);
  // The port record starts at 24 + 60 + 8 = 92.
  EXPECT_EQ(Bytes(file.begin() + 92, file.end()), (clock->records[{0x0008, 0}]));

  struct Case {
    const char* name;
    bool window;
    ui::Answer answer;
    size_t opened;
    bool unavailable_message;
  };
  for (const Case& c :
       {Case{"no", true, ui::Answer::No, 0, false}, Case{"yes", true, ui::Answer::Yes, 1, false},
        Case{"yes without window", false, ui::Answer::Yes, 0, true}}) {
    size_t opened = 0;
    // Removing ForceGpsConnection leaves TForceConnectionPanel, when registered, as the only
    // window a Yes can open.
    rig.ctx.windows.erase("ForceGpsConnection");
    if (c.window)
      rig.ctx.windows["TForceConnectionPanel"] = [&opened] { ++opened; };
    else
      rig.ctx.windows.erase("TForceConnectionPanel");
    rig.host.messages.clear();
    rig.host.answers.push_back(c.answer);
    rig.host.open_answers.push_back((dir.Path() / "old.cfg").string());
    Click("SendConfiguration1");
    // All four records go out whatever the answer. The question about COM0, whose 4800 "8E1" in
    // the file differs from the PC's serial settings, follows them.
    EXPECT_EQ(TransferCodes(), (std::vector<uint16_t>{0x0006, 0x0007, 0x000C, 0x0008})) << c.name;
    ASSERT_GE(rig.host.messages.size(), 1u) << c.name;
    EXPECT_EQ(rig.host.messages[0].text, "GPS-COM0 settings have changed, reconnect?");
    EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(opened, c.opened) << c.name;
    // A Yes with no panel registered adds a second message.
    EXPECT_EQ(rig.host.messages.size(), c.unavailable_message ? 2u : 1u) << c.name;
  }
}

TEST_F(LegacyFileCommandsTest, OverTheNetworkComZeroStays19200EightNOne) {
  rig.host.save_answers.push_back((dir.Path() / "old").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(10);
  TransferCodes();
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  rig.host.messages.clear();
  rig.host.open_answers.push_back((dir.Path() / "old.cfg").string());
  Click("SendConfiguration1");
  const auto port = clock->log.back();
  ASSERT_EQ(port.code, 0x0008);
  // Only COM0 is rewritten, to 19200 (0x4B00) "8N1". COM1 and the two trailing bytes come from the
  // file unchanged.
  EXPECT_EQ(port.payload, (Bytes{0x00, 0x4B, 0, 0,   '8', 'N', '1', 0, 0, 0, 0x80,
                                 0x25, 0,    0, '7', 'E', '2', 0,   0, 0, 1, 0}));
  // No reconnect question is asked over the network.
  EXPECT_TRUE(rig.host.messages.empty());
  // A file of the other variant's size is refused.
  rig.ctx.device_variant = core::kVariantZRT714;
  rig.host.open_answers.push_back((dir.Path() / "old.cfg").string());
  Click("SendConfiguration1");
  EXPECT_TRUE(rig.host.Asked("File is not suited for this target !"));
}

// The older clocks keep both ports in one record: "serial" sends it, and only then is the
// reconnect question asked.
TEST_F(LegacyFileCommandsTest, LimitedSendOfTheOlderLayouts) {
  rig.host.save_answers.push_back((dir.Path() / "old").string());
  Click("ReceiveConfiguration1");
  rig.host.Tick(10);
  TransferCodes();
  const std::string file = (dir.Path() / "old.cfg").string();
  FileTransfers t(rig.ctx);
  rig.host.messages.clear();
  EXPECT_TRUE(t.SendConfiguration(file, {"timezone", "position"}));
  // Position goes out before the time zone although it was named second: frames follow the file's
  // order.
  EXPECT_EQ(TransferCodes(), (std::vector<uint16_t>{0x0006, 0x0007}));
  EXPECT_TRUE(rig.host.messages.empty());
  rig.host.answers.push_back(ui::Answer::No);
  // Both ports are in the one 0x0008 record, so "serial" sends it whole and then asks the
  // reconnect question. The queued No answers it.
  EXPECT_TRUE(t.SendConfiguration(file, {"serial"}));
  EXPECT_EQ(TransferCodes(), (std::vector<uint16_t>{0x0008}));
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "GPS-COM0 settings have changed, reconnect?");
  rig.host.messages.clear();
  // A ZRT718 file has no IRIG record.
  EXPECT_FALSE(t.SendConfiguration(file, {"irig"}));
  EXPECT_TRUE(TransferCodes().empty());
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text.rfind("the file holds no \"irig\"", 0), 0u);
}

class AlmanacCommandsTest : public FileCommandsTest {
 protected:
  void SetUp() override {
    FileCommandsTest::SetUp();
    // There are 32 SV records under code 0x0101, indexed 1..32. Each is 90 bytes: the SV number in
    // the first word, then the fill 0x40 + sv.
    for (uint16_t sv = 1; sv <= 32; ++sv) {
      Bytes rec = Filled(90, static_cast<uint8_t>(0x40 + sv));
      rec[0] = static_cast<uint8_t>(sv);
      rec[1] = 0;
      clock->records[{0x0101, sv}] = rec;
    }
    clock->records[{0x0100, 0}] = Filled(162, 0xA0);
    clock->records[{0x0103, 0}] = Filled(36, 0xB0);
    clock->records[{0x0104, 0}] = Filled(68, 0xC0);
  }
};

TEST_F(AlmanacCommandsTest, ReceiveThenSendTheSameRecords) {
  rig.host.save_answers.push_back((dir.Path() / "sky.txt").string());
  Click("ReceiveAlmanac");
  ASSERT_EQ(rig.host.save_requests.size(), 1u);
  EXPECT_EQ(rig.host.save_requests[0].title, "Receive Almanac");
  EXPECT_EQ(rig.host.save_requests[0].filter, "GPS Almanac (*.alm)|*.alm");
  // The GLONASS counts a clock sends every second come in between.
  for (int i = 0; i < 40 && Running(); ++i) {
    // Unasked 0x0201 frames arrive on every tick; the receive must skip them.
    rig.Feed(0x0201, {0, 0, 5, 0, 9, 0});
    rig.host.Tick(1);
  }
  EXPECT_FALSE(Running());
  const auto codes = TransferCodes();
  // That is 32 SV requests plus the three other almanac records.
  EXPECT_EQ(codes.size(), 35u);
  const Bytes file = ReadAll(dir.Path() / "sky.alm");
  // 3170 = 162 (the 0x0100 record) + 32 × 88 + 88 zero bytes + 36 + 68.
  ASSERT_EQ(file.size(), 3170u);
  // Each SV record is stored without its two-byte SV word. file[162] is SV 1's first fill byte,
  // 0x41, and the last byte of the 32nd block, at 162 + 88 × 31 + 87, is 0x60 = 0x40 + 32.
  EXPECT_EQ(file[162], 0x41);
  EXPECT_EQ(file[162 + 88 * 31 + 87], 0x60);
  // The 88 bytes after the SV blocks, 2978..3065, stay zero.
  EXPECT_EQ(Bytes(file.begin() + 2978, file.begin() + 3066), Bytes(88, 0));
  EXPECT_EQ(statuses.front(), "Reading Almanac from GPS...");
  EXPECT_EQ(statuses.back(), "...done");

  statuses.clear();
  // Opened as "sky"; the file read is sky.alm.
  rig.host.open_answers.push_back((dir.Path() / "sky").string());
  Click("SendAlmanac");
  EXPECT_EQ(rig.host.open_requests.back().title, "Send Almanac");
  // The log is taken whole: TransferCodes above drained it and no tick runs before this line, so
  // it holds the send's frames alone.
  std::vector<test::SentFrame> sent = clock->log;
  clock->log.clear();
  ASSERT_EQ(sent.size(), 35u);
  // Each SV frame carries the full 90-byte record again, with the SV word restored from the
  // record's place in the file.
  for (uint16_t sv = 1; sv <= 32; ++sv)
    EXPECT_EQ(sent[sv - 1].payload, (clock->records[{0x0101, sv}]));
  EXPECT_EQ(sent[32].payload, Filled(162, 0xA0));
  EXPECT_EQ(sent[34].code, 0x0104);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Sending Almanac to GPS...", "Ok!"}));
}

TEST_F(AlmanacCommandsTest, FilesOfAnotherSizeAreRefusedBeforeAnythingIsSent) {
  struct Case {
    size_t size;
    const char* message;
  };
  // One byte short gives both sizes in the message. A longer file is only said to exceed 3170.
  for (const Case& c :
       {Case{3169,
             "This is no almanac file: it holds 3169 bytes, an almanac file 3170.\nNothing "
             "was sent."},
        Case{5000, "This is no almanac file: it is longer than 3170 bytes.\nNothing was sent."}}) {
    WriteAll(dir.Path() / "short.alm", Filled(c.size, 0x11));
    rig.host.messages.clear();
    rig.host.open_answers.push_back((dir.Path() / "short.alm").string());
    Click("SendAlmanac");
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, c.message);
    EXPECT_TRUE(TransferCodes().empty());
  }
}

TEST_F(AlmanacCommandsTest, ClockThatStopsMidAlmanacLeavesNoFile) {
  // Ten SV requests are answered and the eleventh never is, so the receive times out with 11 codes
  // sent.
  clock->silent_after[0x0101] = 10;
  rig.host.save_answers.push_back((dir.Path() / "sky").string());
  Click("ReceiveAlmanac");
  rig.host.Tick(40);
  EXPECT_FALSE(Running());
  EXPECT_TRUE(rig.host.Asked("Almanac transfer failed: no reply from the clock"));
  EXPECT_EQ(TransferCodes().size(), 11u);
  // No file existed before, and the temporary file is gone.
  EXPECT_EQ(FilesIn(), 0u);
}

TEST(FileTransfers, ATransferStillRunningWhenTheProgramEndsLeavesNoFile) {
  test::TempDir dir;
  test::CoreRig rig;
  // No timer is started here, so the receive stays at its start until the object is destroyed.
  rig.AttachMemoryLink();
  rig.ctx.receiver_info = link::ReceiverInfo::Decode(InfoBytes());
  {
    FileTransfers t(rig.ctx);
    ASSERT_TRUE(t.ReceiveConfiguration((dir.Path() / "backup").string()));
    EXPECT_EQ(t.LastResult(), FileTransfers::Result::Running);
    // The one entry is the temporary file of the running receive.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
  }
  // Destroying the FileTransfers with the receive unfinished removes its temporary file, and
  // backup.cfg is never created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 0);
}

TEST(FileNames, ExtensionRule) {
  struct Case {
    const char* chosen;
    const char* file;
  };
  // Only the last path component's final extension is replaced. "dir.x/file" gains .cfg, "a.b.txt"
  // loses only .txt, and a trailing dot or ".CFG" becomes .cfg.
  for (const Case& c : {Case{"backup", "backup.cfg"}, Case{"backup.CFG", "backup.cfg"},
                        Case{"a.b.txt", "a.b.cfg"}, Case{"dir.x/file", "dir.x/file.cfg"},
                        Case{"file.", "file.cfg"}, Case{"/tmp/x.y/z.alm", "/tmp/x.y/z.cfg"}})
    EXPECT_EQ(WithExtension(c.chosen, ".cfg").string(), c.file) << c.chosen;
}

}  // namespace
}  // namespace quartell::setup
