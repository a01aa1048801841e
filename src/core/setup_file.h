// The persistent settings: the 152-byte setup record, its checksum and the setup file
// "quartell.stp" (checksum word, then the record), plus the command-line switch word.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "geo/geodesy.h"
#include "link/settings.h"

namespace quartell::core {

// Bits of the start-up switch word.
enum StartupSwitch : uint32_t {
  kSwExt = 1u << 0,                 // menu entry ExtendedControls
  kSwServicePassword = 1u << 1,     // "5B0E93D2": extended controls password pre-filled
  kSwAlm = 1u << 2,                 // almanac menu entries
  kSwC8 = 1u << 3,                  // connection window probes COM1..COM8 only
  kSwSvs = 1u << 4,                 // extended satellite view
  kSwChkXptConn = 1u << 5,          // connection check mode
  kSwCommCntl = 1u << 7,            // connect buttons on the main window
  kSwMsgWin = 1u << 8,              // message window
  kSwPlotLla = 1u << 9,             // satellite view option
  kSwSocketNonBlocking = 1u << 10,  // network flags forced to 2
  kSwPlotQrf = 1u << 11,            // multi-reference option
  kSwNoReconnect = 1u << 12,        // a broken link stays broken
  kSwNotify = 1u << 13,             // alarms as desktop notifications
};

// The switch word of a command line. Words are separated by blanks (an argument holding blanks
// counts as several words); each is compared as a whole, ignoring letter case. A word of 255
// characters or more ends the search.
uint32_t StartupSwitches(const std::vector<std::string>& args);

inline constexpr const char* kSetupFileName = "quartell.stp";

// The connection modes of the setup record.
inline constexpr uint16_t kModeSerial = 0;
inline constexpr uint16_t kModeNetwork = 1;

// 152 bytes, little-endian:
//   0 u16 help language (1 = German), 2 u16 connection mode (0 serial, 1 network), 4 u16 unused,
//   6 serial settings (15), 21 unused, 22 network settings (36: address text 32, port, flags),
//   58 i32 window left, 62 i32 window top, 66 stored position (78, doubles in PC order),
//   144 u32 satellite view option bits, 148 u32 satellite view setting.
struct SetupRecord {
  static constexpr size_t kSize = 152;
  static constexpr size_t kSerialOffset = 6;
  static constexpr size_t kNetworkOffset = 22;
  static constexpr size_t kLeftOffset = 58;
  static constexpr size_t kTopOffset = 62;
  static constexpr size_t kPositionOffset = 66;
  static constexpr size_t kSvOptionsOffset = 144;
  static constexpr size_t kSvSettingOffset = 148;

  uint16_t help_language = 0;
  uint16_t connection_mode = kModeSerial;
  link::SerialSettings serial;
  link::NetworkSettings network;
  int32_t left = 10;
  int32_t top = 10;
  geo::GeoPosition position;
  uint32_t sv_view_options = 0;
  uint32_t sv_view_setting = 10;

  // The record as it was read (zeros for one made here). Another program's setup file keeps
  // what this program does not use: the unused bytes, and the exact bytes of every field whose
  // value did not change, go back as they came.
  std::array<uint8_t, kSize> raw{};

  // `b` holds at least kSize bytes.
  static SetupRecord Decode(std::span<const uint8_t> b);
  // Writes kSize bytes: the raw record with the fields that changed laid over it.
  void Encode(std::span<uint8_t> b) const;
  // What a first start (or a lost setup file) begins with.
  static SetupRecord Defaults();
};

// 0x1234, plus every byte taken as a signed 8-bit value, plus the count; low 16 bits.
uint16_t SetupChecksum(std::span<const uint8_t> bytes);

// Loads the file into `record`: 0 when it was good; otherwise the defaults are taken and written
// back, and the result is 1 (or -1 when that write failed).
int ReadSetup(SetupRecord& record, const std::filesystem::path& file);
// Writes checksum and record; 0 on success, -1 on failure. The new contents go to a temporary
// file beside the old one first, which then replaces it, so a failed write keeps the old file.
int WriteSetup(const SetupRecord& record, const std::filesystem::path& file);

// Writes the two texts one after the other, no separator, no line end; false on failure.
bool WriteResultFile(const std::filesystem::path& file, const std::string& a,
                     const std::string& b = {});

}  // namespace quartell::core
