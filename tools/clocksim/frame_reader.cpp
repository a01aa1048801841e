/*
 * Builds outgoing frames and turns an incoming byte stream into frame, drop and text events.
 * FrameBytes puts a 0x01 start byte before an 8-byte header (code, payload length, payload sum,
 * header sum) and the payload. With a key, it first encrypts that plain frame and sends it as the
 * payload of an encrypted frame. FrameReader::Feed reads one byte at a time: outside a frame it
 * gathers printable text, and after a start byte it reads the header and then the payload.
 * FrameDone checks each finished frame and hands encrypted ones to Unwrap.
 */
#include "clocksim/frame_reader.h"

#include <algorithm>

#include "clocksim/codes.h"
#include "clocksim/wire.h"

namespace quartell::clocksim {

// The total is kept in 32 bits and cut to its low 16, so it wraps around: bytes FF 02 give 0x0101.
uint16_t FrameSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum & 0xFFFF);
}

namespace {

constexpr size_t kHeader = 8;

// Header (cmd, len, payload sum, header sum) and payload, without the start byte.
std::vector<uint8_t> HeaderAndPayload(uint16_t cmd, std::span<const uint8_t> payload) {
  std::vector<uint8_t> f(kHeader + payload.size(), 0);
  PutU16(f, 0, cmd);
  PutU16(f, 2, static_cast<uint16_t>(payload.size()));
  PutU16(f, 4, FrameSum(payload));
  // The header sum covers only the first six header bytes, so it is computed after the code,
  // length and payload sum are in place.
  PutU16(f, 6, FrameSum(std::span<const uint8_t>(f).first(6)));
  std::copy(payload.begin(), payload.end(), f.begin() + kHeader);
  return f;
}

}  // namespace

std::vector<uint8_t> FrameBytes(uint16_t cmd, std::span<const uint8_t> payload,
                                const SendKey* key) {
  std::vector<uint8_t> frame = HeaderAndPayload(cmd, payload);
  if (key) {
    // Pads the plain frame with zeros to whole 16-byte blocks: a 3-byte payload gives 11 bytes,
    // padded to 16. The inner length field tells the receiver where the real payload ends.
    frame.resize((frame.size() + 15) / 16 * 16, 0);
    key->cipher.Encrypt(key->vector, frame);
    std::vector<uint8_t> outer(key->vector.begin(), key->vector.end());
    outer.insert(outer.end(), frame.begin(), frame.end());
    // The outer payload is the 16-byte vector followed by the ciphertext; in the example it is 32
    // bytes, and 40 with its own header.
    frame = HeaderAndPayload(kCodeEncrypted, outer);
  }
  // The start byte is added only here, so the encrypted inner frame carries none.
  frame.insert(frame.begin(), 0x01);
  return frame;
}

void FrameReader::SetKey(std::optional<Block> key) {
  if (key)
    cipher_.emplace(*key);
  else
    cipher_.reset();
}

void FrameReader::Reset() {
  have_ = 0;
  wanted_ = 0;
  in_payload_ = false;
  text_.clear();
}

void FrameReader::Feed(std::span<const uint8_t> bytes, std::vector<RxEvent>& out) {
  for (uint8_t b : bytes) {
    // Outside a frame, printable bytes build a text line, kept only up to kMaxText characters. LF
    // or 0x03 ends the line, and a start byte ends it and arms an 8-byte header read. Other
    // control bytes are ignored.
    if (wanted_ == 0) {
      if (b == 0x01) {
        FlushText(out);
        have_ = 0;
        wanted_ = 8;
        in_payload_ = false;
      } else if (b == 0x0A || b == 0x03) {
        FlushText(out);
      } else if (b >= 0x20 && b < 0x7F) {
        if (text_.size() < kMaxText) text_.push_back(static_cast<char>(b));
      }
      continue;
    }
    frame_[have_++] = b;
    // wanted_ counts down the bytes still due; at zero, either the header or the payload is
    // complete.
    if (--wanted_ > 0) continue;
    if (!in_payload_) {
      std::span<const uint8_t> h(frame_.data(), 8);
      if (FrameSum(h.first(6)) != GetU16(h, 6)) {
        out.push_back({RxEvent::Kind::kDrop, GetU16(h, 0), {}, false, "hdr-csum", {}});
        // After a drop wanted_ is 0, so the bytes left from the bad frame are read as text or
        // skipped until the next start byte.
        continue;
      }
      size_t len = GetU16(h, 2);
      // This bound keeps the payload inside frame_, which holds 8 + kMaxPayload bytes.
      if (len > kMaxPayload) {
        out.push_back({RxEvent::Kind::kDrop, GetU16(h, 0), {}, false, "too-long", {}});
        continue;
      }
      // A bare request has no payload and is finished at once.
      if (len == 0) {
        FrameDone(out);
        continue;
      }
      in_payload_ = true;
      wanted_ = len;
      continue;
    }
    FrameDone(out);
  }
}

void FrameReader::FrameDone(std::vector<RxEvent>& out) {
  std::span<const uint8_t> h(frame_.data(), 8);
  uint16_t cmd = GetU16(h, 0);
  size_t len = GetU16(h, 2);
  std::span<const uint8_t> payload(frame_.data() + 8, len);
  if (FrameSum(payload) != GetU16(h, 4)) {
    out.push_back({RxEvent::Kind::kDrop, cmd, {}, false, "data-csum", {}});
    return;
  }
  // Only the code bits are compared, so flag bits in cmd do not stop an encrypted frame from being
  // unwrapped.
  if ((cmd & kCodeMask) == kCodeEncrypted) {
    Unwrap(out);
    return;
  }
  out.push_back({RxEvent::Kind::kFrame, cmd, {payload.begin(), payload.end()}, false, {}, {}});
}

void FrameReader::Unwrap(std::vector<RxEvent>& out) {
  std::span<const uint8_t> h(frame_.data(), 8);
  uint16_t cmd = GetU16(h, 0);
  size_t len = GetU16(h, 2);
  if (!cipher_) {
    out.push_back({RxEvent::Kind::kDrop, cmd, {}, true, "no-key", {}});
    return;
  }
  // The payload must hold the 16-byte vector plus at least one whole block: length 32 passes, 40
  // and 16 fail.
  if (len < 16 + 8 || (len - 16) % 16 != 0) {
    out.push_back({RxEvent::Kind::kDrop, cmd, {}, true, "cipher-length", {}});
    return;
  }
  std::vector<uint8_t> inner(frame_.begin() + 8 + 16, frame_.begin() + 8 + len);
  Block vector{};
  std::copy_n(frame_.begin() + 8, vector.size(), vector.begin());
  cipher_->Decrypt(vector, inner);
  std::span<const uint8_t> ih(inner.data(), 8);
  size_t ilen = GetU16(ih, 2);
  // The inner length is checked against the decrypted size before its payload is summed, because
  // zero padding can make inner longer than 8 + ilen.
  if (FrameSum(ih.first(6)) != GetU16(ih, 6) || 8 + ilen > inner.size() ||
      FrameSum(std::span<const uint8_t>(inner).subspan(8, ilen)) != GetU16(ih, 4)) {
    out.push_back({RxEvent::Kind::kDrop, cmd, {}, true, "inner-csum", {}});
    return;
  }
  out.push_back({RxEvent::Kind::kFrame,
                 GetU16(ih, 0),
                 std::vector<uint8_t>(inner.begin() + 8, inner.begin() + 8 + ilen),
                 true,
                 {},
                 {}});
}

void FrameReader::FlushText(std::vector<RxEvent>& out) {
  if (text_.empty()) return;
  out.push_back({RxEvent::Kind::kText, 0, {}, false, {}, text_});
  text_.clear();
}

}  // namespace quartell::clocksim
