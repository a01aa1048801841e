// Finding LAN modules by UDP broadcast, and giving a module a new address by its MAC through a
// static neighbour (ARP) entry. Plain functions on the host's network: no window needed.
//
// Both send datagrams or connections onto every network the machine is on. Tests run them only
// inside network namespaces made for the purpose.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/lan_ip_settings.h"

namespace quartell::setup {

inline constexpr uint16_t kModuleSearchPort = 30718;
inline constexpr int kSearchRounds = 256;
inline constexpr int kSearchRoundMs = 2000;
inline constexpr size_t kSearchReplyMax = 256;

// Search results below 1 other than 0 (no module).
enum SearchError : int {
  kSearchNoSocket = -1,
  kSearchBroadcastRefused = -2,
  kSearchSendFailed = -3,
  kSearchWaitFailed = -4,
  kSearchReceiveFailed = -5,
  kSearchCapacityUsed = -6,
};

struct SearchOptions {
  uint16_t udp_port = kModuleSearchPort;
  int round_ms = kSearchRoundMs;  // how long one round waits for a datagram
};

// The 4-byte request: 0x000000F8, most significant byte first.
std::array<uint8_t, 4> SearchRequest();
// True for a module's reply: 0x000000F9 first (most significant byte first) and the network
// port at offset 24, low byte first.
bool AcceptedSearchReply(const uint8_t* data, size_t size, uint16_t network_port);

// The directed broadcast address (address OR NOT mask) of every IPv4 address of every interface
// that is up, loopback included, each once, in the order the system lists them.
std::vector<uint32_t> BroadcastAddresses();

// Sends the request to every broadcast address and collects the senders of accepted replies, one
// datagram per round of at most `round_ms`, until a round stays silent. Returns the number of
// modules put into `found` (0: none), or a SearchError; kSearchCapacityUsed when 255 or more
// datagrams came.
int SearchModules(std::vector<uint32_t>& found, uint16_t network_port,
                  const SearchOptions& options = {});

// The address assignment: neighbour entries with the MAC deleted, a permanent one for the new
// address on the interface in its subnet added, then a TCP connect to port 1 of the new address
// (which the module takes its address from; the outcome does not matter).
enum ArpError : int {
  kArpTableUnreadable = -1,
  kArpDeleteFailed = -2,
  kArpAdaptersUnreadable = -3,
  kArpNoAdapter = -4,
  kArpAddFailed = -5,
};

struct ArpOutcome {
  int result = 0;  // 0 or an ArpError
  int error = 0;   // the system's error number behind a failure, 0 if none
};

inline constexpr uint16_t kArpConnectPort = 1;
inline constexpr int kArpConnectMs = 3000;

ArpOutcome ArpAssign(uint32_t ip, uint32_t subnet_mask, const MacAddress& mac);

// What went wrong, for the operator: "The MAC address could not be assigned: ...".
std::string ArpFailureText(const ArpOutcome& outcome);

}  // namespace quartell::setup
