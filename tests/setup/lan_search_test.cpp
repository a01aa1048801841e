// The module search and the address assignment, each in network namespaces made here: nothing
// they send can leave them.
#include "setup/lan_search.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "netns.h"

namespace quartell::setup {
namespace {

using test::PeerNamespace;

constexpr uint16_t kNetworkPort = 10001;
constexpr const char* kTheirMac = "02:00:5e:01:02:03";

// A fresh veth pair per test (a namespace that goes away takes a moment to be gone), on the
// subnet 10.77.N.0/24: ours .1, theirs .2.
struct Pair {
  static int Next() {
    static int n = 0;
    return ++n;
  }
  int n = Next();
  std::string ours = "qa" + std::to_string(n);
  std::string theirs = "qb" + std::to_string(n);
  std::string net = "10.77." + std::to_string(n) + ".";
  PeerNamespace peer{ours, net + "1/24", theirs, net + "2/24"};
  uint32_t Address(int host) const {
    return ntohl(::inet_addr((net + std::to_string(host)).c_str()));
  }
};

#define NEED_PAIR(p)                                                          \
  QUARTELL_NEED_NAMESPACE();                                                  \
  Pair p;                                                                     \
  QUARTELL_REQUIRE(p.peer.Error().empty(), "a veth pair: " + p.peer.Error()); \
  ASSERT_TRUE(test::OnlyTestInterfaces("qa")) << "only loopback and our ends of the pairs"

// A UDP socket on the search port in the peer namespace.
int ResponderSocket(PeerNamespace& peer) {
  return peer.In([] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kModuleSearchPort);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return fd;
  });
}

// A round of the search ends at the first datagram; a silent one ends the search. The responder
// on the pair answers within milliseconds, so a shorter round than the program's own spares the
// tests its two seconds of silence at the end and still leaves a loaded machine room.
constexpr int kQuickRoundMs = 500;

std::vector<uint8_t> Reply(uint16_t port) {
  std::vector<uint8_t> r(30, 0);
  r[3] = 0xF9;
  r[24] = static_cast<uint8_t>(port);
  r[25] = static_cast<uint8_t>(port >> 8);
  return r;
}

// Waits for the request and answers it with each of `replies`; gives back the request seen.
std::thread Respond(int fd, std::vector<std::vector<uint8_t>> replies, std::vector<uint8_t>& seen) {
  return std::thread([fd, replies = std::move(replies), &seen] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return;
    uint8_t buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) seen.assign(buf, buf + n);
    for (const auto& r : replies)
      ::sendto(fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  });
}

TEST(LanSearch, RequestAndReplyBytes) {
  EXPECT_EQ(SearchRequest(), (std::array<uint8_t, 4>{0x00, 0x00, 0x00, 0xF8}));
  const struct {
    std::vector<uint8_t> bytes;
    bool accepted;
  } cases[] = {
      {Reply(10001), true},
      {Reply(10002), false},  // another port
      {[] {
         auto r = Reply(10001);
         r.resize(25);  // the port's high byte missing
         return r;
       }(),
       false},
      {[] {
         auto r = Reply(10001);
         r[3] = 0xF8;
         return r;
       }(),
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AcceptedSearchReply(c.bytes.data(), c.bytes.size(), 10001), c.accepted);
}

TEST(LanSearch, ModuleInTheOtherNamespaceIsFoundByBroadcast) {
  NEED_PAIR(p);
  const int fd = ResponderSocket(p.peer);
  ASSERT_GE(fd, 0);
  // The directed broadcast of our end of the pair is among the targets, and loopback's too.
  const auto targets = BroadcastAddresses();
  EXPECT_NE(std::find(targets.begin(), targets.end(), p.Address(255)), targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(), 0x7FFFFFFFu), targets.end());

  std::vector<uint8_t> seen;
  std::thread responder = Respond(fd, {Reply(kNetworkPort)}, seen);
  std::vector<uint32_t> found;
  const int result = SearchModules(found, kNetworkPort, {kModuleSearchPort, kQuickRoundMs});
  responder.join();
  ::close(fd);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0, 0, 0, 0xF8}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(found, std::vector<uint32_t>{p.Address(2)});
}

TEST(LanSearch, ReplyForAnotherPortIsIgnored) {
  NEED_PAIR(p);
  const int fd = ResponderSocket(p.peer);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> seen;
  std::thread responder = Respond(fd, {Reply(kNetworkPort + 1), {0, 0, 0, 0xF9}}, seen);
  std::vector<uint32_t> found;
  EXPECT_EQ(SearchModules(found, kNetworkPort, {kModuleSearchPort, kQuickRoundMs}), 0);
  responder.join();
  ::close(fd);
  EXPECT_TRUE(found.empty());
}

TEST(LanSearch, TwoHundredFiftyFiveDatagramsUseTheCapacityUp) {
  NEED_PAIR(p);
  const int fd = ResponderSocket(p.peer);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> seen;
  std::thread responder =
      Respond(fd, std::vector<std::vector<uint8_t>>(255, Reply(kNetworkPort)), seen);
  std::vector<uint32_t> found;
  const int result = SearchModules(found, kNetworkPort, {kModuleSearchPort, kQuickRoundMs});
  responder.join();
  ::close(fd);
  EXPECT_EQ(result, kSearchCapacityUsed);
}

TEST(LanSearch, NobodyAnswersGivesZero) {
  QUARTELL_NEED_NAMESPACE();
  std::vector<uint32_t> found;
  EXPECT_EQ(SearchModules(found, kNetworkPort, {kModuleSearchPort, 100}), 0);
}

// The lines `ip neigh` shows for an address on our end of the pair.
std::string Neighbour(const std::string& address, const std::string& dev) {
  std::string out;
  FILE* f = ::popen(("ip neigh show " + address + " dev " + dev).c_str(), "r");
  if (!f) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  ::pclose(f);
  return out;
}

TEST(ArpAssign, PermanentEntryReplacesTheOldOnesAndTheConnectArrives) {
  NEED_PAIR(p);
  ASSERT_TRUE(p.peer.Command("ip link set " + p.theirs + " address " + kTheirMac));
  // The module takes its new address from the connect; here the other side holds it already
  // and listens on port 1, so that the connect can be seen to arrive.
  ASSERT_TRUE(p.peer.Command("ip addr add " + p.net + "50/24 dev " + p.theirs));
  const int listener = p.peer.In([] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kArpConnectPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0)
      return -1;
    return fd;
  });
  ASSERT_GE(listener, 0);
  // An old entry of the same MAC under another address goes.
  ASSERT_TRUE(test::Run("ip neigh add " + p.net + "60 lladdr " + kTheirMac + " dev " + p.ours +
                        " nud permanent"));

  const MacAddress mac = {0x02, 0x00, 0x5E, 0x01, 0x02, 0x03};
  const ArpOutcome o = ArpAssign(p.Address(50), 0xFFFFFF00u, mac);
  EXPECT_EQ(o.result, 0) << ArpFailureText(o);

  const std::string entry = Neighbour(p.net + "50", p.ours);
  EXPECT_NE(entry.find(std::string("lladdr ") + kTheirMac), std::string::npos) << entry;
  EXPECT_NE(entry.find("PERMANENT"), std::string::npos) << entry;
  EXPECT_EQ(Neighbour(p.net + "60", p.ours), "");

  pollfd pl{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&pl, 1, 2000), 1) << "the connect to port 1 did not arrive";
  ::close(listener);
}

TEST(ArpAssign, NoAdapterInTheSubnet) {
  NEED_PAIR(p);
  const MacAddress mac = {0x02, 0x00, 0x5E, 0x01, 0x02, 0x03};
  const ArpOutcome o = ArpAssign(0xC0A86432u, 0xFFFFFF00u, mac);  // 192.168.100.50
  EXPECT_EQ(o.result, kArpNoAdapter);
  EXPECT_EQ(ArpFailureText(o),
            "The MAC address could not be assigned: no network adapter of this computer is in "
            "the subnet of the new address");
}

TEST(ArpAssign, FailureTexts) {
  const struct {
    ArpOutcome outcome;
    const char* text;
  } cases[] = {
      {{kArpAddFailed, EPERM},
       "The MAC address could not be assigned: changing the ARP table needs administrator "
       "rights"},
      {{kArpDeleteFailed, EPERM},
       "The MAC address could not be assigned: changing the ARP table needs administrator "
       "rights"},
      {{kArpTableUnreadable, 0},
       "The MAC address could not be assigned: the ARP table could not "
       "be read"},
      {{kArpAddFailed, ENODEV},
       "The MAC address could not be assigned: the ARP entry could not be added (No such "
       "device)"},
      {{0, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ArpFailureText(c.outcome), c.text);
}

}  // namespace
}  // namespace quartell::setup
