// The tests' own view of the clock's frames: one builder and one parser, written from the frame
// layout alone and sharing no code with the program's link, so that a fault in the link's framing
// cannot hide behind the same fault in the tests. Only the block cipher comes from the program;
// its known-answer vectors pin it on their own (tests/link/cipher_test.cpp).
//
// On the wire: 0x01, then cmd, len, data_csum, hdr_csum (each 16 bits, low byte first), then len
// payload bytes. data_csum is the 16-bit sum of the payload bytes, hdr_csum that of the six bytes
// cmd, len and data_csum. An encrypted frame is a 0x0880 frame whose payload is a 16-byte vector
// followed by the inner frame (header and payload, no start byte) padded to whole 16-byte blocks
// and encrypted.
//
//   wire.Feed(test::wire::Plain(0x0007, record));           // what the clock sends
//   test::wire::Parsed p = test::wire::Parse(written);      // what the program sent
//   const test::wire::Frame* f = test::wire::Find(p.frames, 0x0007);
//   ASSERT_NE(f, nullptr);                                  // a missing frame fails, never crashes
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace quartell::test::wire {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStart = 0x01;
constexpr uint16_t kEncrypted = 0x0880;
constexpr size_t kHeaderSize = 8;
constexpr size_t kVectorSize = 16;

// The 16-bit sum of the bytes.
inline uint16_t Sum16(std::span<const uint8_t> bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum & 0xFFFFu);
}

inline void AppendU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline uint16_t ReadU16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Concatenates byte runs.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A frame without its start byte: header with both checksums, then the payload.
inline Bytes Inner(uint16_t cmd, std::span<const uint8_t> payload) {
  Bytes f;
  AppendU16(f, cmd);
  AppendU16(f, static_cast<uint16_t>(payload.size()));
  AppendU16(f, Sum16(payload));
  AppendU16(f, Sum16(std::span(f.data(), 6)));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}
inline Bytes Inner(uint16_t cmd, std::initializer_list<uint8_t> payload) {
  return Inner(cmd, std::span(payload.begin(), payload.size()));
}

// A plain frame as it travels: start byte, header, payload.
inline Bytes Plain(uint16_t cmd, std::span<const uint8_t> payload) {
  Bytes f = Inner(cmd, payload);
  f.insert(f.begin(), kStart);
  return f;
}
inline Bytes Plain(uint16_t cmd, std::initializer_list<uint8_t> payload) {
  return Plain(cmd, std::span(payload.begin(), payload.size()));
}

// Zero bytes added up to the next whole 16-byte block.
inline Bytes PadTo16(Bytes bytes) {
  bytes.resize((bytes.size() + 15) / 16 * 16, 0);
  return bytes;
}

// A 0x0880 frame carrying `cipher_input` encrypted under `key` with `vector`. The input is
// encrypted only if it is a whole number of blocks, otherwise it is carried as it is (for tests
// of what a receiver does with such a frame).
Bytes Encrypted(const uint8_t key[16], const uint8_t vector[16], Bytes cipher_input);

// The frame `cmd`/`payload` as an encrypting sender puts it on the wire: inner frame, zero pad,
// encrypted, wrapped.
inline Bytes Sealed(const uint8_t key[16], const uint8_t vector[16], uint16_t cmd,
                    std::span<const uint8_t> payload) {
  return Encrypted(key, vector, PadTo16(Inner(cmd, payload)));
}
inline Bytes Sealed(const uint8_t key[16], const uint8_t vector[16], uint16_t cmd,
                    std::initializer_list<uint8_t> payload) {
  return Sealed(key, vector, cmd, std::span(payload.begin(), payload.size()));
}

// A frame read back off the wire.
struct Frame {
  uint16_t cmd = 0;   // as sent, flag bits included
  uint16_t code = 0;  // cmd without its top four flag bits
  Bytes payload;
};

// What a byte stream held.
struct Parsed {
  std::vector<Frame> frames;        // every frame whose checksums hold, in order
  size_t stray = 0;                 // bytes outside any frame
  std::vector<std::string> faults;  // frames whose checksums do not hold, and a cut-off tail
};

// Reads frames off a byte stream. A frame with a bad checksum is reported in `faults` and the
// search goes on behind its start byte; bytes between frames are counted in `stray`.
Parsed Parse(std::span<const uint8_t> bytes);

// The frames inside the encrypted frames of `frames`, decrypted under `key`; frames that are not
// encrypted are passed through. A wrapper that does not decrypt to a sound inner frame is left out
// and reported in `faults` when given.
std::vector<Frame> Unseal(const std::vector<Frame>& frames, const uint8_t key[16],
                          std::vector<std::string>* faults = nullptr);

// The first frame with `code` at or after `from`, or null.
inline const Frame* Find(const std::vector<Frame>& frames, uint16_t code, size_t from = 0) {
  for (size_t i = from; i < frames.size(); ++i)
    if (frames[i].code == code) return &frames[i];
  return nullptr;
}

// The codes of the frames, in order.
inline std::vector<uint16_t> Codes(const std::vector<Frame>& frames) {
  std::vector<uint16_t> codes;
  for (const Frame& f : frames) codes.push_back(f.code);
  return codes;
}

// A session key as the program makes it from a password: its first 16 characters, zero-padded.
inline std::vector<uint8_t> KeyOf(const std::string& password) {
  Bytes key(16, 0);
  for (size_t i = 0; i < password.size() && i < 16; ++i) key[i] = static_cast<uint8_t>(password[i]);
  return key;
}

}  // namespace quartell::test::wire
