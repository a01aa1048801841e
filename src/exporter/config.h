// The exporter's configuration file: the clocks it may probe, each under a name that Prometheus
// passes as the probe's target. Passwords stay in the files the entries name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quartell::exporter {

struct ClockTarget {
  std::string name;
  // Exactly one of the two: an IPv4 address of the clock's LAN module, or a serial device.
  std::string net;
  std::string serial;
  int baud = 19200;
  std::string framing = "8N1";
  std::string password_file;  // empty: the module's default password
  bool address_check = true;
  int line = 0;  // where the entry starts in its file (1-based), for messages
};

struct Config {
  std::vector<ClockTarget> clocks;
  const ClockTarget* Find(const std::string& name) const;
};

struct ConfigResult {
  std::optional<Config> config;
  std::string error;  // one line "FILE:LINE: what is wrong; what to do" when config is empty
};

// Reads and checks the whole file: YAML syntax, known keys only, one of net/serial per clock,
// unique names, readable password files. Nothing is half taken: any fault refuses the file.
ConfigResult LoadConfig(const std::filesystem::path& file);
// The same from text, with `origin` as the file name in messages; password files are looked up
// as they stand.
ConfigResult ParseConfig(const std::string& text, const std::string& origin);

}  // namespace quartell::exporter
