// The clock's side of the receive path. Unlike the program's receive engine it must see bare
// requests (frames without payload) too, and it tells why a frame was thrown away, for the log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/cipher.h"

namespace quartell::clocksim {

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
  void SetKey(std::optional<std::array<uint8_t, 16>> key);

  void Feed(std::span<const uint8_t> bytes, std::vector<RxEvent>& out);

  // Forgets a frame or text line begun but not finished (the key stays).
  void Reset();

 private:
  void FrameDone(std::vector<RxEvent>& out);
  void Unwrap(std::vector<RxEvent>& out);
  void FlushText(std::vector<RxEvent>& out);

  std::optional<link::Aes128> cipher_;
  std::array<uint8_t, 8 + kMaxPayload> frame_{};
  size_t have_ = 0;
  size_t wanted_ = 0;  // 0 = hunting for a start byte
  bool in_payload_ = false;
  std::string text_;
};

}  // namespace quartell::clocksim
