// The configuration file (".cfg"): a clock's user parameters, saved as the clock sends its
// records and written back into the same or another clock. Two layouts: the receiver-info layout
// of clocks that describe themselves (receiver model word not 0), and the fixed legacy layouts of
// the older ZRT714 and ZRT718.
//
// The file moves the records of the other windows as they are: it knows their sizes, not their
// fields (doubles stay in the clock's word order, in the file and on the way back).
//
// Everything here is plain logic on byte buffers: what a receive asks for next and keeps, and
// which frames a send puts on the link. The transfers (file names, questions, the link) are in
// file_transfers.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/receiver_info.h"

namespace quartell::setup {

// Sizes of the records the file carries; their windows own their fields.
inline constexpr size_t kInitialPositionSize = 24;   // 0x0006, read and written
inline constexpr size_t kTimeZoneSize = 60;          // 0x0007, read and written
inline constexpr size_t kEnableFlagsSize = 8;        // 0x000C, read and written
inline constexpr size_t kTimerProgramSize = 56;      // 0x000E, read and written
inline constexpr size_t kSerialPortInfoSize = 38;    // 0x0017 reply, one per port
inline constexpr size_t kSerialPortWriteSize = 18;   // 0x0018: the first 18 bytes of a port's
inline constexpr size_t kPulseOutputInfoSize = 82;   // 0x0019 reply, one per output
inline constexpr size_t kPulseOutputWriteSize = 70;  // 0x001A: the first 70 bytes of an output's
inline constexpr size_t kIrigInfoSize = 8;           // 0x001B reply
inline constexpr size_t kIrigSettingsSize = 4;       // 0x0014: the first 4 bytes of the IRIG one
inline constexpr size_t kTimerPrograms = 3;          // ZRT714: programs 0, 1, 2
inline constexpr unsigned kFeatureIrigOut = 4;       // the IRIG record is in the file

// A frame for the link: a bare request (no payload), an indexed request, or a record.
struct OutFrame {
  uint16_t code = 0;
  std::vector<uint8_t> payload;
  friend bool operator==(const OutFrame&, const OutFrame&) = default;
};

// The head of a receiver-info file, 1370 bytes, little-endian:
//    0 u32 checksum: BlockChecksum of bytes 4..89, i.e. 0x1234 plus the bytes 6..89 (the model
//          word is not covered), modulo 65536; upper 16 bits 0
//    4 ReceiverInfo (86) of the clock when it was saved
//   90 32 string type entries of 40 bytes (u32 mode mask, name from entry offset 4), entry i at
//          90 + 40 i; the entries the clock did not report are zero
// The records follow it:
//  1370 initial position (24)   1394 time zone (60)   1454 output enable flags (8)
//  1462 one serial port record (38) per COM port of the saved ReceiverInfo, port 0 first
//       then one pulse output record (82) per programmable output, output 0 first
//       then the IRIG record (8), only if feature bit 4 of the saved ReceiverInfo is set
struct ConfigFileHeader {
  static constexpr size_t kSize = 1370;
  static constexpr size_t kInfoOffset = 4;
  static constexpr size_t kTableOffset = 90;
  static constexpr size_t kRecordsOffset = kSize;

  uint32_t checksum = 0;
  link::ReceiverInfo info;
  link::StringTypeTable string_types{};

  // The head for a clock's records, its checksum set.
  static ConfigFileHeader For(const link::ReceiverInfo& info, const link::StringTypeTable& table);
  // `b` holds at least kSize bytes.
  static ConfigFileHeader Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;  // kSize bytes
};

// The checksum a file must carry for its 86 ReceiverInfo bytes.
uint32_t ConfigChecksum(std::span<const uint8_t> info_bytes);

// What a receiver-info file holds after its head, by the counts of its ReceiverInfo.
struct ConfigCounts {
  size_t com_ports = 0;
  size_t prog_outputs = 0;
  bool irig = false;
  static ConfigCounts Of(const link::ReceiverInfo& info);
};
// The size a receiver-info file with these counts has.
size_t ConfigFileSize(const ConfigCounts& counts);

// The legacy layouts, by device variant:
//   ZRT718 (2), 114 bytes:   0 initial position (24)   24 time zone (60)   84 enable flags (8)
//                           92 LegacyPortRecord (22)
//   ZRT714 (1), 266 bytes:   0 time zone (60)   60 pulse timer programs 0, 1, 2 (56 each)
//                          228 enable flags (8)  236 LegacyStringRecord (8)
//                          244 LegacyPortRecord (22)
inline constexpr size_t kLegacyZrt718Size = 114;
inline constexpr size_t kLegacyZrt714Size = 266;

// One record of a legacy layout: the code it is read and written with, and its size in the file.
// The pulse timer programs are asked for by channel, given in their request's single byte.
struct LegacyRecord {
  uint16_t code = 0;
  size_t size = 0;
  int channel = -1;  // the timer program's channel; -1: a bare request
};
// The records of a variant's legacy layout in file order, the one statement of that order: the
// receive, the send and the comparison all follow it. Empty for a variant without a layout.
std::vector<LegacyRecord> LegacyRecords(int variant);
// 0 for a variant without a layout.
size_t LegacyFileSize(int variant);
bool HasLegacyLayout(int variant);

// One record of a receive: the request that fetches it, the reply code that brings it, and how
// many of the reply's bytes go to the file.
struct ReceiveStep {
  OutFrame request;
  uint16_t reply_code = 0;
  size_t size = 0;
};

// The requests of a receive, in order. A receiver-info receive fetches the ports and outputs the
// clock's ReceiverInfo counts; a clock without COM ports gets no port request.
std::vector<ReceiveStep> ReceiverInfoReceiveSteps(const link::ReceiverInfo& info);
// Empty for a variant without a layout.
std::vector<ReceiveStep> LegacyReceiveSteps(int variant);

// Walks a receive step by step: the first request, then one reply after the other. Only the
// reply awaited counts; replies of other codes are passed over.
class ConfigReceiver {
 public:
  enum class Step {
    Ignored,   // not the awaited reply: nothing written, still waiting
    Next,      // kept; `next` is the request to send now
    Done,      // kept; the file is complete (Bytes())
    TooShort,  // the awaited reply is shorter than its record: nothing written
  };

  // `head` starts the file (the receiver-info head, or nothing for the legacy layouts).
  ConfigReceiver(std::vector<uint8_t> head, std::vector<ReceiveStep> steps);

  const OutFrame& First() const { return steps_.front().request; }
  Step OnReply(uint16_t code, std::span<const uint8_t> payload, OutFrame& next);
  uint16_t Awaited() const { return done_ ? 0 : steps_[at_].reply_code; }
  bool Finished() const { return done_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<ReceiveStep> steps_;
  size_t at_ = 0;
  bool done_ = false;
};

// A receiver-info send, checked and laid out before anything goes to the clock.
struct ConfigSendPlan {
  enum class Verdict {
    Ok,
    NotValid,  // too short for its head, or the checksum does not fit its ReceiverInfo
    TooShort,  // shorter than its own counts demand
  };
  Verdict verdict = Verdict::NotValid;
  size_t needed = 0;  // what the file's counts demand (TooShort)
  // Differences from the connected clock, each warned about once.
  bool com_ports_differ = false;
  bool outputs_differ = false;
  bool string_list_differs = false;
  std::vector<OutFrame> frames;  // in the order they go out
};

// Over a network link the record of clock port 0 is not sent: the LAN module reaches the clock
// through that port.
ConfigSendPlan PlanConfigSend(std::span<const uint8_t> file, const link::ReceiverInfo& clock,
                              const link::StringTypeTable& clock_table, bool network);

struct LegacySendPlan {
  bool suited = false;  // the file has exactly the size of the variant's layout
  // The COM0 settings the clock gets are not 19200 baud "8N1" (the PC side may lose the clock).
  bool com0_changed = false;
  std::vector<OutFrame> frames;
};
// Over a network link COM0 is always sent as 19200 baud "8N1", whatever the file holds.
LegacySendPlan PlanLegacySend(std::span<const uint8_t> file, int variant, bool network);

}  // namespace quartell::setup
