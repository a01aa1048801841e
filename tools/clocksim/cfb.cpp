#include "clocksim/cfb.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace quartell::clocksim {

struct Cfb128::Ctx {
  EVP_CIPHER_CTX* evp = nullptr;
  ~Ctx() { EVP_CIPHER_CTX_free(evp); }
};

Cfb128::Cfb128(const Block& key) : ctx_(std::make_unique<Ctx>()) {
  ctx_->evp = EVP_CIPHER_CTX_new();
  // One block at a time with no padding: the raw block function, the feedback is ours.
  if (!ctx_->evp ||
      EVP_EncryptInit_ex(ctx_->evp, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx_->evp, 0) != 1)
    throw std::runtime_error("libcrypto: AES-128 not available");
}

Cfb128::~Cfb128() = default;
Cfb128::Cfb128(Cfb128&&) noexcept = default;
Cfb128& Cfb128::operator=(Cfb128&&) noexcept = default;

Block Cfb128::EncryptBlock(const Block& in) const {
  Block out{};
  int n = 0;
  if (EVP_EncryptUpdate(ctx_->evp, out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
      n != static_cast<int>(out.size()))
    throw std::runtime_error("libcrypto: AES block failed");
  return out;
}

// C[i] = P[i] ^ E(C[i-1]) and P[i] = C[i] ^ E(C[i-1]), with C[0-1] the vector: the block fed
// back is always the cipher text, taken after encrypting and before decrypting.
bool Cfb128::Apply(const Block& vector, std::span<uint8_t> data, bool decrypt) const {
  if (data.size() % 16 != 0) return false;
  Block feed = vector;
  for (size_t at = 0; at < data.size(); at += 16) {
    const Block mask = EncryptBlock(feed);
    const auto block = data.subspan(at, 16);
    if (decrypt) std::copy(block.begin(), block.end(), feed.begin());
    for (size_t i = 0; i < 16; ++i) block[i] ^= mask[i];
    if (!decrypt) std::copy(block.begin(), block.end(), feed.begin());
  }
  return true;
}

bool Cfb128::Encrypt(const Block& vector, std::span<uint8_t> data) const {
  return Apply(vector, data, false);
}

bool Cfb128::Decrypt(const Block& vector, std::span<uint8_t> data) const {
  return Apply(vector, data, true);
}

}  // namespace quartell::clocksim
