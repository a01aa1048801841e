// The kinds of reference source a clock with several references can use, by their source type
// byte (bit i of a supported-types mask stands for type i); 255 marks an empty slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quartell::reference {

inline constexpr size_t kReferenceTypeCount = 16;
inline constexpr uint8_t kNoReferenceType = 255;

inline constexpr std::array<std::string_view, kReferenceTypeCount> ReferenceTypeNames = {
    "GPS",
    "10 MHz freq in",
    "PPS in",
    "10 MHz + PPS in",
    "IRIG",
    "NTP",
    "PTP (IEEE1588)",
    "PTP over E1",
    "Fixed Freq. in",
    "PPS plus string",
    "Var. freq. via GPIO",
    "(reserved)",
    "DCF77 QLW Receiver",
    "Long Wave Receiver",
    "GLONASS/GPS Receiver",
    "HaveQuick Input",
};

}  // namespace quartell::reference
