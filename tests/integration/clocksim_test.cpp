// The simulated clock over the network: login, password change, address check, every code of the
// register, writes read back, the unasked time record and the log of what the program sent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "integration/clocksim_harness.h"
#include "link/address_check.h"
#include "link/codes.h"
#include "link/comport.h"
#include "link/receiver_info.h"
#include "link/settings.h"

namespace quartell::test {
namespace {

using namespace quartell::link;

std::unique_ptr<Client> LoggedIn(const SimProcess& sim) {
  auto c = Client::Tcp(sim.tcp_port);
  if (!c || !c->Login("tarvenol")) return nullptr;
  return c;
}

TEST(ClocksimNetwork, LoginWithTheModulePasswordIsAcknowledgedAndTheTimeFollowsEncrypted) {
  SimProcess sim({});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Tcp(sim.tcp_port);
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Login("tarvenol"));
  const Received* ack = c->Await(kCodePassword);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->cmd, kCodePassword | kCmdFlagAck);
  EXPECT_TRUE(ack->payload.empty());

  // The current-time record comes unasked once a second; each arrived encrypted, as the link
  // delivers nothing that failed its inner checksums.
  ASSERT_TRUE(c->PumpUntil([&] { return c->Count(kCodeTimeRecord) >= 3; }, 4500));
  std::vector<const Received*> times;
  for (auto& f : c->frames)
    if (f.code == kCodeTimeRecord) times.push_back(&f);
  for (size_t i = 1; i < times.size(); ++i) {
    ASSERT_EQ(times[i]->payload.size(), 32u);
    EXPECT_EQ(GetU16(times[i]->payload, 0), 0xFFFF);
    const int s0 = times[i - 1]->payload[21], s1 = times[i]->payload[21];
    EXPECT_EQ((s0 + 1) % 60, s1) << "one record per second";
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(times[i]->when - times[i - 1]->when);
    EXPECT_NEAR(gap.count(), 1000, 400);
  }
  // The largest unasked record still fits the program's receive frame when encrypted.
  const Received* status = c->Await(kCodeReceiverStatus);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->payload.size(), 372u);
  EXPECT_TRUE(sim.WaitForLog("ev login via=tcp1"));
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0901 len=102 data="));
}

TEST(ClocksimNetwork, WrongPasswordGetsNoAcknowledgementAndNoTraffic) {
  SimProcess sim({"--password", "geheim12"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Tcp(sim.tcp_port);
  ASSERT_TRUE(c);
  c->SendLogin("tarvenol");
  // Under the wrong key the module cannot even read the record; once it has said so, nothing
  // has come back.
  ASSERT_TRUE(sim.WaitForLog("rx-drop reason=inner-csum"));
  c->TakeQueued();
  EXPECT_TRUE(c->frames.empty());

  auto right = Client::Tcp(sim.tcp_port);
  EXPECT_TRUE(right->Login("geheim12"));
}

TEST(ClocksimNetwork, PasswordChangeAcknowledgesUnderTheOldKeyThenUnderTheNewOne) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Tcp(sim.tcp_port);
  ASSERT_TRUE(c);
  // The program's steps: key from the current password, send the record, first ack; then key
  // from the new password and wait for a second ack.
  auto old_key = Client::Key("tarvenol");
  c->link().SetSessionKey(old_key.data());
  c->link().SendRecord(kCodePassword, Client::PasswordRecord("tarvenol", "neu-pass"));
  ASSERT_TRUE(c->Await(kCodePassword, 1500));
  const size_t after_first = c->frames.size();
  auto new_key = Client::Key("neu-pass");
  c->link().SetSessionKey(new_key.data());
  const Received* second = c->Await(kCodePassword, 2000, after_first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->cmd, kCodePassword | kCmdFlagAck);

  // The session goes on under the new key.
  c->link().Request(kCodeReceiverInfo);
  EXPECT_TRUE(c->Await(kCodeReceiverInfo));

  // From now on only the new password logs in.
  auto old_login = Client::Tcp(sim.tcp_port);
  const size_t mark = sim.LogSize();
  old_login->SendLogin("tarvenol");
  ASSERT_TRUE(sim.WaitForLog("rx-drop reason=inner-csum", 3000, mark));
  old_login->TakeQueued();
  EXPECT_EQ(old_login->Count(kCodePassword), 0u) << "the old password is refused";
  auto new_login = Client::Tcp(sim.tcp_port);
  EXPECT_TRUE(new_login->Login("neu-pass"));
  EXPECT_TRUE(sim.WaitForLog("ev password-changed via=tcp1"));
}

TEST(ClocksimNetwork, PlainFramesOnTheNetworkAreNotAnswered) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  auto c = Client::Tcp(sim.tcp_port);
  c->link().Request(kCodeReceiverInfo);
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0015 len=0 via=tcp1\n"));
  // Once the simulator has said so, it has sent nothing for it.
  ASSERT_TRUE(sim.WaitForLog("ev ignored via=tcp1 reason=plain-frame"));
  c->TakeQueued();
  EXPECT_TRUE(c->frames.empty());
}

TEST(ClocksimNetwork, AnswersTheAddressCheckWithItsTcpPort) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  AddressCheckOptions opt;
  opt.udp_port = sim.udp_port;
  opt.reply_timeout_ms = 1000;
  EXPECT_EQ(AddressCheck("127.0.0.1", sim.tcp_port, opt), kAddressOk);
  // The reply carries the module's own port: asking for another one fails the content check.
  EXPECT_EQ(AddressCheck("127.0.0.1", static_cast<uint16_t>(sim.tcp_port + 1), opt),
            kAddressWrongReply);
  EXPECT_TRUE(sim.WaitForLog("ev udp-query from=127.0.0.1"));
}

// The module search's query sent to `to`: the reply's sender and bytes, if one comes within 1 s.
struct SearchReply {
  uint32_t sender = 0;
  std::vector<uint8_t> bytes;
};
std::optional<SearchReply> Query(const std::string& to, uint16_t udp_port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return std::nullopt;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(udp_port);
  inet_pton(AF_INET, to.c_str(), &sa.sin_addr);
  const uint8_t query[4] = {0x00, 0x00, 0x00, 0xF8};
  std::optional<SearchReply> reply;
  if (sendto(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 4) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) == 1) {
      uint8_t buf[256];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0) reply = SearchReply{ntohl(from.sin_addr.s_addr), {buf, buf + n}};
    }
  }
  close(fd);
  return reply;
}

TEST(ClocksimNetwork, ModuleSearchIsAnsweredOnBroadcastsAndOwnAddressOnly) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  struct Case {
    const char* to;
    bool answered;
  };
  // 127.0.0.2 is a local address too, but not the module's.
  const Case cases[] = {{"127.255.255.255", true}, {"127.0.0.1", true}, {"127.0.0.2", false}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.to);
    auto reply = Query(tc.to, sim.udp_port);
    ASSERT_EQ(reply.has_value(), tc.answered);
    if (!reply) continue;
    EXPECT_EQ(reply->sender, INADDR_LOOPBACK) << "the reply comes from the module's address";
    ASSERT_GE(reply->bytes.size(), 26u);
    EXPECT_EQ(GetU32(reply->bytes, 0), 0xF9000000u) << "00 00 00 F9";
    EXPECT_EQ(GetU16(reply->bytes, 24), sim.tcp_port);
  }
  EXPECT_TRUE(sim.WaitForLog("ev udp-query from=127.0.0.1"));
  EXPECT_TRUE(sim.WaitForLog("to=127.0.0.2 reason=not-ours"));
}

// A peer that stops reading must not hold up the rest: its frames are dropped, the serial line
// goes on answering, SIGTERM is obeyed at once, and once it reads again it gets whole frames.
TEST(ClocksimNetwork, PeerThatStopsReadingCostsOnlyItsOwnFrames) {
  SimProcess sim({"--no-udp", "--text-every", "0"});
  ASSERT_TRUE(sim.ready);
  auto stuck = Client::Tcp(sim.tcp_port, 4096);
  ASSERT_TRUE(stuck);
  ASSERT_TRUE(stuck->Login("tarvenol"));
  auto serial = Client::Serial(sim.serial);
  ASSERT_TRUE(serial);

  // Far more than the connection holds: hundreds of receiver status records, never read.
  for (int i = 0; i < 1500; ++i) stuck->link().Request(kCodeReceiverStatus);
  ASSERT_TRUE(sim.WaitForLog("ev tx-drop reason=peer-not-reading", 5000));

  const auto asked = Clock::now();
  serial->link().Request(kCodeLegacyPort);
  // A stalled simulator would take many seconds (every frame used to wait 200 ms for room); the
  // bounds leave room for a loaded machine.
  ASSERT_TRUE(serial->Await(kCodeLegacyPort, 3000));
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1500));

  // Reading again: what was queued comes, then new replies, all whole frames.
  stuck->frames.clear();
  EXPECT_TRUE(stuck->PumpUntil(
      [&] { return sim.Log().find("ev tx-resume via=tcp1") != std::string::npos; }, 5000));
  // The rest of the 1500 is answered first; while they pour in faster than this (small) buffer
  // is read, the simulator may drop more of them, so the new request goes out once it is quiet:
  // every request received and every drop followed by a resume.
  ASSERT_TRUE(stuck->PumpUntil(
      [&] {
        const std::string log = sim.Log();
        return Occurrences(log, "rx cmd=0x0303 len=0 via=tcp1") == 1500 &&
               Occurrences(log, "ev tx-drop reason=peer-not-reading") ==
                   Occurrences(log, "ev tx-resume via=tcp1");
      },
      10000));
  const size_t from = stuck->frames.size();
  stuck->link().Request(kCodeReceiverInfo);
  const Received* info = stuck->Await(kCodeReceiverInfo, 3000, from);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->payload.size(), 86u);
  for (const Received& f : stuck->frames)
    if (f.code == kCodeReceiverStatus) {
      EXPECT_EQ(f.payload.size(), 372u);
    }

  // Stalled again, with the connection full: SIGTERM still ends it promptly.
  for (int i = 0; i < 1500; ++i) stuck->link().Request(kCodeReceiverStatus);
  // Full again: a drop reported after the resume.
  const auto full_again = [&sim] {
    const std::string log = sim.Log();
    const size_t resumed = log.find("ev tx-resume via=tcp1");
    return resumed != std::string::npos &&
           log.find("ev tx-drop reason=peer-not-reading", resumed) != std::string::npos;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!full_again() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(full_again()) << "the simulator never found the connection full again";
  const auto stop = Clock::now();
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(2000));
}

// The request that asks for `info`'s record: bare, or with the element it selects.
void SendRequest(Client& c, const CodeInfo& info) {
  if (info.code == kCodeTimerProgram) {
    const uint8_t channel[1] = {1};
    c.link().SendRecord(info.code, channel);
  } else if (info.directions & kDirRequestIndex) {
    c.link().SendWord(info.code, info.code == kCodeAlmanacSatellite ? 5 : 1);
  } else {
    c.link().Request(info.code);
  }
}

TEST(ClocksimNetwork, EveryRequestOfTheRegisterIsAnsweredWithItsRecordSize) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  auto c = LoggedIn(sim);
  ASSERT_TRUE(c);
  int asked = 0;
  for (const CodeInfo& info : CodeRegister()) {
    const bool requested = info.directions & (kDirRequest | kDirRequestIndex);
    // Codes the program asks for but whose replies it never reads need no particular answer.
    if (!requested || !(info.directions & kDirReply)) continue;
    SCOPED_TRACE(info.name);
    const size_t from = c->frames.size();
    SendRequest(*c, info);
    const Received* r = c->Await(info.code, 1500, from);
    ASSERT_TRUE(r) << "no reply to 0x" << std::hex << info.code;
    if (info.reply_size >= 0)
      EXPECT_EQ(r->payload.size(), static_cast<size_t>(info.reply_size));
    else
      EXPECT_FALSE(r->payload.empty());
    ++asked;
  }
  EXPECT_GT(asked, 40);

  // Sizes the register leaves to the windows that read them.
  const std::pair<uint16_t, size_t> owned[] = {
      {kCodeSatelliteCounts, 6},        {kCodeCableLength, 2},    {kCodeSerialPortInfo, 38},
      {kCodeReferencePriorityRead, 10}, {kCodeTimeScale, 8},      {kCodeHaveQuickInputInfo, 22},
      {kCodeHaveQuickInfo, 24},         {kCodeSatSystemMode, 20}, {kCodeTxDistance, 2}};
  for (auto [code, size] : owned) {
    SCOPED_TRACE(code);
    const size_t from = c->frames.size();
    SendRequest(*c, *FindCode(code));
    const Received* r = c->Await(code, 1500, from);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload.size(), size);
  }
}

TEST(ClocksimNetwork, StringTypesComeOneReplyPerEntryForTheWholeTable) {
  SimProcess sim({"--quiet", "--string-types", "5"});
  ASSERT_TRUE(sim.ready);
  auto c = LoggedIn(sim);
  ASSERT_TRUE(c);
  c->link().SendWord(kCodeStringTypeInfo, 0xFFFF);
  ASSERT_TRUE(c->PumpUntil([&] { return c->Count(kCodeStringTypeInfo) >= 5; }, 2000));
  // Replies come in order: once the next request's has come, no more of the table follows.
  const size_t from = c->frames.size();
  c->link().Request(kCodeReceiverInfo);
  ASSERT_TRUE(c->Await(kCodeReceiverInfo, 2000, from));
  EXPECT_EQ(c->Count(kCodeStringTypeInfo), 5u);
  StringTypeTable table{};
  bool known = false;
  for (auto& f : c->frames)
    if (f.code == kCodeStringTypeInfo) {
      EXPECT_TRUE(ApplyStringTypeReply(f.payload, table, known));
    }
  EXPECT_TRUE(known);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FALSE(table[i].Name().empty()) << i;
    EXPECT_NE(table[i].modes, 0u) << i;
  }
}

struct WriteCase {
  const char* what;
  uint16_t write_code;
  std::vector<uint8_t> record;
  uint16_t read_code;
  int index;      // -1: bare request
  size_t offset;  // where the written bytes (after `skip`) show in the reply
  size_t skip;    // bytes of the write that are not part of the stored settings (its index)
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 3 * i);
  return v;
}

TEST(ClocksimNetwork, WritesAreStoredAndReadBack) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  auto c = LoggedIn(sim);
  ASSERT_TRUE(c);

  // Port and output writes within what port 1 and output 3 offer (others are not taken).
  std::vector<uint8_t> serial_write(18, 0);
  PutU16(serial_write, 0, 1);  // port 1
  PutU32(serial_write, 2, 4800);
  PutText(serial_write, 6, 4, "8N1");
  serial_write[12] = 2;  // per minute
  serial_write[13] = 1;  // SAT
  auto pulse_write = Pattern(70, 40);
  PutU16(pulse_write, 0, 2);       // output 3
  PutU16(pulse_write, 2, 7);       // DCF77 Marks
  PutU16(pulse_write, 8, 0x0005);  // inverted, UTC
  for (size_t at = 10; at < 70; at += 10) {
    pulse_write[at + 4] = static_cast<uint8_t>(at / 10);  // hour
    pulse_write[at + 5] = 59;
    pulse_write[at + 6] = 30;
  }
  auto gpio_write = Pattern(40, 77);
  PutU32(gpio_write, 0, 3);   // GPIO 3, a BITS input: the clock takes only what such a GPIO can do
  PutU32(gpio_write, 4, 3);   // its type
  PutU32(gpio_write, 16, 2);  // E1 timing
  PutU32(gpio_write, 24, 2000);
  gpio_write[28] = 0x05;  // minimum BOC
  gpio_write[29] = 7;     // Sa bit
  PutU32(gpio_write, 32, 3);
  auto qrf_write = Pattern(26, 5);
  PutU16(qrf_write, 0, 1);  // instance 1
  const std::vector<uint8_t> cable = {0x2C, 0x01};
  const std::vector<WriteCase> cases = {
      {"time zone", kCodeTimeZone, Pattern(60, 1), kCodeTimeZone, -1, 0, 0},
      {"initial position", kCodeInitialPosition, Pattern(24, 2), kCodeInitialPosition, -1, 0, 0},
      {"synthesizer",
       kCodeSynthesizer,
       {0x0F, 0x27, 0x03, 0x00, 0xF0, 0xF1},
       kCodeSynthesizer,
       -1,
       0,
       0},
      {"enable flags", kCodeEnableFlags, {0, 0, 3, 0, 7, 0, 0, 0}, kCodeEnableFlags, -1, 0, 0},
      {"cable length", kCodeCableLength, cable, kCodeCableLength, -1, 0, 0},
      {"serial port", kCodeSerialPortWrite, serial_write, kCodeSerialPortInfo, 1, 2, 2},
      {"pulse output", kCodePulseOutputWrite, pulse_write, kCodePulseOutputInfo, 2, 2, 2},
      {"gpio", kCodeGpioWrite, gpio_write, kCodeGpioInfo, 3, 4, 4},
      {"reference instance", kCodeQrfSettings, qrf_write, kCodeQrfInstance, 1, 2, 2},
      {"irig", kCodeIrigSettings, {0x0D, 0x00, 0x01, 0x00}, kCodeIrigInfo, -1, 0, 0},
      {"almanac", kCodeAlmanacConfig, Pattern(162, 7), kCodeAlmanacConfig, -1, 0, 0},
  };
  for (const WriteCase& wc : cases) {
    SCOPED_TRACE(wc.what);
    c->link().SendRecord(wc.write_code, wc.record);
    const size_t from = c->frames.size();
    if (wc.index < 0)
      c->link().Request(wc.read_code);
    else
      c->link().SendWord(wc.read_code, static_cast<uint16_t>(wc.index));
    const Received* r = c->Await(wc.read_code, 1500, from);
    ASSERT_TRUE(r);
    const std::vector<uint8_t> stored(wc.record.begin() + static_cast<long>(wc.skip),
                                      wc.record.end());
    ASSERT_GE(r->payload.size(), wc.offset + stored.size());
    EXPECT_EQ(
        std::vector<uint8_t>(r->payload.begin() + static_cast<long>(wc.offset),
                             r->payload.begin() + static_cast<long>(wc.offset + stored.size())),
        stored);
  }
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x0010 len=2 data=2C01 via=tcp1 enc"));
}

TEST(ClocksimNetwork, LanModuleAnswersItsOwnCodesAndTakesANewAddress) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  auto c = LoggedIn(sim);
  ASSERT_TRUE(c);
  c->link().Request(kCodeLanIpSettings);
  const Received* ip = c->Await(kCodeLanIpSettings);
  ASSERT_TRUE(ip);
  EXPECT_EQ(GetU32(ip->payload, 0), 0x7F000001u);  // 127.0.0.1
  c->link().Request(kCodeLanModuleIdentity);
  const Received* id = c->Await(kCodeLanModuleIdentity);
  ASSERT_TRUE(id);
  EXPECT_EQ(GetText(id->payload, 10, 17).rfind("V", 0), 0u);

  std::vector<uint8_t> settings(20, 0);
  PutU32(settings, 0, 0xC0A80A05);   // 192.168.10.5
  PutU32(settings, 4, 0xFFFFFF00);   // 255.255.255.0
  PutU32(settings, 12, 0xC0A80A01);  // 192.168.10.1
  c->link().SendRecord(kCodeLanIpSettingsWrite, settings);
  EXPECT_TRUE(sim.WaitForLog("rx cmd=0x8800 len=20"));
  EXPECT_TRUE(sim.WaitForLog("ev lan-ip ip=192.168.10.5 mask=255.255.255.0 gateway=192.168.10.1"));
}

TEST(ClocksimNetwork, ReceiverInformationDescribesTheChosenClock) {
  SimProcess sim({"--quiet", "--com-ports", "3", "--prog-outputs", "5", "--string-types", "6",
                  "--features", "0x00100215", "--oscillator", "7", "--serial-number",
                  "036211000777"});
  ASSERT_TRUE(sim.ready);
  auto c = LoggedIn(sim);
  ASSERT_TRUE(c);
  c->link().Request(kCodeReceiverInfo);
  const Received* r = c->Await(kCodeReceiverInfo);
  ASSERT_TRUE(r);
  ReceiverInfo ri = ReceiverInfo::Decode(r->payload);
  EXPECT_NE(ri.model, 0);
  EXPECT_EQ(ri.ModelName(), "ZRT705");
  EXPECT_EQ(ri.SerialNumber(), "036211000777");
  EXPECT_EQ(ri.n_comports, 3);
  EXPECT_EQ(ri.n_prog_outs, 5);
  EXPECT_EQ(ri.n_str_types, 6);
  EXPECT_EQ(ri.features, 0x00100215u);
  EXPECT_EQ(ri.osc_type, 7);
  // The per-port and per-output records exist for exactly those counts.
  c->link().SendWord(kCodeSerialPortInfo, 2);
  EXPECT_TRUE(c->Await(kCodeSerialPortInfo));
  const size_t from = c->frames.size();
  c->link().SendWord(kCodeSerialPortInfo, 3);
  c->link().SendWord(kCodePulseOutputInfo, 4);
  EXPECT_TRUE(c->Await(kCodePulseOutputInfo, 1500, from));
  EXPECT_EQ(c->Count(kCodeSerialPortInfo), 1u);
}

// The same clock reached through the program's own transports: the TCP socket class, and the
// serial port class finding the pseudo-terminal by a COM name in its working directory.
TEST(ClocksimNetwork, WorksWithTheProgramsOwnTransports) {
  const std::string dir = TempPath("data");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  {
    SimProcess sim({"--link", dir + "/COM7"});
    ASSERT_TRUE(sim.ready);

    NetworkSettings net;
    net.ip = "127.0.0.1";
    net.port = sim.tcp_port;
    auto tcp = Terminal::OpenNetwork(net);
    std::deque<uint16_t> codes;
    tcp->OnFrame = [&](const LinkFrame& f, uint16_t code) {
      codes.push_back(code);
      if (code == kCodePassword) {
        EXPECT_EQ(f.cmd, kCodePassword | kCmdFlagAck);
      }
    };
    auto key = Client::Key("tarvenol");
    tcp->SetSessionKey(key.data());
    tcp->SendRecord(kCodePassword, Client::PasswordRecord("tarvenol"));
    tcp->Request(kCodeReceiverInfo);
    auto has = [&](uint16_t code) {
      return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    for (int i = 0; i < 300 && !(has(kCodePassword) && has(kCodeReceiverInfo)); ++i) {
      tcp->Poll(400);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(has(kCodePassword));
    EXPECT_TRUE(has(kCodeReceiverInfo));

    SerialSettings ser;
    ser.port_name = "COM7";
    auto port = std::make_unique<Comport>(ser, dir);
    Terminal serial(LinkKind::Serial, std::move(port));
    std::deque<uint16_t> serial_codes;
    serial.OnFrame = [&](const LinkFrame&, uint16_t code) { serial_codes.push_back(code); };
    auto has_time = [&] {
      return std::find(serial_codes.begin(), serial_codes.end(), kCodeTimeRecord) !=
             serial_codes.end();
    };
    for (int i = 0; i < 250 && !has_time(); ++i) {
      serial.Poll(400);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(has_time());
  }
  rmdir(dir.c_str());
}

TEST(ClocksimNetwork, StopsCleanlyOnSigterm) {
  SimProcess sim({"--quiet"});
  ASSERT_TRUE(sim.ready);
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_NE(sim.Log().find("ev stop"), std::string::npos);
}

}  // namespace
}  // namespace quartell::test
