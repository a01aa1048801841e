#include "core/app_context.h"

#include <chrono>

namespace quartell::core {

AppContext::AppContext(ui::Host& h)
    : host(h),
      link(std::make_unique<link::Terminal>()),
      open_serial([](const link::SerialSettings& s) { return link::Terminal::OpenSerial(s); }),
      open_network([](const link::NetworkSettings& s) { return link::Terminal::OpenNetwork(s); }) {}

AppContext::AppContext(std::unique_ptr<ui::Host> own_host) : AppContext(*own_host) {
  own_host_ = std::move(own_host);
}

void AppContext::InstallIdleLink() {
  link = std::make_unique<link::Terminal>();
}

void AppContext::ModalWait(int ticks, const std::function<bool()>& done) {
  poll.wait_countdown = ticks;
  // The ticks normally end the wait; the deadline only keeps a wait from spinning for ever when
  // no tick comes (the timer is stopped, or the wait runs inside a tick).
  const auto deadline =
      host.Now() + std::chrono::milliseconds(ticks * kTimerIntervalMs) + std::chrono::seconds(1);
  while (poll.wait_countdown > 0) {
    if (done && done()) break;
    if (host.Now() > deadline) break;
    host.ProcessMessages();
  }
}

}  // namespace quartell::core
