// The serial settings inside the setup file, byte for byte: port name (7) at 6, framing text (4)
// at 13, baud rate (u32) at 17. The file is typed by hand, read with the program's own reader and
// written back with its writer, so a field moved in both directions at once shows as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/core_rig.h"
#include "core/setup_file.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A record of zeros but for the serial settings "COM12", "7O2", 57600 baud.
const Bytes kSerialBytes = {
    // 6: port name, zero-padded to 7
    0x43, 0x4F, 0x4D, 0x31, 0x32, 0x00, 0x00,
    // 13: framing text: data bits, parity, stop bits, terminator
    0x37, 0x4F, 0x32, 0x00,
    // 17: baud rate 57600 = 0x0000E100
    0x00, 0xE1, 0x00, 0x00};

Bytes SetupFile() {
  Bytes f(2 + 152, 0);
  // 0x1234 + the signed bytes of the record (0xE1 counts as -31) + 152
  f[0] = 0xA7;
  f[1] = 0x14;
  std::copy(kSerialBytes.begin(), kSerialBytes.end(), f.begin() + 2 + 6);
  return f;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The typed file in a folder of its own.
class SetupRecordBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    const Bytes typed = SetupFile();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(typed.data()),
               static_cast<std::streamsize>(typed.size()));
  }
  test::TempDir dir;
  const fs::path file = dir.Path() / kSetupFileName;
};

TEST_F(SetupRecordBytes, SerialFramingIsReadFromItsOffsets) {
  SetupRecord r;
  ASSERT_EQ(ReadSetup(r, file), 0) << "the typed checksum was not accepted";
  EXPECT_EQ(r.serial.port_name, "COM12");
  EXPECT_EQ(r.serial.data_bits, '7');
  EXPECT_EQ(r.serial.parity, 'O');
  EXPECT_EQ(r.serial.stop_bits, '2');
  EXPECT_EQ(r.serial.baud, 57600u);
  EXPECT_EQ(r.connection_mode, kModeSerial);
  // Unchanged, the file goes back as it came.
  ASSERT_EQ(WriteSetup(r, file), 0);
  EXPECT_EQ(ReadAll(file), SetupFile());
}

TEST_F(SetupRecordBytes, SerialFramingIsWrittenToItsOffsets) {
  SetupRecord r;
  ASSERT_EQ(ReadSetup(r, file), 0);
  r.serial.port_name = "COM3";
  r.serial.data_bits = '8';
  r.serial.parity = 'E';
  r.serial.stop_bits = '1';
  r.serial.baud = 9600;
  ASSERT_EQ(WriteSetup(r, file), 0);

  Bytes want(2 + 152, 0);
  // 0x1234 + 'C' 'O' 'M' '3' '8' 'E' '1' + 0x80 + 0x25 (0x80 counts as -128) + 152
  want[0] = 0x31;
  want[1] = 0x14;
  const Bytes serial = {0x43, 0x4F, 0x4D, 0x33, 0x00, 0x00, 0x00,  // "COM3"
                        0x38, 0x45, 0x31, 0x00,                    // "8E1"
                        0x80, 0x25, 0x00, 0x00};                   // 9600
  std::copy(serial.begin(), serial.end(), want.begin() + 2 + 6);
  EXPECT_EQ(ReadAll(file), want);
}

}  // namespace
}  // namespace quartell::core
