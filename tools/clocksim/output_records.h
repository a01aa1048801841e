// The simulated clock's serial ports, pulse outputs, pulse timer programs and output enable
// flags: what each one offers, and how a write is taken within those limits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quartell::clocksim {

// The port record (0x0017) of port `port` as the clock starts with it: each port offers its own
// rates, framings and string types. `string_types` is how many types the clock has.
std::vector<uint8_t> InitialSerialPort(int port, int string_types);

// Takes a port write (0x0018) into the stored port record: a rate, framing or string type the port
// does not offer is not taken, nor a mode the string type does not allow (`type_modes` gives the
// mode mask of each of the clock's string types); the field keeps what it had. The two unused
// fields are stored as 0.
void ApplySerialPortWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write,
                          std::span<const uint32_t> type_modes);

// The pulse output record (0x0019) of output `output`: the outputs differ in their modes, the COM
// ports they may copy and their choices. `com_ports` is how many serial ports the clock has.
std::vector<uint8_t> InitialPulseOutput(int output, int com_ports);

// Takes a pulse output write (0x001A): a mode the output does not offer, a COM port it may not
// copy or a switching time that is no time of day is not taken; a pulse length of 0 becomes 1;
// flags for choices the output does not offer are cleared.
void ApplyPulseOutputWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write);

// The pulse timer program (0x000E) of channel 0..2 of the older clocks.
std::vector<uint8_t> InitialTimerProgram(int channel);

// Takes a timer program write when its mode word is one the clock knows; a pulse length of 0
// becomes 1 and times that are no time of day keep the stored ones. False when refused.
bool ApplyTimerProgramWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write);

// Takes the enable flags (0x000C): serial and pulses 0 or 3, synthesizer 0 or 1 (others keep what
// was stored); offset 4 always holds 7.
void ApplyEnableFlagsWrite(std::vector<uint8_t>& record, std::span<const uint8_t> write);

}  // namespace quartell::clocksim
