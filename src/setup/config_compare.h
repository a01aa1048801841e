// Compares two configurations (a file and what a clock holds now) record by record and field by
// field, through the record layouts the windows themselves use, so that a difference is named
// as the window that edits it names it. Bytes no window shows are compared as well and reported
// by record and offset: nothing that differs goes unreported.
//
// The same split into groups lets a send be limited to some of them ("timezone", "serial:1").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/receiver_info.h"
#include "setup/config_file.h"

namespace quartell::setup {

// What kind of record a configuration holds at a place.
enum class ConfigRecordKind {
  Position,
  TimeZone,
  EnableFlags,
  SerialPort,    // one port of a clock with receiver information
  PulseOutput,   // one programmable output
  Irig,          // the IRIG output record
  TimerProgram,  // one pulse timer program of the ZRT714
  LegacyString,  // the ZRT714's string types of COM0 and COM1
  LegacyPort,    // COM0 and COM1 of the older clocks
};

struct ConfigRecord {
  ConfigRecordKind kind = ConfigRecordKind::Position;
  std::string group;  // as a limited send names it: "position", "serial:1", "output:2"
  std::string name;   // as the windows name it: "serial port COM1"
  std::vector<uint8_t> bytes;
};

// A configuration cut into its records. `head` is there for the receiver-info layout only.
struct ConfigContents {
  std::optional<ConfigFileHeader> head;
  std::vector<ConfigRecord> records;
};

struct ConfigSplit {
  enum class Verdict {
    Ok,
    NotValid,   // receiver-info layout: too short for its head, or the checksum does not fit
    TooShort,   // receiver-info layout: shorter than its own counts demand
    NotSuited,  // legacy layout: not the size of the clock's variant (or no layout at all)
  };
  Verdict verdict = Verdict::NotValid;
  size_t needed = 0;  // TooShort: what the counts demand
  ConfigContents contents;
};

// Cuts a configuration in the layout a clock uses: the receiver-info layout when `legacy` is
// false, else the legacy layout of device variant `variant`. Bytes beyond the records are not
// part of the configuration (a send does not send them either).
ConfigSplit SplitConfig(std::span<const uint8_t> bytes, bool legacy, int variant);

struct ConfigDifference {
  enum class Kind {
    Clock,    // the file comes from a clock of another kind (model, counts, string types)
    Field,    // a field the windows show
    Byte,     // a byte no window shows; `offset` within its record
    Missing,  // a record in one of the two only; `file` or `clock` is empty
  };
  Kind kind = Kind::Field;
  std::string group;   // "clock" for Kind::Clock
  std::string record;  // "serial port COM1"
  std::string field;   // "baud rate"; "byte 32" for Kind::Byte
  size_t offset = 0;
  std::optional<std::string> file;
  std::optional<std::string> clock;
};

// Every difference, the clock's kind first, then the records in the file's order.
std::vector<ConfigDifference> CompareConfigs(const ConfigContents& file,
                                             const ConfigContents& clock);

// "serial port COM1: baud rate 19200 (file) / 9600 (clock)".
std::string DifferenceLine(const ConfigDifference& d);

// The group a frame of a configuration send belongs to (the names of ConfigRecord::group).
std::string FrameGroup(const OutFrame& frame);

// A limited send: the group names as given ("timezone,serial:1"), split at the commas.
std::vector<std::string> ParseGroupList(const std::string& text);
// Whether a frame's group is one of `names` ("serial" and "output" stand for all of them).
bool GroupSelected(const std::vector<std::string>& names, const std::string& group);
// Why the names cannot be sent from this file, or nothing when they can: an unknown name, or a
// group the file does not hold.
std::optional<std::string> CheckGroups(const std::vector<std::string>& names,
                                       const ConfigContents& file);

}  // namespace quartell::setup
