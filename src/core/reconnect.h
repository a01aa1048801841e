// Unattended recovery of a link that broke. A network link (the module rebooted, a cable was
// pulled) is made again, driven by the tick of the poll cycle, after a growing pause (1, 2, 4, ...
// up to 30 s), by the very connect an operator would, logging in with the password the operator
// gave in this session. The login is awaited over the following ticks rather than inside one: a
// tick does not run again while it is still running, so a wait inside it would never see a reply.
// A serial port whose device went away (a USB adapter pulled) is closed at once and opened again
// by its name, with the stored settings, as soon as the name leads to a device again.
//
// It never acts while something else owns the link: a window holding the reply slot (the
// connection window among them), a file transfer, a deliberate wait, the connection check, or the
// "noreconnect" switch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app_context.h"
#include "ui/controls.h"

namespace quartell::core {

class Reconnector {
 public:
  explicit Reconnector(AppContext& ctx) : ctx_(ctx) {}

  // One tick of the poll cycle. `silent` is true when the clock has been silent beyond the
  // "Communication lost !" limit. Returns the status bar text while a reconnect is pending, else
  // empty.
  std::string Tick(bool silent);

  // The operator broke the link on purpose (connect button, exit): no recovery of it.
  void Stop();

  bool Pending() const { return pending_; }
  int Attempt() const { return attempt_; }

  // The pause before attempt `n` (from 1), in ticks of the poll cycle.
  static int32_t PauseTicks(int n);

  // Where each loss and recovery is told, already with its time (the message window, when it is
  // shown).
  std::function<void(const std::string& line, ui::Colour colour)> log;

 private:
  bool Allowed() const;
  void Run();
  void RunNetwork();
  void RunSerial();
  std::string AwaitLogin();
  void Recovered();
  // The module took the login no more: the operator is asked, as on a connect of his own (again
  // after each refusal, until a password is taken or he cancels).
  void AskPassword();
  std::string StatusText() const;
  void Log(const std::string& what, ui::Colour colour);

  AppContext& ctx_;
  bool armed_ = false;            // a link in use was seen: its loss is recovered
  uint16_t mode_ = 0;             // the connection mode of that link
  std::string endpoint_;          // its address or port name, as the status bar names it
  std::filesystem::path device_;  // the device a lost serial port had: it must come back there
  bool pending_ = false;          // the link is lost and an attempt is counted down
  bool waiting_ = false;          // a serial port whose name leads to no device yet
  bool logging_in_ = false;       // the login record went out: the acknowledgement is awaited
  bool ack_ = false;
  int32_t ack_ticks_ = 0;
  int attempt_ = 0;
  int32_t countdown_ = 0;
};

}  // namespace quartell::core
