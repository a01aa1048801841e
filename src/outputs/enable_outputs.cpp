/*
 * Shows and edits the clock's output enable flags. A reply with code kCodeEnableFlags is decoded
 * into an EnableFlagsRecord, and each flag selects the "always" or "if Sync." entry of its list.
 * Send turns the lists back into a record and sends it, asking for the same code to be read back.
 * The record last received stays in last_ so that a list without a selection returns the clock's
 * own value. Whether the synthesizer list can be used depends on the receiver information, or on
 * the device variant when the model is 0.
 */
#include "outputs/enable_outputs.h"

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::outputs {

using link::GetU16;
using link::PutU16;

// NeedField is given the span's size against kSize before any word is read; the four words come
// from offsets 0, 2, 4 and 6 in field order.
EnableFlagsRecord EnableFlagsRecord::Decode(std::span<const uint8_t> b) {
  link::NeedField(b.size(), 0, kSize);
  return {GetU16(b, 0), GetU16(b, 2), GetU16(b, 4), GetU16(b, 6)};
}

void EnableFlagsRecord::Encode(std::span<uint8_t> b) const {
  link::NeedField(b.size(), 0, kSize);
  PutU16(b, 0, serial);
  PutU16(b, 2, pulses);
  PutU16(b, 4, fixed);
  PutU16(b, 6, synth);
}

namespace {

// List positions follow the items the constructor sets on every list: 0 is "always", 1 is "if
// Sync.".
constexpr int kAlwaysItem = 0;
constexpr int kIfSyncItem = 1;

// Index of the list for a flag value, or -1 for a value the list does not know.
int ItemFor(uint16_t value, uint16_t always) {
  // The "always" value differs per field (3 for serial and pulses, 1 for the synthesizer), so it
  // is passed in; e.g. a serial value of 1 matches neither 3 nor 0 and gives -1.
  if (value == always) return kAlwaysItem;
  if (value == EnableFlagsRecord::kIfSync) return kIfSyncItem;
  return -1;
}

uint16_t ValueFor(const ui::ComboBox& list, uint16_t always, uint16_t received) {
  // A list with no selection has never shown a known value, so the received value goes back as it
  // came.
  if (list.Index() < 0) return received;
  return list.Index() == kAlwaysItem ? always : EnableFlagsRecord::kIfSync;
}

}  // namespace

TEnableOutputs::TEnableOutputs(core::AppContext& ctx)
    : ParameterPanel(ctx, "TEnableOutputs", "Enable Outputs", 250, 170, ui::Rect{16, 138, 17, 17}),
      Serial(Add<ui::ComboBox>("Serial", nullptr, ui::Rect{90, 16, 140, 21})),
      Pulses(Add<ui::ComboBox>("Pulses", nullptr, ui::Rect{90, 48, 140, 21})),
      Synthesizer(Add<ui::ComboBox>("Synthesizer", nullptr, ui::Rect{90, 80, 140, 21})),
      RefEna(Add<ui::Button>("RefEna", nullptr, ui::Rect{90, 134, 70, 25}, "&Refresh")),
      SendEna(Add<ui::Button>("SendEna", nullptr, ui::Rect{168, 134, 70, 25}, "&Send")),
      app_(ctx) {
  Add<ui::Label>("Label1", nullptr, ui::Rect{16, 20, 70, 16}, "Serial");
  Add<ui::Label>("Label2", nullptr, ui::Rect{16, 52, 70, 16}, "Pulses");
  Add<ui::Label>("Label3", nullptr, ui::Rect{16, 84, 70, 16}, "Synth.");
  for (ui::ComboBox* list : {&Serial, &Pulses, &Synthesizer})
    list->SetItems({"always", "if Sync."});
  RefEna.on_click = [this] { RefEnaClick(); };
  SendEna.on_click = [this] { SendEnaClick(); };
  WatchControls();
}

bool TEnableOutputs::HasSynthesizer() const {
  if (app_.receiver_info.model != 0) return app_.receiver_info.HasFeature(kFeatureSynthesizer);
  return app_.device_variant == core::kVariantZRT718;
}

void TEnableOutputs::OnActivate() {
  BeginExchange();
  SetHelpContext(kEnableHelpContext);
  Request(link::kCodeEnableFlags);
}

void TEnableOutputs::RefEnaClick() {
  BeginExchange();
  Request(link::kCodeEnableFlags);
}

void TEnableOutputs::SendEnaClick() {
  const auto bytes = ControlsToRecord().Bytes();
  SendAndReadBack(link::kCodeEnableFlags, bytes, link::kCodeEnableFlags);
}

void TEnableOutputs::OnReply(const link::LinkFrame& frame, uint16_t code) {
  // Other codes and payloads shorter than kSize are ignored, and the lists keep what they show.
  if (code != link::kCodeEnableFlags) return;
  if (frame.payload.size() < EnableFlagsRecord::kSize) return;
  RecordToControls(EnableFlagsRecord::Decode(frame.payload));
  ReplyShown();
}

void TEnableOutputs::RecordToControls(const EnableFlagsRecord& r) {
  last_ = r;
  // A value the list does not know leaves it showing what it showed.
  auto show = [](ui::ComboBox& list, uint16_t value, uint16_t always) {
    const int item = ItemFor(value, always);
    if (item >= 0) list.SetIndex(item);
  };
  show(Serial, r.serial, EnableFlagsRecord::kAlways);
  show(Pulses, r.pulses, EnableFlagsRecord::kAlways);
  show(Synthesizer, r.synth, EnableFlagsRecord::kSynthAlways);
  // With model 0 and the ZRT718 variant, the synthesizer list keeps whatever enabled state it
  // already had.
  if (app_.receiver_info.model != 0) {
    Synthesizer.SetEnabled(app_.receiver_info.HasFeature(kFeatureSynthesizer));
  } else if (app_.device_variant != core::kVariantZRT718) {
    Synthesizer.SetEnabled(false);
  }
}

EnableFlagsRecord TEnableOutputs::ControlsToRecord() const {
  EnableFlagsRecord r;
  r.serial = ValueFor(Serial, EnableFlagsRecord::kAlways, last_.serial);
  r.pulses = ValueFor(Pulses, EnableFlagsRecord::kAlways, last_.pulses);
  r.fixed = EnableFlagsRecord::kFixed;
  // Without a synthesizer the field is sent as kIfSync, whatever the list shows.
  r.synth = HasSynthesizer() ? ValueFor(Synthesizer, EnableFlagsRecord::kSynthAlways, last_.synth)
                             : EnableFlagsRecord::kIfSync;
  return r;
}

}  // namespace quartell::outputs
