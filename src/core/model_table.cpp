/*
 * Looks product codes up in ModelTable and uses them to check serial numbers and to tell device
 * variants apart. CheckSerialNumber tries the text as it stands and then with each 4-byte group
 * reversed. DeviceVariantOf maps an identification text, or the model name of its leading code, to
 * one of three variant numbers.
 */
#include "core/model_table.h"

#include <algorithm>
#include <cctype>

namespace quartell::core {

// Our own numbering of the family's products: the first two digits name the product line, the
// last two the build. The rows without a code are models that were sold before serial numbers
// carried one.
const std::array<ModelTableRow, kModelTableRows> ModelTable = {{
    {"", "ZRT700"},          {"", "ZRT700/S"},        {"", "ZRT700/T"},
    {"", "ZRT700/X"},        {"3101", "ZRT701"},      {"3102", "ZRT701/LAN"},
    {"3103", "ZRT701/HS"},   {"3110", "ZRT702"},      {"3111", "ZRT702/LAN"},
    {"3120", "ZRT703"},      {"3121", "ZRT703/OCXO"}, {"3130", "ZRT704"},
    {"3131", "ZRT704/IRIG"}, {"3140", "ZRT705"},      {"3141", "ZRT705/DUAL"},
    {"3150", "ZRT706"},      {"3160", "ZRT707"},      {"3161", "ZRT707/LAN"},
    {"3170", "ZRT708"},      {"3180", "ZRT709"},      {"3181", "ZRT709/RB"},
    {"3210", "ZRT710"},      {"3211", "ZRT710/LAN"},  {"3220", "ZRT711"},
    {"3230", "ZRT712"},      {"3231", "ZRT712/OCXO"}, {"3240", "ZRT713"},
    {"3250", "ZRT714"},      {"3251", "ZRT714/LAN"},  {"3252", "ZRT714/HS"},
    {"3253", "ZRT-714/S"},   {"3260", "ZRT715"},      {"3270", "ZRT716"},
    {"3271", "ZRT716/IRIG"}, {"3280", "ZRT717"},      {"3290", "ZRT718"},
    {"3291", "ZRT718/LAN"},  {"3292", "ZRT718/SYN"},  {"3293", "ZRT-718/GLN"},
    {"3310", "ZRT719"},      {"3320", "ZRT720"},      {"3321", "ZRT720/LAN"},
    {"3330", "ZRT721"},      {"3340", "ZRT722"},      {"3341", "ZRT722/GLN"},
    {"3350", "ZRT723"},      {"3360", "ZRT724"},      {"3361", "ZRT724/RB"},
    {"3370", "ZRT725"},      {"3380", "ZRT726"},      {"3390", "ZRT727"},
    {"3410", "ZRT728"},      {"3420", "ZRT729"},      {"3430", "ZRT730"},
    {"3431", "ZRT730/MRS"},  {"3440", "ZRT731"},      {"3450", "ZRT732"},
    {"3510", "QLW701"},      {"3520", "QLW702"},      {"3530", "QLW710"},
    {"3540", "QLW180"},      {"3550", "QLW180/LAN"},
}};

std::optional<std::string_view> FindModel(std::string_view code) {
  // Rows with an empty code can never match, since only four-character codes get past this check.
  if (code.size() != 4) return std::nullopt;
  for (const auto& row : ModelTable) {
    if (row.code == code) return row.name;
  }
  return std::nullopt;
}

std::string ReverseGroups(std::string_view text) {
  // Example: "ABCDEF" gives the field ABCDEF followed by zeros. The groups become DCBA, then two
  // zeros followed by FE, and reading stops at that first zero, so the result is "DCBA".
  char field[kSerialTextSize] = {};
  std::copy_n(text.begin(), std::min(text.size(), kSerialTextSize), field);
  for (size_t g = 0; g < kSerialTextSize; g += 4) {
    std::reverse(field + g, field + g + 4);
  }
  size_t n = 0;
  while (n < kSerialTextSize && field[n] != 0) ++n;
  return std::string(field, n);
}

namespace {

constexpr int kOther = 0;
constexpr int kZrt714 = 1;
constexpr int kZrt718 = 2;

bool CodeKnown(std::string_view text) {
  // A serial shorter than 12 characters is rejected before any lookup, even if its first four
  // characters form a known code.
  return text.size() >= kMinSerialLength && FindModel(text.substr(0, 4)).has_value();
}

bool BeginsWithPattern(std::string_view text, std::string_view pattern) {
  // Hyphens are skipped in the text only, and only until the whole pattern has matched. For
  // example, text "AB-CD" matches pattern "ABC", and whatever follows the match is not looked at.
  size_t p = 0;
  for (char c : text) {
    if (p == pattern.size()) break;
    if (c == '-') continue;
    if (c != pattern[p]) return false;
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

SerialNumberResult CheckSerialNumber(std::string_view serial) {
  std::string text(serial.substr(0, std::min(serial.size(), kSerialTextSize)));
  // The original text wins when both forms hold a known code. The unknown case also returns the
  // original text, not the reordered one.
  if (CodeKnown(text)) return {text, SerialCheck::kFound};
  std::string reordered = ReverseGroups(text);
  if (CodeKnown(reordered)) return {reordered, SerialCheck::kReordered};
  return {text, SerialCheck::kUnknown};
}

int DeviceVariantOf(std::string_view ident) {
  std::string_view compared = ident;
  // An empty text, or one starting with a digit or another non-letter, is judged by the model name
  // of its first four characters. Fewer than four characters, or an unknown code, gives kOther.
  if (ident.empty() || !std::isalpha(static_cast<unsigned char>(ident.front()))) {
    auto model = ident.size() >= 4 ? FindModel(ident.substr(0, 4)) : std::nullopt;
    if (!model) return kOther;
    compared = *model;
  }
  if (BeginsWithPattern(compared, "ZRT714")) return kZrt714;
  if (BeginsWithPattern(compared, "ZRT718")) return kZrt718;
  return kOther;
}

}  // namespace quartell::core
