#include "clocksim/codes.h"

#include <algorithm>
#include <array>

namespace quartell::clocksim {

namespace {

constexpr CodeUse Req(int write_size = -1) {
  return {Bare::kRequest, false, write_size};
}
constexpr CodeUse Indexed(int write_size = -1) {
  return {Bare::kNone, true, write_size};
}
constexpr CodeUse WriteOnly(int write_size) {
  return {Bare::kNone, false, write_size};
}
constexpr CodeUse Cmd() {
  return {Bare::kCommand, false, -1};
}
constexpr int kWord = 2;

struct Entry {
  uint16_t code;
  CodeUse use;
};

// Sorted by code. Codes the clock only sends (time, status, satellites, antenna) are not here:
// nothing the program sends with them means anything to the clock.
constexpr std::array kCodes = {
    Entry{0x0001, Cmd()},  // link release
    Entry{0x0002, Req()},
    Entry{0x0004, WriteOnly(32)},  // "Set Time from PC"; the time itself comes unasked
    Entry{0x0005, Req()},
    Entry{0x0006, Req(24)},
    Entry{0x0007, Req(60)},
    Entry{0x0008, Req(22)},
    Entry{0x0009, Req(6)},
    Entry{0x000B, Req()},
    Entry{0x000C, Req(8)},
    Entry{0x000D, Req()},
    Entry{0x000E, Indexed(56)},  // the channel comes in one byte
    Entry{0x000F, Req(8)},
    Entry{0x0010, Req(kWord)},
    Entry{0x0014, WriteOnly(4)},
    Entry{0x0015, Req()},
    Entry{0x0016, Indexed()},
    Entry{0x0017, Indexed()},
    Entry{0x0018, WriteOnly(18)},
    Entry{0x0019, Indexed()},
    Entry{0x001A, WriteOnly(70)},
    Entry{0x001B, Req()},
    Entry{0x001C, WriteOnly(4)},
    Entry{0x001D, Req()},
    Entry{0x001E, Req()},
    Entry{0x0021, Req(kWord)},
    Entry{0x0022, WriteOnly(4)},
    Entry{0x0023, Req()},
    Entry{0x0024, Req(2)},
    Entry{0x0025, Req()},
    Entry{0x0026, WriteOnly(26)},
    Entry{0x0027, Indexed()},
    Entry{0x0028, Indexed(18)},
    Entry{0x002C, Req(2)},
    Entry{0x002D, Req(56)},
    Entry{0x002F, Req()},
    Entry{0x0030, Indexed()},
    Entry{0x0031, WriteOnly(40)},
    Entry{0x0032, Req()},
    Entry{0x003B, WriteOnly(16)},
    Entry{0x003C, Req()},
    Entry{0x003D, WriteOnly(16)},
    Entry{0x003E, Req()},
    Entry{0x0100, Req(162)},
    Entry{0x0101, Indexed(90)},  // satellites 1 to 32
    Entry{0x0103, Req(36)},
    Entry{0x0104, Req(68)},
    Entry{0x0202, Req(16)},
    Entry{0x0203, Req()},
    Entry{0x0207, Req()},
    Entry{0x020D, Req(kWord)},
    Entry{0x020E, WriteOnly(kWord)},
    Entry{0x020F, Req()},
    Entry{0x0210, Req(2)},
    Entry{0x0211, Req(4)},
    Entry{0x0400, Req()},  // leads every poll burst; nothing answers it
    Entry{0x0403, Cmd()},
    Entry{0x040A, Cmd()},
    Entry{0x040B, Cmd()},
    Entry{0x040E, Cmd()},
    Entry{0x0800, Req(20)},  // written with the write flag (0x8800)
    Entry{0x0801, Req()},
    Entry{0x0820, WriteOnly(8)},
    Entry{0x0901, WriteOnly(102)},
    Entry{0x0A01, Req(kWord)},
    Entry{0x0A02, Req(kWord)},
};

constexpr bool Sorted() {
  for (size_t i = 1; i < kCodes.size(); ++i)
    if (kCodes[i - 1].code >= kCodes[i].code) return false;
  return true;
}
static_assert(Sorted(), "the code table is sorted by code, without repeats");

}  // namespace

CodeUse UseOf(uint16_t code) {
  const auto it = std::lower_bound(kCodes.begin(), kCodes.end(), code,
                                   [](const Entry& e, uint16_t c) { return e.code < c; });
  return it != kCodes.end() && it->code == code ? it->use : CodeUse{};
}

}  // namespace quartell::clocksim
