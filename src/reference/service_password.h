// The service password of the extended controls: derived from the clock's serial number, so
// that service staff can be told it for one clock without a list of passwords anywhere.
//
// The derivation is a table-driven cyclic redundancy check with the 24-bit generator polynomial
// 0x864CFB (the CRC-24 of OpenPGP, RFC 4880), shifted most significant bit first, over at most
// the first 16 characters of the serial number (taken as unsigned bytes), started from the
// register value 0xB704CE. The register is 32 bits wide and is not cut back to 24 bits, so its
// top byte keeps the byte shifted out by the last step. The password is that 32-bit register as
// 8 upper-case hexadecimal digits, most significant 4-bit group first ("%08X").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quartell::reference {

class ServicePassword {
 public:
  static constexpr uint32_t kPolynomial = 0x864CFB;
  static constexpr uint32_t kInitialRegister = 0xB704CE;
  static constexpr size_t kMaxSerialCharacters = 16;
  static constexpr size_t kLength = 8;

  // Builds the 256 entries of the table.
  ServicePassword();

  // The register after the serial number's first (at most 16) characters.
  uint32_t Register(std::string_view serial) const;
  // The 8-character password for the serial number.
  std::string Derive(std::string_view serial) const;

  const std::array<uint32_t, 256>& Table() const { return table_; }

 private:
  std::array<uint32_t, 256> table_{};
};

}  // namespace quartell::reference
