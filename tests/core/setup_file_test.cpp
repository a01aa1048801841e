/*
 * Tests the setup file, which holds a 16-bit checksum followed by a fixed-size record whose fields
 * sit at set offsets. Real files are written in temporary folders; FileOf builds a good file from
 * record bytes so tests can damage it on purpose. ReadSetup returns 0 for a good file, 1 when it
 * fell back to the defaults and wrote them back, and -1 when even that write failed. WriteSetup
 * returns 0 or -1, must keep the bytes it does not model, and replaces the file whole.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/setup_file.h"
#include "core_rig.h"
#include "link/bytes.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Whole file as bytes, so a write can be compared byte for byte.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates, so an existing file is replaced, and an empty vector leaves an empty file.
void WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A good file: checksum over the record, then the record.
std::vector<uint8_t> FileOf(const std::array<uint8_t, SetupRecord::kSize>& record) {
  std::vector<uint8_t> f(2 + SetupRecord::kSize);
  std::copy(record.begin(), record.end(), f.begin() + 2);
  // The checksum goes in last, at offset 0, once the record bytes are in place.
  link::PutU16(f, 0, SetupChecksum(record));
  return f;
}

std::vector<uint8_t> DefaultFile() {
  std::array<uint8_t, SetupRecord::kSize> rec{};
  SetupRecord::Defaults().Encode(rec);
  return FileOf(rec);
}

TEST(SetupChecksum, FollowsTheSignedByteSum) {
  std::array<uint8_t, 152> zeros{};
  // The sums show the rule: 0x1234 plus the byte count plus each byte read as signed. For 152
  // zeros that gives 0x1234 + 152 = 0x12CC.
  EXPECT_EQ(SetupChecksum(zeros), 0x12CC);
  std::array<uint8_t, 152> one_ff{};
  one_ff[77] = 0xFF;  // -1 as a signed byte
  // 0xFF adds 1 + (-1) = 0 instead of 1, one less than zeros give: 0x12CB.
  EXPECT_EQ(SetupChecksum(one_ff), 0x12CB);
  std::array<uint8_t, 3> small = {0x7F, 0x80, 0x01};  // 127 - 128 + 1
  EXPECT_EQ(SetupChecksum(small), 0x1234 + 0 + 3);
  // With no bytes only the starting value 0x1234 is left.
  EXPECT_EQ(SetupChecksum({}), 0x1234);
}

TEST(SetupRecord, FieldsSitAtTheirOffsets) {
  std::array<uint8_t, SetupRecord::kSize> b{};
  SetupRecord r = SetupRecord::Defaults();
  r.help_language = 1;
  r.connection_mode = kModeNetwork;
  r.serial.port_name = "COM3";
  r.serial.baud = 9600;
  r.serial.parity = 'E';
  r.network.ip = "192.168.10.20";
  r.network.port = 10001;
  r.network.flags = 3;
  r.left = -20;
  r.top = 300;
  r.sv_view_options = 0x55;
  r.sv_view_setting = 12;
  r.Encode(b);

  // help_language sits at 0 and connection_mode at 2, each as a 16-bit value; kModeNetwork is
  // stored as 1.
  EXPECT_EQ(link::GetU16(b, 0), 1);
  EXPECT_EQ(link::GetU16(b, 2), 1);
  EXPECT_EQ(link::GetText(b, 6, 7), "COM3");
  EXPECT_EQ(b[14], 'E');
  EXPECT_EQ(link::GetU32(b, 17), 9600u);
  EXPECT_EQ(b[21], 0);
  EXPECT_EQ(link::GetText(b, 22, 32), "192.168.10.20");
  EXPECT_EQ(link::GetU16(b, 54), 10001);
  EXPECT_EQ(link::GetU16(b, 56), 3);
  // A negative left survives as a signed 32-bit value at 58.
  EXPECT_EQ(link::GetI32(b, 58), -20);
  EXPECT_EQ(link::GetI32(b, 62), 300);
  EXPECT_EQ(link::GetF64(b, 66), r.position.x);
  EXPECT_EQ(link::GetU32(b, 144), 0x55u);
  EXPECT_EQ(link::GetU32(b, 148), 12u);

  // Decoding the bytes gives back the fields that were set, the position included.
  const SetupRecord back = SetupRecord::Decode(b);
  EXPECT_EQ(back.serial.port_name, "COM3");
  EXPECT_EQ(back.network.ip, "192.168.10.20");
  EXPECT_EQ(back.left, -20);
  EXPECT_EQ(back.position, r.position);
  EXPECT_EQ(back.sv_view_setting, 12u);
}

TEST(SetupRecord, DefaultsAreAFirstStart) {
  const SetupRecord d = SetupRecord::Defaults();
  EXPECT_EQ(d.help_language, 0);
  EXPECT_EQ(d.connection_mode, kModeSerial);
  EXPECT_EQ(d.serial.port_name, "COM1");
  EXPECT_EQ(d.serial.baud, 19200u);
  EXPECT_EQ(d.network.ip, "0.0.0.0");
  EXPECT_EQ(d.network.port, 10001);
  EXPECT_EQ(d.network.flags, 1);
  EXPECT_EQ(d.left, 10);
  EXPECT_EQ(d.top, 10);
  EXPECT_EQ(d.sv_view_options, 0u);
  EXPECT_EQ(d.sv_view_setting, 10u);
  // The stored position is a real place on the ellipsoid: its ECEF gives back its latitude.
  geo::GeoPosition p = d.position;
  // Recomputing latitude and altitude from the stored ECEF and finding them equal shows that the
  // stored fields agree with each other.
  geo::InitGeodesy().EcefToLatLonAlt(p);
  EXPECT_NEAR(p.latitude, d.position.latitude, 1e-9);
  EXPECT_NEAR(p.altitude, d.position.altitude, 1e-3);
  EXPECT_EQ(d.position.latitude_dms.hemisphere, 'N');
}

TEST(ReadSetup, AGoodFileIsTakenAsItIs) {
  TempDir dir;
  const fs::path file = dir.Path() / kSetupFileName;
  std::array<uint8_t, SetupRecord::kSize> rec{};
  SetupRecord r = SetupRecord::Defaults();
  r.serial.port_name = "COM4";
  r.top = 77;
  r.Encode(rec);
  rec[4] = 0xFF;  // an unused byte counts in the checksum like any other
  const std::vector<uint8_t> good = FileOf(rec);
  WriteAll(file, good);

  SetupRecord loaded;
  EXPECT_EQ(ReadSetup(loaded, file), 0);
  EXPECT_EQ(loaded.serial.port_name, "COM4");
  EXPECT_EQ(loaded.top, 77);
  EXPECT_EQ(ReadAll(file), good);  // not rewritten
}

TEST(WriteSetup, AnotherProgramsFileComesBackByteForByteApartFromTheChangedFields) {
  TempDir dir;
  // Bytes no encoder of ours would write: unused bytes set, text fields with bytes after their
  // end, a terminator that is not zero, doubles of any bit pattern.
  std::array<uint8_t, SetupRecord::kSize> rec{};
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint8_t port[] = {'C', 'O', 'M', '2', 0, 0x5A, 0xA5};
  // The port text ends at its zero terminator, followed by two bytes that decoding must ignore and
  // writing must keep.
  std::copy(std::begin(port), std::end(port), rec.begin() + 6);
  const uint8_t ip[] = {'1', '0', '.', '0', '.', '0', '.', '9', 0, 'x', 'y'};
  std::copy(std::begin(ip), std::end(ip), rec.begin() + 22);
  const fs::path in = dir.Path() / "theirs.stp";
  WriteAll(in, FileOf(rec));

  SetupRecord loaded;
  ASSERT_EQ(ReadSetup(loaded, in), 0);
  EXPECT_EQ(loaded.serial.port_name, "COM2");
  EXPECT_EQ(loaded.network.ip, "10.0.0.9");
  const fs::path out = dir.Path() / "ours.stp";
  ASSERT_EQ(WriteSetup(loaded, out), 0);
  // With nothing changed, the file written matches the one read.
  EXPECT_EQ(ReadAll(out), FileOf(rec));

  // What the program changes is written; every other byte stays.
  loaded.serial.port_name = "COM12";
  loaded.top = 0x01020304;
  ASSERT_EQ(WriteSetup(loaded, out), 0);
  std::array<uint8_t, SetupRecord::kSize> expected = rec;
  // COM12 fills five bytes plus the terminator, and the old leftover 0x5A 0xA5 become zero, so a
  // changed text field is rewritten over all 7 bytes.
  const uint8_t new_port[] = {'C', 'O', 'M', '1', '2', 0, 0};
  std::copy(std::begin(new_port), std::end(new_port), expected.begin() + 6);
  // top is written little-endian at 62: 0x01020304 becomes 04 03 02 01.
  const uint8_t new_top[] = {0x04, 0x03, 0x02, 0x01};
  std::copy(std::begin(new_top), std::end(new_top), expected.begin() + 62);
  EXPECT_EQ(ReadAll(out), FileOf(expected));
}

TEST(ReadSetup, MissingShortOrCorruptFilesGiveTheDefaultsWrittenBack) {
  std::array<uint8_t, SetupRecord::kSize> rec{};
  SetupRecord r = SetupRecord::Defaults();
  r.serial.port_name = "COM9";
  r.Encode(rec);
  std::vector<uint8_t> corrupt = FileOf(rec);
  // Byte 40 of the record lies inside the IP text; one bit is flipped.
  corrupt[2 + 40] ^= 0x01;  // a record byte changed, checksum not
  std::vector<uint8_t> short_file = FileOf(rec);
  // One byte short of the 154 a good file has.
  short_file.resize(153);
  std::vector<uint8_t> bad_sum = FileOf(rec);
  // One bit of the stored checksum is flipped.
  bad_sum[0] ^= 0x10;

  struct Case {
    const char* what;
    bool exists;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {{"missing", false, {}},
                                   {"empty", true, {}},
                                   {"short", true, short_file},
                                   {"record changed", true, corrupt},
                                   {"checksum changed", true, bad_sum}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.Path() / kSetupFileName;
    if (c.exists) WriteAll(file, c.bytes);
    SetupRecord loaded;
    // COM5 is a value no default gives, so finding COM1 afterwards shows the defaults were loaded.
    loaded.serial.port_name = "COM5";
    EXPECT_EQ(ReadSetup(loaded, file), 1);
    EXPECT_EQ(loaded.serial.port_name, "COM1");
    // The defaults are written back over the bad file, or created when there was no file.
    EXPECT_EQ(ReadAll(file), DefaultFile());
  }
}

TEST(ReadSetup, ReportsWhenTheDefaultsCannotBeWritten) {
  TempDir dir;
  SetupRecord loaded;
  // A folder that does not exist makes the write-back fail, giving -1, yet the record still holds
  // the defaults.
  EXPECT_EQ(ReadSetup(loaded, dir.Path() / "no-such-folder" / kSetupFileName), -1);
  EXPECT_EQ(loaded.serial.port_name, "COM1");
}

TEST(WriteSetup, WritesChecksumAndRecord) {
  TempDir dir;
  const fs::path file = dir.Path() / kSetupFileName;
  SetupRecord r = SetupRecord::Defaults();
  r.network.ip = "10.1.2.3";
  ASSERT_EQ(WriteSetup(r, file), 0);
  const std::vector<uint8_t> bytes = ReadAll(file);
  ASSERT_EQ(bytes.size(), 154u);
  // The stored checksum covers bytes 2 to the end, the record only; 154 bytes is 2 plus the
  // record's size.
  EXPECT_EQ(link::GetU16(bytes, 0), SetupChecksum(std::span(bytes).subspan(2)));
  SetupRecord back;
  EXPECT_EQ(ReadSetup(back, file), 0);
  EXPECT_EQ(back.network.ip, "10.1.2.3");
}

TEST(WriteSetup, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  // A full path and a bare file name in the current directory (the program's usual case).
  for (bool bare : {false, true}) {
    SCOPED_TRACE(bare);
    TempDir dir;
    // current_path changes for the whole process, so each pass moves into its own folder and the
    // bare name resolves there.
    fs::current_path(dir.Path());
    const fs::path file = bare ? fs::path(kSetupFileName) : dir.Path() / kSetupFileName;
    SetupRecord r = SetupRecord::Defaults();
    r.network.ip = "10.1.2.3";
    ASSERT_EQ(WriteSetup(r, file), 0);
    r.network.ip = "10.9.8.7";
    ASSERT_EQ(WriteSetup(r, file), 0);
    SetupRecord back;
    EXPECT_EQ(ReadSetup(back, dir.Path() / kSetupFileName), 0);
    EXPECT_EQ(back.network.ip, "10.9.8.7");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path()))
      names.push_back(e.path().filename().string());
    // Only the setup file is left, so nothing used while replacing it remains after either write.
    EXPECT_EQ(names, std::vector<std::string>{kSetupFileName});
  }
}

TEST(WriteSetup, AFailedWriteKeepsThePreviousSettings) {
  TempDir dir;
  const fs::path file = dir.Path() / kSetupFileName;
  SetupRecord old = SetupRecord::Defaults();
  old.serial.port_name = "COM6";
  ASSERT_EQ(WriteSetup(old, file), 0);
  const std::vector<uint8_t> before = ReadAll(file);

  // Something in the way of the new contents: the write cannot be done.
  fs::path blocker = file;
  blocker += ".tmp";
  // A folder at the setup file's name plus .tmp gets in the way, and the -1 shows the write needed
  // that path.
  fs::create_directory(blocker);
  SetupRecord changed = old;
  changed.serial.port_name = "COM7";
  EXPECT_EQ(WriteSetup(changed, file), -1);
  // The old file is untouched, since the replacement was never made.
  EXPECT_EQ(ReadAll(file), before);
}

TEST(WriteResultFile, WritesBothTextsWithoutSeparator) {
  TempDir dir;
  const fs::path file = dir.Path() / "xptchrslt.txt";
  ASSERT_TRUE(WriteResultFile(file, "10.0.0.1", "failed"));
  const std::vector<uint8_t> bytes = ReadAll(file);
  // The two texts are written back to back, with no separator or newline between them.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "10.0.0.1failed");
}

}  // namespace
}  // namespace quartell::core
