// The connect sequence: the one way a link to the clock is made, whoever asks for it (the main
// window at start and on its connect button, the connection settings window, the module list,
// the address assignment). It needs no window: everything it uses is in the context.
#pragma once

#include <functional>

#include "core/app_context.h"

namespace quartell::core {

enum class ConnectResult {
  kOpen,            // the link is open (a network link logged in, where a login was given)
  kAddressRefused,  // the address check before a network connect failed: no link
  kNotOpened,       // the port or the module could not be opened: no link
  kLoginFailed,     // the network login dropped the link
};

struct ConnectSteps {
  // The login of a network link that opened (the password dialog); empty: none.
  std::function<void()> login;
  // Unattended (the connection check): a refused address check shows no message.
  bool quiet_address_check = false;
  // Unattended (the reconnect): a port or module that cannot be opened shows no message.
  bool quiet_open_failure = false;
};

// Tears the link down and builds one for the setup record's connection mode: the address check
// first where the network flags ask for it, the link's frames to ctx.dispatcher, then the login.
// Failures are shown as messages and leave an idle link; the poll is held (link-busy flag) only
// while the link is replaced. A network connect holds the periodic burst back (exchange-pending
// flag) until the login has succeeded; a serial one starts without a pending exchange.
ConnectResult ConnectSequence(AppContext& ctx, const ConnectSteps& steps);

// Sends the release request over the link and puts an idle link in its place, holding the poll
// meanwhile: the port or socket is free afterwards.
void ReleaseLink(AppContext& ctx);

}  // namespace quartell::core
