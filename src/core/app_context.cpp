#include "core/app_context.h"

#include <chrono>

#include "link/comport.h"

namespace quartell::core {

AppContext::AppContext(ui::Host& h)
    : host(h),
      link(std::make_unique<link::Terminal>()),
      open_serial([](const link::SerialSettings& s) { return link::Terminal::OpenSerial(s); }),
      open_network([](const link::NetworkSettings& s) { return link::Terminal::OpenNetwork(s); }),
      serial_port_present([](const std::string& name, const std::filesystem::path& was) {
        return link::PortPresent(name, ".", was);
      }) {}

AppContext::AppContext(std::unique_ptr<ui::Host> own_host) : AppContext(*own_host) {
  own_host_ = std::move(own_host);
}

void AppContext::InstallIdleLink() {
  link = std::make_unique<link::Terminal>();
}

namespace {
// A socket the module closed, or a line that hung up, stays readable for ever with nothing to
// read: watching it would call us again and again.
bool TransportFailed(const link::Terminal& t) {
  return t.GetTransport() != nullptr && t.GetTransport()->Failed();
}
}  // namespace

void AppContext::WatchLink() {
  if (link.get() == watched_link_ && !TransportFailed(*link)) return;
  StopWatchingLink();
  const int fd = link->Descriptor();
  if (fd < 0 || TransportFailed(*link)) return;
  const link::Terminal* watched = link.get();
  watched_link_ = watched;
  // A link that goes while watched takes the watch with it (before its descriptor closes).
  link->OnDestroy = [this, watched] {
    if (watched_link_ == watched) StopWatchingLink();
  };
  host.WatchDescriptor(fd, [this] { ReadArrived(); });
}

void AppContext::StopWatchingLink() {
  if (!watched_link_) return;
  watched_link_ = nullptr;
  host.WatchDescriptor(-1, {});
}

void AppContext::ReadArrived() {
  link::Terminal& t = Link();
  // While a connection is made or torn down the tick does not read either; inside a running
  // poll a second one would put newer bytes before older ones. The watch stops until the next
  // tick renews it, so that unread data does not call us again and again meanwhile.
  if (&t != watched_link_ || poll.link_busy || t.Polling()) {
    StopWatchingLink();
    return;
  }
  link::LinkPoll(t, link::Terminal::kPollBufferSize);
  if (&Link() == &t && TransportFailed(t)) StopWatchingLink();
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
