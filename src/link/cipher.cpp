/*
 * Keeps two libcrypto contexts per key: one ECB context without padding for single blocks, and one
 * CFB-128 context that gets a new vector on each call. Ready builds both on first use, and SetKey
 * drops them whenever the key changes. Copies carry only the key, so each object owns its own
 * contexts. The free functions reject lengths that are not whole blocks before data is touched,
 * and return 0 or -1.
 */
#include "link/cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <new>

namespace quartell::link {
namespace {

// No vector is given here; CFB receives one per call in Cfb. On any failure the context is freed
// first and std::bad_alloc is thrown.
EVP_CIPHER_CTX* NewContext(const EVP_CIPHER* type, const uint8_t* key, bool padding) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) throw std::bad_alloc();
  if (EVP_EncryptInit_ex(ctx, type, nullptr, key, nullptr) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    throw std::bad_alloc();
  }
  if (!padding) EVP_CIPHER_CTX_set_padding(ctx, 0);
  return ctx;
}

}  // namespace

Aes128::Aes128() = default;

Aes128::Aes128(const uint8_t key[kKeySize]) {
  SetKey(key);
}

// Only the key is copied, and the contexts are rebuilt on first use, so two objects never share a
// context.
Aes128::Aes128(const Aes128& other) : key_(other.key_) {}

Aes128& Aes128::operator=(const Aes128& other) {
  if (this != &other) SetKey(other.key_.data());
  return *this;
}

Aes128::~Aes128() {
  EVP_CIPHER_CTX_free(block_);
  EVP_CIPHER_CTX_free(cfb_);
}

// Freeing a null context does nothing, so this also works on an object that has not been used yet.
void Aes128::SetKey(const uint8_t key[kKeySize]) {
  for (size_t i = 0; i < kKeySize; ++i) key_[i] = key[i];
  // Set up again when next used.
  EVP_CIPHER_CTX_free(block_);
  EVP_CIPHER_CTX_free(cfb_);
  block_ = cfb_ = nullptr;
}

void Aes128::Ready() const {
  if (block_ && cfb_) return;
  // Both contexts are built into locals and only then stored. If the second one throws, the first
  // is freed and the members keep their old state.
  EVP_CIPHER_CTX* block = NewContext(EVP_aes_128_ecb(), key_.data(), false);
  EVP_CIPHER_CTX* cfb = nullptr;
  try {
    cfb = NewContext(EVP_aes_128_cfb128(), key_.data(), true);
  } catch (...) {
    EVP_CIPHER_CTX_free(block);
    throw;
  }
  EVP_CIPHER_CTX_free(block_);
  EVP_CIPHER_CTX_free(cfb_);
  block_ = block;
  cfb_ = cfb;
}

void Aes128::EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  Ready();
  uint8_t result[kBlockSize];
  int n = 0;
  // ECB without padding must give back exactly 16 bytes. Writing through a local buffer lets `in`
  // and `out` be the same array.
  if (EVP_EncryptUpdate(block_, result, &n, in, static_cast<int>(kBlockSize)) != 1 ||
      n != static_cast<int>(kBlockSize)) {
    throw std::bad_alloc();  // libcrypto refused a plain block: nothing sensible to return
  }
  for (size_t i = 0; i < kBlockSize; ++i) out[i] = result[i];
}

bool Aes128::Cfb(const uint8_t vector[kBlockSize], std::span<uint8_t> data, bool encrypt) const {
  // libcrypto takes the length as an int, so longer data is refused here.
  if (data.size() > static_cast<size_t>(INT_MAX)) return false;
  Ready();
  // Only the vector and the direction change; the key stays set up.
  if (EVP_CipherInit_ex(cfb_, nullptr, nullptr, nullptr, vector, encrypt ? 1 : 0) != 1) {
    return false;
  }
  // An empty span still has its vector set, and counts as success.
  if (data.empty()) return true;
  int n = 0;
  return EVP_CipherUpdate(cfb_, data.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
         n == static_cast<int>(data.size());
}

int CfbEncrypt(const Aes128& cipher, const uint8_t vector[16], std::span<uint8_t> data) {
  // Cfb accepts any length; the whole-block rule lives here. A 20-byte span returns -1 and stays
  // untouched.
  if (data.size() % Aes128::kBlockSize != 0) return -1;
  return cipher.Cfb(vector, data, true) ? 0 : -1;
}

int CfbDecrypt(const Aes128& cipher, const uint8_t vector[16], std::span<uint8_t> data) {
  if (data.size() % Aes128::kBlockSize != 0) return -1;
  return cipher.Cfb(vector, data, false) ? 0 : -1;
}

int CfbEncrypt(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data) {
  if (data.size() % Aes128::kBlockSize != 0) return -1;
  // The temporary Aes128 builds its contexts for this one call and frees them when the call
  // returns.
  return CfbEncrypt(Aes128(key), vector, data);
}

int CfbDecrypt(const uint8_t key[16], const uint8_t vector[16], std::span<uint8_t> data) {
  if (data.size() % Aes128::kBlockSize != 0) return -1;
  return CfbDecrypt(Aes128(key), vector, data);
}

}  // namespace quartell::link
