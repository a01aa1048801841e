// Asks a LAN module over UDP whether it answers at the configured address and port.
#pragma once

#include <cstdint>
#include <string>

#include "link/ktrsockw.h"

namespace quartell::link {

struct AddressCheckOptions {
  uint16_t udp_port = 30718;     // where LAN modules listen for the query
  int reply_timeout_ms = 2000;   // how long the module has to answer
  SocketLibraryStartup startup;  // empty: the socket library needs no start
};

// Result codes of AddressCheck.
enum AddressCheckResult : int {
  kAddressOk = 0,
  kAddressNoSocketLibrary = -1,
  kAddressQueryNotSent = -3,
  kAddressWaitFailed = -4,
  kAddressReceiveFailed = -5,
  kAddressNoReply = -7,
  kAddressOtherSender = -8,
  kAddressWrongReply = -9,
};

// Sends the 4-byte query 00 00 00 F8 to ip:udp_port and waits for the module's reply: 0 when it
// came from that address, starts with 00 00 00 F9 and carries `port` (little-endian) at offset 24;
// otherwise one of the negative codes above.
int AddressCheck(const std::string& ip, uint16_t port, const AddressCheckOptions& options = {});

}  // namespace quartell::link
