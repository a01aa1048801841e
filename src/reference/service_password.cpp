/*
 * Computes the service password as a table-driven 24-bit cyclic redundancy check: the constructor
 * fills the table, Register folds in the serial, and Derive formats the register.
 */
#include "reference/service_password.h"

#include <cstdio>

namespace quartell::reference {

ServicePassword::ServicePassword() {
  for (uint32_t i = 0; i < table_.size(); ++i) {
    uint32_t crc = i << 16;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x800000) ? (crc << 1) ^ kPolynomial : crc << 1;
    table_[i] = crc & 0xFFFFFF;
  }
}

uint32_t ServicePassword::Register(std::string_view serial) const {
  uint32_t reg = kInitialRegister;
  // Characters after the 16th are ignored; an empty serial yields kInitialRegister.
  const size_t n = serial.size() < kMaxSerialCharacters ? serial.size() : kMaxSerialCharacters;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(serial[i]);
    reg = (reg << 8) ^ table_[((reg >> 16) ^ c) & 0xFF];
  }
  return reg;
}

std::string ServicePassword::Derive(std::string_view serial) const {
  char text[kLength + 1];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Register(serial)));
  return text;
}

}  // namespace quartell::reference
