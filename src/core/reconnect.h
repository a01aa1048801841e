// Unattended recovery of a network link that broke (the module rebooted, a cable was pulled):
// driven by the tick of the poll cycle, it waits a growing pause (1, 2, 4, ... up to 30 s) and
// then runs the very connect an operator would, logging in with the password the operator gave
// in this session. The login is awaited over the following ticks rather than inside one: a tick
// does not run again while it is still running, so a wait inside it would never see a reply. It
// never acts while something else owns the link: a window holding the reply slot (the connection
// window among them), a file transfer, a deliberate wait, the connection check, or the
// "noreconnect" switch.
#pragma once

#include <cstdint>
#include <string>

#include "core/app_context.h"

namespace quartell::core {

class Reconnector {
 public:
  explicit Reconnector(AppContext& ctx) : ctx_(ctx) {}

  // One tick of the poll cycle. `lost` is true when the link is silent beyond the limit or no
  // longer open. Returns the status bar text while a reconnect is pending, else empty.
  std::string Tick(bool lost);

  // The operator broke the link on purpose (connect button, exit): no recovery of it.
  void Stop();

  bool Pending() const { return pending_; }
  int Attempt() const { return attempt_; }

  // The pause before attempt `n` (from 1), in ticks of the poll cycle.
  static int32_t PauseTicks(int n);

 private:
  bool Allowed() const;
  void Run();
  std::string AwaitLogin();

  AppContext& ctx_;
  bool armed_ = false;       // a logged-in network link was seen: its loss is recovered
  bool pending_ = false;     // the link is lost and an attempt is counted down
  bool logging_in_ = false;  // the login record went out: the acknowledgement is awaited
  bool ack_ = false;
  int32_t ack_ticks_ = 0;
  int attempt_ = 0;
  int32_t countdown_ = 0;
};

}  // namespace quartell::core
