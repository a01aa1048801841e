// The link parameter window of older clocks and the enforced connection's sweep, the sweep and
// the PC side's follow-up watched on a pseudo-terminal.
#include "setup/serial_parm_panel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/comport.h"
#include "setup/force_connection_panel.h"
#include "support/sockets.h"

namespace quartell::setup {
namespace {

namespace fs = std::filesystem;
using test::Fd;
using test::ParseFrames;

// COM0 19200 "8N1", unused AA BB, COM1 9600 "7E2", unused CC DD, modes 1 and 3.
const std::vector<uint8_t> kPortRecord = {0x00, 0x4B, 0x00, 0x00, '8',  'N',  '1', 0,
                                          0xAA, 0xBB, 0x80, 0x25, 0x00, 0x00, '7', 'E',
                                          '2',  0,    0xCC, 0xDD, 0x01, 0x03};

// Builds a CoreRig whose working directory is a fresh temporary one, both in the context and as
// the process's current directory, so the relative port name "COM1" that PtyRig links there
// resolves inside it. The variant is set before any panel exists because the panel's lists depend
// on it.
struct ParmRig : test::CoreRig {
  test::TempDir dir;
  std::unique_ptr<TSerialParmPanel> panel;
  explicit ParmRig(int variant = core::kVariantOther) {
    ctx.working_dir = dir.Path();
    fs::current_path(dir.Path());
    ctx.device_variant = variant;
    StartTimer();
  }
  // Replies reach the panel's OnReply through the context's handler, which is installed before
  // on_activate sends its first request.
  void Open() {
    panel = std::make_unique<TSerialParmPanel>(ctx);
    ctx.reply_handler = [this](const link::LinkFrame& f, uint16_t c) { panel->OnReply(f, c); };
    panel->on_activate();
  }
  // The handler captures this, so clearing it keeps a late reply from reaching a destroyed panel.
  ~ParmRig() { ctx.reply_handler = nullptr; }
  // Selects an item by its text. An ASSERT inside a void helper only leaves the helper, so a
  // missing text fails the test while the caller goes on with the old selection.
  void Choose(const char* box, const std::string& text) {
    auto& c = panel->Get<ui::ComboBox>(box);
    const auto it = std::find(c.Items().begin(), c.Items().end(), text);
    ASSERT_NE(it, c.Items().end()) << text;
    c.SetIndex(static_cast<int>(it - c.Items().begin()));
  }
};

// Activation sends 0x0008 and shows "Receive". ZRT714 has shorter framing and mode lists, enabled
// string boxes, and a follow-up 0x000F request; only after its reply does the caption read
// "Updated".
TEST(SerialParmPanel, ActivationAndReplyByVariant) {
  const struct {
    int variant;
    size_t framings1;
    size_t modes;
    bool strings;
    std::vector<uint16_t> after_reply;
  } cases[] = {
      {core::kVariantOther, 6, 5, false, {}},
      {core::kVariantZRT714, 4, 3, true, {0x000F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    ParmRig rig(c.variant);
    rig.AttachMemoryLink();
    rig.Open();
    TSerialParmPanel& p = *rig.panel;
    EXPECT_EQ(rig.TakeSentCodes(), std::vector<uint16_t>{0x0008});
    EXPECT_EQ(p.State.Caption(), "Receive");
    EXPECT_EQ(p.HelpContext(), kSerialParmHelpContext);
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
    EXPECT_EQ(p.Get<ui::ComboBox>("Framing1").Items().size(), c.framings1);
    EXPECT_EQ(p.Get<ui::ComboBox>("Mode0").Items().size(), c.modes);
    EXPECT_EQ(p.Get<ui::ComboBox>("String0").Enabled(), c.strings);

    // Baud fields are 32-bit little-endian: 00 4B 00 00 is 0x4B00 = 19200, and 80 25 00 00 is
    // 0x2580 = 9600.
    rig.Feed(0x0008, kPortRecord);
    rig.host.Tick(1);
    EXPECT_EQ(p.Get<ui::ComboBox>("Baud0").SelectedText(), "19200");
    EXPECT_EQ(p.Get<ui::ComboBox>("Framing0").SelectedText(), "8N1");
    EXPECT_EQ(p.Get<ui::ComboBox>("Baud1").SelectedText(), "9600");
    EXPECT_EQ(p.Get<ui::ComboBox>("Framing1").SelectedText(), "7E2");
    EXPECT_EQ(p.Get<ui::ComboBox>("Mode0").Index(), 1);
    // Mode byte 3 picks "Cap Events" from the five-entry list; in the three-entry list index 3 is
    // past the end, so nothing is selected.
    EXPECT_EQ(p.Get<ui::ComboBox>("Mode1").SelectedText(), c.modes == 5 ? "Cap Events" : "");
    EXPECT_EQ(rig.TakeSentCodes(), c.after_reply);
    if (c.strings) {
      EXPECT_EQ(p.State.Caption(), "Receive");
      // Two 16-bit values, 2 and 1, that select the two string types checked below.
      rig.Feed(0x000F, {0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0});
      rig.host.Tick(1);
      EXPECT_EQ(p.Get<ui::ComboBox>("String0").SelectedText(), "Uni Erlangen");
      EXPECT_EQ(p.Get<ui::ComboBox>("String1").SelectedText(), "Sat");
    }
    // Both variants end with the exchange finished and exchange_pending cleared.
    EXPECT_EQ(p.State.Caption(), "Updated");
    EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  }
}

// Choosing 4800 for COM0 on a serial link brings a Yes/No/Cancel question. Cancel sends nothing,
// No sends the record, and Yes sends it and then opens the force-connection window.
TEST(SerialParmPanel, SpeedThePcCannotRunAsksFirst) {
  const struct {
    ui::Answer answer;
    bool sent;
    bool enforced;
  } cases[] = {
      {ui::Answer::Cancel, false, false},
      {ui::Answer::No, true, false},
      {ui::Answer::Yes, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    ParmRig rig;
    rig.AttachMemoryLink();
    rig.Open();
    rig.Feed(0x0008, kPortRecord);
    rig.host.Tick(1);
    rig.TakeSentCodes();
    rig.Choose("Baud0", "4800");
    rig.host.answers.push_back(c.answer);
    // Answers are consumed by the message box in order, and the modal hook closes the window with
    // Ok at once, so nothing waits for a user.
    rig.host.OnModal("TForceConnectionPanel", [](ui::Form& f) { f.Close(ui::ModalResult::Ok); });
    rig.panel->Get<ui::Button>("SerialSend").Click();

    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "Connection to GPS will be lost after this, reconnect?");
    EXPECT_EQ(rig.host.messages[0].caption, "Attention");
    EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNoCancel);
    const auto frames = ParseFrames(rig.wire->written);
    if (!c.sent) {
      EXPECT_TRUE(frames.empty());
      continue;
    }
    ASSERT_GE(frames.size(), 1u);
    // 0xC0 0x12 is 0x12C0 = 4800 little-endian; every byte the window does not edit is echoed from
    // kPortRecord.
    EXPECT_EQ(frames[0].code, 0x0008);
    // COM0 4800 "8N1"; the bytes the window does not edit come back as received.
    EXPECT_EQ(frames[0].payload, (std::vector<uint8_t>{0xC0, 0x12, 0x00, 0x00, '8',  'N',  '1', 0,
                                                       0xAA, 0xBB, 0x80, 0x25, 0x00, 0x00, '7', 'E',
                                                       '2',  0,    0xCC, 0xDD, 0x01, 0x03}));
    // The PC side stays as it was.
    EXPECT_EQ(rig.ctx.setup.serial.baud, 19200u);
    // Only a Yes answer shows the force-connection window, and it shows it once.
    EXPECT_EQ(rig.host.modal_log.size(), c.enforced ? 1u : 0u);
    // Then the window is read again.
    std::vector<uint16_t> tail;
    // The frames after the record are 0x0400 and then a fresh 0x0008 request.
    for (size_t i = 1; i < frames.size(); ++i) tail.push_back(frames[i].code);
    EXPECT_EQ(tail, (std::vector<uint16_t>{0x0400, 0x0008}));
  }
}

// On ZRT714 the string types (0x000F) go out before the port record, unchanged from their last
// reply, and no message is shown.
TEST(SerialParmPanel, ZRT714SendsStringTypesFirst) {
  ParmRig rig(core::kVariantZRT714);
  rig.AttachMemoryLink();
  rig.Open();
  rig.Feed(0x0008, {0x00, 0x4B, 0, 0,   '8', 'N', '1', 0, 0, 0,    0x80,
                    0x25, 0,    0, '8', 'O', '1', 0,   0, 0, 0x00, 0x02});
  rig.host.Tick(1);
  rig.Feed(0x000F, {0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0});
  rig.host.Tick(1);
  rig.TakeSentCodes();
  rig.panel->Get<ui::Button>("SerialSend").Click();
  const auto frames = ParseFrames(rig.wire->written);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].code, 0x000F);
  EXPECT_EQ(frames[0].payload, (std::vector<uint8_t>{0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(frames[1].code, 0x0008);
  // COM1's block starts at offset 10, with its baud at 10–13 and its framing at 14–17. "8O1"
  // exists only in the second, four-entry framing table.
  EXPECT_EQ(frames[1].payload[14], '8');
  EXPECT_EQ(frames[1].payload[15], 'O');  // COM1 from the second framing table
  EXPECT_TRUE(rig.host.messages.empty());
}

// Over a network link COM0 does not carry the connection, so no question is asked. A notice is
// shown instead, and COM0's first eight bytes go out as received even though Baud0 shows 4800.
TEST(SerialParmPanel, NetworkLinkKeepsCom0) {
  ParmRig rig;
  rig.AttachMemoryLink(link::LinkKind::Network);
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  rig.Open();
  rig.Feed(0x0008, kPortRecord);
  rig.host.Tick(1);
  rig.TakeSentCodes();
  rig.Choose("Baud0", "4800");
  rig.panel->Get<ui::Button>("SerialSend").Click();
  ASSERT_EQ(rig.host.messages.size(), 1u);  // no question: the link does not depend on COM0
  EXPECT_EQ(rig.host.messages[0].text,
            "COM0 settings cannot be changed\nin Network Connection Mode");
  const auto frames = ParseFrames(rig.wire->written);
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(frames[0].payload.begin(), frames[0].payload.begin() + 8),
            (std::vector<uint8_t>{0x00, 0x4B, 0x00, 0x00, '8', 'N', '1', 0}));
}

// A pseudo-terminal named COM1 carrying the link; the test keeps the slave open to read the line
// settings the program gives it.
struct PtyRig : ParmRig {
  // The test reads and writes master as the clock. slave is held open only to read the termios
  // settings the program puts on the line.
  Fd master, slave;
  struct Seen {
    std::chrono::system_clock::time_point at;
    speed_t speed;
    bool two_stop_bits;
    std::string text;  // what arrived on the line since the last tick
  };
  std::vector<Seen> log;
  // Stays false when openpty fails or the serial link does not open; each test asserts it before
  // anything else.
  bool ok = false;
  PtyRig() {
    int m = -1, s = -1;
    char name[256] = {};
    if (::openpty(&m, &s, name, nullptr, nullptr) != 0) return;
    master.Reset(m);
    slave.Reset(s);
    // The symlink is created inside the temporary directory that ParmRig made current, so the port
    // name "COM1" finds the pty.
    fs::create_symlink(name, dir.Path() / "COM1");
    ctx.setup.serial.port_name = "COM1";
    // Opened with the setup record's current line settings; incoming frames go to the form's reply
    // dispatcher.
    ctx.link = link::Terminal::OpenSerial(ctx.setup.serial);
    ctx.link->OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
      form.ReplyDispatcher(f, code);
    };
    ok = ctx.Link().IsOpen();
    // Every tick notes the line settings and what came since the last one.
    host.StartTimer(core::kTimerIntervalMs, [this] {
      // The settings are read before form.MyTimerHandler runs, so each entry shows the line as it
      // was during the interval that just ended, together with the bytes written in it.
      termios t{};
      ::tcgetattr(slave.get(), &t);
      std::string text;
      pollfd p{master.get(), POLLIN, 0};
      // A zero-timeout poll drains only bytes already waiting; a read of 0 or an error also ends
      // the loop.
      while (::poll(&p, 1, 0) == 1) {
        char buf[256];
        const ssize_t n = ::read(master.get(), buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
      }
      log.push_back({host.now, cfgetospeed(&t), (t.c_cflag & CSTOPB) != 0, text});
      form.MyTimerHandler();
    });
  }
};

// Dereferences LineSpeedFor's optional, so the baud must be one it maps; every SweepOrder baud is
// used here.
speed_t Speed(uint32_t baud) {
  return *link::LineSpeedFor(baud);
}

// The modal hook presses Start as soon as the window is shown, and ShowModal returns after the
// whole sweep.
TEST(ForceConnection, SweepSendsTheTextAtEverySettingInOrder) {
  PtyRig rig;
  ASSERT_TRUE(rig.ok);
  TForceConnectionPanel panel(rig.ctx);
  rig.host.OnModal("TForceConnectionPanel",
                   [&](ui::Form&) { panel.Get<ui::Button>("Start").Click(); });
  EXPECT_EQ(rig.host.ShowModal(panel), ui::ModalResult::Ok);
  EXPECT_EQ(panel.HelpContext(), kForceConnectionHelpContext);

  std::vector<std::pair<speed_t, bool>> at_text;
  for (const auto& s : rig.log) {
    // A tick's text is whole: each "\nDFC\n" went out before the four ticks of its step.
    if (s.text.empty()) continue;
    EXPECT_EQ(s.text, "\nDFC\n");
    at_text.push_back({s.speed, s.two_stop_bits});
  }
  std::vector<std::pair<speed_t, bool>> expected;
  for (const SweepStep& step : SweepOrder())
    expected.push_back({Speed(step.baud), step.framing[2] == '2'});
  // 42 steps: the first, eighth and last entries pin down the ends of the order.
  ASSERT_EQ(SweepOrder().size(), 42u);
  EXPECT_EQ(SweepOrder().front().framing + std::to_string(SweepOrder().front().baud), "8N1300");
  EXPECT_EQ(SweepOrder()[7].framing + std::to_string(SweepOrder()[7].baud), "8N2300");
  EXPECT_EQ(SweepOrder().back().framing + std::to_string(SweepOrder().back().baud), "7E219200");
  EXPECT_EQ(at_text, expected);

  // It ends at 19200 "8N1", in the setup record and on the line.
  EXPECT_EQ(rig.ctx.setup.serial.baud, 19200u);
  EXPECT_EQ(rig.ctx.setup.serial.parity, 'N');
  EXPECT_EQ(rig.ctx.setup.serial.stop_bits, '1');
  termios t{};
  ::tcgetattr(rig.slave.get(), &t);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(panel.Get<ui::Label>("ScanLabel").Caption(), "...done!");
  EXPECT_EQ(panel.Get<ui::ProgressBar>("ForceConnectionProgess").Max(), 42);
  EXPECT_FALSE(rig.ctx.poll.link_busy);
}

// The test waits for the clock's record before choosing 9600 "8E1" and sending it.
TEST(SerialParmPanel, PcFollowsA9600EvenParityChangeAfterASecond) {
  PtyRig rig;
  ASSERT_TRUE(rig.ok);
  rig.Open();
  rig.host.Tick(1);
  // ClockFrame wraps the 22-byte record into 31 bytes; a short write fails the test here.
  ASSERT_EQ(::write(rig.master.get(), test::ClockFrame(0x0008, kPortRecord).data(), 31), 31);
  // Let the frame reach the link.
  for (int i = 0; i < 50 && rig.panel->State.Caption() != "Updated"; ++i) {
    ::usleep(2000);
    rig.host.Tick(1);
  }
  // Up to 50 rounds of 2 ms each let the pty data reach the link; if "Updated" never appears, the
  // test stops.
  ASSERT_EQ(rig.panel->State.Caption(), "Updated");
  rig.Choose("Baud0", "9600");
  rig.Choose("Framing0", "8E1");
  // Clearing the log makes its first entry the first tick after Send.
  rig.log.clear();
  const auto start = rig.host.now;
  rig.panel->Get<ui::Button>("SerialSend").Click();

  // This change raises no question, and the PC side's setup record takes the new speed and parity.
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_EQ(rig.ctx.setup.serial.baud, 9600u);
  EXPECT_EQ(rig.ctx.setup.serial.parity, 'E');
  // The record went out at 19200; the line changed to 9600 only after the 1 s wait.
  ASSERT_FALSE(rig.log.empty());
  const auto changed = std::find_if(rig.log.begin(), rig.log.end(),
                                    [](const PtyRig::Seen& s) { return s.speed == B9600; });
  ASSERT_NE(changed, rig.log.end());
  // By the host clock, the first tick that shows B9600 comes at least a second after Send.
  EXPECT_GE(changed->at - start, std::chrono::seconds(1));
  EXPECT_EQ(rig.log.front().speed, B19200);
  // The first entry still runs at 19200 and holds the start of the outgoing 0x0008 frame, so the
  // record left before the line changed.
  EXPECT_NE(rig.log.front().text.find(std::string("\x01\x08\x00\x16\x00", 5)), std::string::npos);
}

}  // namespace
}  // namespace quartell::setup
