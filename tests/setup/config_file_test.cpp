/*
 * Tests building a configuration file from a clock's replies and planning the frames that write
 * one back. A ConfigReceiver starts from a head (encoded by ConfigFileHeader, or empty for legacy
 * layouts) and sends First. On each awaited reply it appends the record and hands out the next
 * request until Finished; its steps come from ReceiverInfoReceiveSteps or LegacyReceiveSteps. Fake
 * replies fill each record with a byte derived from the request, so the tests can see where every
 * record landed. PlanConfigSend and PlanLegacySend go the other way: they check size and checksum,
 * turn a file into ordered write frames, and flag mismatches with the connected clock.
 */
#include "setup/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "link/codes.h"

namespace quartell::setup {
namespace {

using Bytes = std::vector<uint8_t>;

// A receiver information record by its offsets: model word 5, revision 0x0214, name "AB",
// the given feature bits, COM ports, one string type, programmable outputs.
std::array<uint8_t, 86> InfoBytes(uint8_t features0, uint8_t ports, uint8_t outputs) {
  // The revision goes low byte first and the name starts at 4; everything else stays zero, so only
  // these bytes, the feature byte and the counts enter the checksum over info bytes 2..85.
  std::array<uint8_t, 86> b{};
  b[0] = 0x05;  // model word
  b[2] = 0x14;  // revision 0x0214
  b[3] = 0x02;
  b[4] = 'A';
  b[5] = 'B';
  b[70] = features0;  // feature bits 0..7
  b[81] = ports;
  b[82] = 1;  // string types
  b[83] = outputs;
  return b;
}

// The decoded form from which the step and plan functions read the counts and features.
link::ReceiverInfo Info(uint8_t features0, uint8_t ports, uint8_t outputs) {
  return link::ReceiverInfo::Decode(InfoBytes(features0, ports, outputs));
}

// A reply payload of n bytes, every byte `fill`.
Bytes Filled(size_t n, uint8_t fill) {
  return Bytes(n, fill);
}

// Only entry 0 is filled; strncpy copies at most size - 1 characters, so the zero-initialised
// table keeps a terminator.
link::StringTypeTable OneStringType(const char* name) {
  link::StringTypeTable t{};
  t[0].modes = 0x1F;
  std::strncpy(t[0].name.data(), name, t[0].name.size() - 1);
  return t;
}

// Feeds the receiver the reply each request asks for (payload from `reply`) and returns the
// requests in order, the first included.
template <typename ReplyFn>
std::vector<OutFrame> RunReceive(ConfigReceiver& rx, ReplyFn reply) {
  // The first request comes from First, and each reply is built from the request just made, so the
  // receiver is always answered in order.
  std::vector<OutFrame> requests = {rx.First()};
  // guard caps the loop at 100 replies, so a receiver that never finishes cannot hang the test.
  for (int guard = 0; guard < 100 && !rx.Finished(); ++guard) {
    const OutFrame& last = requests.back();
    OutFrame next;
    const auto step = rx.OnReply(last.code, reply(last), next);
    if (step == ConfigReceiver::Step::Next) requests.push_back(next);
    // Any step other than Next or Done, such as Ignored or TooShort, ends the run with the
    // requests made so far.
    if (step != ConfigReceiver::Step::Next && step != ConfigReceiver::Step::Done) break;
  }
  return requests;
}

// Each reply: its record size, every byte the low byte of the request's code plus its index.
Bytes Reply(const OutFrame& req) {
  // An unknown code leaves n at 0, so its reply is just the three extra bytes.
  size_t n = 0;
  switch (req.code) {
    case link::kCodeInitialPosition:
      n = 24;
      break;
    case link::kCodeTimeZone:
      n = 60;
      break;
    case link::kCodeEnableFlags:
      n = 8;
      break;
    case link::kCodeSerialPortInfo:
      n = 38;
      break;
    case link::kCodePulseOutputInfo:
      n = 82;
      break;
    case link::kCodeIrigInfo:
      n = 8;
      break;
    case link::kCodeTimerProgram:
      n = 56;
      break;
    case link::kCodeLegacyString:
      n = 8;
      break;
    case link::kCodeLegacyPort:
      n = 22;
      break;
    default:
      break;
  }
  // The index is the request payload's first byte, and a request with no payload adds 0. For
  // example, port request 0x0017 with index 1 fills with 0x18, the value checked at file offset
  // 1500.
  const uint8_t index = req.payload.empty() ? 0 : req.payload[0];
  // A reply a little longer than the record: only the record's bytes go to the file.
  Bytes r = Filled(n + 3, static_cast<uint8_t>((req.code & 0xFF) + index));
  return r;
}

TEST(ConfigFile, TwoPortsNoOutputsNoIrigGive1538BytesWithTheChecksum) {
  // No feature bits, two ports and no outputs: position, time zone, enable and two port records
  // follow the head, 1370 + 24 + 60 + 8 + 2 * 38 = 1538.
  const auto info = InfoBytes(0x00, 2, 0);
  const link::StringTypeTable table = OneStringType("Standard");
  Bytes head(ConfigFileHeader::kSize);
  // The head is encoded from the same info and string table, and the receiver appends each reply
  // record after it.
  ConfigFileHeader::For(link::ReceiverInfo::Decode(info), table).Encode(head);
  ConfigReceiver rx(head, ReceiverInfoReceiveSteps(link::ReceiverInfo::Decode(info)));
  const auto requests = RunReceive(rx, Reply);
  ASSERT_TRUE(rx.Finished());
  const Bytes& f = rx.Bytes();
  ASSERT_EQ(f.size(), 1538u);
  // 0x1234 + 0x14 + 0x02 + 'A' + 'B' + 2 ports + 1 string type = 0x12D0
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0xD0, 0x12, 0x00, 0x00}));
  EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 90), Bytes(info.begin(), info.end()));
  // The string type table: entry 0 = mask 0x1F, "Standard"; the rest zero.
  EXPECT_EQ(Bytes(f.begin() + 90, f.begin() + 102),
            (Bytes{0x1F, 0, 0, 0, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd'}));
  // The rest of the string type area, up to the first record, is zero.
  EXPECT_EQ(Bytes(f.begin() + 130, f.begin() + 1370), Bytes(1240, 0));
  struct Part {
    size_t at, size;
    uint8_t fill;
  };
  // The fills show where each record landed and that the three extra reply bytes were dropped;
  // 0x17 and 0x18 come from port requests 0 and 1.
  for (const Part& p : {Part{1370, 24, 0x06}, Part{1394, 60, 0x07}, Part{1454, 8, 0x0C},
                        Part{1462, 38, 0x17}, Part{1500, 38, 0x18}}) {
    EXPECT_EQ(
        Bytes(f.begin() + static_cast<long>(p.at), f.begin() + static_cast<long>(p.at + p.size)),
        Filled(p.size, p.fill))
        << p.at;
  }
  // Port requests carry the index as a little-endian word.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[3], (OutFrame{link::kCodeSerialPortInfo, {0, 0}}));
  EXPECT_EQ(requests[4], (OutFrame{link::kCodeSerialPortInfo, {1, 0}}));
}

TEST(ConfigFile, RequestsInOrderForEachLayout) {
  using F = OutFrame;
  // These requests carry no payload; 0x001B is asked for only when feature bit 0x10 is set.
  const F pos{0x0006, {}}, tz{0x0007, {}}, fl{0x000C, {}}, irig{0x001B, {}};
  struct Case {
    const char* name;
    std::vector<ReceiveStep> steps;
    std::vector<F> requests;
    size_t size;
  };
  // Legacy variant 2 reads 24 + 60 + 8 + 22 = 114 bytes. Variant 1 reads the time zone, three
  // timer programs by index, enable, 0x000F and the port: 60 + 3 * 56 + 8 + 8 + 22 = 266.
  const Case cases[] = {
      {"1 port, 2 outputs, IRIG",
       ReceiverInfoReceiveSteps(Info(0x10, 1, 2)),
       {pos, tz, fl, F{0x0017, {0, 0}}, F{0x0019, {0, 0}}, F{0x0019, {1, 0}}, irig},
       1370 + 24 + 60 + 8 + 38 + 2 * 82 + 8},
      {"2 ports, IRIG, no outputs",
       ReceiverInfoReceiveSteps(Info(0x10, 2, 0)),
       {pos, tz, fl, F{0x0017, {0, 0}}, F{0x0017, {1, 0}}, irig},
       1370 + 24 + 60 + 8 + 2 * 38 + 8},
      // Without COM ports no port is asked for (a port record would shift every later one).
      {"no ports",
       ReceiverInfoReceiveSteps(Info(0x00, 0, 1)),
       {pos, tz, fl, F{0x0019, {0, 0}}},
       1370 + 24 + 60 + 8 + 82},
      {"ZRT718", LegacyReceiveSteps(2), {pos, tz, fl, F{0x0008, {}}}, 114},
      {"ZRT714",
       LegacyReceiveSteps(1),
       {tz, F{0x000E, {0}}, F{0x000E, {1}}, F{0x000E, {2}}, fl, F{0x000F, {}}, F{0x0008, {}}},
       266},
  };
  for (const Case& c : cases) {
    // Legacy layouts start from an empty buffer, the others from a zeroed 1370-byte head.
    const bool legacy = c.size < 1370;
    ConfigReceiver rx(Bytes(legacy ? 0 : 1370, 0), c.steps);
    EXPECT_EQ(RunReceive(rx, Reply), c.requests) << c.name;
    EXPECT_TRUE(rx.Finished()) << c.name;
    EXPECT_EQ(rx.Bytes().size(), c.size) << c.name;
  }
  // Variant 0 has no steps at all.
  EXPECT_TRUE(LegacyReceiveSteps(0).empty());
}

TEST(ConfigFile, LegacyLayoutsPlaceTheirRecords) {
  // Records are placed back to back from an empty buffer. The timers fill 0x0E, 0x0F and 0x10 from
  // code 0x000E plus their index, and the 8 bytes of 0x000F at 236 also fill 0x0F.
  ConfigReceiver zrt714({}, LegacyReceiveSteps(1));
  RunReceive(zrt714, Reply);
  const Bytes& f = zrt714.Bytes();
  struct Part {
    size_t at, size;
    uint8_t fill;
  };
  for (const Part& p :
       {Part{0, 60, 0x07}, Part{60, 56, 0x0E}, Part{116, 56, 0x0F}, Part{172, 56, 0x10},
        Part{228, 8, 0x0C}, Part{236, 8, 0x0F}, Part{244, 22, 0x08}})
    EXPECT_EQ(
        Bytes(f.begin() + static_cast<long>(p.at), f.begin() + static_cast<long>(p.at + p.size)),
        Filled(p.size, p.fill))
        << p.at;
}

TEST(ConfigFile, UnexpectedReplyInTheMiddleWritesNothing) {
  ConfigReceiver rx(Bytes(1370, 0), ReceiverInfoReceiveSteps(Info(0x00, 1, 0)));
  OutFrame next;
  // After position the receiver asks for the time zone with an empty payload.
  EXPECT_EQ(rx.OnReply(0x0006, Filled(24, 1), next), ConfigReceiver::Step::Next);
  EXPECT_EQ(next, (OutFrame{0x0007, {}}));
  // A time record, a late 0x0006 and a port record nobody asked for yet: passed over.
  EXPECT_EQ(rx.OnReply(0x0004, Filled(32, 9), next), ConfigReceiver::Step::Ignored);
  EXPECT_EQ(rx.OnReply(0x0006, Filled(24, 9), next), ConfigReceiver::Step::Ignored);
  EXPECT_EQ(rx.OnReply(0x0017, Filled(38, 9), next), ConfigReceiver::Step::Ignored);
  // Ignored replies write nothing: the image holds the head and the 24 position bytes, 1394 in
  // all, and still awaits 0x0007.
  EXPECT_EQ(rx.Bytes().size(), 1370u + 24u);
  EXPECT_EQ(rx.Awaited(), 0x0007);
  EXPECT_EQ(rx.OnReply(0x0007, Filled(60, 2), next), ConfigReceiver::Step::Next);
  EXPECT_EQ(rx.Bytes().size(), 1370u + 24u + 60u);
  // The three extra reply bytes are dropped, so the last byte comes from the 60-byte record.
  EXPECT_EQ(rx.Bytes().back(), 2);
  // A reply of the awaited code too short for its record is not taken.
  EXPECT_EQ(rx.OnReply(0x000C, Filled(7, 3), next), ConfigReceiver::Step::TooShort);
  // A seven-byte reply for the eight-byte enable record gives TooShort and leaves the image
  // unchanged.
  EXPECT_EQ(rx.Bytes().size(), 1370u + 24u + 60u);
}

// A whole receiver-info file by hand: head, then records whose bytes tell what they are.
Bytes ConfigFileBytes(uint8_t features0, uint8_t ports, uint8_t outputs) {
  const auto info = InfoBytes(features0, ports, outputs);
  // The head is 1370 bytes: a checksum word, 86 info bytes and 1280 bytes of string types.
  Bytes f(4 + 86 + 1280, 0);
  std::copy(info.begin(), info.end(), f.begin() + 4);
  // This is the same checksum the receiver writes: 0x1234 plus info bytes 2..85, with the low 16
  // bits stored at 0 and 1 and bytes 2 and 3 left zero.
  uint32_t sum = 0x1234;
  for (size_t i = 2; i < 86; ++i) sum += info[i];
  f[0] = static_cast<uint8_t>(sum);
  f[1] = static_cast<uint8_t>(sum >> 8);
  f[90] = 0x1F;  // string type 0: mask, then "Standard"
  std::memcpy(&f[94], "Standard", 8);
  auto add = [&f](size_t n, uint8_t fill) { f.insert(f.end(), n, fill); };
  add(24, 0x06);
  add(60, 0x07);
  add(8, 0x0C);
  // Each port record starts with its index word, then 36 bytes of 0x70 + p. Outputs fill 0x90 + o,
  // and the IRIG record is added only with feature bit 0x10, as the receive steps do.
  for (uint8_t p = 0; p < ports; ++p) {
    f.push_back(p);  // port index, low byte
    f.push_back(0);
    add(36, static_cast<uint8_t>(0x70 + p));
  }
  for (uint8_t o = 0; o < outputs; ++o) add(82, static_cast<uint8_t>(0x90 + o));
  if (features0 & 0x10) add(8, 0x1B);
  return f;
}

TEST(ConfigSend, FramesInOrderWithTheirCodesAndLengths) {
  const Bytes file = ConfigFileBytes(0x10, 2, 2);
  // A local send (last argument false) against matching clock info and string table.
  const auto plan = PlanConfigSend(file, Info(0x10, 2, 2), OneStringType("Standard"), false);
  ASSERT_EQ(plan.verdict, ConfigSendPlan::Verdict::Ok);
  struct Want {
    uint16_t code;
    size_t len;
    uint8_t last;  // the frame's last byte
  };
  // Position, time zone and enable go out whole, while port writes carry 18 of 38 bytes, output
  // writes 70 of 82 and IRIG 4 of 8. The last byte tells which record each frame came from.
  const Want want[] = {{0x0006, 24, 0x06}, {0x0007, 60, 0x07}, {0x000C, 8, 0x0C},
                       {0x0018, 18, 0x70}, {0x0018, 18, 0x71}, {0x001A, 70, 0x90},
                       {0x001A, 70, 0x91}, {0x0014, 4, 0x1B}};
  ASSERT_EQ(plan.frames.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(plan.frames[i].code, want[i].code) << i;
    EXPECT_EQ(plan.frames[i].payload.size(), want[i].len) << i;
    EXPECT_EQ(plan.frames[i].payload.back(), want[i].last) << i;
  }
  // The port frame begins at the start of its record, so its first byte is the index.
  EXPECT_EQ(plan.frames[4].payload[0], 1);  // port 1's record starts with its index
  EXPECT_FALSE(plan.com_ports_differ || plan.outputs_differ || plan.string_list_differs);
}

TEST(ConfigSend, PortZeroIsSkippedOverTheNetworkOnly) {
  const Bytes file = ConfigFileBytes(0x00, 3, 0);
  // Over the network port 0 is left out of the writes; locally all three ports are written.
  for (bool network : {false, true}) {
    const auto plan = PlanConfigSend(file, Info(0x00, 3, 0), OneStringType("Standard"), network);
    std::vector<uint8_t> ports;
    for (const OutFrame& f : plan.frames)
      if (f.code == link::kCodeSerialPortWrite) ports.push_back(f.payload[0]);
    EXPECT_EQ(ports, network ? Bytes({1, 2}) : Bytes({0, 1, 2})) << network;
  }
}

TEST(ConfigSend, ChecksumCoversTheReceiverInfoButNotItsModelWord) {
  struct Case {
    size_t offset;  // in the file
    bool valid;
  };
  // Offsets 4 and 5 are the model word, outside the sum, so a flip there stays valid. Offsets 6 to
  // 89 are covered info bytes, and 0 and 2 lie in the stored checksum word.
  for (const Case& c : {Case{4, true}, Case{5, true}, Case{6, false}, Case{50, false},
                        Case{89, false}, Case{0, false}, Case{2, false}}) {
    Bytes file = ConfigFileBytes(0x00, 2, 0);
    file[c.offset] ^= 0x01;
    const auto plan = PlanConfigSend(file, Info(0x00, 2, 0), OneStringType("Standard"), false);
    EXPECT_EQ(plan.verdict == ConfigSendPlan::Verdict::Ok, c.valid) << c.offset;
    // An invalid file yields no frames at all.
    EXPECT_EQ(plan.frames.empty(), !c.valid) << c.offset;
  }
}

TEST(ConfigSend, ShortFilesAreRefusedBeforeAnythingIsSent) {
  const Bytes good = ConfigFileBytes(0x10, 2, 1);
  // The size is the 1370-byte head plus 24 + 60 + 8 = 92, two ports at 76, one output at 82 and
  // IRIG at 8: 1628 in all.
  ASSERT_EQ(good.size(), 1370u + 92u + 76u + 82u + 8u);
  // A file shorter than the 1370-byte head is NotValid, not TooShort.
  for (size_t size : {size_t{0}, size_t{89}, size_t{1369}}) {
    const auto plan = PlanConfigSend(Bytes(good.begin(), good.begin() + static_cast<long>(size)),
                                     Info(0x10, 2, 1), OneStringType("Standard"), false);
    EXPECT_EQ(plan.verdict, ConfigSendPlan::Verdict::NotValid) << size;
  }
  // From the full head up to one byte short, the file is TooShort, and needed names the full size
  // its own counts call for.
  for (size_t size : {size_t{1370}, good.size() - 1}) {
    const auto plan = PlanConfigSend(Bytes(good.begin(), good.begin() + static_cast<long>(size)),
                                     Info(0x10, 2, 1), OneStringType("Standard"), false);
    EXPECT_EQ(plan.verdict, ConfigSendPlan::Verdict::TooShort) << size;
    EXPECT_EQ(plan.needed, good.size());
    EXPECT_TRUE(plan.frames.empty());
  }
  // Bytes after the records are not sent.
  Bytes longer = good;
  longer.push_back(0xEE);
  // Seven frames: three fixed records, two ports, one output and IRIG.
  EXPECT_EQ(
      PlanConfigSend(longer, Info(0x10, 2, 1), OneStringType("Standard"), false).frames.size(), 7u);
}

TEST(ConfigSend, MismatchesAreFoundAgainstTheConnectedClock) {
  const Bytes file = ConfigFileBytes(0x00, 2, 1);
  struct Case {
    const char* name;
    link::ReceiverInfo clock;
    const char* clock_string;
    bool ports, outputs, strings;
  };
  // A clock that reports no string types.
  link::ReceiverInfo no_strings = Info(0x00, 2, 1);
  no_strings.n_str_types = 0;
  const Case cases[] = {
      {"same", Info(0x00, 2, 1), "Standard", false, false, false},
      {"ports", Info(0x00, 3, 1), "Standard", true, false, false},
      {"outputs", Info(0x00, 2, 0), "Standard", false, true, false},
      {"string name", Info(0x00, 2, 1), "SAT", false, false, true},
      // Only the clock's own string types are compared.
      {"no string types on the clock", no_strings, "SAT", false, false, false},
  };
  for (const Case& c : cases) {
    const auto plan = PlanConfigSend(file, c.clock, OneStringType(c.clock_string), false);
    EXPECT_EQ(plan.com_ports_differ, c.ports) << c.name;
    EXPECT_EQ(plan.outputs_differ, c.outputs) << c.name;
    EXPECT_EQ(plan.string_list_differs, c.strings) << c.name;
    // The file's own counts decide what is sent.
    EXPECT_EQ(plan.frames.size(), 3u + 2u + 1u) << c.name;
  }
}

// A legacy port record: COM0 at `baud` "8E1" or "8N1", COM1 9600 "7E2", modes 1 and 0.
Bytes LegacyPort(uint8_t b0, uint8_t b1, char parity) {
  return {b0,   b1,   0,    0,    '8',  static_cast<uint8_t>(parity),
          '1',  0,    0xAA, 0xBB, 0x80, 0x25,
          0,    0,    '7',  'E',  '2',  0,
          0xCC, 0xDD, 1,    0};
}

TEST(LegacySend, FramesOfBothVariants) {
  // 24 + 60 + 8 + 22 = 114 bytes, the variant 2 layout.
  Bytes zrt718 = Filled(24, 0x06);
  for (auto [n, fill] : {std::pair{60, 0x07}, std::pair{8, 0x0C}})
    zrt718.insert(zrt718.end(), static_cast<size_t>(n), static_cast<uint8_t>(fill));
  const Bytes port = LegacyPort(0x00, 0x4B, 'N');  // 19200 "8N1"
  zrt718.insert(zrt718.end(), port.begin(), port.end());
  ASSERT_EQ(zrt718.size(), 114u);
  auto plan = PlanLegacySend(zrt718, 2, false);
  ASSERT_TRUE(plan.suited);
  std::vector<std::pair<uint16_t, size_t>> got;
  for (const OutFrame& f : plan.frames) got.push_back({f.code, f.payload.size()});
  EXPECT_EQ(got, (std::vector<std::pair<uint16_t, size_t>>{
                     {0x0006, 24}, {0x0007, 60}, {0x000C, 8}, {0x0008, 22}}));
  // The port record is sent unchanged.
  EXPECT_EQ(plan.frames[3].payload, port);
  // COM0 is already at 19200 8N1 here, and com0_changed stays false.
  EXPECT_FALSE(plan.com0_changed);

  Bytes zrt714 = Filled(60, 0x07);
  // The timer programs fill 0xE0 + p, so frame 2, the second timer, starts with 0xE1.
  for (uint8_t p = 0; p < 3; ++p) zrt714.insert(zrt714.end(), 56, static_cast<uint8_t>(0xE0 + p));
  zrt714.insert(zrt714.end(), 8, 0x0C);
  zrt714.insert(zrt714.end(), 8, 0x0F);
  zrt714.insert(zrt714.end(), port.begin(), port.end());
  ASSERT_EQ(zrt714.size(), 266u);
  plan = PlanLegacySend(zrt714, 1, false);
  ASSERT_TRUE(plan.suited);
  got.clear();
  for (const OutFrame& f : plan.frames) got.push_back({f.code, f.payload.size()});
  EXPECT_EQ(got, (std::vector<std::pair<uint16_t, size_t>>{{0x0007, 60},
                                                           {0x000E, 56},
                                                           {0x000E, 56},
                                                           {0x000E, 56},
                                                           {0x000C, 8},
                                                           {0x000F, 8},
                                                           {0x0008, 22}}));
  EXPECT_EQ(plan.frames[2].payload.front(), 0xE1);

  // Each variant takes only its own size.
  EXPECT_FALSE(PlanLegacySend(zrt714, 2, false).suited);
  EXPECT_FALSE(PlanLegacySend(zrt718, 1, false).suited);
  EXPECT_FALSE(PlanLegacySend(Bytes(zrt718.begin(), zrt718.end() - 1), 2, false).suited);
  EXPECT_FALSE(PlanLegacySend(zrt718, 0, false).suited);
}

TEST(LegacySend, Com0IsForcedTo19200EightNOneOverTheNetwork) {
  // 92 filler bytes put the port record at 92, giving the 114-byte variant 2 layout.
  Bytes file(92, 0x11);
  const Bytes port = LegacyPort(0xC0, 0x12, 'E');  // 4800 "8E1"
  file.insert(file.end(), port.begin(), port.end());
  struct Case {
    bool network;
    Bytes sent;
    bool changed;
  };
  // Locally the file's 4800 8E1 goes out as it is and com0_changed is true. Over the network bytes
  // 0 to 6 become 19200 8N1, the rest is kept, and the flag is false.
  const Case cases[] = {
      {false, port, true},
      {true,
       {0x00, 0x4B, 0, 0,   '8', 'N', '1', 0,    0xAA, 0xBB, 0x80,
        0x25, 0,    0, '7', 'E', '2', 0,   0xCC, 0xDD, 1,    0},
       false},
  };
  for (const Case& c : cases) {
    const auto plan = PlanLegacySend(file, 2, c.network);
    EXPECT_EQ(plan.frames.back().payload, c.sent) << c.network;
    EXPECT_EQ(plan.com0_changed, c.changed) << c.network;
  }
}

}  // namespace
}  // namespace quartell::setup
