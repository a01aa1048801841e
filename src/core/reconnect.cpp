#include "core/reconnect.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/connect.h"
#include "core/security_panel.h"
#include "core/setup_file.h"
#include "link/codes.h"
#include "link/comport.h"

namespace quartell::core {

namespace {
constexpr int32_t kTicksPerSecond = 1000 / kTimerIntervalMs;
constexpr int32_t kLongestPauseSeconds = 30;
// As long as the password dialog waits for the module's acknowledgement.
constexpr int32_t kAckWaitTicks = 10;

bool TransportFailed(const link::Terminal& t) {
  return t.GetTransport() != nullptr && t.GetTransport()->Failed();
}
}  // namespace

int32_t Reconnector::PauseTicks(int n) {
  int32_t seconds = 1;
  for (int i = 1; i < n && seconds < kLongestPauseSeconds; ++i) seconds *= 2;
  return std::min(seconds, kLongestPauseSeconds) * kTicksPerSecond;
}

bool Reconnector::Allowed() const {
  return !ctx_.HasSwitch(kSwNoReconnect) && !ctx_.HasSwitch(kSwChkXptConn) && !ctx_.reply_handler &&
         !ctx_.config_transfer && !ctx_.almanac_transfer && !ctx_.transfer_tick &&
         ctx_.poll.wait_countdown == 0 && !ctx_.poll.link_busy;
}

void Reconnector::Stop() {
  if (logging_in_) ctx_.reply_handler = nullptr;
  logging_in_ = false;
  armed_ = false;
  pending_ = false;
  waiting_ = false;
  attempt_ = 0;
}

void Reconnector::Log(const std::string& what, ui::Colour colour) {
  if (!log) return;
  const std::time_t now = std::chrono::system_clock::to_time_t(ctx_.host.Now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  log(std::string(stamp) + "  " + what, colour);
}

std::string Reconnector::Tick(bool silent) {
  if (logging_in_) return AwaitLogin();
  link::Terminal& t = ctx_.Link();
  const bool open = link::LinkIsOpen(t);
  const bool failed = open && TransportFailed(t);
  // A silent serial line is a clock that does not answer (switched off, cable out of the clock):
  // the port itself is fine, and reopening it would change nothing.
  const bool serial = (armed_ ? mode_ : ctx_.setup.connection_mode) == kModeSerial;
  const bool lost = !open || failed || (silent && !serial);

  if (!lost) {
    // Only a link that got as far as its login is worth recovering.
    if (!ctx_.poll.exchange_pending) {
      armed_ = true;
      mode_ = ctx_.setup.connection_mode;
      endpoint_ = mode_ == kModeNetwork ? ctx_.setup.network.ip : ctx_.setup.serial.port_name;
      // Back by itself (the module answers again) or made anew by the operator.
      if (pending_) Recovered();
    }
    return {};
  }
  if (!armed_) return {};
  if (!pending_) {
    pending_ = true;
    attempt_ = 1;
    // A port is tried as soon as its name leads to a device; a module is given a moment.
    countdown_ = serial ? 0 : PauseTicks(attempt_);
    const auto* port = dynamic_cast<const link::Comport*>(t.GetTransport());
    device_ = port != nullptr ? port->Device() : std::filesystem::path();
    Log("connection to " + endpoint_ + " lost", ui::kClRed);
  }
  // The operator has chosen another connection meanwhile: what was lost is not wanted back.
  if (ctx_.setup.connection_mode != mode_) {
    Stop();
    return {};
  }
  if (!Allowed()) return {};
  if (serial && open) {
    // Closed at once: a USB adapter that comes back is only given its old device name once
    // nobody holds the old one open.
    ctx_.poll.link_busy = true;
    ctx_.InstallIdleLink();
    ctx_.poll.link_busy = false;
  }
  if (countdown_ > 0) --countdown_;
  if (countdown_ == 0) Run();
  if (!pending_ || logging_in_) return {};
  return StatusText();
}

std::string Reconnector::StatusText() const {
  if (waiting_) return "waiting for " + endpoint_ + " to come back";
  const int32_t seconds = (countdown_ + kTicksPerSecond - 1) / kTicksPerSecond;
  return "reconnecting to " + endpoint_ + " in " + std::to_string(seconds) + " s (attempt " +
         std::to_string(attempt_) + ")";
}

void Reconnector::Run() {
  if (mode_ == kModeSerial)
    RunSerial();
  else
    RunNetwork();
}

void Reconnector::RunSerial() {
  waiting_ =
      !ctx_.serial_port_present || !ctx_.serial_port_present(ctx_.setup.serial.port_name, device_);
  if (waiting_) return;  // asked again on the next tick
  ConnectSteps steps;
  steps.quiet_open_failure = true;
  if (ConnectSequence(ctx_, steps) == ConnectResult::kOpen) {
    Recovered();
    return;
  }
  // There, but not to be opened (yet): another program holds it, or its rights are not set.
  ++attempt_;
  countdown_ = PauseTicks(attempt_);
}

void Reconnector::RunNetwork() {
  // The old link is told goodbye where it still carries anything, as the operator's connect
  // through the connection window does.
  if (link::LinkIsOpen(ctx_.Link())) link::LinkRequest(ctx_.Link(), link::kCodeLinkRelease);

  ConnectSteps steps;  // no login step: it follows over the next ticks
  steps.quiet_address_check = true;
  steps.quiet_open_failure = true;
  if (ConnectSequence(ctx_, steps) != ConnectResult::kOpen) {
    ++attempt_;
    countdown_ = PauseTicks(attempt_);
    return;
  }
  // The same record, under the same key, as the password dialog sends.
  PasswordRecord record;
  const std::string& pw = ctx_.session_password;
  std::copy_n(pw.begin(), std::min(pw.size(), kMaxPasswordLength), record.current.begin());
  const auto bytes = record.Bytes();
  link::SetSessionKey(ctx_.Link(), record.current.data());
  ack_ = false;
  ack_ticks_ = 0;
  logging_in_ = true;
  ctx_.reply_handler = [this](const link::LinkFrame& frame, uint16_t code) {
    if (code == link::kCodePassword && (frame.cmd & link::kCmdFlagAck) != 0) ack_ = true;
  };
  ctx_.Link().SendRecord(link::kCodePassword, bytes);
}

void Reconnector::Recovered() {
  const int attempts = attempt_;
  pending_ = false;
  waiting_ = false;
  attempt_ = 0;
  Log("connection to " + endpoint_ + " back" +
          (attempts > 1 ? " (attempt " + std::to_string(attempts) + ")" : std::string()),
      ui::kClDarkGreen);
}

std::string Reconnector::AwaitLogin() {
  if (ack_) {
    logging_in_ = false;
    ctx_.reply_handler = nullptr;
    ctx_.poll.exchange_pending = false;
    Recovered();
    return {};
  }
  if (!link::LinkIsOpen(ctx_.Link()) || TransportFailed(ctx_.Link())) {
    // Gone again before it answered: the module is still coming up.
    logging_in_ = false;
    ctx_.reply_handler = nullptr;
    ++attempt_;
    countdown_ = PauseTicks(attempt_);
    return {};
  }
  if (++ack_ticks_ <= kAckWaitTicks) return {};
  AskPassword();
  return {};
}

void Reconnector::AskPassword() {
  // The module no longer takes the password: asking it again and again helps nobody.
  const std::string endpoint = endpoint_;
  Stop();
  ctx_.poll.link_busy = true;
  ctx_.InstallIdleLink();
  ctx_.poll.link_busy = false;
  Log(endpoint + " refused the password: no further attempts", ui::kClRed);
  ctx_.host.Message("Incorrect Password, access denied !", "Password Error ", ui::Buttons::Ok,
                    ui::Icon::Error);
  // Then the connect the operator would make, with the password dialog. This runs inside
  // a tick, where no other tick reads the link: the dialog's acknowledgement comes through the
  // watch on the new link's descriptor.
  ConnectSteps steps;
  steps.login = [this] {
    ctx_.WatchLink();
    RunNetworkLogin(ctx_, false);
  };
  // Asked again after each refusal, until a password is taken or the operator cancels.
  while (ConnectSequence(ctx_, steps) == ConnectResult::kLoginFailed && ctx_.password_refused) {
  }
  if (link::LinkIsOpen(ctx_.Link()) && !ctx_.poll.exchange_pending)
    Log("connection to " + endpoint + " back", ui::kClDarkGreen);
}

}  // namespace quartell::core
