/*
 * Turns configuration files to and from byte buffers. It encodes and decodes the 1370-byte head
 * and works out how large a file must be from the counts in its ReceiverInfo. It turns a
 * ReceiverInfo or a legacy variant into request steps, and ConfigReceiver walks those steps one
 * awaited reply at a time, appending each record's bytes after the head. Before a send, the file
 * is checked and cut into write frames. LegacyRecords gives the single record order that the
 * legacy size, the legacy receive and the legacy send all follow.
 */
#include "setup/config_file.h"

#include <algorithm>

#include "geo/geodesy.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "setup/legacy_port_record.h"

namespace quartell::setup {

namespace {

constexpr size_t kInfoSize = link::ReceiverInfo::kSize;
constexpr size_t kEntrySize = link::StringTypeEntry::kSize;

OutFrame Request(uint16_t code) {
  return {code, {}};
}

OutFrame IndexRequest(uint16_t code, uint16_t index) {
  std::vector<uint8_t> p(2);
  link::PutU16(p, 0, index);
  return {code, p};
}

OutFrame Record(uint16_t code, std::span<const uint8_t> bytes) {
  return {code, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

}  // namespace

// Only the first kInfoSize bytes are summed, so the span must hold at least that many; the
// checksum word itself is never covered.
uint32_t ConfigChecksum(std::span<const uint8_t> info_bytes) {
  return geo::BlockChecksum(info_bytes.first(kInfoSize));
}

// The checksum is taken over the info exactly as it is encoded into the file at offset 4, so a
// head made here passes the check in PlanConfigSend.
ConfigFileHeader ConfigFileHeader::For(const link::ReceiverInfo& info,
                                       const link::StringTypeTable& table) {
  ConfigFileHeader h;
  h.info = info;
  h.string_types = table;
  std::vector<uint8_t> bytes(kInfoSize);
  info.Encode(bytes);
  h.checksum = ConfigChecksum(bytes);
  return h;
}

ConfigFileHeader ConfigFileHeader::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  ConfigFileHeader h;
  h.checksum = link::GetU32(b, 0);
  h.info = link::ReceiverInfo::Decode(b.subspan(kInfoOffset, kInfoSize));
  // Entry i starts at kTableOffset + kEntrySize * i; with the 40-byte entries of the layout, entry
  // 2 starts at 90 + 80 = 170.
  for (size_t i = 0; i < h.string_types.size(); ++i)
    h.string_types[i] = link::StringTypeEntry::Decode(b.subspan(kTableOffset + kEntrySize * i));
  return h;
}

void ConfigFileHeader::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  link::PutU32(b, 0, checksum);
  info.Encode(b.subspan(kInfoOffset, kInfoSize));
  for (size_t i = 0; i < string_types.size(); ++i)
    string_types[i].Encode(b.subspan(kTableOffset + kEntrySize * i, kEntrySize));
}

ConfigCounts ConfigCounts::Of(const link::ReceiverInfo& info) {
  // The IRIG record is present only when the saved info has that feature bit set, not from any
  // count.
  return {info.n_comports, info.n_prog_outs, info.HasFeature(kFeatureIrigOut)};
}

size_t ConfigFileSize(const ConfigCounts& c) {
  // Example: one COM port, no outputs and no IRIG give 1370 + 24 + 60 + 8 + 38 = 1500 bytes.
  return ConfigFileHeader::kSize + kInitialPositionSize + kTimeZoneSize + kEnableFlagsSize +
         c.com_ports * kSerialPortInfoSize + c.prog_outputs * kPulseOutputInfoSize +
         (c.irig ? kIrigInfoSize : 0);
}

std::vector<LegacyRecord> LegacyRecords(int variant) {
  const LegacyRecord tz{link::kCodeTimeZone, kTimeZoneSize};
  const LegacyRecord flags{link::kCodeEnableFlags, kEnableFlagsSize};
  const LegacyRecord port{link::kCodeLegacyPort, LegacyPortRecord::kSize};
  // The record sizes add up to the layout sizes: variant 2 is 24 + 60 + 8 + 22 = 114, and variant
  // 1 is 60 + 3 * 56 + 8 + 8 + 22 = 266.
  switch (variant) {
    case 2:
      return {{link::kCodeInitialPosition, kInitialPositionSize}, tz, flags, port};
    case 1: {
      std::vector<LegacyRecord> r = {tz};
      for (int p = 0; p < static_cast<int>(kTimerPrograms); ++p)
        r.push_back({link::kCodeTimerProgram, kTimerProgramSize, p});
      r.push_back(flags);
      r.push_back({link::kCodeLegacyString, LegacyStringRecord::kSize});
      r.push_back(port);
      return r;
    }
    default:
      return {};
  }
}

size_t LegacyFileSize(int variant) {
  size_t size = 0;
  for (const LegacyRecord& r : LegacyRecords(variant)) size += r.size;
  return size;
}

bool HasLegacyLayout(int variant) {
  // Any variant not listed in LegacyRecords yields no records, so its size is 0.
  return LegacyFileSize(variant) != 0;
}

std::vector<ReceiveStep> ReceiverInfoReceiveSteps(const link::ReceiverInfo& info) {
  const ConfigCounts c = ConfigCounts::Of(info);
  std::vector<ReceiveStep> s = {
      {Request(link::kCodeInitialPosition), link::kCodeInitialPosition, kInitialPositionSize},
      {Request(link::kCodeTimeZone), link::kCodeTimeZone, kTimeZoneSize},
      {Request(link::kCodeEnableFlags), link::kCodeEnableFlags, kEnableFlagsSize},
  };
  for (size_t i = 0; i < c.com_ports; ++i)
    s.push_back({IndexRequest(link::kCodeSerialPortInfo, static_cast<uint16_t>(i)),
                 link::kCodeSerialPortInfo, kSerialPortInfoSize});
  for (size_t i = 0; i < c.prog_outputs; ++i)
    s.push_back({IndexRequest(link::kCodePulseOutputInfo, static_cast<uint16_t>(i)),
                 link::kCodePulseOutputInfo, kPulseOutputInfoSize});
  if (c.irig) s.push_back({Request(link::kCodeIrigInfo), link::kCodeIrigInfo, kIrigInfoSize});
  return s;
}

std::vector<ReceiveStep> LegacyReceiveSteps(int variant) {
  std::vector<ReceiveStep> s;
  for (const LegacyRecord& r : LegacyRecords(variant)) {
    // The timer program request carries the program index in a single byte.
    OutFrame request =
        r.channel >= 0 ? OutFrame{r.code, {static_cast<uint8_t>(r.channel)}} : Request(r.code);
    s.push_back({std::move(request), r.code, r.size});
  }
  return s;
}

ConfigReceiver::ConfigReceiver(std::vector<uint8_t> head, std::vector<ReceiveStep> steps)
    : bytes_(std::move(head)), steps_(std::move(steps)) {
  // With no steps the receiver starts finished, and OnReply ignores every reply.
  if (steps_.empty()) done_ = true;
}

ConfigReceiver::Step ConfigReceiver::OnReply(uint16_t code, std::span<const uint8_t> payload,
                                             OutFrame& next) {
  // done_ is tested first so that steps_[at_] is never read past the end; a reply with another
  // code leaves at_ where it is.
  if (done_ || code != steps_[at_].reply_code) return Step::Ignored;
  const size_t n = steps_[at_].size;
  if (payload.size() < n) return Step::TooShort;
  // Only the record's own size is kept, so a longer reply is cut down to it.
  bytes_.insert(bytes_.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
  if (++at_ == steps_.size()) {
    done_ = true;
    return Step::Done;
  }
  // next is written only on Step::Next; on every other result the caller's frame is left
  // unchanged.
  next = steps_[at_].request;
  return Step::Next;
}

ConfigSendPlan PlanConfigSend(std::span<const uint8_t> file, const link::ReceiverInfo& clock,
                              const link::StringTypeTable& clock_table, bool network) {
  ConfigSendPlan plan;
  // The plan keeps its default NotValid verdict when the file is too short for its head or its
  // checksum fails.
  if (file.size() < ConfigFileHeader::kSize) return plan;
  const std::span<const uint8_t> info_bytes =
      file.subspan(ConfigFileHeader::kInfoOffset, link::ReceiverInfo::kSize);
  if (link::GetU32(file, 0) != ConfigChecksum(info_bytes)) return plan;
  const ConfigFileHeader head = ConfigFileHeader::Decode(file);
  // The record counts come from the file's saved info, not from the connected clock; the clock
  // only feeds the difference flags.
  const ConfigCounts counts = ConfigCounts::Of(head.info);
  plan.needed = ConfigFileSize(counts);
  if (file.size() < plan.needed) {
    plan.verdict = ConfigSendPlan::Verdict::TooShort;
    return plan;
  }
  plan.verdict = ConfigSendPlan::Verdict::Ok;

  plan.com_ports_differ = head.info.n_comports != clock.n_comports;
  plan.outputs_differ = head.info.n_prog_outs != clock.n_prog_outs;
  // Names are compared only over the string types the clock reports, capped by its table size, and
  // the loop stops at the first mismatch.
  const size_t names = std::min<size_t>(clock.n_str_types, clock_table.size());
  for (size_t i = 0; i < names && !plan.string_list_differs; ++i)
    plan.string_list_differs = head.string_types[i].Name() != clock_table[i].Name();

  size_t at = ConfigFileHeader::kRecordsOffset;
  // take moves the cursor forward, so the records are cut in layout order starting at offset 1370.
  auto take = [&file, &at](size_t n) {
    const std::span<const uint8_t> r = file.subspan(at, n);
    at += n;
    return r;
  };
  plan.frames.push_back(Record(link::kCodeInitialPosition, take(kInitialPositionSize)));
  plan.frames.push_back(Record(link::kCodeTimeZone, take(kTimeZoneSize)));
  plan.frames.push_back(Record(link::kCodeEnableFlags, take(kEnableFlagsSize)));
  for (size_t i = 0; i < counts.com_ports; ++i) {
    // The port record is always consumed, even when it is skipped, so the offsets of the later
    // records stay right.
    const std::span<const uint8_t> port = take(kSerialPortInfoSize);
    // Over a network, a port record whose first 16-bit word is 0 is not sent; only the leading
    // kSerialPortWriteSize bytes of each port go out.
    if (!network || link::GetU16(port, 0) != 0)
      plan.frames.push_back(Record(link::kCodeSerialPortWrite, port.first(kSerialPortWriteSize)));
  }
  for (size_t i = 0; i < counts.prog_outputs; ++i)
    plan.frames.push_back(Record(link::kCodePulseOutputWrite,
                                 take(kPulseOutputInfoSize).first(kPulseOutputWriteSize)));
  if (counts.irig)
    plan.frames.push_back(
        Record(link::kCodeIrigSettings, take(kIrigInfoSize).first(kIrigSettingsSize)));
  return plan;
}

LegacySendPlan PlanLegacySend(std::span<const uint8_t> file, int variant, bool network) {
  LegacySendPlan plan;
  // A legacy file must have exactly its layout's size; an unknown variant or a wrong size leaves
  // suited false and no frames.
  if (!HasLegacyLayout(variant) || file.size() != LegacyFileSize(variant)) return plan;
  plan.suited = true;
  size_t at = 0;
  for (const LegacyRecord& r : LegacyRecords(variant)) {
    plan.frames.push_back(Record(r.code, file.subspan(at, r.size)));
    at += r.size;
  }
  // The link parameters come last.
  std::vector<uint8_t>& port = plan.frames.back().payload;
  if (network) PutCom0(port, kCom0ResetBaud, kCom0ResetFraming);
  // The check runs on the bytes that will actually be sent, after any network override.
  plan.com0_changed = !Com0AtReset(port);
  return plan;
}

}  // namespace quartell::setup
