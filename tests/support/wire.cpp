/*
 * Wraps whole blocks in cipher feedback around the program's block cipher, and reads frames back
 * off a stream. Parse walks the bytes one at a time. At each start byte it checks that the header
 * is complete, then the header checksum, then that the payload is complete, then the payload
 * checksum. A bad checksum costs only the start byte, so a real frame hidden behind it is still
 * found. Unseal takes Parse's frames, decrypts each 0x0880 payload with the vector carried in its
 * first 16 bytes, and checks the inner frame again with the same rules.
 */
#include "support/wire.h"

#include <algorithm>
#include <array>

#include "link/cipher.h"

namespace quartell::test::wire {
namespace {

// Cipher feedback over whole 16-byte blocks: each block is XORed with the encryption of the
// previous cipher block (the vector for the first). Only the block cipher is the program's.
void Cfb(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data, bool encrypt) {
  // Aes128 from link/cipher is the only program code these helpers use.
  const link::Aes128 aes(key);
  std::array<uint8_t, 16> feedback;
  std::copy_n(vector, 16, feedback.begin());
  // A trailing partial block is left untouched; Encrypted and Unseal only pass whole blocks.
  for (size_t at = 0; at + 16 <= data.size(); at += 16) {
    std::array<uint8_t, 16> stream;
    aes.EncryptBlock(feedback.data(), stream.data());
    for (size_t i = 0; i < 16; ++i) {
      const uint8_t in = data[at + i];
      data[at + i] = static_cast<uint8_t>(in ^ stream[i]);
      // The feedback is always the cipher text: the output when encrypting, the input when
      // decrypting. That is why the same loop serves both directions.
      feedback[i] = encrypt ? data[at + i] : in;
    }
  }
}

}  // namespace

Bytes Encrypted(const uint8_t key[16], const uint8_t vector[16], Bytes cipher_input) {
  // An empty input counts as whole blocks; Cfb then does nothing and only the vector is carried.
  if (cipher_input.size() % 16 == 0) Cfb(key, vector, cipher_input, true);
  // The vector travels unencrypted ahead of the cipher text, so a receiver can read it before
  // decrypting.
  Bytes payload(vector, vector + kVectorSize);
  payload.insert(payload.end(), cipher_input.begin(), cipher_input.end());
  return Plain(kEncrypted, payload);
}

Parsed Parse(std::span<const uint8_t> bytes) {
  Parsed out;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kStart) {
      ++out.stray;
      ++i;
      continue;
    }
    // Needs the start byte plus 8 header bytes. For a start byte at 11 in a 14-byte stream, 20 >
    // 14, and the last 3 bytes count as stray.
    if (i + 1 + kHeaderSize > bytes.size()) {
      out.faults.push_back("cut off in the header at byte " + std::to_string(i));
      out.stray += bytes.size() - i;
      break;
    }
    const std::span<const uint8_t> header = bytes.subspan(i + 1, kHeaderSize);
    const uint16_t cmd = ReadU16(header, 0);
    const uint16_t len = ReadU16(header, 2);
    // The length is trusted only after the header checksum holds, so a damaged length cannot make
    // the parser skip or cut off frames behind it.
    if (Sum16(header.first(6)) != ReadU16(header, 6)) {
      out.faults.push_back("header checksum wrong at byte " + std::to_string(i));
      ++out.stray;
      ++i;
      continue;
    }
    // For a start byte at 11 in a 21-byte stream with len 2, 11 + 9 + 2 = 22 > 21, so all 10 bytes
    // from 11 on count as stray.
    if (i + 1 + kHeaderSize + len > bytes.size()) {
      out.faults.push_back("cut off in the payload at byte " + std::to_string(i));
      out.stray += bytes.size() - i;
      break;
    }
    const std::span<const uint8_t> payload = bytes.subspan(i + 1 + kHeaderSize, len);
    // Only the start byte is stray here; the frame's other bytes are scanned next and count as
    // stray unless one of them is 0x01.
    if (Sum16(payload) != ReadU16(header, 4)) {
      out.faults.push_back("payload checksum wrong at byte " + std::to_string(i));
      ++out.stray;
      ++i;
      continue;
    }
    out.frames.push_back(
        {cmd, static_cast<uint16_t>(cmd & 0x0FFF), Bytes(payload.begin(), payload.end())});
    i += 1 + kHeaderSize + len;
  }
  return out;
}

std::vector<Frame> Unseal(const std::vector<Frame>& frames, const uint8_t key[16],
                          std::vector<std::string>* faults) {
  std::vector<Frame> out;
  auto fault = [&](const std::string& what) {
    if (faults) faults->push_back(what);
  };
  for (const Frame& f : frames) {
    if (f.code != kEncrypted) {
      out.push_back(f);
      continue;
    }
    // The payload needs the vector plus at least one whole block. A 19-byte payload, from a 3-byte
    // input carried as it is, is reported here.
    if (f.payload.size() < kVectorSize + 16 || (f.payload.size() - kVectorSize) % 16 != 0) {
      fault("encrypted frame of " + std::to_string(f.payload.size()) + " bytes");
      continue;
    }
    Bytes inner(f.payload.begin() + kVectorSize, f.payload.end());
    // The first 16 payload bytes are the vector; only the copy in `inner` is decrypted, so
    // `frames` stays as it was.
    Cfb(key, f.payload.data(), inner, false);
    const uint16_t cmd = ReadU16(inner, 0);
    const uint16_t len = ReadU16(inner, 2);
    // The || short-circuits, so the payload subspan is taken only after len is known to fit inside
    // the decrypted bytes.
    if (Sum16(std::span(inner).first(6)) != ReadU16(inner, 6) || kHeaderSize + len > inner.size() ||
        Sum16(std::span(inner).subspan(kHeaderSize, len)) != ReadU16(inner, 4)) {
      fault("encrypted frame that does not decrypt to a sound frame");
      continue;
    }
    // Cutting at len drops the zero padding added to reach whole blocks.
    out.push_back({cmd, static_cast<uint16_t>(cmd & 0x0FFF),
                   Bytes(inner.begin() + kHeaderSize, inner.begin() + kHeaderSize + len)});
  }
  return out;
}

}  // namespace quartell::test::wire
