/*
 * Builds the byte blocks of a pcapng capture in memory. Each public function starts a Block with
 * its type and a zero length, then appends the fixed fields and options in order. Done then closes
 * the option list and writes the total length twice, at offset 4 and at the end, as pcapng
 * requires. All values go through PutU16 and PutU32, so their byte order matches the magic written
 * in the section header.
 */
#include "link/pcapng.h"

#include "link/bytes.h"

namespace quartell::link::pcapng {
namespace {

// Option codes are defined per block type, and code 0 ends every option list.
constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptShbUserAppl = 4;
constexpr uint16_t kOptIfDescription = 3;
constexpr uint16_t kOptIfTsResol = 9;
constexpr uint16_t kOptEpbFlags = 2;

// Rounds up to a multiple of four: 0 stays 0, 5 gives 8 and 8 stays 8.
size_t Padded(size_t n) {
  return (n + 3) / 4 * 4;
}

// Builds one block: type, total length, body, total length again.
class Block {
 public:
  // The zero holds the place of the total length, which Done fills in once the size is known.
  explicit Block(uint32_t type) { U32(type).U32(0); }
  Block& U16(uint16_t v) {
    const size_t at = b_.size();
    b_.resize(at + 2);
    PutU16(b_, at, v);
    return *this;
  }
  Block& U32(uint32_t v) {
    const size_t at = b_.size();
    b_.resize(at + 4);
    PutU32(b_, at, v);
    return *this;
  }
  // Bytes followed by zeros up to the next multiple of four.
  Block& Bytes(std::span<const uint8_t> data) {
    b_.insert(b_.end(), data.begin(), data.end());
    // Adds Padded(size) - size zero bytes; a 5-byte value gets three.
    b_.resize(b_.size() + Padded(data.size()) - data.size(), 0);
    return *this;
  }
  Block& Option(uint16_t code, std::span<const uint8_t> value) {
    U16(code).U16(static_cast<uint16_t>(value.size()));
    return Bytes(value);
  }
  Block& TextOption(uint16_t code, const std::string& text) {
    // An option's length is 16 bits; a longer text is cut.
    const size_t n = std::min<size_t>(text.size(), 0xFFF0);
    return Option(code, {reinterpret_cast<const uint8_t*>(text.data()), n});
  }
  // Example: a section header with a 5-byte name has 24 fixed bytes, 12 for the option (4 + 8) and
  // 4 for the end option. That makes b_ 40 bytes, and total is 44 once the trailing length is
  // counted.
  std::vector<uint8_t> Done() {
    U16(kOptEnd).U16(0);
    const auto total = static_cast<uint32_t>(b_.size() + 4);
    U32(total);
    PutU32(b_, 4, total);
    return std::move(b_);
  }

 private:
  std::vector<uint8_t> b_;
};

}  // namespace

std::vector<uint8_t> SectionHeader(const std::string& application) {
  Block b(kBlockSectionHeader);
  b.U32(kByteOrderMagic).U16(1).U16(0);
  b.U32(0xFFFFFFFF).U32(0xFFFFFFFF);  // section length not known in advance
  return b.TextOption(kOptShbUserAppl, application).Done();
}

std::vector<uint8_t> InterfaceDescription(const std::string& description) {
  Block b(kBlockInterface);
  b.U16(kLinkTypeUser0).U16(0).U32(kSnapLength);
  b.TextOption(kOptIfDescription, description);
  const uint8_t micro = 6;  // timestamps in units of 10^-6 s
  return b.Option(kOptIfTsResol, {&micro, 1}).Done();
}

std::vector<uint8_t> EnhancedPacket(uint64_t micros, Direction direction,
                                    std::span<const uint8_t> data) {
  Block b(kBlockEnhancedPacket);
  const auto len = static_cast<uint32_t>(data.size());
  // Interface id 0, then the 64-bit microsecond stamp split into its upper and lower halves:
  // 0x100000005 gives 1 and 5.
  b.U32(0).U32(static_cast<uint32_t>(micros >> 32)).U32(static_cast<uint32_t>(micros));
  // Captured and original length are equal, since no frame is cut.
  b.U32(len).U32(len).Bytes(data);
  uint8_t flags[4];
  PutU32(flags, 0, static_cast<uint32_t>(direction));
  return b.Option(kOptEpbFlags, flags).Done();
}

}  // namespace quartell::link::pcapng
