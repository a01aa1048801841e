// The clock's side of the frame format: a frame out, plain or wrapped in an encrypted frame, and
// the frames in. Unlike a program's receive engine the reader must see bare requests (frames
// without payload) too, and it tells why a frame was thrown away, for the log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clocksim/cfb.h"

namespace quartell::clocksim {

// The 16-bit sum of the bytes, each counted 0..255: both checksums of a frame.
uint16_t FrameSum(std::span<const uint8_t> bytes);

// The key and vector a session encrypts its frames with.
struct SendKey {
  Cfb128 cipher;
  Block vector{};
};

// A frame as it goes on the wire, start byte first: plain, or, with `key`, the frame (header
// and payload, zero-padded to whole blocks) encrypted behind the vector in a 0x0880 frame.
std::vector<uint8_t> FrameBytes(uint16_t cmd, std::span<const uint8_t> payload, const SendKey* key);

struct RxEvent {
  enum class Kind {
    kFrame,  // a good frame (unwrapped when it came encrypted)
    kDrop,   // a frame that was thrown away; `reason` says why
    kText,   // a line of text between frames
  };
  Kind kind = Kind::kFrame;
  uint16_t cmd = 0;  // with its flag bits
  std::vector<uint8_t> payload;
  bool encrypted = false;
  std::string reason;  // kDrop: hdr-csum, data-csum, too-long, no-key, cipher-length, inner-csum
  std::string text;    // kText
};

class FrameReader {
 public:
  static constexpr size_t kMaxPayload = 412;
  static constexpr size_t kMaxText = 80;

  // The key that encrypted frames are expected under; none = such frames are dropped.
  void SetKey(std::optional<Block> key);

  void Feed(std::span<const uint8_t> bytes, std::vector<RxEvent>& out);

  // Forgets a frame or text line begun but not finished (the key stays).
  void Reset();

 private:
  void FrameDone(std::vector<RxEvent>& out);
  void Unwrap(std::vector<RxEvent>& out);
  void FlushText(std::vector<RxEvent>& out);

  std::optional<Cfb128> cipher_;
  std::array<uint8_t, 8 + kMaxPayload> frame_{};
  size_t have_ = 0;
  size_t wanted_ = 0;  // 0 = hunting for a start byte
  bool in_payload_ = false;
  std::string text_;
};

}  // namespace quartell::clocksim
