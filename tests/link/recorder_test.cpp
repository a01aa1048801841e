#include "link/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "link/pcapng.h"
#include "link/terminal.h"
#include "support/memory_transport.h"

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(PcapngBlockTest, SectionHeader) {
  const Bytes expected = {
      0x0A, 0x0D, 0x0D, 0x0A, 0x28, 0x00, 0x00, 0x00,  // type, total length 40
      0x4D, 0x3C, 0x2B, 0x1A, 0x01, 0x00, 0x00, 0x00,  // byte-order magic, version 1.0
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // section length unknown
      0x04, 0x00, 0x02, 0x00, 'a',  'b',  0x00, 0x00,  // shb_userappl "ab", padded
      0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,  // end of options, total length
  };
  EXPECT_EQ(pcapng::SectionHeader("ab"), expected);
}

TEST(PcapngBlockTest, InterfaceDescriptionOfUser0) {
  const Bytes expected = {
      0x01, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,  // type, total length 40
      0x93, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,  // link type 147, reserved, snap length
      0x03, 0x00, 0x04, 0x00, 'C',  'O',  'M',  '1',   // if_description
      0x09, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00,  // if_tsresol: microseconds
      0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,  // end of options, total length
  };
  EXPECT_EQ(pcapng::InterfaceDescription("COM1"), expected);
}

TEST(PcapngBlockTest, EnhancedPacketWithDirection) {
  const Bytes frame = {0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00};
  const Bytes expected = {
      0x06, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,  // type, total length 56
      0x00, 0x00, 0x00, 0x00,                          // interface 0
      0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05,  // time stamp high, low
      0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,  // captured and original length
      0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15,  // the frame ...
      0x00, 0x00, 0x00, 0x00,                          // ... padded to 12
      0x02, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00,  // epb_flags: outbound
      0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,  // end of options, total length
  };
  EXPECT_EQ(pcapng::EnhancedPacket(0x0102030405060708, pcapng::Direction::kOutbound, frame),
            expected);
  // Inbound is 01 in the same place.
  EXPECT_EQ(pcapng::EnhancedPacket(0, pcapng::Direction::kInbound, frame)[44], 0x01);
}

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A link over memory, recorded into a file in a fresh folder on simulated time.
struct RecordedLink : ::testing::Test {
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quartell-recorder-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = dir / "session.pcapng";
    std::string error;
    recorder = Recorder::Create(path.string(), error, [this] { return now; });
    ASSERT_TRUE(recorder) << error;
    recorder->on_failure = [this](const std::string& line) { told.push_back(line); };
    auto t = std::make_unique<test::MemoryTransport>();
    wire = t.get();
    link = std::make_unique<Terminal>(LinkKind::Serial, std::move(t));
    link->OnFrame = [](const LinkFrame&, uint16_t) {};
    recorder->Attach(*link, "serial COM1 19200 baud 8N1");
  }
  void TearDown() override {
    link.reset();
    recorder.reset();
    if (!HasFailure()) fs::remove_all(dir);
  }
  // The blocks after the section header and the interface description.
  Bytes Packets() {
    const Bytes all = ReadAll(path);
    // Each block's total length stands at its offset 4; the interface description is pinned
    // above, so only its place is needed here.
    if (all.size() < 8) return {};
    const size_t idb = all[4] | (all[5] << 8);
    const Bytes interface = pcapng::InterfaceDescription("serial COM1 19200 baud 8N1");
    if (all.size() < idb + interface.size()) return {};
    EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(idb),
                    all.begin() + static_cast<std::ptrdiff_t>(idb + interface.size())),
              interface);
    const size_t skip = idb + interface.size();
    return all.size() > skip ? Bytes(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end())
                             : Bytes{};
  }

  std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
  fs::path dir, path;
  std::unique_ptr<Recorder> recorder;
  test::MemoryTransport* wire = nullptr;
  std::unique_ptr<Terminal> link;
  std::vector<std::string> told;
};

TEST_F(RecordedLink, FramesBothWaysWithTimeAndDirection) {
  link->Request(0x0015);
  now += 250ms;
  // The clock answers with a 2-byte record: 01, cmd 0x0207, len 2, data_csum 3, hdr_csum 0x0E.
  wire->Feed({0x01, 0x07, 0x02, 0x02, 0x00, 0x03, 0x00, 0x0E, 0x00, 0x01, 0x02});
  link->Poll(400);
  recorder->Flush();
  const Bytes packets = Packets();
  const Bytes expected = {
      // the request, outbound, at 1700000000.000000 s (0x00060A24181E4000 us)
      0x06, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x24, 0x0A, 0x06, 0x00, 0x00, 0x40, 0x1E, 0x18, 0x09, 0x00, 0x00, 0x00,  //
      0x09, 0x00, 0x00, 0x00, 0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15,  //
      0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,                          //
      // the reply, inbound, 250 ms later (+ 0x3D090 us)
      0x06, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x24, 0x0A, 0x06, 0x00, 0x90, 0x10, 0x22, 0x18, 0x0B, 0x00, 0x00, 0x00,  //
      0x0B, 0x00, 0x00, 0x00, 0x01, 0x07, 0x02, 0x02, 0x00, 0x03, 0x00, 0x0E,  //
      0x00, 0x01, 0x02, 0x00, 0x02, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00,                          //
  };
  EXPECT_EQ(packets, expected);
}

TEST_F(RecordedLink, PasswordRecordIsBlankedWithFreshChecksums) {
  Bytes record(102, 0);
  record[0] = 1;
  const std::string secret = "tarvenol";
  std::copy(secret.begin(), secret.end(), record.begin() + 38);
  link->SendRecord(0x0901, record);
  recorder->Flush();
  const Bytes packets = Packets();
  ASSERT_GE(packets.size(), 28u + 9 + 102);
  // cmd 0x0901, len 102 (0x66), data_csum 0, hdr_csum 0x01 + 0x09 + 0x66 = 0x70
  const Bytes header = {0x01, 0x01, 0x09, 0x66, 0x00, 0x00, 0x00, 0x70, 0x00};
  EXPECT_EQ(Bytes(packets.begin() + 28, packets.begin() + 37), header);
  EXPECT_EQ(Bytes(packets.begin() + 37, packets.begin() + 139), Bytes(102, 0));
  // What went to the clock is the record itself.
  EXPECT_EQ(wire->written[9 + 38], 't');
}

TEST_F(RecordedLink, WrittenWithinASecond) {
  const auto size = fs::file_size(path);
  link->Request(0x0015);
  link->Poll(400);
  EXPECT_EQ(fs::file_size(path), size) << "gathered, not yet written";
  now += 999ms;
  link->Poll(400);
  EXPECT_EQ(fs::file_size(path), size);
  now += 1ms;
  link->Poll(400);
  EXPECT_GT(fs::file_size(path), size) << "written once a second has passed";
}

TEST_F(RecordedLink, FullDiskEndsTheRecordingWithOneMessage) {
  // The file may grow by one block more than it has; what comes after does not fit.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = fs::file_size(path) + 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int i = 0; i < 5; ++i) {
    link->Request(0x0015);
    now += 1s;
    link->Poll(400);
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_TRUE(recorder->Failed());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path.string()), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("session goes on"), std::string::npos) << told[0];
  // The link goes on sending.
  wire->ClearWritten();
  link->Request(0x0015);
  EXPECT_EQ(wire->written.size(), 9u);
  EXPECT_LE(fs::file_size(path), small.rlim_cur);
}

TEST(RecorderTest, FileThatCannotBeMadeSaysWhy) {
  std::string error;
  EXPECT_EQ(Recorder::Create("/nonexistent-folder/x.pcapng", error), nullptr);
  EXPECT_NE(error.find("/nonexistent-folder/x.pcapng"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace quartell::link
