// The two records that describe the connected clock: its receiver information (reply to 0x0015)
// and the table of its serial string types (replies to 0x0016), with the names that go with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quartell::link {

// 86 bytes. The texts are kept as the clock sent them, bytes behind the terminating zero
// included, so that Encode gives back exactly what Decode was given (the configuration file
// checks the record by its bytes).
struct ReceiverInfo {
  static constexpr size_t kSize = 86;

  uint16_t model = 0;  // 0 = no receiver information known
  uint16_t sw_revision = 0;
  std::array<char, 17> sw_name{};
  uint8_t unused21 = 0;
  std::array<char, 17> model_name{};
  std::array<char, 17> serial_number{};
  std::array<char, 9> epld_name{};
  uint8_t channels = 0;
  uint32_t ticks_per_sec = 0;
  uint32_t features = 0;
  uint16_t fixed_freq_mantissa = 0;  // 0 = no fixed frequency
  int16_t fixed_freq_exponent = 0;   // decimal exponent
  uint8_t osc_type = 0;
  uint8_t osc_flags = 0;
  uint8_t n_ucaps = 0;
  uint8_t n_comports = 0;
  uint8_t n_str_types = 0;
  uint8_t n_prog_outs = 0;
  uint16_t flags = 0;

  // The texts up to their terminating zero (or the field's end).
  std::string SwName() const { return Text(sw_name); }
  std::string ModelName() const { return Text(model_name); }
  std::string SerialNumber() const { return Text(serial_number); }
  std::string EpldName() const { return Text(epld_name); }
  bool HasFeature(unsigned bit) const { return bit < 32 && (features >> bit & 1u) != 0; }

  // `b` holds at least kSize bytes.
  static ReceiverInfo Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  bool operator==(const ReceiverInfo&) const = default;

 private:
  template <size_t N>
  static std::string Text(const std::array<char, N>& field) {
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field.data(), n);
  }
};

// One serial string type, 40 bytes: the mask of the string modes it supports (bit i = mode i of
// the string mode table) and its name as the clock reports it.
struct StringTypeEntry {
  static constexpr size_t kSize = 40;

  uint32_t modes = 0;
  std::array<char, 36> name{};  // zero-terminated; the bytes behind the name are kept as they are

  std::string Name() const;
  static StringTypeEntry Decode(std::span<const uint8_t> b);
  void Encode(std::span<uint8_t> b) const;
  bool operator==(const StringTypeEntry&) const = default;
};

// The program keeps the entries under this name.
using StringTypeInfo = StringTypeEntry;

inline constexpr size_t kStringTypeCount = 32;
using StringTypeTable = std::array<StringTypeEntry, kStringTypeCount>;

// Applies one 0x0016 reply (u16 index, then the 40-byte entry) to the table. Every reply that
// carries the index marks the port settings as known; the entry is stored only when the index is
// below 32 and the 40 bytes are there. A reply without the full index changes nothing. Returns
// true when an entry was stored.
bool ApplyStringTypeReply(std::span<const uint8_t> payload, std::span<StringTypeEntry> table,
                          bool& port_settings_known);

// "[unknown]" for type 0 and for every type of 10 or more.
std::string_view OscillatorTypeName(unsigned type);
inline constexpr size_t kOscillatorTypeCount = 10;
extern const std::array<std::string_view, kOscillatorTypeCount> OscillatorTypeNames;

// The name of feature bit `bit`; "Unknown Feature" for bits 26 to 31 (and anything above).
std::string_view FeatureName(unsigned bit);
inline constexpr size_t kKnownFeatureCount = 26;
extern const std::array<std::string_view, kKnownFeatureCount> FeatureNames;

}  // namespace quartell::link
