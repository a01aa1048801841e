#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/main_window_logic.h"
#include "core/security_panel.h"
#include "core/setup_file.h"
#include "core_rig.h"
#include "link/codes.h"
#include "support/memory_transport.h"
#include "support/wire.h"

namespace quartell::core {
namespace {

using test::CoreRig;
using test::MemoryTransport;

constexpr const char* kPassword = "secret";

std::vector<uint8_t> Acknowledgement(const std::string& password) {
  const std::vector<uint8_t> key = test::wire::KeyOf(password);
  const uint8_t vector[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  return test::wire::Sealed(key.data(), vector, 0x4901, {});
}

// The plain frames inside the encrypted frames sent under `password`.
std::vector<test::wire::Frame> Decrypted(const std::vector<uint8_t>& written,
                                         const std::string& password) {
  const std::vector<uint8_t> key = test::wire::KeyOf(password);
  std::vector<test::wire::Frame> wrapped;
  for (const test::wire::Frame& f : test::wire::Parse(written).frames)
    if (f.code == test::wire::kEncrypted) wrapped.push_back(f);
  std::vector<std::string> faults;
  auto out = test::wire::Unseal(wrapped, key.data(), &faults);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  return out;
}

// Keeps what was written where the test can read it after the link (and this transport) is gone.
class KeptTransport : public MemoryTransport {
 public:
  explicit KeptTransport(std::vector<uint8_t>& kept) : kept_(kept) {}
  int Write(const uint8_t* buf, int count) override {
    kept_.insert(kept_.end(), buf, buf + count);
    return MemoryTransport::Write(buf, count);
  }

 private:
  std::vector<uint8_t>& kept_;
};

// A main window logged in to the module at 192.168.1.20 over an in-memory link; the module
// "reboots" by staying silent. Every later connect is recorded; the module is unreachable until
// `reachable` is set, and then acknowledges `module_password`.
struct ReconnectRig : CoreRig {
  std::vector<uint64_t> attempts;         // the tick of every connect
  std::vector<MemoryTransport*> links;    // valid while that link lives
  std::deque<std::vector<uint8_t>> kept;  // what went over each link, kept after it is gone
  bool reachable = false;
  std::string module_password = kPassword;
  std::vector<uint8_t> old_written;  // what went over the link that was lost

  ReconnectRig() {
    InstallMainWindowLogic(ctx, form);  // the password dialog and the message window
    host.arrive_while_waiting = true;
    ctx.setup.connection_mode = kModeNetwork;
    ctx.setup.network.ip = "192.168.1.20";
    ctx.setup.network.flags = 0;
    ctx.session_password = kPassword;
    ctx.open_network = [this](const link::NetworkSettings&) -> std::unique_ptr<link::Terminal> {
      attempts.push_back(host.ticks_fired);
      if (!reachable) throw std::runtime_error("unreachable");
      auto t = std::make_unique<KeptTransport>(kept.emplace_back());
      t->Feed(Acknowledgement(module_password));
      t->descriptor = 50 + static_cast<int>(links.size());
      links.push_back(t.get());
      return std::make_unique<link::Terminal>(link::LinkKind::Network, std::move(t));
    };
    ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Network,
                                                std::make_unique<KeptTransport>(old_written));
    ctx.link->OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
      form.ReplyDispatcher(f, code);
    };
    ctx.poll.exchange_pending = false;
    StartTimer();
    host.Tick();
  }
  std::string Status() { return form.StatusMain().Text(); }
  // The lines of the message window (created on first use).
  const std::vector<ui::RichText::Line>& Logged() {
    if (!form.Find("MainEdit")) form.create_message_window();
    return form.Get<ui::RichText>("MainEdit").Lines();
  }
};

TEST(Reconnect, PausesGrowToThirtySeconds) {
  ReconnectRig rig;
  rig.host.Tick(1200);
  ASSERT_GE(rig.attempts.size(), 8u);
  // Ticks of 200 ms: 1, 2, 4, 8, 16 s, then 30 s for good.
  const std::vector<uint64_t> pauses = {10, 20, 40, 80, 150, 150, 150};
  for (size_t i = 0; i < pauses.size(); ++i)
    EXPECT_EQ(rig.attempts[i + 1] - rig.attempts[i], pauses[i]) << "after attempt " << i + 1;
  EXPECT_TRUE(rig.host.messages.empty());
}

TEST(Reconnect, StatusBarCountsDownToTheNextAttempt) {
  ReconnectRig rig;
  while (rig.attempts.size() < 3) rig.host.Tick();
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 8 s (attempt 4)");
  rig.host.Tick(5);
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 7 s (attempt 4)");
  rig.host.Tick(34);
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 1 s (attempt 4)");
}

TEST(Reconnect, FramesAreThoseOfAConnect) {
  ReconnectRig rig;
  rig.reachable = true;
  while (rig.attempts.empty()) rig.host.Tick();
  // The old link still took bytes: its last frame is the release.
  auto old_frames = test::ParseFrames(rig.old_written);
  ASSERT_FALSE(old_frames.empty());
  EXPECT_EQ(old_frames.back().code, link::kCodeLinkRelease);

  ASSERT_EQ(rig.links.size(), 1u);
  // Long enough for one burst, short of the silence limit of the new link.
  rig.host.Tick(12);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  const auto frames = Decrypted(rig.links[0]->written, kPassword);
  ASSERT_GE(frames.size(), 2u);
  // The login record: no change, the session's password in the current field.
  EXPECT_EQ(frames[0].code, link::kCodePassword);
  ASSERT_EQ(frames[0].payload.size(), 102u);
  EXPECT_EQ(std::vector<uint8_t>(frames[0].payload.begin(), frames[0].payload.begin() + 4),
            (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::string(frames[0].payload.begin() + 38, frames[0].payload.begin() + 44), kPassword);
  EXPECT_EQ(frames[0].payload[44], 0);
  // Then the normal burst.
  EXPECT_EQ(frames[1].code, link::kCodePollLead);
  EXPECT_EQ(rig.attempts.size(), 1u);
  EXPECT_TRUE(rig.host.messages.empty());
}

// The operator's connect (the connect button, the password dialog) and the reconnect put the same
// plain frames on the wire of the new link: the login record, then the normal bursts.
TEST(Reconnect, SameFramesAsTheOperatorsConnect) {
  ReconnectRig rig;
  rig.reachable = true;
  rig.host.OnModal("TSecurityPanel", [](ui::Form& f) {
    f.Get<ui::Edit>("CurrentPassword").SetText(kPassword);
    f.Get<ui::Button>("ConfirmButton").Click();
  });
  rig.form.Disconnect();
  rig.form.SerialButtonClick();  // the operator connects
  ASSERT_EQ(rig.links.size(), 1u);
  rig.host.Tick(12);
  const auto by_operator = Decrypted(rig.kept[0], kPassword);

  rig.links[0]->failed = true;  // the module goes away, and comes back
  while (rig.links.size() < 2) rig.host.Tick();
  rig.host.Tick(12);
  ASSERT_GE(by_operator.size(), 2u);
  const auto by_reconnect = Decrypted(rig.kept[1], kPassword);
  ASSERT_EQ(by_reconnect.size(), by_operator.size());
  for (size_t i = 0; i < by_reconnect.size(); ++i) {
    EXPECT_EQ(by_reconnect[i].code, by_operator[i].code) << "frame " << i;
    EXPECT_EQ(by_reconnect[i].payload, by_operator[i].payload) << "frame " << i;
  }
  EXPECT_EQ(by_reconnect[0].code, link::kCodePassword);
  EXPECT_EQ(by_reconnect[1].code, link::kCodePollLead);
  EXPECT_EQ(rig.host.modal_log, std::vector<std::string>{"TSecurityPanel"});
}

// A socket that failed (the module closed it, a reset) is a loss at once; the silence limit is
// only the way to notice a module that vanished without a word.
TEST(Reconnect, AFailedSocketIsALossAtOnce) {
  ReconnectRig rig;
  rig.reachable = true;
  rig.Logged();
  rig.host.Tick(3);
  ASSERT_TRUE(rig.attempts.empty());
  auto old = std::make_unique<MemoryTransport>();
  old->failed = true;
  rig.ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Network, std::move(old));
  const uint64_t lost_at = rig.host.ticks_fired;
  while (rig.attempts.empty() && rig.host.ticks_fired < lost_at + 100) rig.host.Tick();
  ASSERT_EQ(rig.attempts.size(), 1u);
  EXPECT_EQ(rig.attempts[0] - lost_at, 5u);  // the first pause of one second, and no more
}

// A link that only fell silent for a while and speaks again needs no new connection.
TEST(Reconnect, ALinkThatSpeaksAgainIsNotReplaced) {
  ReconnectRig rig;
  rig.Logged();
  // Beyond the silence limit: lost, the first attempt counted down.
  while (!rig.form.Reconnect().Pending()) rig.host.Tick();
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 1 s (attempt 1)");
  auto* wire = static_cast<MemoryTransport*>(rig.ctx.Link().GetTransport());
  wire->Feed(test::ClockFrame(0x0007, std::vector<uint8_t>(10)));
  rig.host.Tick(2);
  EXPECT_FALSE(rig.form.Reconnect().Pending());
  EXPECT_EQ(rig.ctx.Link().GetTransport(), wire);
  EXPECT_TRUE(rig.attempts.empty());
  ASSERT_EQ(rig.Logged().size(), 2u);
  EXPECT_NE(rig.Logged()[1].text.find("connection to 192.168.1.20 back"), std::string::npos);
}

// The message window tells each loss and each recovery with its time, in the colours the main
// window gives the link's state: red for lost, dark green for back.
TEST(Reconnect, LossAndRecoveryAreLoggedWithTheirTime) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  ReconnectRig rig;
  rig.Logged();
  rig.host.now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  while (rig.attempts.size() < 2) rig.host.Tick();  // lost at 22:13:24 (silence), two attempts
  // The link in place was made a tick ago and is not silent for long: what is shown is marked as
  // stale all the same until the link is back.
  rig.host.Tick();
  EXPECT_EQ(rig.form.GroupBox1().FontColour(), ui::kClRed);
  rig.reachable = true;
  while (rig.form.Reconnect().Pending()) rig.host.Tick();
  rig.host.Tick();
  EXPECT_EQ(rig.form.GroupBox1().FontColour(), ui::kClBlack);
  const auto& lines = rig.Logged();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "2023-11-14 22:13:24  connection to 192.168.1.20 lost");
  EXPECT_EQ(lines[0].colour, ui::kClRed);
  // After pauses of 1, 2 and 4 s.
  EXPECT_EQ(lines[1].text, "2023-11-14 22:13:31  connection to 192.168.1.20 back (attempt 3)");
  EXPECT_EQ(lines[1].colour, ui::kClDarkGreen);
}

// A module whose password was changed meanwhile: one refused login ends the attempts, and the
// operator is asked, by the connect with the password dialog an operator's own connect makes,
// again after each refusal until a password is taken or he cancels; after that nothing is tried
// by itself.
struct RefusedCase {
  const char* name;
  std::vector<const char*> typed;  // what the operator types at each showing; null: Cancel
  bool logged_in;
  size_t refusals;  // "Incorrect Password" messages: the reconnect's, and the dialog's own
};

class ReconnectRefused : public ::testing::TestWithParam<RefusedCase> {};

// Types the next password of `typed` into each showing of the dialog, or cancels it.
void AnswerDialogs(test::ScriptedHost& host, const std::vector<const char*>& typed) {
  auto shown = std::make_shared<size_t>(0);
  host.OnModal("TSecurityPanel", [typed, shown](ui::Form& f) {
    const char* text = *shown < typed.size() ? typed[*shown] : nullptr;
    ++*shown;
    if (text == nullptr) return;  // left open: closed with Cancel
    f.Get<ui::Edit>("CurrentPassword").SetText(text);
    f.Get<ui::Button>("ConfirmButton").Click();
  });
}

TEST_P(ReconnectRefused, DialogUntilTakenOrCancelledThenNoMoreAttempts) {
  const RefusedCase& c = GetParam();
  ReconnectRig rig;
  rig.reachable = true;
  rig.module_password = "changed";
  AnswerDialogs(rig.host, c.typed);
  while (rig.host.modal_log.empty() && rig.host.ticks_fired < 2000) rig.host.Tick();
  rig.host.Tick(2);
  EXPECT_EQ(rig.host.Count("Incorrect Password, access denied !"), c.refusals);
  EXPECT_EQ(rig.host.modal_log, std::vector<std::string>(c.typed.size(), "TSecurityPanel"));
  // The reconnect's own attempt, then one connect of the operator's per showing.
  EXPECT_EQ(rig.attempts.size(), 1 + c.typed.size());
  EXPECT_EQ(link::LinkIsOpen(rig.ctx.Link()), c.logged_in);
  EXPECT_FALSE(rig.ctx.reply_handler);
  EXPECT_FALSE(rig.form.Reconnect().Pending());
  if (c.logged_in) {
    EXPECT_EQ(rig.ctx.session_password, "changed");
    EXPECT_FALSE(rig.ctx.poll.exchange_pending);
    EXPECT_EQ(rig.Status(), "connected to 192.168.1.20");
  } else {
    EXPECT_EQ(rig.ctx.session_password, kPassword);
    rig.host.Tick(11);
    EXPECT_EQ(rig.Status(), kNoConnectionText);
  }
  // Long after: no further dialog. The module of this rig falls silent after every login, so a
  // link that got in is lost and made again, now with the new password and without asking.
  const size_t attempts = rig.attempts.size();
  rig.host.Tick(1500);
  EXPECT_EQ(rig.host.modal_log.size(), c.typed.size());
  EXPECT_EQ(rig.host.Count("Incorrect Password, access denied !"), c.refusals);
  if (!c.logged_in) {
    EXPECT_EQ(rig.attempts.size(), attempts);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconnectRefused,
    ::testing::Values(RefusedCase{"NewPasswordGiven", {"changed"}, true, 1},
                      RefusedCase{"OldPasswordAgainThenNew", {kPassword, "changed"}, true, 2},
                      RefusedCase{"OldPasswordAgainThenCancel", {kPassword, nullptr}, false, 2},
                      RefusedCase{"Cancelled", {nullptr}, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong password at start: the dialog comes again on a new connection until the module takes
// a password or the operator cancels, which leaves the program idle saying how to connect.
struct StartCase {
  const char* name;
  std::vector<const char*> typed;
  bool logged_in;
};

class PasswordAtStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(PasswordAtStart, AskedAgainAfterARefusal) {
  const StartCase& c = GetParam();
  ReconnectRig rig;
  rig.reachable = true;
  rig.module_password = "right";
  rig.ctx.session_password.clear();
  AnswerDialogs(rig.host, c.typed);
  rig.form.Connect();
  EXPECT_EQ(rig.host.modal_log, std::vector<std::string>(c.typed.size(), "TSecurityPanel"));
  EXPECT_EQ(rig.attempts.size(), c.typed.size());
  const size_t refusals = c.typed.size() - 1;
  EXPECT_EQ(rig.host.Count("Incorrect Password, access denied !"), refusals);
  EXPECT_EQ(link::LinkIsOpen(rig.ctx.Link()), c.logged_in);
  if (c.logged_in) {
    EXPECT_EQ(rig.ctx.session_password, "right");
    EXPECT_EQ(rig.Status(), "connected to 192.168.1.20");
  } else {
    EXPECT_EQ(rig.Status(), kNoConnectionText);
    // Idle: the status bar keeps saying how to connect, and nothing is tried by itself.
    rig.host.Tick(300);
    EXPECT_EQ(rig.Status(), kNoConnectionText);
    EXPECT_EQ(rig.attempts.size(), c.typed.size());
    EXPECT_EQ(rig.host.modal_log.size(), c.typed.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordAtStart,
    ::testing::Values(StartCase{"RightAtOnce", {"right"}, true},
                      StartCase{"WrongThenRight", {"wrong", "wrong2", "right"}, true},
                      StartCase{"WrongThenCancel", {"wrong", nullptr}, false},
                      StartCase{"CancelAtOnce", {nullptr}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HoldCase {
  const char* name;
  std::function<void(ReconnectRig&)> hold;
};

class ReconnectHeld : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ReconnectHeld, NoAttempt) {
  ReconnectRig rig;
  rig.reachable = true;
  GetParam().hold(rig);
  rig.host.Tick(600);
  EXPECT_TRUE(rig.attempts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconnectHeld,
    ::testing::Values(
        HoldCase{"NoReconnectSwitch", [](ReconnectRig& r) { r.ctx.switches |= kSwNoReconnect; }},
        HoldCase{"CheckMode", [](ReconnectRig& r) { r.ctx.switches |= kSwChkXptConn; }},
        HoldCase{"WindowHoldsTheReplySlot",
                 [](ReconnectRig& r) { r.ctx.reply_handler = [](auto&, uint16_t) {}; }},
        HoldCase{"ConfigTransfer",
                 [](ReconnectRig& r) { r.ctx.config_transfer = [](auto&, uint16_t) {}; }},
        HoldCase{"AlmanacTransfer",
                 [](ReconnectRig& r) { r.ctx.almanac_transfer = [](auto&, uint16_t) {}; }},
        HoldCase{"DeliberateWait", [](ReconnectRig& r) { r.ctx.poll.wait_countdown = 100000; }},
        HoldCase{"OperatorDisconnected", [](ReconnectRig& r) { r.form.Disconnect(); }},
        HoldCase{"ConnectionModeChanged",
                 [](ReconnectRig& r) { r.ctx.setup.connection_mode = kModeSerial; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A main window on a serial port "COM1" whose device can go away and come back: the test says
// whether the name leads to a device, and every open of the port is recorded with its settings.
struct SerialRig : CoreRig {
  bool present = true;
  bool openable = true;
  std::vector<uint64_t> opens;  // the tick of every open
  std::vector<link::SerialSettings> settings;
  MemoryTransport* port = nullptr;  // the port in use, while it is

  SerialRig() {
    InstallMainWindowLogic(ctx, form);
    ctx.setup.connection_mode = kModeSerial;
    ctx.setup.serial.port_name = "COM1";
    ctx.setup.serial.baud = 9600;
    ctx.setup.serial.parity = 'E';
    ctx.serial_port_present = [this](const std::string& name, const std::filesystem::path&) {
      return name == "COM1" && present;
    };
    ctx.open_serial = [this](const link::SerialSettings& s) -> std::unique_ptr<link::Terminal> {
      opens.push_back(host.ticks_fired);
      settings.push_back(s);
      if (!openable) throw std::runtime_error("in use");
      auto t = std::make_unique<MemoryTransport>();
      port = t.get();
      return std::make_unique<link::Terminal>(link::LinkKind::Serial, std::move(t));
    };
    AttachMemoryLink();
    port = wire;
    StartTimer();
    host.Tick();
  }
  std::string Status() { return form.StatusMain().Text(); }
  bool Sends(uint16_t code) {
    if (!link::LinkIsOpen(ctx.Link())) return false;
    return test::FindFrame(test::ParseFrames(port->written), code) != nullptr;
  }
};

TEST(ReconnectSerial, ASilentClockLeavesThePortAlone) {
  SerialRig rig;
  rig.host.Tick(600);
  EXPECT_EQ(rig.Status(), "Communication lost !");
  EXPECT_TRUE(rig.opens.empty());
  EXPECT_FALSE(rig.form.Reconnect().Pending());
}

TEST(ReconnectSerial, APortThatWentAwayIsReopenedWhenItsNameLeadsToADeviceAgain) {
  SerialRig rig;
  rig.host.Tick(5);
  rig.present = false;  // the adapter is pulled: the line hangs up, the name leads nowhere
  rig.port->failed = true;
  rig.host.Tick();
  // Closed at once, so that the adapter gets its name back when it returns.
  EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_EQ(rig.Status(), "waiting for COM1 to come back");
  rig.host.Tick(300);
  EXPECT_TRUE(rig.opens.empty());
  EXPECT_EQ(rig.Status(), "waiting for COM1 to come back");

  rig.present = true;  // plugged in again
  rig.host.Tick();
  ASSERT_EQ(rig.opens.size(), 1u);
  EXPECT_EQ(rig.settings[0].port_name, "COM1");
  EXPECT_EQ(rig.settings[0].baud, 9600u);
  EXPECT_EQ(rig.settings[0].parity, 'E');
  EXPECT_FALSE(rig.form.Reconnect().Pending());
  rig.host.Tick(12);
  EXPECT_TRUE(rig.Sends(link::kCodePollLead));
  EXPECT_EQ(rig.Status(), "connected to COM1");
}

TEST(ReconnectSerial, APortThatIsBackButCannotBeOpenedIsTriedWithGrowingPauses) {
  SerialRig rig;
  rig.openable = false;  // another program took it, or its rights are not set yet
  rig.port->failed = true;
  rig.host.Tick(400);
  ASSERT_GE(rig.opens.size(), 4u);
  EXPECT_EQ(rig.opens[1] - rig.opens[0], 10u);
  EXPECT_EQ(rig.opens[2] - rig.opens[1], 20u);
  EXPECT_EQ(rig.opens[3] - rig.opens[2], 40u);
  EXPECT_TRUE(rig.host.messages.empty());
  rig.openable = true;
  rig.host.Tick(160);
  EXPECT_FALSE(rig.form.Reconnect().Pending());
  EXPECT_TRUE(link::LinkIsOpen(rig.ctx.Link()));
}

TEST(ReconnectSerial, NoReconnectSwitchLeavesTheLostPortAsItIs) {
  SerialRig rig;
  rig.ctx.switches |= kSwNoReconnect;
  rig.port->failed = true;
  rig.host.Tick(300);
  EXPECT_TRUE(rig.opens.empty());
  EXPECT_EQ(rig.Status(), "Communication lost !");
}

}  // namespace
}  // namespace quartell::core
