// The simulated clock's synthesizer, IRIG output, GPIO and HaveQuick records: what it starts
// with, and what it stores of a write after the limits a clock applies. Records are written out
// byte by byte from their layouts.
#include <gtest/gtest.h>

#include <vector>

#include "integration/clocksim_harness.h"
#include "link/codes.h"

namespace quartell::test {
namespace {

using namespace quartell::link;
using Bytes = std::vector<uint8_t>;

class ClocksimOutputs2 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ready);
    c = Client::Serial(sim.serial);
    ASSERT_TRUE(c);
  }
  // The reply to a bare request, or to a request for element `index`.
  Bytes Read(uint16_t code, int index = -1) {
    const size_t from = c->frames.size();
    if (index < 0)
      c->link().Request(code);
    else
      c->link().SendWord(code, static_cast<uint16_t>(index));
    const Received* r = c->Await(code, 2000, from);
    EXPECT_TRUE(r) << "no reply to " << code;
    return r ? r->payload : Bytes{};
  }
  // Writes, then reads back.
  Bytes WriteRead(uint16_t write_code, const Bytes& record, uint16_t read_code, int index = -1) {
    c->link().SendRecord(write_code, record);
    return Read(read_code, index);
  }

  SimProcess sim{{"--no-tcp", "--no-udp"}};
  std::unique_ptr<Client> c;
};

TEST_F(ClocksimOutputs2, SynthesizerHoldsItsLimits) {
  EXPECT_EQ(Read(kCodeSynthesizer), (Bytes{0xE8, 0x03, 0x04, 0x00, 0x00, 0x00}));
  struct Case {
    Bytes written;
    Bytes stored;
  };
  const Case cases[] = {
      {{0x0F, 0x27, 0x03, 0x00, 0xF0, 0xF1}, {0x0F, 0x27, 0x03, 0x00, 0xF0, 0xF1}},  // legal
      {{0xB0, 0x04, 0x05, 0x00, 0x00, 0x00}, {0xE8, 0x03, 0x05, 0x00, 0x00, 0x00}},  // 1200 r5
      {{0x10, 0x27, 0x01, 0x00, 0xA0, 0x0F}, {0x0F, 0x27, 0x01, 0x00, 0x10, 0x0E}},  // 10000, 4000
      {{0x01, 0x00, 0x00, 0x00, 0x60, 0xF0}, {0x01, 0x00, 0x00, 0x00, 0xF0, 0xF1}},  // -4000
      {{0x05, 0x00, 0x06, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00, 0xF0, 0xF1}},  // range 6
  };
  for (const Case& k : cases)
    EXPECT_EQ(WriteRead(kCodeSynthesizer, k.written, kCodeSynthesizer), k.stored);
}

TEST_F(ClocksimOutputs2, IrigTakesOnlySupportedCodes) {
  EXPECT_EQ(Read(kCodeIrigInfo), (Bytes{0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00}));
  EXPECT_EQ(WriteRead(kCodeIrigSettings, {0x0D, 0x00, 0x03, 0x00}, kCodeIrigInfo),
            (Bytes{0x0D, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00}));
  // Code 17 does not exist: the code stays, the flags keep their two bits.
  EXPECT_EQ(WriteRead(kCodeIrigSettings, {0x11, 0x00, 0xFE, 0xFF}, kCodeIrigInfo),
            (Bytes{0x0D, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00}));
}

TEST_F(ClocksimOutputs2, GpiosOfEveryHardwareType) {
  EXPECT_EQ(Read(kCodeGpioSummary), (Bytes{5, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  for (uint8_t g = 0; g < 5; ++g) {
    SCOPED_TRACE(static_cast<int>(g));
    const Bytes info = Read(kCodeGpioInfo, g);
    ASSERT_EQ(info.size(), 80u);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 4), (Bytes{g, 0, 0, 0}));        // index
    EXPECT_EQ(Bytes(info.begin() + 4, info.begin() + 8), (Bytes{g, 0, 0, 0}));    // type
    EXPECT_EQ(Bytes(info.begin() + 40, info.begin() + 44), (Bytes{g, 0, 0, 0}));  // hardware
  }
  const Bytes out = Read(kCodeGpioInfo, 4);
  ASSERT_EQ(out.size(), 80u);
  EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 27),
            (Bytes{0x03, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0x0E}));  // T1 timing, Sa8, SSM, BOC
  EXPECT_EQ(Bytes(out.begin() + 52, out.begin() + 56), (Bytes{0x0B, 0, 0, 0}));
}

TEST_F(ClocksimOutputs2, GpioWritesAreLimitedToTheGpio) {
  // GPIO 3, BITS in: T1 timing, slip 5000, BOC 0xF5, Sa bit 9.
  const Bytes write = {0x03, 0,    0,    0,    0x03, 0, 0, 0, 1,    2,    3,    4,    5, 6,
                       7,    8,    0x03, 0,    0,    0, 9, 9, 9,    9,    0x88, 0x13, 0, 0,
                       0xF5, 0x09, 0x77, 0x66, 0x03, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4};
  const Bytes stored = WriteRead(kCodeGpioWrite, write, kCodeGpioInfo, 3);
  ASSERT_EQ(stored.size(), 80u);
  const Bytes expected = {0x03, 0,    0,    0,    1,    2, 3, 4, 5,    6,    7,    8,
                          0x03, 0,    0,    0,    9,    9, 9, 9, 0xB8, 0x0B, 0,    0,  // slip 3000
                          0x05, 0x08, 0x77, 0x66, 0x03, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 40), expected);

  // A format the GPIO lacks is not taken (GPIO 4 has no E1 timing); another type is refused.
  Bytes out = Read(kCodeGpioInfo, 4);
  Bytes w4 = {0x04, 0, 0, 0};
  w4.insert(w4.end(), out.begin() + 4, out.begin() + 40);
  w4[16] = 0x02;
  EXPECT_EQ(WriteRead(kCodeGpioWrite, w4, kCodeGpioInfo, 4), out);
  w4[16] = 0x00;
  w4[4] = 0x03;  // type BITS in on a BITS output
  EXPECT_EQ(out, WriteRead(kCodeGpioWrite, w4, kCodeGpioInfo, 4));
}

TEST_F(ClocksimOutputs2, HaveQuickTakesOnlySupportedFormatsAndOptions) {
  const Bytes first = Read(kCodeHaveQuickInfo);
  ASSERT_EQ(first.size(), 24u);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(first.begin() + 16, first.end()), (Bytes{0x3F, 0, 0, 0, 0x03, 0, 0, 0}));
  Bytes write(16, 0);
  write[0] = 4;
  write[2] = 0x07;
  const Bytes stored = WriteRead(kCodeHaveQuickSettings, write, kCodeHaveQuickInfo);
  ASSERT_EQ(stored.size(), 24u);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{4, 0, 3, 0}));
  write[0] = 6;  // no such format
  const Bytes again = WriteRead(kCodeHaveQuickSettings, write, kCodeHaveQuickInfo);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 4), (Bytes{4, 0, 3, 0}));
}

}  // namespace
}  // namespace quartell::test
