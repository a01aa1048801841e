/*
 * Records link traffic to a pcapng file. Create opens the file and writes the section header.
 * Attach adds the single interface description and hooks the recorder into a Terminal as its
 * observer, and Frame turns each reported frame into an enhanced packet block. Blocks gather in
 * pending_ and reach the file in Flush, which runs by size or elapsed time in Frame and Idle, and
 * in Close and the destructor. A write error closes the file through Fail, leaving a message in
 * failure_ that Tell hands to on_failure once.
 */
#include "link/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "link/bytes.h"
#include "link/codes.h"
#include "link/comport.h"
#include "link/pcapng.h"

#ifndef QUARTELL_VERSION
// Names the program version in the section header when the build gives none.
#define QUARTELL_VERSION "unknown"
#endif

namespace quartell::link {

std::unique_ptr<Recorder> Recorder::Create(const std::string& path, std::string& error,
                                           Clock clock) {
  // O_TRUNC empties an existing file, so each recording starts a fresh capture.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot record to " + path + ": " + std::strerror(errno) +
            "; give a file in a folder you may write to";
    return nullptr;
  }
  // With no clock given, the stamps come from the system clock.
  if (!clock) clock = [] { return std::chrono::system_clock::now(); };
  std::unique_ptr<Recorder> r(new Recorder(path, fd, std::move(clock)));
  r->Append(pcapng::SectionHeader(std::string("quartell ") + QUARTELL_VERSION));
  // Writing at once makes a file that opens but takes no data fail here, with its reason, rather
  // than mid-session.
  r->Flush();
  if (r->Failed()) {
    error = r->failure_;
    return nullptr;
  }
  return r;
}

Recorder::Recorder(std::string path, int fd, Clock clock)
    : path_(std::move(path)), fd_(fd), clock_(std::move(clock)), last_flush_(clock_()) {}

Recorder::~Recorder() {
  Flush();
  // After a failure, Fail has already closed the descriptor and set it to -1, so it is not closed
  // twice.
  if (fd_ >= 0) ::close(fd_);
}

void Recorder::Attach(Terminal& link, const std::string& description) {
  if (Failed()) return;
  // Only the first Attach adds an interface block; every packet is recorded as interface 0.
  if (!described_) {
    Append(pcapng::InterfaceDescription(description));
    described_ = true;
  }
  link.SetObserver(this);
}

void Recorder::Frame(bool sent, std::span<const uint8_t> frame) {
  // A frame shorter than the 8-byte header has no code or length to read.
  if (Failed() || frame.size() < 8) return;
  std::vector<uint8_t> data;
  data.reserve(frame.size() + 1);
  // The start byte is put back in front, so the record matches what went over the line: the header
  // lies at data[1..8] and the payload starts at data[9].
  data.push_back(static_cast<uint8_t>(Terminal::kStartByte));
  data.insert(data.end(), frame.begin(), frame.end());
  const std::span<uint8_t> header(data.data() + 1, 8);
  const uint16_t len = GetU16(header, 2);
  if ((GetU16(header, 0) & kCodeMask) == kCodePassword && len > 0) {
    // The password never reaches the file: the record is blanked, and its checksums are made
    // again so that they give away nothing of it either.
    std::fill(data.begin() + 9, data.end(), uint8_t{0});
    // A payload of zeros sums to 0, so 0 is its correct payload checksum; the header checksum over
    // bytes 0..5 is then computed again.
    PutU16(header, 4, 0);
    PutU16(header, 6, FrameChecksum(header.data(), 6));
  }
  const auto now = clock_();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
  Append(pcapng::EnhancedPacket(static_cast<uint64_t>(micros.count()),
                                sent ? pcapng::Direction::kOutbound : pcapng::Direction::kInbound,
                                data));
  // Example: once the gathered blocks reach 65536 bytes they are written at once, however recent
  // the last flush.
  if (pending_.size() >= kFlushSize || now - last_flush_ >= kFlushEvery) Flush();
}

void Recorder::Idle() {
  // Covers quiet periods in which no Frame arrives to trigger the one-second flush.
  if (!Failed() && clock_() - last_flush_ >= kFlushEvery) Flush();
  Tell();
}

void Recorder::Tell() {
  if (failure_.empty()) return;
  // The text is moved out and failure_ cleared before the call, so a handler that reaches Tell
  // again finds nothing to tell.
  const std::string line = std::move(failure_);
  failure_.clear();
  if (on_failure) on_failure(line);
}

void Recorder::Close() {
  Flush();
  Tell();
}

void Recorder::Append(const std::vector<uint8_t>& block) {
  pending_.insert(pending_.end(), block.begin(), block.end());
}

void Recorder::Flush() {
  // The time is reset even when nothing is written, so a failed recording does not retry on every
  // Idle.
  last_flush_ = clock_();
  if (Failed()) return;
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    // An interrupted write is retried with the same remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes no bytes sets no errno of its own, so it is reported as ENOSPC.
      Fail(n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
}

void Recorder::Fail(int err) {
  ::close(fd_);
  fd_ = -1;
  // The unwritten blocks are dropped and their memory released, since nothing will write them any
  // more.
  pending_.clear();
  pending_.shrink_to_fit();
  failure_ = "the recording " + path_ + " stopped: " + std::strerror(err) +
             "; it holds what came before, the session goes on unrecorded";
}

std::string DescribeSerialLink(const SerialSettings& settings) {
  std::string text = "serial " + settings.port_name;
  // A COM name may stand for any device: name the one it leads to.
  if (const auto device = ResolvePortName(settings.port_name, ".")) {
    std::error_code ec;
    // canonical follows links to the real device; when it fails, the unresolved path is shown
    // instead.
    const auto real = std::filesystem::canonical(*device, ec);
    text += " (" + (ec ? device->string() : real.string()) + ")";
  }
  text += " " + std::to_string(settings.baud) + " baud " + settings.data_bits + settings.parity +
          settings.stop_bits;
  return text;
}

std::string DescribeNetworkLink(const NetworkSettings& settings) {
  return "LAN module " + settings.ip + " port " + std::to_string(settings.port);
}

}  // namespace quartell::link
