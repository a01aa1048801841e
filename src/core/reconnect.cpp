#include "core/reconnect.h"

#include <algorithm>

#include "core/connect.h"
#include "core/security_panel.h"
#include "core/setup_file.h"
#include "link/codes.h"

namespace quartell::core {

namespace {
constexpr int32_t kTicksPerSecond = 1000 / kTimerIntervalMs;
constexpr int32_t kLongestPauseSeconds = 30;
// As long as the password dialog waits for the module's acknowledgement.
constexpr int32_t kAckWaitTicks = 10;
}  // namespace

int32_t Reconnector::PauseTicks(int n) {
  int32_t seconds = 1;
  for (int i = 1; i < n && seconds < kLongestPauseSeconds; ++i) seconds *= 2;
  return std::min(seconds, kLongestPauseSeconds) * kTicksPerSecond;
}

bool Reconnector::Allowed() const {
  return !ctx_.HasSwitch(kSwNoReconnect) && !ctx_.HasSwitch(kSwChkXptConn) &&
         ctx_.setup.connection_mode == kModeNetwork && !ctx_.reply_handler &&
         !ctx_.config_transfer && !ctx_.almanac_transfer && !ctx_.transfer_tick &&
         ctx_.poll.wait_countdown == 0 && !ctx_.poll.link_busy;
}

void Reconnector::Stop() {
  if (logging_in_) ctx_.reply_handler = nullptr;
  logging_in_ = false;
  armed_ = false;
  pending_ = false;
  attempt_ = 0;
}

std::string Reconnector::Tick(bool lost) {
  if (logging_in_) return AwaitLogin();
  if (!lost) {
    // Only a link that got as far as its login is worth recovering.
    if (link::LinkIsOpen(ctx_.Link()) && !ctx_.poll.exchange_pending &&
        ctx_.setup.connection_mode == kModeNetwork)
      armed_ = true;
    if (!pending_) return {};
  }
  if (!armed_) return {};
  if (!pending_) {
    pending_ = true;
    attempt_ = 1;
    countdown_ = PauseTicks(attempt_);
  }
  if (!Allowed()) return {};
  if (countdown_ > 0) --countdown_;
  if (countdown_ == 0) Run();
  if (!pending_ || logging_in_) return {};
  const int32_t seconds = (countdown_ + kTicksPerSecond - 1) / kTicksPerSecond;
  return "reconnecting to " + ctx_.setup.network.ip + " in " + std::to_string(seconds) +
         " s (attempt " + std::to_string(attempt_) + ")";
}

void Reconnector::Run() {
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

std::string Reconnector::AwaitLogin() {
  if (ack_) {
    logging_in_ = false;
    ctx_.reply_handler = nullptr;
    ctx_.poll.exchange_pending = false;
    pending_ = false;
    attempt_ = 0;
    return {};
  }
  if (!link::LinkIsOpen(ctx_.Link())) {
    // Gone again before it answered: the module is still coming up.
    logging_in_ = false;
    ctx_.reply_handler = nullptr;
    ++attempt_;
    countdown_ = PauseTicks(attempt_);
    return {};
  }
  if (++ack_ticks_ <= kAckWaitTicks) return {};
  // The module no longer takes the password: asking it again and again helps nobody.
  Stop();
  ctx_.poll.link_busy = true;
  ctx_.InstallIdleLink();
  ctx_.poll.link_busy = false;
  ctx_.host.Message("Incorrect Password, access denied !", "Password Error ", ui::Buttons::Ok,
                    ui::Icon::Error);
  return {};
}

}  // namespace quartell::core
