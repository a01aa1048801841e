// The PC serial port under the names the setup record stores ("COM1", "COM2", ...).
#pragma once

#include <termios.h>

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/settings.h"
#include "link/transport.h"

namespace quartell::link {

// The device a port name stands for. An entry of exactly that name in `dir` that is a symbolic
// link or a device wins, so the operator can give any device a COM name (a /dev/serial/by-id path,
// a USB adapter, a test pseudo-terminal). Otherwise "COMn" is /dev/ttyS(n-1), "USBn" /dev/ttyUSBn
// and "ACMn" /dev/ttyACMn. Returns nothing for a name that fits none of these.
std::optional<std::filesystem::path> ResolvePortName(const std::string& name,
                                                     const std::filesystem::path& dir);

// True when `name` resolves (as ResolvePortName does) to a path that leads to a character device
// now: a port that went away is back once this holds again. With `was` (the path the port had),
// only that same path counts: a COM name given to a USB adapter by a link in `dir` must not fall
// back on the built-in serial port of that number while the link is missing.
bool PortPresent(const std::string& name, const std::filesystem::path& dir,
                 const std::filesystem::path& was = {});

// The line speed of a baud rate, or nothing for a rate the port cannot run.
std::optional<speed_t> LineSpeedFor(uint32_t baud);

// The line settings applied to `current`: raw 8-bit transfer, the baud rate, data bits, parity and
// stop bits of `settings`, no hardware or output XON/XOFF flow control, reads that never wait.
// Everything else (input XON/XOFF, parity checking) keeps the value it had.
termios LineSettings(const termios& current, const SerialSettings& settings);

class Comport : public Transport {
 public:
  struct InitException : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Opens the port for this program alone, resolving the name in the working directory first,
  // and configures it; raises InitException when the port is absent, held or not a serial line.
  explicit Comport(const SerialSettings& settings);
  Comport(const SerialSettings& settings, const std::filesystem::path& name_dir);
  ~Comport() override;
  Comport(const Comport&) = delete;
  Comport& operator=(const Comport&) = delete;

  // Applies new line settings to the open port and drops whatever is queued either way. Raises
  // InitException only when the port no longer answers as a serial line.
  void Configure(const SerialSettings& settings);

  // A read or write that finds the device gone (EIO, ENODEV, ENXIO: a USB adapter pulled, the
  // other side of a pseudo-terminal closed) or the device's name leading elsewhere or nowhere
  // marks the port failed: it carries nothing any more.
  int Read(uint8_t* buf, int max) override;
  int Write(const uint8_t* buf, int count) override;
  bool Failed() const override { return failed_; }

  // The settings the driver holds now, as it reports them.
  termios CurrentSettings() const;
  const std::filesystem::path& Device() const { return device_; }
  int Fd() const { return fd_; }
  int Descriptor() const override { return fd_; }

  // How long one write waits for room in the driver's output queue before it gives up.
  static constexpr int kWriteStallMs = 200;

 protected:
  // Line error counters (framing, parity, overrun, break, buffer overrun) as the driver keeps
  // them; drivers without counters (pseudo-terminals) report no errors. Virtual so that a test
  // can stand in for a driver that counts errors.
  using ErrorCounts = std::array<int, 5>;
  virtual std::optional<ErrorCounts> ReadErrorCounts() const;

 private:
  // True when the driver has counted a line error that no read has reported yet.
  bool LineErrorPending() const;
  // The same, and marks the error as reported.
  bool TakeLineError();
  // Marks the port failed when `error` says the device is gone; true if it did.
  bool FailOn(int error);
  // True when the device's name no longer leads to the device this port has open.
  bool NodeGone() const;

  int fd_ = -1;
  bool failed_ = false;
  std::filesystem::path device_;
  std::filesystem::path node_;  // device_ made absolute: the working directory may change
  ErrorCounts seen_errors_{};
  bool has_error_counts_ = true;
};

}  // namespace quartell::link
