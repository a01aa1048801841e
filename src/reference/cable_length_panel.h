// The antenna cable window: the length of the satellite receiver's antenna cable, whose signal
// delay the clock takes off its time, with that delay shown beside it. Its one-value pattern
// (a field with a spinner, written with one 16-bit word) also serves the transmitter distance
// window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::reference {

// The antenna cable length, code 0x0010: the reply carries u16 metres as its first two bytes;
// it is written with one word (LinkSendWord).
struct CableLengthRecord {
  static constexpr size_t kSize = 2;
  uint16_t metres = 0;

  static CableLengthRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                      // kSize bytes
  friend bool operator==(const CableLengthRecord&, const CableLengthRecord&) = default;
};

// The delay of `metres` of cable at 5 ns per metre: "%3.0lf ns" below 1000 ns, else "%1.3lf us".
std::string CableDelayText(int32_t metres);

// A window editing one 16-bit value of the clock: the value in an edit field of at most four
// characters with an up-down spinner from 0 to 2000; Send writes it with one word and reads it
// back, Refresh reads it. Opening asks for the value but neither holds back the polling nor
// changes the lamp, which stays red beside "Updated" until the first reply.
class WordValuePanel : public core::ParameterPanel {
 public:
  struct Layout {
    const char* class_name;
    const char* caption;
    uint16_t code;
    const char* field;  // the edit field's name
    const char* unit;   // "m", "km"
    const char* start_text;
    int start_position;
    int help_context;  // 0: none
  };
  static constexpr size_t kWordSize = 2;
  WordValuePanel(core::AppContext& ctx, const Layout& layout);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;
  void SendClick();
  void RefreshClick();
  // The word Send writes: the field read leniently, its low 16 bits.
  uint16_t ValueToSend() const;

  ui::Edit& Field() const { return Get<ui::Edit>(layout_.field); }
  ui::UpDown& Spinner() const { return Get<ui::UpDown>("UpDown1"); }

 protected:
  void OnActivate() override;
  // The field's change handler (named CableLengthChanged in both windows).
  virtual void CableLengthChanged();

 private:
  Layout layout_;
};

inline constexpr int kCableLengthHelpContext = 10;

class TCableLengthPanel : public WordValuePanel {
 public:
  explicit TCableLengthPanel(core::AppContext& ctx);

 protected:
  void CableLengthChanged() override;
};

}  // namespace quartell::reference
