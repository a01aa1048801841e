// AES-128 block encryption and the full-block cipher feedback mode that protects network frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quartell::link {

// AES-128 with its key schedule expanded once, so that every frame reuses it.
class Aes128 {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kKeySize = 16;

  Aes128() {  // the all-zero key
    const uint8_t zero[kKeySize] = {};
    SetKey(zero);
  }
  explicit Aes128(const uint8_t key[kKeySize]) { SetKey(key); }

  void SetKey(const uint8_t key[kKeySize]);
  // Encrypts one block; `in` and `out` may be the same.
  void EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;

 private:
  std::array<uint8_t, 176> round_keys_{};  // 11 round keys of 16 bytes
};

// CFB-128 in place. `vector` is copied first and left as it is. The length must be a whole number
// of blocks: otherwise -1 is returned and `data` stays untouched. Returns 0 on success.
int CfbEncrypt(const Aes128& cipher, const uint8_t vector[16], std::span<uint8_t> data);
int CfbDecrypt(const Aes128& cipher, const uint8_t vector[16], std::span<uint8_t> data);

// The same with a key given as bytes (expands it on every call).
int CfbEncrypt(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data);
int CfbDecrypt(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data);

}  // namespace quartell::link
