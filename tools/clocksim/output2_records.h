// The records of the synthesizer, IRIG output, GPIO and HaveQuick output as the simulated clock
// keeps them: what it starts with, and the limits it applies to a write before storing it, so
// that what is read back is what a clock would have made of the write.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quartell::clocksim::output2 {

// Synthesizer (0x0009, 6 bytes): 1,000 MHz, phase 0.
std::vector<uint8_t> SynthesizerRecord();
// The synthesizer record stored for a write: a range beyond 5 is refused (nothing stored), the
// frequency held to 9999 (1000 in range 5), the phase to -3600..3600.
bool LimitSynthesizer(std::span<const uint8_t> write, std::vector<uint8_t>& stored);

// IRIG output info (0x001B, 8 bytes): IEEE1344, every code of the table supported.
std::vector<uint8_t> IrigInfoRecord();
// An IRIG settings write (0x0014, 4 bytes): a code the clock does not support is not taken; the
// flags keep their two bits.
void ApplyIrigWrite(std::vector<uint8_t>& info, std::span<const uint8_t> write);

// GPIO summary (0x002F) and one info record (0x0030, 80 bytes) per GPIO: one of every hardware
// type, a frequency input, a frequency output, a fixed frequency output, a BITS input and a
// BITS output.
std::vector<uint8_t> GpioSummaryRecord();
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> GpioInfoRecords();
// A GPIO settings write (0x0031 without its index) applied to the GPIO's info record: a type
// other than the hardware's is refused, a fixed frequency or line format the GPIO lacks is not
// taken, the slip is held to 3 cycles and the Sa bit to 4..8.
void ApplyGpioWrite(std::vector<uint8_t>& info, std::span<const uint8_t> settings);

// HaveQuick output info (0x003E, 24 bytes): HaveQuick I, every format, both options.
std::vector<uint8_t> HaveQuickInfoRecord();
// A HaveQuick settings write (0x003D, 16 bytes): a format the clock lacks is not taken, options
// it lacks are cleared.
void ApplyHaveQuickWrite(std::vector<uint8_t>& info, std::span<const uint8_t> write);

}  // namespace quartell::clocksim::output2
