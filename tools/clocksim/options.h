// Command line of the simulated clock: what it pretends to be, where it listens, what goes wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quartell::clocksim {

enum class ProfileKind {
  kGps,     // GPS clock with receiver information
  kGnss,    // GPS/GLONASS clock with receiver information
  kZrt714,  // older clock without receiver information, three pulse timer programs
  kZrt718,  // older clock without receiver information, with synthesizer
  kQlw,     // long-wave correlation receiver
};

struct Options {
  // Network side: the LAN module.
  bool tcp = true;
  std::string tcp_address = "127.0.0.1";
  uint16_t tcp_port = 10001;  // 0 = let the system choose
  bool udp = true;
  uint16_t udp_port = 30718;  // 0 = let the system choose
  std::string password = "tarvenol";

  // Serial side: a pseudo-terminal.
  bool pty = true;
  std::string link_path;  // symlink to the pty's slave device, empty = none

  // The clock.
  ProfileKind profile = ProfileKind::kGps;
  int com_ports = 2;
  int prog_outputs = 3;
  int string_types = 4;
  int channels = 12;
  std::optional<uint32_t> features;  // receiver information feature bits; profile default if unset
  int oscillator = 4;                // oscillator type code
  int rb_calibration = 900;          // seconds a rubidium oscillator stays uncalibrated
  std::string model_name;            // identification text; profile default if empty
  std::string serial_number = "314000012345";
  int status_length = 0;            // 350, 372 or 942; 0 = profile default
  bool zero_receiver_info = false;  // older clocks answer 0x0015 with a record of model word 0
  bool scu = false;
  // Multi-reference sources: slots (0 = the fixed four of the default clock), priority slots,
  // and the cycle in seconds of their jumps and failures.
  int multiref_slots = 0;
  int multiref_priorities = 0;
  double multiref_period = 60.0;
  int sync_after = 3;  // seconds from start (or restart) until the clock is synchronised
  bool antenna_fault = false;
  double latitude = 47.0707;  // degrees
  double longitude = 15.4395;
  double altitude = 365.0;  // metres
  bool quiet = false;       // no spontaneous traffic at all
  int text_every = 20;      // seconds between plain text lines, 0 = none
  uint32_t seed = 1;
  int sky_speed = 1;  // how many times faster than real satellites move across the sky

  // Faults, all off when 0.
  int drop_every = 0;       // drop every Nth frame the clock sends
  int corrupt_every = 0;    // damage one byte of every Nth frame the clock sends
  int delay_ms = 0;         // hold every frame the clock sends this long
  int mute_after = 0;       // stop sending after this many frames received on a connection
  int close_after = 0;      // close the connection after this many frames received on it
  int flood = 0;            // bytes per second of extra valid time records to every peer
  uint16_t stall_code = 0;  // stop answering requests of this code ...
  int stall_after = 0;      // ... once this many of them have been answered
  // Writes of these codes are taken as usual but not kept: the read-back shows the old record.
  std::vector<uint16_t> ignore_writes;

  // Play recordings of sessions back instead of simulating (pcapng files of the program's),
  // as one.
  std::vector<std::string> replay_paths;

  // Log.
  std::string log_path;  // empty = standard output
  bool log_tx = false;
};

// The text `clocksim --help` prints.
std::string HelpText();

struct ParseResult {
  Options options;
  bool help = false;
  std::string error;  // non-empty when the command line is wrong
};

ParseResult ParseOptions(const std::vector<std::string>& args);

const char* ProfileName(ProfileKind kind);

}  // namespace quartell::clocksim
