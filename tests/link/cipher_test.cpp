/*
 * Tests the AES-128 block cipher and the CFB128 routines against published known-answer vectors,
 * against the openssl command line on random inputs, and on edge cases. Those edge cases are
 * partial blocks, which are refused and left unchanged, empty input, and keys set after a use,
 * copied or assigned. Hex and ToHex turn vectors into bytes and back, so results compare as
 * readable strings. CfbEncrypt and CfbDecrypt work in place on a byte vector, take either a raw
 * key pointer or an Aes128 object, and return 0 or -1.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "link/cipher.h"
#include "support/external_tool.h"

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads two hex digits at a time. A trailing odd digit is dropped, and stoi throws on a character
// that is not a hex digit.
Bytes Hex(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Writes lower-case digits, two per byte, the same case as the vector constants, so the strings
// compare equal.
std::string ToHex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

TEST(CipherTest, Aes128BlockKnownAnswer) {
  // The AES-128 example vector of FIPS-197, and the first CFB block of the SP 800-38A key.
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
       "50fe67cc996d32b6da0937e99bafec60"},
  };
  for (const auto& c : cases) {
    const Bytes key = Hex(c.key);
    Bytes block = Hex(c.plain);
    // The input and output pointers are the same, so the block is encrypted in place.
    Aes128(key.data()).EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher);
  }
}

// CFB128-AES128 of SP 800-38A, F.3.13 (encrypt) and F.3.14 (decrypt).
const char* const kCfbKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kCfbVector = "000102030405060708090a0b0c0d0e0f";
const char* const kCfbPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const kCfbCipher =
    "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
    "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6";

TEST(CipherTest, Cfb128KnownAnswer) {
  const Bytes key = Hex(kCfbKey);
  const Bytes vector = Hex(kCfbVector);
  Bytes data = Hex(kCfbPlain);
  // ASSERT stops the test here, so the decryption below never runs on a failed encryption.
  // Decrypting the cipher text must give back the plain text.
  ASSERT_EQ(CfbEncrypt(key.data(), vector.data(), data), 0);
  EXPECT_EQ(ToHex(data), kCfbCipher);
  ASSERT_EQ(CfbDecrypt(key.data(), vector.data(), data), 0);
  EXPECT_EQ(ToHex(data), kCfbPlain);
  EXPECT_EQ(ToHex(vector), kCfbVector);  // the caller's vector is not changed
}

// In CFB the first cipher block is the encrypted vector XORed with the plain block. With a plain
// block of zeros it equals the encrypted vector itself, which ties CfbEncrypt to EncryptBlock.
TEST(CipherTest, ZeroBlockEncryptsToTheEncryptedVector) {
  const Bytes key = Hex(kCfbKey);
  const Bytes vector = Hex(kCfbVector);
  Bytes data(16, 0);
  ASSERT_EQ(CfbEncrypt(key.data(), vector.data(), data), 0);
  Bytes ev = vector;
  Aes128(key.data()).EncryptBlock(ev.data(), ev.data());
  EXPECT_EQ(data, ev);
  ASSERT_EQ(CfbDecrypt(key.data(), vector.data(), data), 0);
  EXPECT_EQ(data, Bytes(16, 0));
}

// The key is set up when first used: a key set, copied or changed after a use is the one that
// encrypts, and a cipher never given a key is the all-zero key's.
TEST(CipherTest, KeyChangedAfterUseAndCopiesEncryptWithTheirKey) {
  const Bytes first = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes second = Hex(kCfbKey);
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  const auto encrypted = [&plain](const Aes128& cipher) {
    Bytes b = plain;
    cipher.EncryptBlock(b.data(), b.data());
    return ToHex(b);
  };
  Aes128 cipher(first.data());
  EXPECT_EQ(encrypted(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a");
  // This copy is taken after the cipher's first use. It must keep the first key after the
  // original's SetKey.
  const Aes128 copy_of_used(cipher);
  cipher.SetKey(second.data());
  const std::string with_second = encrypted(Aes128(second.data()));
  EXPECT_EQ(encrypted(cipher), with_second);
  EXPECT_EQ(encrypted(copy_of_used), "69c4e0d86a7b0430d8cdb78070b4c55a");
  // A cipher built with no key and then assigned from cipher must encrypt with cipher's second
  // key.
  Aes128 assigned;
  assigned = cipher;
  EXPECT_EQ(encrypted(assigned), with_second);
  const Bytes zero(16, 0);
  EXPECT_EQ(encrypted(Aes128()), encrypted(Aes128(zero.data())));
  // The all-zero key takes a block of zeros to the widely published 66e94bd4...
  Bytes z = zero;
  Aes128().EncryptBlock(z.data(), z.data());
  EXPECT_EQ(ToHex(z), "66e94bd4ef8a2c3b884cfa59ca342b2e");
}

TEST(CipherTest, PartialBlocksAreRefusedAndLeftAlone) {
  const Bytes key(16, 7);
  const Bytes vector(16, 9);
  // None of these lengths is a multiple of 16, and they lie on both sides of one and of two
  // blocks. Encryption is tried with a raw key, decryption with an Aes128 object.
  for (size_t n : {1u, 15u, 17u, 31u, 33u}) {
    Bytes data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i);
    const Bytes before = data;
    EXPECT_EQ(CfbEncrypt(key.data(), vector.data(), data), -1) << n;
    EXPECT_EQ(CfbDecrypt(Aes128(key.data()), vector.data(), data), -1) << n;
    EXPECT_EQ(data, before) << n;
  }
  Bytes empty;
  EXPECT_EQ(CfbEncrypt(key.data(), vector.data(), empty), 0);  // zero blocks is whole
}

// Another implementation of the same mode, as a cross-check on random keys, vectors and lengths.
TEST(CipherTest, AgreesWithOpenssl) {
  // command -v exits with 0 only when the shell finds openssl, and that result is the condition
  // handed to the macro.
  QUARTELL_NEEDS_TOOL(std::system("command -v openssl >/dev/null 2>&1") == 0, "openssl");
  std::string dir_template = (std::filesystem::temp_directory_path() / "cfbXXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string's own buffer, so dir_template then names the created
  // directory.
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
  const std::filesystem::path dir = dir_template;
  const std::filesystem::path in = dir / "plain", out = dir / "cipher";

  // A fixed seed makes every run draw the same keys, vectors and lengths.
  std::mt19937 rng(20260101);
  auto random_bytes = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  std::uniform_int_distribution<size_t> blocks(1, 25);
  for (int round = 0; round < 8; ++round) {
    // Lengths are whole blocks from 16 to 400 bytes, because partial blocks are refused. -nopad
    // keeps openssl from padding.
    const size_t len = 16 * blocks(rng);
    const Bytes key = random_bytes(16), vector = random_bytes(16), plain = random_bytes(len);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(len));
    // The paths are single-quoted for the shell. 2>&1 sends openssl's errors into the pipe, so a
    // failing pclose can print them.
    const std::string cmd = "openssl enc -aes-128-cfb -nopad -K " + ToHex(key) + " -iv " +
                            ToHex(vector) + " -in '" + in.string() + "' -out '" + out.string() +
                            "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string messages;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) messages += buf;
    ASSERT_EQ(pclose(p), 0) << messages;
    std::ifstream f(out, std::ios::binary);
    const Bytes expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

    Bytes data = plain;
    // Encryption goes through an Aes128 object and decryption through a raw key, so both forms are
    // checked against openssl's output.
    ASSERT_EQ(CfbEncrypt(Aes128(key.data()), vector.data(), data), 0);
    EXPECT_EQ(ToHex(data), ToHex(expected)) << "length " << len;
    ASSERT_EQ(CfbDecrypt(key.data(), vector.data(), data), 0);
    EXPECT_EQ(data, plain);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quartell::link
