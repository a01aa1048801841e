// Building a link over a serial port or a TCP connection, and new line settings for a serial link.
#include <memory>

#include "link/comport.h"
#include "link/ktrsockw.h"
#include "link/terminal.h"

namespace quartell::link {

std::unique_ptr<Terminal> Terminal::OpenSerial(const SerialSettings& settings) {
  std::unique_ptr<Comport> port;
  try {
    port = std::make_unique<Comport>(settings);
  } catch (const Comport::InitException& e) {
    throw InitException(e.what());
  }
  return std::make_unique<Terminal>(LinkKind::Serial, std::move(port));
}

std::unique_ptr<Terminal> Terminal::OpenNetwork(const NetworkSettings& settings) {
  std::unique_ptr<KTRSockw> socket;
  try {
    socket = std::make_unique<KTRSockw>(settings);
  } catch (const KTRSockw::InitException& e) {
    throw InitException(e.what());
  }
  return std::make_unique<Terminal>(LinkKind::Network, std::move(socket));
}

void Terminal::ReconfigureSerial(const SerialSettings& settings) {
  if (kind_ != LinkKind::Serial) return;
  const bool was_open = open_;
  open_ = false;
  try {
    auto* port = dynamic_cast<Comport*>(transport_.get());
    if (was_open && port != nullptr) {
      port->Configure(settings);
    } else {
      // The old port, if any, still holds the device locked: let it go before opening anew.
      transport_.reset();
      transport_ = std::make_unique<Comport>(settings);
    }
  } catch (const Comport::InitException& e) {
    throw InitException(e.what());
  }
  open_ = true;
}

}  // namespace quartell::link
