// The satellite view's records, pinned with bytes laid out by hand.
#include "setup/sv_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/bytes.h"

namespace quartell::setup {
namespace {

// The last two bytes form the 16-bit sync (0x01, 0x80 give 0x8001). Encode rebuilds the input byte
// for byte, and a 7-byte input throws FieldOutOfRange.
TEST(SvRecords, ChannelState) {
  const std::vector<uint8_t> b = {0x0B, 0x1F, 0x30, 0xF8, 0x55, 0x00, 0x01, 0x80};
  const ChannelState s = ChannelState::Decode(b);
  EXPECT_EQ(s.channel, 11);
  EXPECT_EQ(s.satellite, 31);
  EXPECT_EQ(s.doppler, -2000);
  EXPECT_EQ(s.elevation, 85);
  EXPECT_EQ(s.sync, 0x8001);
  std::vector<uint8_t> out(ChannelState::kSize);
  s.Encode(out);
  EXPECT_EQ(out, b);
  EXPECT_THROW(ChannelState::Decode(std::vector<uint8_t>(7)), link::FieldOutOfRange);
}

// Elevation is signed, so 0xFE, 0xFF give -2. The trailing eight bytes survive the Encode round
// trip.
TEST(SvRecords, SatelliteRecord) {
  const std::vector<uint8_t> b = {0x17, 0x00, 0x0F, 0x01, 0xFE, 0xFF, 0x67, 0x01, 0xE8,
                                  0x03, 1,    2,    3,    4,    5,    6,    7,    8};
  const SatelliteRecord r = SatelliteRecord::Decode(b);
  EXPECT_EQ(r.number, 23);
  EXPECT_EQ(r.flags, 0x010F);
  EXPECT_EQ(r.elevation, -2);
  EXPECT_EQ(r.azimuth, 359);
  EXPECT_EQ(r.doppler, 1000);
  EXPECT_TRUE(r.Plotted());
  EXPECT_TRUE(r.FullyTracked());
  std::vector<uint8_t> out(SatelliteRecord::kSize);
  r.Encode(out);
  EXPECT_EQ(out, b);
  // In these cases Plotted holds exactly when the 0x0100 and 0x0002 bits are both set, and
  // FullyTracked when the low four bits are all set.
  const struct {
    uint16_t flags;
    bool plotted, tracked;
  } flags[] = {{0x0102, true, false}, {0x0002, false, false}, {0x0100, false, false},
               {0x000F, false, true}, {0xFFFF, true, true},   {0x010E, true, false}};
  for (const auto& f : flags) {
    SatelliteRecord s;
    s.flags = f.flags;
    EXPECT_EQ(s.Plotted(), f.plotted) << f.flags;
    EXPECT_EQ(s.FullyTracked(), f.tracked) << f.flags;
  }
}

// Offsets: reference at 0, reference2 at 2, reference time at 4, the used list at 26, quality at
// 172, raw x at 308 and filtered z at 356.
TEST(SvRecords, ReceiverStatus372) {
  std::vector<uint8_t> b(372, 0);
  b[0] = 0x01, b[2] = 0x34, b[3] = 0x12;
  const uint8_t t[8] = {0x8F, 0x40, 0x00, 0x40, 0, 0, 0, 0};  // 1000.0, words reversed
  std::copy(std::begin(t), std::end(t), b.begin() + 4);
  const uint8_t used[8] = {0x05, 0x00, 0xFF, 0xFF, 0x1F, 0x00, 0x02, 0x00};
  std::copy(std::begin(used), std::end(used), b.begin() + 26);
  const uint8_t q[8] = {0xF8, 0x3F, 0, 0, 0, 0, 0, 0};  // 1.5
  std::copy(std::begin(q), std::end(q), b.begin() + 172);
  const uint8_t minus2[8] = {0x00, 0xC0, 0, 0, 0, 0, 0, 0};  // -2.0
  const uint8_t two[8] = {0x00, 0x40, 0, 0, 0, 0, 0, 0};     // 2.0
  std::copy(std::begin(minus2), std::end(minus2), b.begin() + 308);
  std::copy(std::begin(two), std::end(two), b.begin() + 356);  // filtered z
  const ReceiverStatus372 r = ReceiverStatus372::Decode(b);
  EXPECT_EQ(r.reference, 1);
  EXPECT_EQ(r.reference2, 0x1234);
  EXPECT_EQ(r.reference_time, 1000.0);
  EXPECT_EQ(r.used, (UsedSatellites{5, kNoSatellite, 31, 2}));
  EXPECT_EQ(r.quality, 1.5);
  EXPECT_EQ(r.raw, (std::array<double, 3>{-2.0, 0.0, 0.0}));
  EXPECT_EQ(r.filtered, (std::array<double, 3>{0.0, 0.0, 2.0}));
  // Starting from 0xAA bytes and matching the all-zero gaps shows that Encode writes all 372
  // bytes.
  std::vector<uint8_t> out(372, 0xAA);
  r.Encode(out);
  EXPECT_EQ(out, b);
  EXPECT_TRUE(IsUsed(r.used, 31));
  EXPECT_FALSE(IsUsed(r.used, 7));
  // kNoSatellite is never counted as used, even though the list holds an empty place.
  EXPECT_FALSE(IsUsed(r.used, kNoSatellite));
}

// Entry i starts at 32 + 18 i, with elevation at +0 and Doppler at +4, so entry 4 uses offsets 104
// and 108.
TEST(SvRecords, ReceiverStatus350) {
  std::vector<uint8_t> b(350, 0);
  b[32] = 0x0A;                // entry 0 elevation 10
  b[36] = 0x18, b[37] = 0xFC;  // entry 0 Doppler -1000
  b[32 + 4 * 18] = 0x50;       // entry 4 elevation 80
  b[36 + 4 * 18] = 0x64;       // entry 4 Doppler 100
  const ReceiverStatus350 r = ReceiverStatus350::Decode(b);
  EXPECT_EQ(r.elevation, (std::array<int16_t, 5>{10, 0, 0, 0, 80}));
  EXPECT_EQ(r.doppler, (std::array<int16_t, 5>{-1000, 0, 0, 0, 100}));
}

}  // namespace
}  // namespace quartell::setup
