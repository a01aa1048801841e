/*
 * Turns each clock reply the dispatcher hands over into captions, lamp colours and menu entries on
 * the main form, and keeps the receiver facts in the shared AppContext (receiver_info,
 * device_variant, receiver_type, position, ignore_lock) for other windows. OnReply checks each
 * payload's size for its code, then passes it to a handler. Some handlers send requests back over
 * the link: a capture event after each current time, satellite counts after each receiver status,
 * the string types, and an SCU control record. A nonzero receiver_info.model from OnReceiverInfo
 * stops the identification-text and software-revision replies from being shown. Until then, the
 * variant that OnIdentText sets decides whether OnSoftwareRevision enables CableLength.
 */
#include "core/status_display.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/model_table.h"
#include "geo/geodesy.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "link/receiver_info.h"

namespace quartell::core {

using link::GetI32;
using link::GetU16;
using link::PutI32;
using link::PutU16;
using link::ScuControlRecord;
using link::ScuStatusRecord;

namespace {

// These are bit positions in info.features rather than masks: OnReceiverInfo clears 1u <<
// kFeatureSynthesizer, which is the mask 4.
constexpr uint32_t kFeatureSynthesizer = 2;
constexpr uint32_t kFeatureIrigOut = 4;
constexpr uint32_t kFeatureExtMultiRef = 11;
constexpr uint32_t kFeatureNavEngine = 16;
constexpr uint32_t kFeatureGpio = 20;
constexpr uint32_t kFeatureHaveQuick = 25;

// The lengths of the receiver status reply that tell the receiver type.
constexpr uint16_t kStatusLenType5 = 350;
// OnReceiverStatus compares frame.len with these lengths; any other length sets receiver type 0.
constexpr uint16_t kStatusLenType6 = 372;
constexpr uint16_t kStatusLenType1 = 942;
// The offset of the signed mode byte in the type 1 reply; it is read only when the payload is
// longer than 335 bytes.
constexpr size_t kStatusModeOffset = 335;

constexpr size_t kRevisionNameLimit = 17;  // names this long are not shown

// Output longer than 95 characters is cut off by snprintf, which still ends the buffer with a
// zero, so the result is never longer than 95 characters.
std::string Printf(const char* fmt, auto... args) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

bool Contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

// Reads fixed offsets with no size check: callers must pass at least kSize bytes (OnReply checks
// the payload against TimeRecord::kSize first).
ClockTime ClockTime::Decode(std::span<const uint8_t> b) {
  ClockTime t;
  t.year = GetU16(b, 0);
  t.month = b[2];
  t.day = b[3];
  t.year_day = GetU16(b, 4);
  t.weekday = b[6];
  t.hour = b[7];
  t.minute = b[8];
  t.second = b[9];
  t.fraction = GetI32(b, 10);
  t.offset = GetI32(b, 14);
  t.status = GetU16(b, 18);
  return t;
}

// Writes the same offsets that Decode reads, so decoding an encoded value gives back an equal
// ClockTime under the defaulted operator==.
void ClockTime::Encode(std::span<uint8_t> b) const {
  PutU16(b, 0, year);
  b[2] = month;
  b[3] = day;
  PutU16(b, 4, year_day);
  b[6] = weekday;
  b[7] = hour;
  b[8] = minute;
  b[9] = second;
  PutI32(b, 10, fraction);
  PutI32(b, 14, offset);
  PutU16(b, 18, status);
}

TimeRecord TimeRecord::Decode(std::span<const uint8_t> b) {
  TimeRecord r;
  r.channel = GetU16(b, 0);
  // Bytes 2 to 11 are skipped, so they play no part in the decoded record.
  r.time = ClockTime::Decode(b.subspan(12, ClockTime::kSize));
  return r;
}

void TimeRecord::Encode(std::span<uint8_t> b) const {
  // The zero fill comes first so that the unused bytes 2 to 11 never carry what the buffer held
  // before.
  std::fill_n(b.begin(), kSize, uint8_t{0});
  PutU16(b, 0, channel);
  time.Encode(b.subspan(12, ClockTime::kSize));
}

std::string ModeText(int mode) {
  switch (mode) {
    case 1:
      return "TRACK";
    case 2:
      return "NORMAL OPERATION";
    case 35:
      return "WARM BOOT";
    case 36:
      return "COLD BOOT";
    default:
      return "???";
  }
}

std::string CorrelationText(uint8_t state) {
  switch (state) {
    case 0:
      return "QLW search";
    case 1:
      return "QLW corr check";
    case 2:
      return "QLW corr. fine";
    default:
      return "unknown";
  }
}

std::string DateText(const ClockTime& t) {
  // A width of 2 is only a minimum, so a year above 99 prints all its digits. The trailing blank
  // separates the date from the time in CaptureText.
  return Printf("%02d.%02d.%02d ", t.day, t.month, t.year);
}

std::string TimeOfDayText(const ClockTime& t) {
  // The fourth character is 'S' when status bit 3 is set and a blank otherwise, so the caption
  // keeps the same length either way.
  return Printf("%02d:%02d:%02d %c", t.hour, t.minute, t.second,
                (t.status & ClockTime::kStatusSummer) ? 'S' : ' ');
}

std::string CaptureText(const ClockTime& t) {
  // The fraction is padded to seven digits, so a fraction of 1234 appears as ".0001234".
  return DateText(t) + TimeOfDayText(t) + Printf(".%07li", static_cast<long>(t.fraction));
}

std::string RevisionText(uint16_t revision, const std::string& name) {
  // The high byte prints as hex and the low byte as two hex digits, so revision 0x0411 with name
  // "X" gives "4.11  X".
  return Printf("%X.%02X  %s", revision >> 8, revision & 0xFF, name.c_str());
}

std::string IdentFromWire(std::span<const uint8_t> b) {
  std::array<char, 16> field{};
  // A payload shorter than 16 bytes leaves the remaining characters zero, which then end the text
  // early.
  std::copy_n(b.begin(), std::min(b.size(), field.size()), field.begin());
  // Reverses each 4-byte group in place, so "DCBAHGFE" becomes "ABCDEFGH".
  for (size_t g = 0; g < field.size(); g += 4)
    std::reverse(field.begin() + g, field.begin() + g + 4);
  size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  std::string text(field.data(), n);
  auto digits = [&](size_t from, size_t count) {
    // A text too short for the range counts as not matching, so a short text never reads past its
    // end.
    if (text.size() < from + count) return false;
    return std::all_of(text.begin() + from, text.begin() + from + count,
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  // digits(0, 4) is tested first, which guarantees four characters before compare is called.
  // digits(8, 8) needs all 16 characters, so only a text with no zero byte loses its blanks, and
  // it comes out as 12 digits.
  if (digits(0, 4) && text.compare(4, 4, "    ") == 0 && digits(8, 8)) {
    return text.substr(0, 4) + text.substr(8);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------

StatusDisplay::StatusDisplay(AppContext& ctx, TMainForm& form) : ctx_(ctx), form_(form) {
  // What comes from the clock's replies: grey lamps and red values while they are not current.
  for (const char* name :
       {"GpsIdent", "GpsSerNo", "SwRev", "LocalTime", "LocalDate", "GpsMode", "SvsInView",
        "GoodSvs", "UsrPosLat", "UsrPosLon", "UsrPosAlt", "Ucap0", "Ucap1", "gln_svs_in_view",
        "gln_good_svs", "LedTimeSync", "LedNavSolved", "LedAntconn"}) {
    // Every control listed above gets the form's current stale state, so it shows as not current
    // until a reply refreshes it.
    ui::Control* c = form_.Find(name);
    c->SetLive(true);
    c->SetStale(form_.Stale());
  }
}

void StatusDisplay::OnReply(const link::LinkFrame& frame, uint16_t code) {
  // Every handler reads only what the reply holds: a reply too short for its fields is passed
  // over, as if it had not come.
  const std::span<const uint8_t> p = frame.payload;
  switch (code) {
    case link::kCodeSoftwareRevision:
      // Only when no receiver information is held; otherwise OnReceiverInfo sets SwRev and
      // CableLength itself.
      if (ctx_.receiver_info.model == 0 && p.size() >= 2) OnSoftwareRevision(p);
      break;
    case link::kCodeTimeRecord:
    case link::kCodeCaptureEvent:
      // The time record and the capture event share one layout; the channel word tells them apart
      // in OnTimeRecord.
      if (p.size() >= TimeRecord::kSize) OnTimeRecord(p);
      break;
    case link::kCodePositionXYZ:
      if (p.size() >= 24) OnPosition(p);
      break;
    case link::kCodeSatelliteCounts:
      if (p.size() >= 6) {
        // The word at offset 4 is the count in view and the word at offset 2 is the good count;
        // the first word is not shown.
        Label("SvsInView").SetCaption(std::to_string(GetU16(p, 4)));
        Label("GoodSvs").SetCaption(std::to_string(GetU16(p, 2)));
      }
      break;
    case link::kCodeReceiverInfo:
      OnReceiverInfo(frame);
      break;
    case link::kCodeStringTypeInfo:
      link::ApplyStringTypeReply(p, ctx_.string_types, ctx_.port_settings_known);
      break;
    case link::kCodeIgnoreLockState:
      if (p.size() >= 2) {
        // Kept in the shared context because OnTimeRecord reads it to pick the sync lamp's colour
        // and caption.
        ctx_.ignore_lock = GetU16(p, 0);
        Entry("IgnoreLock").SetVisible(true);
        Entry("IgnoreLock").SetChecked(ctx_.ignore_lock != 0);
      }
      break;
    case link::kCodeGlonassCounts:
      if (p.size() >= 6) {
        // The GLONASS rows stay hidden until the first reply of this code arrives, and from then
        // on stay visible.
        for (const char* name : {"StaticText12", "StaticText14", "gln_svs_in_view", "gln_good_svs"})
          Label(name).SetVisible(true);
        Label("gln_svs_in_view").SetCaption(std::to_string(GetU16(p, 4)));
        Label("gln_good_svs").SetCaption(std::to_string(GetU16(p, 2)));
      }
      break;
    case link::kCodeReceiverMode:
      if (p.size() >= 2) Label("GpsMode").SetCaption(ModeText(GetU16(p, 0)));
      break;
    case link::kCodeAntennaState:
      // Any nonzero word turns the lamp red.
      if (p.size() >= 2) Lamp("LedAntconn").SetColour(GetU16(p, 0) ? ui::kClRed : ui::kClGreen);
      break;
    case link::kCodeIdentText:
      if (ctx_.receiver_info.model == 0) OnIdentText(p);
      break;
    case link::kCodeReceiverStatus:
      OnReceiverStatus(frame);
      break;
    case link::kCodeScu:
      // The dispatcher has kept the record when it was a status record.
      if (frame.len == ScuStatusRecord::kSize && p.size() >= ScuStatusRecord::kSize)
        OnScuStatus(ctx_.scu_status);
      break;
    case link::kCodeLongWaveStatus:
      if (p.size() >= 4) OnLongWaveStatus(p);
      break;
    default:
      // 0x0801 (LAN module presence) is kept by the poll cycle itself.
      break;
  }
}

void StatusDisplay::OnSoftwareRevision(std::span<const uint8_t> p) {
  const uint16_t revision = GetU16(p, 0);
  // The name is the text from byte 2 to the end of the payload, or empty when only the revision
  // word came.
  const std::string name = p.size() > 2 ? link::GetText(p, 2, p.size() - 2) : std::string();
  ui::MenuItem& cable = Entry("CableLength");
  // Revision 0x0411 enables the entry on a ZRT718, while 0x0410 does not.
  cable.SetEnabled(ctx_.device_variant == kVariantZRT718 && revision > 0x0410);
  // When the major byte is zero or the name is too long, the caption stays as it was and
  // CableLength is disabled whatever the step above chose.
  if (name.size() < kRevisionNameLimit && (revision >> 8) != 0) {
    Label("SwRev").SetCaption(RevisionText(revision, name));
  } else {
    cable.SetEnabled(false);
  }
}

void StatusDisplay::OnTimeRecord(std::span<const uint8_t> p) {
  const TimeRecord r = TimeRecord::Decode(p);
  const ClockTime& t = r.time;
  // Channel 0xFFFF is the current time and 0 is capture input 0; every other channel, not only 1,
  // goes to Ucap1.
  if (r.channel == TimeRecord::kCurrentTime) {
    Label("LocalDate").SetCaption(DateText(t));
    Label("LocalTime").SetCaption(TimeOfDayText(t));
    Lamp("LedAntconn")
        .SetColour((t.status & ClockTime::kStatusAntennaFault) ? ui::kClRed : ui::kClGreen);
    ui::Lamp& sync = Lamp("LedTimeSync");
    if (t.status & ClockTime::kStatusNotSynced) {
      // A clock that is not synced shows a yellow "!" while the lock is ignored, and a red blank
      // otherwise.
      const bool ignored = ctx_.ignore_lock != 0;
      sync.SetColour(ignored ? ui::kClYellow : ui::kClRed);
      sync.SetCaption(ignored ? "!" : " ");
    } else {
      sync.SetColour(ui::kClGreen);
      sync.SetCaption(" ");
    }
    Label("TimeSyncLabel").SetCaption(ctx_.ignore_lock ? "Time Sync (ignored)" : "Time Sync");
    Lamp("LedNavSolved")
        .SetColour((t.status & ClockTime::kStatusNoNavSolution) ? ui::kClRed : ui::kClGreen);
    // Each current-time reply requests a capture event, so capture inputs are polled at the rate
    // of the time records.
    link::LinkRequest(ctx_.Link(), link::kCodeCaptureEvent);
  } else if (r.channel == 0) {
    Label("Ucap0").SetCaption(CaptureText(t));
  } else {
    Label("Ucap1").SetCaption(CaptureText(t));
  }
}

void StatusDisplay::OnPosition(std::span<const uint8_t> p) {
  geo::GeoPosition& pos = ctx_.position;
  // The three doubles at offsets 0, 8 and 16 are why OnReply asks for 24 bytes; the captions below
  // read the fields PositionFromEcef derives from them.
  pos.x = link::GetWireF64(p, 0);
  pos.y = link::GetWireF64(p, 8);
  pos.z = link::GetWireF64(p, 16);
  ctx_.geodesy.PositionFromEcef(pos);
  Label("UsrPosLat").SetCaption(geo::DmsText(pos.latitude_dms));
  Label("UsrPosLon").SetCaption(geo::DmsText(pos.longitude_dms));
  Label("UsrPosAlt").SetCaption(geo::AltitudeText(pos.altitude));
}

void StatusDisplay::SetCaptureLabels(bool input0, bool input1) {
  Label("UcapL0").SetVisible(input0);
  Label("Ucap0").SetVisible(input0);
  Label("UcapL1").SetVisible(input1);
  Label("Ucap1").SetVisible(input1);
  // The rows are rearranged after their visibility changes, so hidden capture rows leave no gap.
  form_.ArrangeStatusRows();
}

void StatusDisplay::OnReceiverInfo(const link::LinkFrame& frame) {
  // The countdown and the received flag are the poll cycle's; the rest needs the whole record.
  if (frame.len != link::ReceiverInfo::kSize || frame.payload.size() < link::ReceiverInfo::kSize)
    return;
  link::ReceiverInfo& info = ctx_.receiver_info;
  // The shared record is overwritten even when the model is 0. That turns the identification-text
  // and software-revision handling in OnReply back on.
  info = link::ReceiverInfo::Decode(frame.payload);
  // A record with model word 0 says "no receiver information": the identification and the
  // device variant of the older clocks keep the display and the menu, instead of an empty
  // record blanking the identification and taking the variant's entries away on every burst.
  if (info.model == 0) return;
  if (!ctx_.port_settings_known) {
    // Sent with each record that names a model for as long as port_settings_known is still false.
    link::LinkSendWord(ctx_.Link(), link::kCodeStringTypeInfo, 0xFFFF);
  }
  if (info.fixed_freq_mantissa != 0 && (info.model == 2 || info.model == 3)) {
    // Clearing the bit in the shared record means HasFeature and other readers of receiver_info
    // also see models 2 and 3 with a fixed frequency as lacking the synthesizer.
    info.features &= ~(1u << kFeatureSynthesizer);
  }
  Entry("Synthesizer").SetEnabled(info.HasFeature(kFeatureSynthesizer));
  Entry("IRIG").SetVisible(info.HasFeature(kFeatureIrigOut));
  Entry("RecInfo").SetVisible(true);
  Entry("ReferenceSettings").SetVisible(info.HasFeature(kFeatureExtMultiRef));
  Entry("NavigationMode").SetVisible(info.HasFeature(kFeatureNavEngine));
  Entry("GPIOSettings").SetVisible(info.HasFeature(kFeatureGpio));
  Entry("HaveQuickSettings").SetVisible(info.HasFeature(kFeatureHaveQuick));
  Entry("PulsesTimer1").SetEnabled(info.n_prog_outs > 0);
  // With 0 capture inputs both rows are hidden, with 1 only input 0 is shown, and with 2 or more
  // both are shown.
  SetCaptureLabels(info.n_ucaps > 0, info.n_ucaps > 1);
  Label("GpsIdent").SetCaption(info.ModelName());
  ShowSerialNumber(info.SerialNumber());
  const std::string name = info.SwName();
  // A name of 17 characters or more leaves the previous caption in place.
  if (name.size() < kRevisionNameLimit) {
    Label("SwRev").SetCaption(RevisionText(info.sw_revision, name));
  }
  // Unlike OnSoftwareRevision, every receiver that sends receiver information gets the entry.
  Entry("CableLength").SetEnabled(true);
}

void StatusDisplay::ShowSerialNumber(const std::string& serial) {
  const SerialNumberResult r = CheckSerialNumber(serial);
  ui::Label& label = Label("GpsSerNo");
  label.SetCaption(r.text);
  switch (r.check) {
    case SerialCheck::kFound:
      label.SetFontColour(ui::kClBlack);
      break;
    case SerialCheck::kReordered:
      label.SetFontColour(ui::kClDarkGreen);
      break;
    case SerialCheck::kUnknown:
      label.SetFontColour(ui::kClRed);
      break;
  }
}

void StatusDisplay::OnIdentText(std::span<const uint8_t> p) {
  const std::string text = IdentFromWire(p);
  const int variant = DeviceVariantOf(text);
  // The menu is reset only when the variant changes; the same text arriving again leaves it as the
  // earlier reply set it. After a change everything starts disabled, and only ZRT718 and ZRT714
  // get entries back.
  if (variant != ctx_.device_variant) {
    ctx_.device_variant = variant;
    Entry("PulsesTimer1").SetEnabled(false);
    Entry("Synthesizer").SetEnabled(false);
    SetCaptureLabels(false, false);
    if (variant == kVariantZRT718) {
      Entry("Synthesizer").SetEnabled(true);
      SetCaptureLabels(true, true);
    } else if (variant == kVariantZRT714) {
      Entry("PulsesTimer1").SetEnabled(true);
    }
  }
  Label("GpsIdent").SetCaption(text);
  Label("GpsSerNo").SetCaption("see GPS-Ident");
}

void StatusDisplay::OnReceiverStatus(const link::LinkFrame& frame) {
  // Every receiver status reply requests the satellite counts, whatever its length.
  link::LinkRequest(ctx_.Link(), link::kCodeSatelliteCounts);
  switch (frame.len) {
    case kStatusLenType5:
      ctx_.receiver_type = 5;
      break;
    case kStatusLenType6:
      ctx_.receiver_type = 6;
      break;
    case kStatusLenType1:
      ctx_.receiver_type = 1;
      if (frame.payload.size() > kStatusModeOffset) {
        Label("GpsMode").SetCaption(
            ModeText(static_cast<int8_t>(frame.payload[kStatusModeOffset])));
      }
      break;
    default:
      ctx_.receiver_type = 0;
      break;
  }
}

void StatusDisplay::OnScuStatus(const ScuStatusRecord& status) {
  // The program reads its messages through the clock the unit passes them from: when that clock
  // cannot be chosen, switch to the other one.
  ScuControlRecord cmd{ScuControlRecord::kMessageSourceMask, 0};
  // The mask limits the change to the message source. A control record is sent only when the clock
  // currently passing messages cannot be chosen; otherwise nothing goes out.
  if (status.MessagesFromClock2() && status.clock2_unselectable != 0) {
    cmd.value = ScuControlRecord::kMessagesFromClock1;
  } else if (!status.MessagesFromClock2() && status.clock1_unselectable != 0) {
    cmd.value = ScuControlRecord::kMessagesFromClock2;
  } else {
    return;
  }
  std::array<uint8_t, ScuControlRecord::kSize> bytes{};
  cmd.Encode(bytes);
  ctx_.Link().SendRecord(link::kCodeScu, bytes);
}

void StatusDisplay::OnLongWaveStatus(std::span<const uint8_t> p) {
  // Payload bytes {12, 2, 'A', 7} show "QLW corr. fine", " 7" and "12 A".
  Label("GpsMode").SetCaption(CorrelationText(p[1]));
  Label("SvsInView").SetCaption(Printf("%2u", static_cast<unsigned>(p[3])));
  Label("GoodSvs").SetCaption(
      Printf("%2u %c", static_cast<unsigned>(p[0]), static_cast<char>(p[2])));
}

void StatusDisplay::RearrangeLayout() {
  const std::string ident = ctx_.receiver_info.ModelName();
  // "QLW" anywhere in the model name selects the long-wave layout.
  const bool long_wave = Contains(ident, "QLW");
  Label("StaticText5").SetCaption(long_wave ? "Signal:" : "Sv's In View:");
  Label("StaticText6").SetCaption(long_wave ? "Corr:" : "Good Sv's:");
  Label("StaticText13").SetCaption(long_wave ? "QLW Sync." : "Nav Solved");
  Entry("RxDistance").SetVisible(long_wave);
  for (const char* name :
       {"StaticText8", "StaticText9", "StaticText10", "UsrPosLat", "UsrPosLon", "UsrPosAlt"})
    Label(name).SetVisible(!long_wave);
  form_.ArrangeStatusRows();
  for (const char* name :
       {"SendConfiguration1", "ReceiveConfiguration1", "CompareWithFile", "N0", "SendAlmanac",
        "ReceiveAlmanac", "N1", "InitUserParameter", "InitSystemParameter", "ForceBootMode",
        "InitialPosition1", "CableLength"})
    Entry(name).SetVisible(!long_wave);
  if (long_wave) {
    // Among long-wave receivers, only those whose identification contains "180" keep Timescale.
    Entry("Timescale").SetVisible(Contains(ident, "180"));
    Entry("NavigationMode").SetVisible(false);
    Entry("UsedSvs").SetVisible(false);
    Entry("GPIOSettings").SetVisible(false);
  } else {
    Entry("Timescale").SetVisible(true);
    Entry("UsedSvs").SetVisible(true);
  }
}

}  // namespace quartell::core
