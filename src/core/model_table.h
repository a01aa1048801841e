// The product list of the clock family: which model a serial number's leading product code
// stands for. The status display checks serial numbers against it and derives the device
// variant of clocks that do not send receiver information.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quartell::core {

struct ModelTableRow {
  std::string_view code;  // four characters; empty in the first rows (models without a code)
  std::string_view name;
};

inline constexpr size_t kModelTableRows = 62;
extern const std::array<ModelTableRow, kModelTableRows> ModelTable;

// The model name of a product code (exactly the four characters, compared as they are).
std::optional<std::string_view> FindModel(std::string_view code);

// Serial numbers shorter than this never carry a product code.
inline constexpr size_t kMinSerialLength = 12;
// The part of a serial number that is checked and shown.
inline constexpr size_t kSerialTextSize = 16;

enum class SerialCheck {
  kFound,      // the code is known as it stands
  kReordered,  // the code is known once each 4-byte group is read backwards
  kUnknown,
};

struct SerialNumberResult {
  std::string text;  // what to show: the original text, or the reordered one
  SerialCheck check = SerialCheck::kUnknown;
};

// Reverses the byte order inside each of the first four 4-byte groups of the text taken as a
// 16-byte zero-padded field, and reads the result up to its first zero.
std::string ReverseGroups(std::string_view text);

// Looks the serial number (cut to 16 characters) up by its first four characters, and, failing
// that, once more after ReverseGroups.
SerialNumberResult CheckSerialNumber(std::string_view serial);

// The device variant an identification text stands for (0 other, 1 ZRT714, 2 ZRT718; the
// program context names them kVariantOther, kVariantZRT714, kVariantZRT718): a text that begins
// with a letter is compared itself, any other text by the model name of its first four
// characters. '-' characters of the compared text are ignored, and the text only has to begin
// with "ZRT714" or "ZRT718".
int DeviceVariantOf(std::string_view ident);

}  // namespace quartell::core
