// AES-128 block encryption and the full-block cipher feedback mode that protects network frames,
// on the system's libcrypto: its AES runs in constant time (AES-NI or bit-sliced), where a
// byte-oriented table implementation would leak key and data through its timing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// libcrypto's context type, so that this header does not pull in OpenSSL's.
struct evp_cipher_ctx_st;

namespace quartell::link {

// AES-128 with its key set up once, so that every frame reuses it. The set-up (which allocates,
// and the first time starts libcrypto, a few megabytes) waits for the first block to encrypt: a
// serial link never encrypts and never pays for it. Encrypting and decrypting afterwards do not
// allocate.
class Aes128 {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kKeySize = 16;

  Aes128();  // the all-zero key
  explicit Aes128(const uint8_t key[kKeySize]);
  Aes128(const Aes128& other);
  Aes128& operator=(const Aes128& other);
  ~Aes128();

  void SetKey(const uint8_t key[kKeySize]);
  // Encrypts one block; `in` and `out` may be the same.
  void EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;

  // CFB-128 over whole blocks in place, starting from `vector`; false when libcrypto refused.
  bool Cfb(const uint8_t vector[kBlockSize], std::span<uint8_t> data, bool encrypt) const;

 private:
  // Sets up both contexts for key_ unless they are.
  void Ready() const;

  std::array<uint8_t, kKeySize> key_{};
  mutable evp_cipher_ctx_st* block_ = nullptr;  // AES-128 on single blocks
  mutable evp_cipher_ctx_st* cfb_ = nullptr;    // AES-128 in CFB-128 mode, vector set per call
};

// CFB-128 in place. `vector` is copied first and left as it is. The length must be a whole number
// of blocks: otherwise -1 is returned and `data` stays untouched. Returns 0 on success.
int CfbEncrypt(const Aes128& cipher, const uint8_t vector[16], std::span<uint8_t> data);
int CfbDecrypt(const Aes128& cipher, const uint8_t vector[16], std::span<uint8_t> data);

// The same with a key given as bytes (sets the key up on every call).
int CfbEncrypt(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data);
int CfbDecrypt(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data);

}  // namespace quartell::link
