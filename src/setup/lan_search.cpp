/*
 * Works on the host's network directly through sockets and rtnetlink. SearchModules sends the
 * request to the directed broadcast address of each up IPv4 interface, then reads one datagram per
 * round and keeps the senders of accepted replies. ArpAssign reads the kernel's IPv4 neighbour
 * table and deletes the entries that hold the MAC. It then adds a permanent entry for the new
 * address on the interface in its subnet and starts a TCP connect toward that address. Failures
 * come back as negative codes, and ArpFailureText turns an ArpAssign failure into an operator
 * message.
 */
#include "setup/lan_search.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace quartell::setup {

namespace {

// Closes the descriptor with the scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

uint32_t HostOrder(const sockaddr* sa) {
  // Callers pass only addresses they have checked to be AF_INET, so the cast to sockaddr_in holds.
  return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

// Returns poll's result: above 0 when data waits, 0 on timeout, below 0 on error; an interrupted
// call starts again with the whole timeout.
int PollIn(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

std::array<uint8_t, 4> SearchRequest() {
  return {0x00, 0x00, 0x00, 0xF8};
}

bool AcceptedSearchReply(const uint8_t* data, size_t size, uint16_t network_port) {
  // Shorter datagrams cannot hold the port at bytes 24..25. Example: port 10001 (0x2711) must
  // arrive as 0x11 at 24 and 0x27 at 25.
  if (size < 26) return false;
  return data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0xF9 &&
         data[24] == static_cast<uint8_t>(network_port & 0xFF) &&
         data[25] == static_cast<uint8_t>(network_port >> 8);
}

std::vector<uint32_t> BroadcastAddresses() {
  std::vector<uint32_t> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
    if ((i->ifa_flags & IFF_UP) == 0) continue;
    const uint32_t b = HostOrder(i->ifa_addr) | ~HostOrder(i->ifa_netmask);
    if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  }
  ::freeifaddrs(list);
  return out;
}

int SearchModules(std::vector<uint32_t>& found, uint16_t network_port,
                  const SearchOptions& options) {
  // After an error, found holds the accepted replies that came before it.
  found.clear();
  Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return kSearchNoSocket;
  const int on = 1;
  if (::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    return kSearchBroadcastRefused;

  // One network that refuses the request (an interface going down, a route missing) does not
  // spoil the search on the others; only a request that went nowhere at all is an error.
  const std::array<uint8_t, 4> request = SearchRequest();
  const std::vector<uint32_t> targets = BroadcastAddresses();
  size_t sent = 0;
  for (uint32_t target : targets) {
    const sockaddr_in to = SocketAddress(target, options.udp_port);
    if (::sendto(sock.get(), request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) == 4)
      ++sent;
  }
  // With no IPv4 interface up there is nothing to send to; that is not an error, and the search
  // goes on to the rounds below.
  if (!targets.empty() && sent == 0) return kSearchSendFailed;

  int datagrams = 0;
  int result = 0;
  // Each round waits its own round_ms, so the search lasts one silent round beyond the last
  // datagram, and kSearchRounds datagrams at most.
  for (int round = 0; round < kSearchRounds; ++round) {
    const int ready = PollIn(sock.get(), options.round_ms);
    if (ready == 0) break;
    if (ready < 0) {
      result = kSearchWaitFailed;
      break;
    }
    uint8_t reply[kSearchReplyMax];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = ::recvfrom(sock.get(), reply, sizeof reply, 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      result = kSearchReceiveFailed;
      break;
    }
    ++datagrams;
    if (AcceptedSearchReply(reply, static_cast<size_t>(n), network_port))
      found.push_back(ntohl(from.sin_addr.s_addr));
  }
  // Checked before result, so 255 or more datagrams report kSearchCapacityUsed even when a wait or
  // receive error ended the loop.
  if (datagrams >= kSearchRounds - 1) return kSearchCapacityUsed;
  if (result < 0) return result;
  return static_cast<int>(found.size());
}

// --- the neighbour table, through rtnetlink ------------------------------------------------

namespace {

constexpr size_t kTableBuffer = 64 * 1024;

struct NeighbourRequest {
  nlmsghdr header;
  ndmsg neighbour;
  // Room for what AddAttribute appends: a 4-byte NDA_DST takes 8 bytes and a 6-byte NDA_LLADDR 12
  // once aligned, 20 in all.
  alignas(NLMSG_ALIGNTO) uint8_t attributes[64];
};

void AddAttribute(NeighbourRequest& r, uint16_t type, const void* data, size_t size) {
  auto* base = reinterpret_cast<uint8_t*>(&r);
  // The attribute starts at the aligned end of the message so far; nlmsg_len then grows by its
  // aligned length, so the next one follows it.
  auto* a = reinterpret_cast<rtattr*>(base + NLMSG_ALIGN(r.header.nlmsg_len));
  a->rta_type = type;
  a->rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
  std::memcpy(RTA_DATA(a), data, size);
  r.header.nlmsg_len = NLMSG_ALIGN(r.header.nlmsg_len) + RTA_ALIGN(a->rta_len);
}

NeighbourRequest NewRequest(uint16_t type, uint16_t flags, uint32_t seq) {
  NeighbourRequest r{};
  r.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
  r.header.nlmsg_type = type;
  r.header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
  r.header.nlmsg_seq = seq;
  r.neighbour.ndm_family = AF_INET;
  return r;
}

// Calls `f` for each whole message in the first `n` bytes of `buf` until it returns false.
template <class F>
void ForEachMessage(uint8_t* buf, size_t n, F f) {
  size_t at = 0;
  while (at + sizeof(nlmsghdr) <= n) {
    auto* h = reinterpret_cast<nlmsghdr*>(buf + at);
    // A length shorter than a header, or one running past n, ends the walk instead of reading
    // outside the buffer.
    if (h->nlmsg_len < sizeof(nlmsghdr) || at + h->nlmsg_len > n) return;
    if (!f(h)) return;
    at += NLMSG_ALIGN(h->nlmsg_len);
  }
}

// Sends a request and reads its acknowledgement: 0, or the error number.
int Acknowledged(int fd, NeighbourRequest& r) {
  if (::send(fd, &r, r.header.nlmsg_len, 0) < 0) return errno;
  alignas(nlmsghdr) uint8_t buf[4096];
  for (;;) {
    if (PollIn(fd, 2000) <= 0) return ETIMEDOUT;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) return errno;
    std::optional<int> result;
    ForEachMessage(buf, static_cast<size_t>(n), [&](nlmsghdr* h) {
      // If no message matches the sequence number as an error or acknowledgement, another datagram
      // is read.
      if (h->nlmsg_seq != r.header.nlmsg_seq || h->nlmsg_type != NLMSG_ERROR) return true;
      // The kernel stores a negative error number, or 0 for a plain acknowledgement; negating it
      // gives 0 or a positive errno.
      result = -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
      return false;
    });
    if (result) return *result;
  }
}

struct Neighbour {
  int ifindex;
  in_addr_t dst;  // network order
};

// The IPv4 neighbour entries whose hardware address is `mac`; false (with errno in `error`) when
// the table cannot be read.
bool NeighboursWith(int fd, uint32_t seq, const MacAddress& mac, std::vector<Neighbour>& out,
                    int& error) {
  NeighbourRequest r = NewRequest(RTM_GETNEIGH, NLM_F_DUMP, seq);
  if (::send(fd, &r, r.header.nlmsg_len, 0) < 0) {
    error = errno;
    return false;
  }
  std::vector<uint8_t> storage(kTableBuffer + alignof(nlmsghdr));
  for (;;) {
    if (PollIn(fd, 2000) <= 0) {
      error = ETIMEDOUT;
      return false;
    }
    // A dump can span several datagrams; reading goes on until NLMSG_DONE with this sequence
    // number arrives.
    const ssize_t n = ::recv(fd, storage.data(), kTableBuffer, 0);
    if (n < 0) {
      error = errno;
      return false;
    }
    enum { kMore, kDone, kFailed } state = kMore;
    ForEachMessage(storage.data(), static_cast<size_t>(n), [&](nlmsghdr* h) {
      if (h->nlmsg_seq != seq) return true;
      if (h->nlmsg_type == NLMSG_DONE) {
        state = kDone;
        return false;
      }
      if (h->nlmsg_type == NLMSG_ERROR) {
        error = -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
        state = kFailed;
        return false;
      }
      if (h->nlmsg_type != RTM_NEWNEIGH) return true;
      const auto* nd = static_cast<const ndmsg*>(NLMSG_DATA(h));
      if (nd->ndm_family != AF_INET) return true;
      // Attributes follow the ndmsg; attr_left counts what remains of this message, and RTA_OK
      // stops at the first attribute that would run past it.
      int attr_left = static_cast<int>(NLMSG_PAYLOAD(h, sizeof(ndmsg)));
      bool same_mac = false;
      Neighbour found{nd->ndm_ifindex, 0};
      bool has_dst = false;
      for (auto* a = reinterpret_cast<rtattr*>(const_cast<ndmsg*>(nd) + 1); RTA_OK(a, attr_left);
           a = RTA_NEXT(a, attr_left)) {
        const size_t size = RTA_PAYLOAD(a);
        if (a->rta_type == NDA_LLADDR && size == mac.size())
          same_mac = std::memcmp(RTA_DATA(a), mac.data(), mac.size()) == 0;
        if (a->rta_type == NDA_DST && size == sizeof(in_addr_t)) {
          std::memcpy(&found.dst, RTA_DATA(a), sizeof found.dst);
          has_dst = true;
        }
      }
      // Both are needed: a delete request names its entry by interface and destination.
      if (same_mac && has_dst) out.push_back(found);
      return true;
    });
    if (state == kDone) return true;
    if (state == kFailed) return false;
  }
}

}  // namespace

ArpOutcome ArpAssign(uint32_t ip, uint32_t subnet_mask, const MacAddress& mac) {
  Fd nl(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (nl.get() < 0) return {kArpTableUnreadable, errno};
  // Sequence numbers run 1 for the dump, then one per delete, then one for the add, so each
  // acknowledgement matches its own request.
  uint32_t seq = 1;

  std::vector<Neighbour> old;
  int error = 0;
  if (!NeighboursWith(nl.get(), seq++, mac, old, error)) return {kArpTableUnreadable, error};
  // Every entry that holds the MAC goes, whatever its address or interface; the first delete that
  // fails stops the assignment and leaves the rest.
  for (const Neighbour& n : old) {
    NeighbourRequest del = NewRequest(RTM_DELNEIGH, NLM_F_ACK, seq++);
    del.neighbour.ndm_ifindex = n.ifindex;
    AddAttribute(del, NDA_DST, &n.dst, sizeof n.dst);
    if (const int e = Acknowledged(nl.get(), del); e != 0) return {kArpDeleteFailed, e};
  }

  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {kArpAdaptersUnreadable, errno};
  int ifindex = 0;
  for (const ifaddrs* i = list; i && ifindex == 0; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
    if ((HostOrder(i->ifa_addr) & HostOrder(i->ifa_netmask)) == (ip & subnet_mask))
      ifindex = static_cast<int>(::if_nametoindex(i->ifa_name));
  }
  ::freeifaddrs(list);
  // By now the old entries are already deleted.
  if (ifindex == 0) return {kArpNoAdapter, 0};

  // NLM_F_REPLACE overwrites an entry already held for the address; NUD_PERMANENT keeps the kernel
  // from ageing it out.
  NeighbourRequest add = NewRequest(RTM_NEWNEIGH, NLM_F_ACK | NLM_F_CREATE | NLM_F_REPLACE, seq++);
  add.neighbour.ndm_ifindex = ifindex;
  add.neighbour.ndm_state = NUD_PERMANENT;
  const in_addr_t dst = htonl(ip);
  AddAttribute(add, NDA_DST, &dst, sizeof dst);
  AddAttribute(add, NDA_LLADDR, mac.data(), mac.size());
  if (const int e = Acknowledged(nl.get(), add); e != 0) return {kArpAddFailed, e};

  // The module takes the address of the first packet that reaches it; whether anything answers
  // on port 1 does not matter, so the connect is given a few seconds at most.
  Fd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (tcp.get() >= 0) {
    const sockaddr_in to = SocketAddress(ip, kArpConnectPort);
    // A non-blocking connect normally returns EINPROGRESS; poll then waits up to kArpConnectMs,
    // and neither outcome is looked at.
    if (::connect(tcp.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
        errno == EINPROGRESS) {
      pollfd p{tcp.get(), POLLOUT, 0};
      ::poll(&p, 1, kArpConnectMs);
    }
  }
  return {0, 0};
}

std::string ArpFailureText(const ArpOutcome& o) {
  std::string what;
  switch (o.result) {
    case kArpTableUnreadable:
      what = "the ARP table could not be read";
      break;
    case kArpDeleteFailed:
      what = "an old ARP entry of this MAC address could not be deleted";
      break;
    case kArpAdaptersUnreadable:
      what = "the network adapters could not be listed";
      break;
    case kArpNoAdapter:
      what = "no network adapter of this computer is in the subnet of the new address";
      break;
    case kArpAddFailed:
      what = "the ARP entry could not be added";
      break;
    default:
      return {};
  }
  // A permission error replaces the step's text altogether; any other error number is added after
  // it in parentheses, as strerror words it.
  if (o.error == EPERM || o.error == EACCES)
    what = "changing the ARP table needs administrator rights";
  else if (o.error != 0)
    what += " (" + std::string(std::strerror(o.error)) + ")";
  return "The MAC address could not be assigned: " + what;
}

}  // namespace quartell::setup
