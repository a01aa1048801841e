// The blocks of a pcapng file as the recorder writes them: one section header, one interface
// description, and an enhanced packet block per frame. Every block is built here and nowhere
// else, little-endian (the byte-order magic tells readers so).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quartell::link::pcapng {

// The first of the link types kept for private use (USER0 .. USER15 are 147 .. 162). The
// Wireshark dissector in tools/wireshark/quartell.lua registers for this one.
inline constexpr uint16_t kLinkTypeUser0 = 147;
// Whole frames are recorded: the largest the link carries is far below this.
inline constexpr uint32_t kSnapLength = 65535;

inline constexpr uint32_t kBlockSectionHeader = 0x0A0D0D0A;
inline constexpr uint32_t kBlockInterface = 0x00000001;
inline constexpr uint32_t kBlockEnhancedPacket = 0x00000006;
inline constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;

// Direction bits of the packet flags option (epb_flags bits 0-1).
enum class Direction : uint32_t { kInbound = 1, kOutbound = 2 };

// Section header, version 1.0, section length unknown, with the writing program's name.
std::vector<uint8_t> SectionHeader(const std::string& application);
// Interface description: USER0, the snap length, if_description and microsecond timestamps.
std::vector<uint8_t> InterfaceDescription(const std::string& description);
// One packet of interface 0 at `micros` since 1970, with its direction in epb_flags.
std::vector<uint8_t> EnhancedPacket(uint64_t micros, Direction direction,
                                    std::span<const uint8_t> data);

}  // namespace quartell::link::pcapng
