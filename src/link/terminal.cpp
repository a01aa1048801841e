/*
 * Frames, sends and receives records over a Transport. A frame is a start byte, an 8-byte header
 * (code, payload length, payload checksum, header checksum) and the payload. After SetSessionKey,
 * SendFrame wraps each plain frame in an outer frame: the encrypted code, the 16-byte vector and
 * the CFB-encrypted, zero-padded inner frame. Poll feeds the bytes it reads to the ByteStep state
 * machine and gives each complete frame to Deliver, which unwraps it and calls OnFrame; bytes
 * outside frames build text lines. The observer sees plain frames both ways, and poll_alive_ lets
 * Poll notice a handler that destroyed the Terminal.
 */
#include "link/terminal.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::link {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kVectorSize = 16;

// The vector must not be guessable, so it comes from the system's random source rather than a
// generator seeded with the clock.
void FillRandom(std::array<uint8_t, 16>& out) {
  // getrandom may return fewer bytes than asked, so it is called until all 16 are filled or it
  // fails.
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == out.size()) return;
  // Fallback: all 16 bytes are refilled from random_device, four per 32-bit draw, low byte first.
  std::random_device rd;
  for (size_t i = 0; i < out.size(); i += 4) {
    const uint32_t v = rd();
    for (size_t j = 0; j < 4; ++j) out[i + j] = static_cast<uint8_t>(v >> (8 * j));
  }
}

bool HeaderValid(std::span<const uint8_t> h) {
  // The header checksum covers bytes 0 to 5 (code, length and payload checksum) and is stored at
  // 6.
  return FrameChecksum(h.data(), 6) == GetU16(h, 6);
}

}  // namespace

// A 16-bit sum that wraps: the bytes 0xFF and 0x02 give 0x0101, and a count of 0 gives 0.
uint16_t FrameChecksum(const uint8_t* bytes, int16_t count) {
  uint16_t sum = 0;
  for (int16_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum;
}

Terminal::Terminal() = default;

Terminal::Terminal(LinkKind kind, std::unique_ptr<Transport> transport)
    : kind_(kind), open_(transport != nullptr), transport_(std::move(transport)) {}

Terminal::~Terminal() {
  // Tells a Poll further up the stack that the object is gone.
  if (poll_alive_ != nullptr) *poll_alive_ = false;
  if (OnDestroy) OnDestroy();
}

void Terminal::SetTxHeader(uint16_t cmd, uint16_t len) {
  std::span<uint8_t> frame(TxFrame(), kHeaderSize);
  PutU16(frame, 0, cmd);
  PutU16(frame, 2, len);
}

void Terminal::SendRecord(uint16_t cmd, std::span<const uint8_t> record) {
  const size_t room = encrypted_ ? kTxMaxEncryptedPayload : kTxMaxPlainPayload;
  // A record that does not fit is dropped, and nothing is sent.
  if (record.size() > room) return;
  std::copy(record.begin(), record.end(), TxPayload().begin());
  SetTxHeader(cmd, static_cast<uint16_t>(record.size()));
  SendFrame();
}

void Terminal::SendFrame() {
  if (!open_ || !transport_) return;
  std::span<uint8_t> frame(TxFrame(), kTxAreaSize - kTxInnerOffset);
  const uint16_t len = GetU16(frame, 2);
  // A length the transmit frame cannot hold would make the checksum and the write run past the
  // buffer; such a frame is not sent at all.
  const size_t room = encrypted_ ? kTxMaxEncryptedPayload : kTxMaxPlainPayload;
  if (len > room) return;

  PutU16(frame, 6, 0);
  // The payload checksum is written before the header checksum because the header checksum covers
  // bytes 4 and 5.
  PutU16(frame, 4, FrameChecksum(frame.data() + kHeaderSize, static_cast<int16_t>(len)));
  PutU16(frame, 6, FrameChecksum(frame.data(), 6));
  const size_t plain_len = kHeaderSize + len;
  const uint8_t start = kStartByte;
  // The observer gets the frame in the clear, before any encryption.
  if (observer_) observer_->Frame(true, frame.first(plain_len));

  if (!encrypted_) {
    transport_->Write(&start, 1);
    transport_->Write(frame.data(), static_cast<int>(plain_len));
    return;
  }

  // Rounds up to the 16-byte cipher block: a 5-byte payload gives 13 plain bytes, padded to 16, so
  // outer_len is 32.
  const size_t padded = (plain_len + 15) / 16 * 16;
  // The pad bytes carry no meaning; zeros keep the stream reproducible.
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(plain_len),
            frame.begin() + static_cast<std::ptrdiff_t>(padded), uint8_t{0});
  if (CfbEncrypt(cipher_, vector_.data(), frame.first(padded)) != 0) return;

  // The outer write sends header, vector and padded bytes as one run from the start of tx_, so the
  // encrypted inner frame must sit right behind the vector.
  std::span<uint8_t> outer(tx_);
  std::copy(vector_.begin(), vector_.end(), outer.begin() + kHeaderSize);
  const uint16_t outer_len = static_cast<uint16_t>(kVectorSize + padded);
  PutU16(outer, 0, kCodeEncrypted);
  PutU16(outer, 2, outer_len);
  PutU16(outer, 4, FrameChecksum(outer.data() + kHeaderSize, static_cast<int16_t>(outer_len)));
  PutU16(outer, 6, FrameChecksum(outer.data(), 6));
  transport_->Write(&start, 1);
  transport_->Write(outer.data(), static_cast<int>(kHeaderSize + outer_len));
}

void Terminal::Request(uint16_t code) {
  // A request is a frame with no payload.
  SetTxHeader(code, 0);
  SendFrame();
}

void Terminal::SendWord(uint16_t code, uint16_t value) {
  PutU16(TxPayload(), 0, value);
  SetTxHeader(code, 2);
  SendFrame();
}

int Terminal::SendText(const std::string& text) {
  if (!open_ || !transport_) return -1;
  // The text ends at its first zero, as a zero-terminated text would.
  const size_t n = std::strlen(text.c_str());
  return transport_->Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(n));
}

int Terminal::AliveTick(uint32_t limit) {
  // Example with limit 3: four calls return 0 and leave silence_ at 1, 2, 3 and 4, then calls
  // return -1 until Deliver sets silence_ back to 0.
  if (silence_ > limit) return -1;
  ++silence_;
  return 0;
}

void Terminal::SetSessionKey(const uint8_t key[16]) {
  // Each new key gets a fresh vector, and from here on SendFrame wraps every frame.
  FillRandom(vector_);
  std::memcpy(key_.data(), key, key_.size());
  cipher_.SetKey(key_.data());
  encrypted_ = true;
}

Terminal::Step Terminal::ByteStep(uint8_t b) {
  // A wanted_ of 0 means no frame is open. Only the start byte begins one; other non-zero bytes go
  // to text lines when OnTextLine is set.
  if (wanted_ == 0) {
    if (b == kStartByte) {
      wanted_ = kHeaderSize;
      phase_ = 0;
      write_pos_ = 0;
      // Leaves no byte of an earlier frame in rx_.
      rx_.fill(0);
      return Step::Consumed;
    }
    return (OnTextLine && b != 0x00) ? Step::TextChar : Step::Consumed;
  }

  // Payload bytes follow the header in rx_, so the payload lands at rx_[8..]. A start byte met
  // inside a frame is stored as data.
  rx_[write_pos_++] = b;
  if (--wanted_ != 0) return Step::Consumed;

  const std::span<const uint8_t> frame(rx_);
  const uint16_t len = GetU16(frame, 2);
  if (phase_ == 0) {
    // A bad header drops the frame; wanted_ is already 0, so the next start byte is sought.
    if (!HeaderValid(frame)) return Step::Consumed;
    if (len == 0) return Step::FrameComplete;
    // More payload than the receive frame holds: dropped like a bad checksum.
    if (len > kRxMaxPayload) return Step::Consumed;
    wanted_ = len;
    phase_ = 1;
    return Step::Consumed;
  }
  phase_ = 0;
  if (FrameChecksum(frame.data() + kHeaderSize, static_cast<int16_t>(len)) != GetU16(frame, 4)) {
    return Step::Consumed;
  }
  return Step::FrameComplete;
}

int Terminal::Deliver() {
  // Every complete frame counts as a sign of life for AliveTick, even one that goes no further.
  silence_ = 0;
  const std::span<uint8_t> frame(rx_);
  const uint16_t cmd = GetU16(frame, 0);
  const uint16_t len = GetU16(frame, 2);
  const bool wrapped = (cmd & kCodeMask) == kCodeEncrypted;
  // The encrypted wrapper is not shown to the observer; its inner frame is, after decryption.
  if (observer_ && !wrapped) observer_->Frame(false, frame.first(kHeaderSize + len));
  // Zero-length plain frames are not passed on. Neither is a zero-length wrapper, which returns
  // here before its vector is looked at.
  if (len == 0 || !OnFrame) return 0;

  if (!wrapped) {
    const LinkFrame view{cmd, len, GetU16(frame, 4), GetU16(frame, 6),
                         frame.subspan(kHeaderSize, len)};
    OnFrame(view, static_cast<uint16_t>(cmd & kCodeMask));
    return 0;
  }

  // The first 16 payload bytes are the vector; the rest is decrypted in place.
  if (len < kVectorSize) return -1;
  const std::span<uint8_t> inner = frame.subspan(kHeaderSize + kVectorSize, len - kVectorSize);
  if (CfbDecrypt(cipher_, frame.data() + kHeaderSize, inner) != 0) return -1;
  // The inner frame must lie within the decrypted bytes.
  if (inner.size() < kHeaderSize || !HeaderValid(inner)) return -1;
  const uint16_t inner_cmd = GetU16(inner, 0);
  const uint16_t inner_len = GetU16(inner, 2);
  if (kHeaderSize + inner_len > inner.size()) return -1;
  if (FrameChecksum(inner.data() + kHeaderSize, static_cast<int16_t>(inner_len)) !=
      GetU16(inner, 4)) {
    return -1;
  }
  if (observer_) observer_->Frame(false, inner.first(kHeaderSize + inner_len));
  // An empty inner frame is passed on only when it carries the acknowledge flag.
  if (inner_len == 0 && (inner_cmd & kCmdFlagAck) == 0) return 0;
  const LinkFrame view{inner_cmd, inner_len, GetU16(inner, 4), GetU16(inner, 6),
                       inner.subspan(kHeaderSize, inner_len)};
  OnFrame(view, static_cast<uint16_t>(inner_cmd & kCodeMask));
  return 0;
}

void Terminal::TextChar(uint8_t ch) {
  if (ch == 0x0A || ch == 0x03 || text_len_ > 80) {
    text_[text_len_] = '\0';
    text_len_ = 0;
    if (OnTextLine) OnTextLine(text_.data());
    return;
  }
  if (ch == 0x0D || ch == 0x0E) return;
  text_[text_len_++] = static_cast<char>(ch);
}

int Terminal::Poll(int limit) {
  if (!open_ || !transport_) return -1;
  // The read never exceeds the stack buffer.
  const int max = std::min(limit, kPollBufferSize);
  if (max < 1) return 0;

  bool alive = true;
  bool* const outer_alive = poll_alive_;
  // The previous pointer is kept so that a Poll called from a handler inside this one restores it
  // on return.
  poll_alive_ = &alive;
  // The observer may tell the operator something, in a window that runs the event loop.
  if (observer_) {
    observer_->Idle();
    if (!alive) return 0;
  }
  uint8_t buf[kPollBufferSize];
  // Read's result is capped as well; a result of 0 or less leaves the loop unrun.
  const int got = std::min(transport_->Read(buf, max), max);
  int result = 0;
  // The loop stops at the first non-zero Deliver result, and the bytes after that frame in buf are
  // not stepped through.
  for (int i = 0; i < got && result == 0; ++i) {
    switch (ByteStep(buf[i])) {
      case Step::Consumed:
        break;
      case Step::FrameComplete:
        result = Deliver();
        break;
      case Step::TextChar:
        TextChar(buf[i]);
        break;
    }
    // A handler that destroyed the link ends the poll; nothing of it may be touched any more.
    if (!alive) return result;
  }
  poll_alive_ = outer_alive;
  return result;
}

}  // namespace quartell::link
