// The register of command codes, typed by hand by number: the windows, the simulated clock and
// most tests reach the codes through the program's own names, so two codes swapped consistently
// there would pass them all. This table is the clock's numbering, written down once more without
// the program's help.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <ostream>
#include <set>
#include <string>

#include "link/codes.h"

namespace quartell::link {
namespace {

// Directions, by letter: c command, r request, i request with an element index, w write of a
// record, W word write, a reply that the program handles.
uint8_t Directions(const char* letters) {
  uint8_t d = 0;
  for (const char* p = letters; *p; ++p) {
    switch (*p) {
      case 'c':
        d |= kDirCommand;
        break;
      case 'r':
        d |= kDirRequest;
        break;
      case 'i':
        d |= kDirRequestIndex;
        break;
      case 'w':
        d |= kDirWrite;
        break;
      case 'W':
        d |= kDirWordWrite;
        break;
      case 'a':
        d |= kDirReply;
        break;
      case ' ':
        break;
      default:
        ADD_FAILURE() << "no direction '" << *p << "'";
    }
  }
  return d;
}

struct Row {
  uint16_t number;   // as the clock knows it
  uint16_t named;    // the program's name for it
  const char* name;  // the register's name
  const char* directions;
  int16_t reply;  // payload size of the reply; -1 where it is not fixed or no reply is handled
  int16_t write;  // payload size of a write; -1 where the program never writes it
};

// clang-format off
const Row kRows[] = {
    {0x0001, kCodeLinkRelease, "link release", "c", -1, -1},
    {0x0002, kCodeSoftwareRevision, "SoftwareRevision", "r a", -1, -1},
    {0x0004, kCodeTimeRecord, "TimeRecord", "a w", 32, 32},
    {0x0005, kCodePositionXYZ, "PositionXYZ", "r a", 24, -1},
    {0x0006, kCodeInitialPosition, "InitialPositionRecord", "r a w", 24, 24},
    {0x0007, kCodeTimeZone, "TimeZoneRecord", "r a w", 60, 60},
    {0x0008, kCodeLegacyPort, "LegacyPortRecord", "r a w", 22, 22},
    {0x0009, kCodeSynthesizer, "SynthesizerRecord", "r a w", 6, 6},
    {0x000B, kCodeCaptureEvent, "CaptureEvent", "r a", 32, -1},
    {0x000C, kCodeEnableFlags, "EnableFlagsRecord", "r a w", 8, 8},
    {0x000D, kCodeSatelliteCounts, "SatelliteCounts", "r a", -1, -1},
    {0x000E, kCodeTimerProgram, "TimerProgramRecord", "i a w", 56, 56},
    {0x000F, kCodeLegacyString, "LegacyStringRecord", "r a w", 8, 8},
    {0x0010, kCodeCableLength, "CableLengthRecord", "r a W", -1, 2},
    {0x0014, kCodeIrigSettings, "IrigSettings", "w", -1, 4},
    {0x0015, kCodeReceiverInfo, "ReceiverInfo", "r a", 86, -1},
    {0x0016, kCodeStringTypeInfo, "StringTypeInfo entry", "i a", 42, -1},
    {0x0017, kCodeSerialPortInfo, "SerialPortInfoRecord", "i a", -1, -1},
    {0x0018, kCodeSerialPortWrite, "SerialPortWriteRecord", "w", -1, 18},
    {0x0019, kCodePulseOutputInfo, "PulseOutputInfoRecord", "i a", 82, -1},
    {0x001A, kCodePulseOutputWrite, "PulseOutputWriteRecord", "w", -1, 70},
    {0x001B, kCodeIrigInfo, "IrigInfoRecord", "r a", 8, -1},
    {0x001C, kCodeReferencePriorityWrite, "reference priority (write)", "w", -1, 4},
    {0x001D, kCodeReferencePriorityRead, "reference priority (read)", "r a", -1, -1},
    {0x001E, kCodeRomChecksum, "ROM checksum", "r a", 2, -1},
    {0x0021, kCodeIgnoreLockState, "IgnoreLockState", "r a W", 2, 2},
    {0x0022, kCodeTimeCodeInputSettings, "TimeCodeInputSettings", "w", -1, 4},
    {0x0023, kCodeTimeCodeInputInfo, "TimeCodeInputInfo", "r a", 8, -1},
    {0x0024, kCodeTimeCodeInputOffset, "TimeCodeInputOffset", "r a w", 2, 2},
    {0x0025, kCodeMultiRefRecord, "multi-reference record (not shown)", "r", -1, -1},
    {0x0026, kCodeQrfSettings, "QrfSettingsRecord", "w", -1, 26},
    {0x0027, kCodeQrfInstance, "QrfInstanceRecord", "i a", 34, -1},
    {0x0028, kCodeQrfStatus, "QrfStatusRecord", "i a w", 18, 18},
    {0x002C, kCodeTimeScale, "TimeScaleRecord", "r a w", -1, 2},
    {0x002D, kCodeNavEngineSettings, "NavEngineSettings", "r a w", 56, 56},
    {0x002F, kCodeGpioSummary, "GpioSummaryRecord", "r a", 12, -1},
    {0x0030, kCodeGpioInfo, "GpioInfoRecord", "i a", 80, -1},
    {0x0031, kCodeGpioWrite, "GpioWriteRecord", "w", -1, 40},
    {0x0032, kCodeMultiRefStored, "multi-reference record (stored, not shown)", "r a", 40, -1},
    {0x003B, kCodeHaveQuickInputSettings, "HaveQuickInputSettings", "w", -1, 16},
    {0x003C, kCodeHaveQuickInputInfo, "HaveQuickInputInfo", "r a", -1, -1},
    {0x003D, kCodeHaveQuickSettings, "HaveQuickSettings", "w", -1, 16},
    {0x003E, kCodeHaveQuickInfo, "HaveQuickInfoRecord", "r a", -1, -1},
    {0x0100, kCodeAlmanacConfig, "almanac configuration and health", "r a w", 162, 162},
    {0x0101, kCodeAlmanacSatellite, "almanac of one satellite", "i a w", 90, 90},
    {0x0103, kCodeUtcParameters, "UTC parameters", "r a w", 36, 36},
    {0x0104, kCodeIonoCorrection, "ionospheric correction", "r a w", 68, 68},
    {0x0201, kCodeGlonassCounts, "GlonassCounts / almanac reply", "a", -1, -1},
    {0x0202, kCodeSatSystemMode, "satellite system mode", "r a w", -1, 16},
    {0x0203, kCodeDacValue, "DAC value", "r a", 2, -1},
    {0x0207, kCodeReceiverMode, "ReceiverMode", "r a", 2, -1},
    {0x020C, kCodeAntennaState, "AntennaState", "a", 2, -1},
    {0x020D, kCodeDacCalibration, "DAC calibration", "r a W", 2, 2},
    {0x020E, kCodeDacCalibrationFollowUp, "DAC calibration follow-up", "W", -1, 2},
    {0x020F, kCodeIdentText, "IdentText", "r a", 16, -1},
    {0x0210, kCodeOscillatorType, "oscillator type", "r a w", 2, 2},
    {0x0211, kCodeFixedFrequency, "fixed frequency", "r a w", 4, 4},
    {0x0303, kCodeReceiverStatus, "receiver status record", "a", -1, -1},
    {0x0400, kCodePollLead, "poll lead request", "r", -1, -1},
    {0x0403, kCodeInitUserParameters, "init user parameters", "c", -1, -1},
    {0x040A, kCodeForceBootMode, "force boot mode", "c", -1, -1},
    {0x040B, kCodeInitSystemParameters, "init system parameters", "c", -1, -1},
    {0x040E, kCodeReceiverRestart, "receiver restart", "c", -1, -1},
    {0x0800, kCodeLanIpSettings, "LanIpSettings", "r a", 20, -1},
    {0x0801, kCodeLanModuleIdentity, "LAN module identity", "r a", -1, -1},
    {0x0820, kCodeScu, "SCU status and control", "a w", 16, 8},
    {0x0880, kCodeEncrypted, "encrypted wrapper", "w a", -1, -1},
    // The acknowledgement carries no payload.
    {0x0901, kCodePassword, "PasswordRecord", "w a", 0, 102},
    {0x0A01, kCodeTxDistance, "TxDistanceRecord", "r a W", -1, 2},
    {0x0A02, kCodeTimeCodeZone, "TimeCodeZoneRecord", "r a W", 2, 2},
    {0x0A03, kCodeLongWaveStatus, "LongWaveStatus", "a", 4, -1},
    {0x8800, kCodeLanIpSettingsWrite, "LanIpSettings (write)", "w", -1, 20},
};
// clang-format on

void PrintTo(const Row& r, std::ostream* os) {
  char number[8];
  std::snprintf(number, sizeof number, "0x%04X", r.number);
  *os << number << " " << r.name;
}

class CodeRegisterByNumber : public ::testing::TestWithParam<Row> {};

TEST_P(CodeRegisterByNumber, HoldsTheClocksCode) {
  const Row& row = GetParam();
  EXPECT_EQ(row.named, row.number) << "the program's name for " << row.name;
  const CodeInfo* info = FindCode(row.number);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->code, row.number);
  EXPECT_STREQ(info->name, row.name);
  EXPECT_EQ(info->directions, Directions(row.directions));
  EXPECT_EQ(info->reply_size, row.reply);
  EXPECT_EQ(info->write_size, row.write);
}

INSTANTIATE_TEST_SUITE_P(Codes, CodeRegisterByNumber, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) {
                           char name[16];
                           std::snprintf(name, sizeof name, "x%04X", i.param.number);
                           return std::string(name);
                         });

// Nothing in the register that the table above does not know: a code added or renumbered in the
// program alone shows up here.
TEST(CodeRegister, HoldsNoCodeBeyondTheClocksTable) {
  std::set<uint16_t> known;
  for (const Row& r : kRows) known.insert(r.number);
  for (const CodeInfo& c : CodeRegister())
    EXPECT_TRUE(known.count(c.code)) << std::hex << c.code << " " << c.name;
}

}  // namespace
}  // namespace quartell::link
