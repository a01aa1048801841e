// The GPIO window: the clock's general purpose inputs and outputs, one tab per GPIO. Each GPIO has
// a hardware type the clock reports, and the window shows only the settings of that type: an
// input frequency with its slip limit, a fixed output frequency, or a BITS line format with slip
// limit, SSM/BOC code and Sa bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameter_panel.h"
#include "ui/controls.h"

namespace quartell::outputs {

enum GpioType : uint32_t {
  kGpioFreqIn = 0,
  kGpioFreqOut = 1,
  kGpioFixedFreqOut = 2,
  kGpioBitsIn = 3,
  kGpioBitsOut = 4,
};

inline constexpr std::array<const char*, 5> kGpioTypeNames = {
    "Freq. In", "Freq. Out", "Fixed Frq Out", "BITS in", "BITS out"};
inline constexpr std::array<const char*, 8> kGpioFixedFrequencies = {
    "8kHz", "48kHz", "1MHz", "1544kHz", "2048kHz", "5MHz", "10MHz", "19440kHz"};
inline constexpr std::array<const char*, 4> kGpioBitsFormats = {"E1 framed", "T1 framed",
                                                                "E1 timing", "T1 timing"};
inline constexpr uint32_t kGpioE1Framed = 0;
inline constexpr std::array<const char*, 8> kGpioSlipItems = {"0,5", "1,0", "1,5",  "1,75",
                                                              "2,0", "2,5", "2,75", "3"};

// One GPIO's settings, 36 bytes, little-endian. The meaning of most fields depends on the type,
// and the bytes the window does not edit go back to the clock exactly as they came, so the record
// keeps its bytes and names the fields over them:
//   0 u32 type   4 8 bytes (not edited)
//  12 u32 type 0: input frequency in Hz; type 2: fixed frequency index; types 3, 4: BITS format
//  16 u32 type 0: written as 0
//  20 u32 types 0 and 3: maximum slip in thousandths of a cycle
//  20 u8  type 4: Sa bit number 4..8   21 u8 type 4: SSM code (E1 framed)
//  22 u8  type 4: BOC code (other formats)
//  24 u8  type 3: low four bits minimum SSM code (E1 framed) or BOC code (other formats)
//  25 u8  type 3: Sa bit number 4..8
//  28 u32 type 3: written as 3   32 4 bytes (not edited)
struct GpioSettings {
  static constexpr size_t kSize = 36;
  static constexpr size_t kType = 0;
  static constexpr size_t kValue = 12;  // frequency, fixed frequency index or BITS format
  static constexpr size_t kValue2 = 16;
  static constexpr size_t kSlip = 20;
  static constexpr size_t kOutSaBit = 20;
  static constexpr size_t kOutSsm = 21;
  static constexpr size_t kOutBoc = 22;
  static constexpr size_t kInQuality = 24;
  static constexpr size_t kInSaBit = 25;
  static constexpr size_t kInMarker = 28;
  static constexpr uint32_t kInMarkerValue = 3;

  std::array<uint8_t, kSize> bytes{};

  uint32_t U32(size_t at) const;
  void SetU32(size_t at, uint32_t v);
  uint8_t U8(size_t at) const { return bytes.at(at); }
  void SetU8(size_t at, uint8_t v) { bytes.at(at) = v; }
  uint32_t Type() const { return U32(kType); }

  static GpioSettings Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                 // kSize bytes

  friend bool operator==(const GpioSettings&, const GpioSettings&) = default;
};

// What a GPIO can do, 40 bytes (read only): 0 u32 hardware type; 12 u32 mask of the fixed
// frequencies (type 2, bits 0-7) or BITS formats (types 3 and 4, bits 0-3); the rest unused here.
struct GpioCapabilities {
  static constexpr size_t kSize = 40;
  static constexpr size_t kMask = 12;

  std::array<uint8_t, kSize> bytes{};

  uint32_t HardwareType() const;
  uint32_t Mask() const;

  static GpioCapabilities Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                     // kSize bytes

  friend bool operator==(const GpioCapabilities&, const GpioCapabilities&) = default;
};

// The number of GPIOs, code 0x002F, 12 bytes: 0 u32 count, 4 u32 and 8 u32 (kept, not used).
struct GpioSummaryRecord {
  static constexpr size_t kSize = 12;
  uint32_t count = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  static GpioSummaryRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
};

// One GPIO, the reply to code 0x0030 (asked with the GPIO index as a word), 80 bytes:
//   0 u32 GPIO index   4 GpioSettings   40 GpioCapabilities
struct GpioInfoRecord {
  static constexpr size_t kSize = 80;
  uint32_t index = 0;
  GpioSettings settings;
  GpioCapabilities caps;
  static GpioInfoRecord Decode(std::span<const uint8_t> b);  // at least kSize bytes
  void Encode(std::span<uint8_t> b) const;                   // kSize bytes
};

// A GPIO's settings written with code 0x0031, 40 bytes: 0 u32 GPIO index, 4 GpioSettings.
struct GpioWriteRecord {
  static constexpr size_t kSize = 40;
  uint32_t index = 0;
  GpioSettings settings;
  std::array<uint8_t, kSize> Bytes() const;
};

// How an input frequency is shown: the number and the unit's item ("Hz", "kHz", "MHz").
struct GpioFrequencyText {
  std::string text;
  int range = 0;
};
// The largest unit that shows the frequency exactly.
GpioFrequencyText GpioFrequencyToText(uint32_t hz);
// A frequency typed as a decimal number (a comma or a point before decimals) in the unit of
// `range` 0..2, in whole Hz (decimals beyond a Hz dropped). Nothing for a text that is not such a
// number or a frequency beyond 32 bits.
std::optional<uint32_t> GpioTextToFrequency(std::string_view text, int range);
// The slip list's item for a stored slip: the first whose value is at least the slip, or -1.
int GpioSlipItem(uint32_t slip);
// The slip of a list item, in thousandths of a cycle.
uint32_t GpioSlipValue(int item);

inline constexpr size_t kGpioMaxCount = 32;

class TGPIOForm : public core::ParameterPanel {
 public:
  explicit TGPIOForm(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void BitBtn1Click();  // Send
  void RefreshButtonClick();

  uint32_t Count() const { return count_; }
  // The settings of the current tab's GPIO as the controls give them, or nothing when the GPIO
  // has not been read yet or a control holds what cannot be sent (the reason goes in `error`).
  std::optional<GpioSettings> ControlsToSettings(std::string* error = nullptr) const;
  // Shows a GPIO's record (settings and capabilities) in the controls.
  void RecordToControls(const GpioSettings& s, const GpioCapabilities& c);

 protected:
  void OnActivate() override;
  void SaveCurrentTab() override { BitBtn1Click(); }

 private:
  struct Entry {
    GpioSettings settings;
    GpioCapabilities caps;
    bool read = false;
  };
  int CurrentTab() const;
  void ShowType(uint32_t type, const GpioSettings& s, const GpioCapabilities& c);
  void ModeChanged();
  void FixedFreqValChanged();
  void ShowBitsLabels(bool e1_framed);
  void DisableValueControls();
  void AskForCurrentTab();

  uint32_t count_ = 0;
  std::array<Entry, kGpioMaxCount> entries_{};
  bool filling_ = false;
};

}  // namespace quartell::outputs
