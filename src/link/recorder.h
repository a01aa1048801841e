// Records every frame the link sends and receives, in the clear (after decryption), with its
// time and direction, into a pcapng file that Wireshark opens with tools/wireshark/quartell.lua.
// Password records are blanked. Blocks are gathered in memory and written at least once a second;
// a failed write (a full disk) ends the recording with one message, never the session.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/settings.h"
#include "link/terminal.h"

namespace quartell::link {

class Recorder : public FrameObserver {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr std::chrono::milliseconds kFlushEvery{1000};
  static constexpr size_t kFlushSize = 64 * 1024;

  // Creates (or empties) `path` and writes the section header; nullptr and `error` (one line
  // naming the cause) when the file cannot be made. `clock` gives the time stamps (the system
  // clock when empty).
  static std::unique_ptr<Recorder> Create(const std::string& path, std::string& error,
                                          Clock clock = {});
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Makes `link` report its frames here; the first link named also names the recorded
  // interface. A recording that ended leaves the link alone.
  void Attach(Terminal& link, const std::string& description);

  void Frame(bool sent, std::span<const uint8_t> frame) override;
  void Idle() override;
  // Writes what is gathered now.
  void Flush();
  // Writes what is gathered and tells a failure at once: the end of the session.
  void Close();

  bool Failed() const { return fd_ < 0; }
  const std::string& Path() const { return path_; }
  // Told once, on the next Idle after a write failed: the line to show the operator.
  std::function<void(const std::string&)> on_failure;

 private:
  Recorder(std::string path, int fd, Clock clock);
  void Append(const std::vector<uint8_t>& block);
  void Fail(int err);
  void Tell();  // the failure, once

  std::string path_;
  int fd_ = -1;
  Clock clock_;
  bool described_ = false;
  std::vector<uint8_t> pending_;
  std::chrono::system_clock::time_point last_flush_;
  std::string failure_;  // waiting to be told
};

// What the recorded interface is called: the serial port with its line settings, or the LAN
// module's address.
std::string DescribeSerialLink(const SerialSettings& settings);
std::string DescribeNetworkLink(const NetworkSettings& settings);

}  // namespace quartell::link
