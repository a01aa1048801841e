/*
 * Makes and drops the link to the clock using only the context. ConnectSequence holds the poll,
 * swaps in an idle link, checks the address, opens the terminal, routes its frames to the
 * dispatcher and logs a network link in. ReleaseLink sends the release request before swapping the
 * idle link back.
 */
#include "core/connect.h"

#include <exception>
#include <memory>

#include "link/address_check.h"
#include "link/codes.h"

namespace quartell::core {

ConnectResult ConnectSequence(AppContext& ctx, const ConnectSteps& steps) {
  PollState& poll = ctx.poll;
  const SetupRecord& setup = ctx.setup;

  poll.link_busy = true;
  ctx.InstallIdleLink();
  // The host handles its pending messages with the idle link already in place and the poll held.
  ctx.host.ProcessMessages();

  const bool network = setup.connection_mode == kModeNetwork;
  // A network link is not polled before its login: the module answers nothing until then.
  poll.exchange_pending = network;
  if (network && (setup.network.flags & link::NetworkSettings::kFlagAddressCheck)) {
    if (link::AddressCheck(setup.network.ip, setup.network.port, ctx.address_check_options) !=
        link::kAddressOk) {
      if (!steps.quiet_address_check)
        ctx.host.Message("Current IP-Address invalid, please check settings !", "Error");
      poll.link_busy = false;
      return ConnectResult::kAddressRefused;
    }
  }

  bool built = false;
  try {
    std::unique_ptr<link::Terminal> t =
        network ? ctx.open_network(setup.network) : ctx.open_serial(setup.serial);
    if (t) {
      ctx.link = std::move(t);
      built = true;
    }
  } catch (const std::exception&) {
    // A port that cannot be opened and a module that cannot be reached end the same way.
  }
  if (!built) {
    ctx.InstallIdleLink();
    if (!steps.quiet_open_failure) ctx.host.Message(" Init Connection failed", "Error");
  }

  // Text lines are no longer delivered. Frames reach the dispatcher through a lambda that looks it
  // up at each call, so a dispatcher emptied later is skipped, and the context must outlive the
  // link.
  ctx.Link().OnTextLine = nullptr;
  if (ctx.dispatcher) {
    ctx.Link().OnFrame = [&ctx](const link::LinkFrame& f, uint16_t code) {
      if (ctx.dispatcher) ctx.dispatcher(f, code);
    };
  }
  poll.link_busy = false;
  if (!built) return ConnectResult::kNotOpened;
  if (!network) return ConnectResult::kOpen;

  if (steps.login) steps.login();
  // The login may drop the link, so the result is read from the link afterwards.
  return link::LinkIsOpen(ctx.Link()) ? ConnectResult::kOpen : ConnectResult::kLoginFailed;
}

void ReleaseLink(AppContext& ctx) {
  ctx.poll.link_busy = true;
  link::LinkRequest(ctx.Link(), link::kCodeLinkRelease);
  ctx.InstallIdleLink();
  ctx.poll.link_busy = false;
}

}  // namespace quartell::core
