// The simulated clock itself, without any input or output: a store of every record the clock
// keeps, the answers to requests and writes, and the traffic a real clock sends unasked every
// second (time, receiver status, satellites, antenna, long-wave and changeover unit status).
// Time is passed in, so tests can drive it without waiting.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clocksim/multiref_records.h"
#include "clocksim/options.h"

namespace quartell::clocksim {

struct Frame {
  uint16_t cmd = 0;
  std::vector<uint8_t> payload;
};

class ClockModel {
 public:
  // `now` is the start time in seconds since 1970 (UTC).
  ClockModel(const Options& options, double now);

  // A frame from the program (LAN module codes excluded). Replies are appended to `out`.
  void Handle(uint16_t cmd, std::span<const uint8_t> payload, double now, std::vector<Frame>& out);

  // What the clock sends unasked at the start of second `now`.
  void Second(double now, std::vector<Frame>& out);

  // The enforced connection ("DFC" on the serial line) brings COM0 back to 19200 baud 8N1.
  void ResetCom0();

  // The baud rate COM0, the port of the link to the PC, runs at. Both records that describe COM0
  // (0x0008 and port 0 of 0x0017) show it and its framing; writing either changes it.
  uint32_t Com0Baud() const { return com0_baud_; }

  // A line of diagnostic text the clock prints between frames now and then (with its CR LF).
  std::string TextLine();

  // What a request for `code` (with `index` for indexed codes) is answered with, if anything.
  std::optional<std::vector<uint8_t>> Read(uint16_t code, uint16_t index, double now);

  // The model word of the receiver information (0 for the older clocks).
  uint16_t ModelWord() const { return model_word_; }
  const std::string& ModelName() const { return model_name_; }
  bool Synchronised(double now) const;
  // A fault that comes and goes while the clock runs: the antenna cut (the lock goes with it)
  // or connected again.
  void SetAntennaFault(bool on) { o_.antenna_fault = on; }
  int StatusLength() const { return status_length_; }

  // The clock's time in seconds since 1970 (UTC): the host's, moved by "Set Time from PC".
  double ClockTime(double now) const { return now + time_adjust_; }

 private:
  struct Satellite {
    int prn = 0;
    double period = 0;  // seconds for a full elevation cycle
    double phase = 0;
    double azimuth0 = 0;
    double azimuth_rate = 0;  // degrees per second
  };
  struct SkySat {
    int prn = 0;
    double elevation = 0;
    double azimuth = 0;
    int doppler = 0;
    bool tracked = false;
  };

  void InitUserParameters();
  void InitSystemParameters();
  void Store(uint16_t code, uint16_t index, std::vector<uint8_t> record);
  std::vector<uint8_t>* Stored(uint16_t code, uint16_t index);
  void Write(uint16_t code, std::span<const uint8_t> payload, double now);
  void Command(uint16_t code, double now);
  bool IsIndexed(uint16_t code) const;
  void SetCom0(uint32_t baud, const std::string& framing);

  std::vector<uint8_t> TimeRecord(uint16_t channel, double clock_time, uint16_t status) const;
  std::vector<uint8_t> ReceiverStatus(double now);
  std::vector<uint8_t> ReceiverInfoRecord() const;
  std::vector<uint8_t> StringTypeEntry(uint16_t index) const;
  std::vector<SkySat> Sky(double now, const std::vector<Satellite>& constellation) const;
  // The computed position: the antenna's, moved by the slow wander and by noise.
  std::array<double, 3> Ecef(double noise_m, double now);
  int ReceiverMode(double now) const;
  uint16_t TimeStatus(double now) const;
  bool DaylightSaving(double utc) const;

  Options o_;
  uint16_t model_word_ = 0;
  std::string model_name_;
  uint32_t features_ = 0;
  int status_length_ = 372;
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> store_;
  uint32_t com0_baud_ = 19200;
  std::string com0_framing_ = "8N1";

  double time_adjust_ = 0;
  double boot_time_ = 0;
  int boot_mode_ = 36;  // cold boot after power-up
  std::mt19937 rng_;
  std::vector<Satellite> gps_;
  std::vector<Satellite> glonass_;
  std::array<double, 3> ecef_{};
  std::array<double, 3> raw_noise_{};
  std::array<double, 3> filtered_noise_{};
  double last_capture_ = -1e9;
  std::vector<uint8_t> capture_;
  int capture_channel_ = 0;
  int rotate_ = 0;  // which channels and satellites this second's frames describe
  int text_index_ = 0;
  int dac_drift_ = 0;
  uint16_t scu_control_ = 0x2000;  // remote mode, clock 1 master, messages from clock 1
  int stall_count_ = 0;            // requests of the stalling code so far (--stall)

  std::optional<MultiRefSources> multiref_;  // with --multiref
};

// The identification text as the older clocks send it: every 4-byte group in reverse order.
std::array<uint8_t, 16> EncodeIdentText(const std::string& text);

}  // namespace quartell::clocksim
