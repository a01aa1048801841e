// The LAN module's frame cipher: AES-128 in cipher feedback mode with a full 16-byte feedback.
// Only the block encryption is taken from libcrypto; the feedback is done here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace quartell::clocksim {

using Block = std::array<uint8_t, 16>;

class Cfb128 {
 public:
  explicit Cfb128(const Block& key);
  ~Cfb128();
  Cfb128(Cfb128&&) noexcept;
  Cfb128& operator=(Cfb128&&) noexcept;

  // Both work in place on whole blocks, from `vector` (which is not changed). False, with the
  // data untouched, when the length is no multiple of 16.
  bool Encrypt(const Block& vector, std::span<uint8_t> data) const;
  bool Decrypt(const Block& vector, std::span<uint8_t> data) const;

 private:
  Block EncryptBlock(const Block& in) const;
  bool Apply(const Block& vector, std::span<uint8_t> data, bool decrypt) const;

  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

}  // namespace quartell::clocksim
