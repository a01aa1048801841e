// The register of every command code the program sends or handles, with its directions and the
// payload sizes, as one table that the link, the windows and the simulated clock share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quartell::link {

// The command code is the low 12 bits of a frame's cmd; the top four are flags.
inline constexpr uint16_t kCodeMask = 0x0FFF;
inline constexpr uint16_t kCmdFlagAck = 0x4000;    // on the password acknowledgement
inline constexpr uint16_t kCmdFlagWrite = 0x8000;  // on the LAN address write

inline constexpr uint16_t kCodeLinkRelease = 0x0001;
inline constexpr uint16_t kCodeSoftwareRevision = 0x0002;
inline constexpr uint16_t kCodeTimeRecord = 0x0004;
inline constexpr uint16_t kCodePositionXYZ = 0x0005;
inline constexpr uint16_t kCodeInitialPosition = 0x0006;
inline constexpr uint16_t kCodeTimeZone = 0x0007;
inline constexpr uint16_t kCodeLegacyPort = 0x0008;
inline constexpr uint16_t kCodeSynthesizer = 0x0009;
inline constexpr uint16_t kCodeCaptureEvent = 0x000B;
inline constexpr uint16_t kCodeEnableFlags = 0x000C;
inline constexpr uint16_t kCodeSatelliteCounts = 0x000D;
inline constexpr uint16_t kCodeTimerProgram = 0x000E;
inline constexpr uint16_t kCodeLegacyString = 0x000F;
inline constexpr uint16_t kCodeCableLength = 0x0010;
inline constexpr uint16_t kCodeIrigSettings = 0x0014;
inline constexpr uint16_t kCodeReceiverInfo = 0x0015;
inline constexpr uint16_t kCodeStringTypeInfo = 0x0016;
inline constexpr uint16_t kCodeSerialPortInfo = 0x0017;
inline constexpr uint16_t kCodeSerialPortWrite = 0x0018;
inline constexpr uint16_t kCodePulseOutputInfo = 0x0019;
inline constexpr uint16_t kCodePulseOutputWrite = 0x001A;
inline constexpr uint16_t kCodeIrigInfo = 0x001B;
inline constexpr uint16_t kCodeReferencePriorityWrite = 0x001C;
inline constexpr uint16_t kCodeReferencePriorityRead = 0x001D;
inline constexpr uint16_t kCodeRomChecksum = 0x001E;
inline constexpr uint16_t kCodeIgnoreLockState = 0x0021;
inline constexpr uint16_t kCodeTimeCodeInputSettings = 0x0022;
inline constexpr uint16_t kCodeTimeCodeInputInfo = 0x0023;
inline constexpr uint16_t kCodeTimeCodeInputOffset = 0x0024;
inline constexpr uint16_t kCodeMultiRefRecord = 0x0025;
inline constexpr uint16_t kCodeQrfSettings = 0x0026;
inline constexpr uint16_t kCodeQrfInstance = 0x0027;
inline constexpr uint16_t kCodeQrfStatus = 0x0028;
inline constexpr uint16_t kCodeTimeScale = 0x002C;
inline constexpr uint16_t kCodeNavEngineSettings = 0x002D;
inline constexpr uint16_t kCodeGpioSummary = 0x002F;
inline constexpr uint16_t kCodeGpioInfo = 0x0030;
inline constexpr uint16_t kCodeGpioWrite = 0x0031;
inline constexpr uint16_t kCodeMultiRefStored = 0x0032;
inline constexpr uint16_t kCodeHaveQuickInputSettings = 0x003B;
inline constexpr uint16_t kCodeHaveQuickInputInfo = 0x003C;
inline constexpr uint16_t kCodeHaveQuickSettings = 0x003D;
inline constexpr uint16_t kCodeHaveQuickInfo = 0x003E;
inline constexpr uint16_t kCodeAlmanacConfig = 0x0100;
inline constexpr uint16_t kCodeAlmanacSatellite = 0x0101;
inline constexpr uint16_t kCodeUtcParameters = 0x0103;
inline constexpr uint16_t kCodeIonoCorrection = 0x0104;
inline constexpr uint16_t kCodeGlonassCounts = 0x0201;
inline constexpr uint16_t kCodeSatSystemMode = 0x0202;
inline constexpr uint16_t kCodeDacValue = 0x0203;
inline constexpr uint16_t kCodeReceiverMode = 0x0207;
inline constexpr uint16_t kCodeAntennaState = 0x020C;
inline constexpr uint16_t kCodeDacCalibration = 0x020D;
inline constexpr uint16_t kCodeDacCalibrationFollowUp = 0x020E;
inline constexpr uint16_t kCodeIdentText = 0x020F;
inline constexpr uint16_t kCodeOscillatorType = 0x0210;
inline constexpr uint16_t kCodeFixedFrequency = 0x0211;
inline constexpr uint16_t kCodeReceiverStatus = 0x0303;
inline constexpr uint16_t kCodePollLead = 0x0400;
inline constexpr uint16_t kCodeInitUserParameters = 0x0403;
inline constexpr uint16_t kCodeForceBootMode = 0x040A;
inline constexpr uint16_t kCodeInitSystemParameters = 0x040B;
inline constexpr uint16_t kCodeReceiverRestart = 0x040E;
inline constexpr uint16_t kCodeLanIpSettings = 0x0800;
inline constexpr uint16_t kCodeLanModuleIdentity = 0x0801;
inline constexpr uint16_t kCodeScu = 0x0820;
inline constexpr uint16_t kCodeEncrypted = 0x0880;
inline constexpr uint16_t kCodePassword = 0x0901;
inline constexpr uint16_t kCodeTxDistance = 0x0A01;
inline constexpr uint16_t kCodeTimeCodeZone = 0x0A02;
inline constexpr uint16_t kCodeLongWaveStatus = 0x0A03;
// The one cmd sent with a flag: the LAN address write is 0x0800 with bit 15 set.
inline constexpr uint16_t kCodeLanIpSettingsWrite = kCodeLanIpSettings | kCmdFlagWrite;

// Directions of a code (bit flags).
inline constexpr uint8_t kDirRequest = 0x01;       // bare frame from the program
inline constexpr uint8_t kDirRequestIndex = 0x02;  // request whose payload selects an element
inline constexpr uint8_t kDirWrite = 0x04;         // the program sends the record
inline constexpr uint8_t kDirWordWrite = 0x08;     // the program sends one 16-bit value
inline constexpr uint8_t kDirCommand = 0x10;       // bare frame that makes the clock act
inline constexpr uint8_t kDirReply = 0x20;         // frame from the clock that the program handles

struct CodeInfo {
  uint16_t code;
  const char* name;
  uint8_t directions;
  int16_t reply_size;  // -1 = not fixed, or no reply handled
  int16_t write_size;  // -1 = the program never writes it; a word write is 2
};

// Sorted by code. A size of -1 with a comment "varies" means the reply's length is not fixed;
// "owner" means the register leaves the size to the window that reads it.
inline constexpr std::array kCodeRegister = {
    CodeInfo{kCodeLinkRelease, "link release", kDirCommand, -1, -1},
    // Revision word and a name text: the length follows the text.
    CodeInfo{kCodeSoftwareRevision, "SoftwareRevision", kDirRequest | kDirReply, -1, -1},
    // Arrives unasked as the current time (channel 0xFFFF).
    CodeInfo{kCodeTimeRecord, "TimeRecord", kDirReply | kDirWrite, 32, 32},
    CodeInfo{kCodePositionXYZ, "PositionXYZ", kDirRequest | kDirReply, 24, -1},
    CodeInfo{kCodeInitialPosition, "InitialPositionRecord", kDirRequest | kDirReply | kDirWrite, 24,
             24},
    CodeInfo{kCodeTimeZone, "TimeZoneRecord", kDirRequest | kDirReply | kDirWrite, 60, 60},
    CodeInfo{kCodeLegacyPort, "LegacyPortRecord", kDirRequest | kDirReply | kDirWrite, 22, 22},
    CodeInfo{kCodeSynthesizer, "SynthesizerRecord", kDirRequest | kDirReply | kDirWrite, 6, 6},
    CodeInfo{kCodeCaptureEvent, "CaptureEvent", kDirRequest | kDirReply, 32, -1},
    CodeInfo{kCodeEnableFlags, "EnableFlagsRecord", kDirRequest | kDirReply | kDirWrite, 8, 8},
    // owner: good satellites at offset 2, satellites in view at offset 4.
    CodeInfo{kCodeSatelliteCounts, "SatelliteCounts", kDirRequest | kDirReply, -1, -1},
    // The request carries a 1-byte channel rather than a 16-bit index.
    CodeInfo{kCodeTimerProgram, "TimerProgramRecord", kDirRequestIndex | kDirReply | kDirWrite, 56,
             56},
    CodeInfo{kCodeLegacyString, "LegacyStringRecord", kDirRequest | kDirReply | kDirWrite, 8, 8},
    // owner: reply size; the write is the cable length as one word.
    CodeInfo{kCodeCableLength, "CableLengthRecord", kDirRequest | kDirReply | kDirWordWrite, -1, 2},
    CodeInfo{kCodeIrigSettings, "IrigSettings", kDirWrite, -1, 4},
    CodeInfo{kCodeReceiverInfo, "ReceiverInfo", kDirRequest | kDirReply, 86, -1},
    // Index 0xFFFF asks for every entry; each reply is a 16-bit index and a 40-byte entry.
    CodeInfo{kCodeStringTypeInfo, "StringTypeInfo entry", kDirRequestIndex | kDirReply, 42, -1},
    CodeInfo{kCodeSerialPortInfo, "SerialPortInfoRecord", kDirRequestIndex | kDirReply, -1,
             -1},  // owner
    CodeInfo{kCodeSerialPortWrite, "SerialPortWriteRecord", kDirWrite, -1, 18},
    CodeInfo{kCodePulseOutputInfo, "PulseOutputInfoRecord", kDirRequestIndex | kDirReply, 82, -1},
    CodeInfo{kCodePulseOutputWrite, "PulseOutputWriteRecord", kDirWrite, -1, 70},
    CodeInfo{kCodeIrigInfo, "IrigInfoRecord", kDirRequest | kDirReply, 8, -1},
    CodeInfo{kCodeReferencePriorityWrite, "reference priority (write)", kDirWrite, -1, 4},
    CodeInfo{kCodeReferencePriorityRead, "reference priority (read)", kDirRequest | kDirReply, -1,
             -1},  // owner
    CodeInfo{kCodeRomChecksum, "ROM checksum", kDirRequest | kDirReply, 2, -1},
    CodeInfo{kCodeIgnoreLockState, "IgnoreLockState", kDirRequest | kDirReply | kDirWordWrite, 2,
             2},
    CodeInfo{kCodeTimeCodeInputSettings, "TimeCodeInputSettings", kDirWrite, -1, 4},
    CodeInfo{kCodeTimeCodeInputInfo, "TimeCodeInputInfo", kDirRequest | kDirReply, 8, -1},
    CodeInfo{kCodeTimeCodeInputOffset, "TimeCodeInputOffset", kDirRequest | kDirReply | kDirWrite,
             2, 2},
    // Requested, but its reply is not used.
    CodeInfo{kCodeMultiRefRecord, "multi-reference record (not shown)", kDirRequest, -1, -1},
    CodeInfo{kCodeQrfSettings, "QrfSettingsRecord", kDirWrite, -1, 26},
    CodeInfo{kCodeQrfInstance, "QrfInstanceRecord", kDirRequestIndex | kDirReply, 34, -1},
    CodeInfo{kCodeQrfStatus, "QrfStatusRecord", kDirRequestIndex | kDirReply | kDirWrite, 18, 18},
    CodeInfo{kCodeTimeScale, "TimeScaleRecord", kDirRequest | kDirReply | kDirWrite, -1,
             2},  // owner: reply size
    CodeInfo{kCodeNavEngineSettings, "NavEngineSettings", kDirRequest | kDirReply | kDirWrite, 56,
             56},
    CodeInfo{kCodeGpioSummary, "GpioSummaryRecord", kDirRequest | kDirReply, 12, -1},
    CodeInfo{kCodeGpioInfo, "GpioInfoRecord", kDirRequestIndex | kDirReply, 80, -1},
    CodeInfo{kCodeGpioWrite, "GpioWriteRecord", kDirWrite, -1, 40},
    CodeInfo{kCodeMultiRefStored, "multi-reference record (stored, not shown)",
             kDirRequest | kDirReply, 40, -1},
    CodeInfo{kCodeHaveQuickInputSettings, "HaveQuickInputSettings", kDirWrite, -1, 16},
    CodeInfo{kCodeHaveQuickInputInfo, "HaveQuickInputInfo", kDirRequest | kDirReply, -1,
             -1},  // owner
    CodeInfo{kCodeHaveQuickSettings, "HaveQuickSettings", kDirWrite, -1, 16},
    CodeInfo{kCodeHaveQuickInfo, "HaveQuickInfoRecord", kDirRequest | kDirReply, -1, -1},  // owner
    CodeInfo{kCodeAlmanacConfig, "almanac configuration and health",
             kDirRequest | kDirReply | kDirWrite, 162, 162},
    // Satellite 1..32 as the index.
    CodeInfo{kCodeAlmanacSatellite, "almanac of one satellite",
             kDirRequestIndex | kDirReply | kDirWrite, 90, 90},
    CodeInfo{kCodeUtcParameters, "UTC parameters", kDirRequest | kDirReply | kDirWrite, 36, 36},
    CodeInfo{kCodeIonoCorrection, "ionospheric correction", kDirRequest | kDirReply | kDirWrite, 68,
             68},
    // varies: GLONASS satellite counts, or an almanac record during an almanac receive.
    CodeInfo{kCodeGlonassCounts, "GlonassCounts / almanac reply", kDirReply, -1, -1},
    CodeInfo{kCodeSatSystemMode, "satellite system mode", kDirRequest | kDirReply | kDirWrite, -1,
             16},  // owner: reply size
    CodeInfo{kCodeDacValue, "DAC value", kDirRequest | kDirReply, 2, -1},
    CodeInfo{kCodeReceiverMode, "ReceiverMode", kDirRequest | kDirReply, 2, -1},
    // Arrives unasked; 0 = antenna connected.
    CodeInfo{kCodeAntennaState, "AntennaState", kDirReply, 2, -1},
    CodeInfo{kCodeDacCalibration, "DAC calibration", kDirRequest | kDirReply | kDirWordWrite, 2, 2},
    CodeInfo{kCodeDacCalibrationFollowUp, "DAC calibration follow-up", kDirWordWrite, -1, 2},
    CodeInfo{kCodeIdentText, "IdentText", kDirRequest | kDirReply, 16, -1},
    CodeInfo{kCodeOscillatorType, "oscillator type", kDirRequest | kDirReply | kDirWrite, 2, 2},
    CodeInfo{kCodeFixedFrequency, "fixed frequency", kDirRequest | kDirReply | kDirWrite, 4, 4},
    // varies: 350, 372 or 942 bytes, and the length tells the receiver type.
    CodeInfo{kCodeReceiverStatus, "receiver status record", kDirReply, -1, -1},
    // First of every poll burst; nothing is handled under this code.
    CodeInfo{kCodePollLead, "poll lead request", kDirRequest, -1, -1},
    CodeInfo{kCodeInitUserParameters, "init user parameters", kDirCommand, -1, -1},
    CodeInfo{kCodeForceBootMode, "force boot mode", kDirCommand, -1, -1},
    CodeInfo{kCodeInitSystemParameters, "init system parameters", kDirCommand, -1, -1},
    CodeInfo{kCodeReceiverRestart, "receiver restart", kDirCommand, -1, -1},
    // Written as kCodeLanIpSettingsWrite (bit 15 set), listed below.
    CodeInfo{kCodeLanIpSettings, "LanIpSettings", kDirRequest | kDirReply, 20, -1},
    CodeInfo{kCodeLanModuleIdentity, "LAN module identity", kDirRequest | kDirReply, -1,
             -1},  // owner
    // The status comes in 16 bytes, the control goes out in 8.
    CodeInfo{kCodeScu, "SCU status and control", kDirReply | kDirWrite, 16, 8},
    // varies: wraps every frame of an encrypted link, both ways.
    CodeInfo{kCodeEncrypted, "encrypted wrapper", kDirWrite | kDirReply, -1, -1},
    // Acknowledged by 0x0901 with the acknowledgement flag and no payload.
    CodeInfo{kCodePassword, "PasswordRecord", kDirWrite | kDirReply, 0, 102},
    CodeInfo{kCodeTxDistance, "TxDistanceRecord", kDirRequest | kDirReply | kDirWordWrite, -1,
             2},  // owner: reply size
    CodeInfo{kCodeTimeCodeZone, "TimeCodeZoneRecord", kDirRequest | kDirReply | kDirWordWrite, 2,
             2},
    CodeInfo{kCodeLongWaveStatus, "LongWaveStatus", kDirReply, 4, -1},
    CodeInfo{kCodeLanIpSettingsWrite, "LanIpSettings (write)", kDirWrite, -1, 20},
};

namespace detail {
constexpr bool CodesSorted() {
  for (size_t i = 1; i < kCodeRegister.size(); ++i) {
    if (kCodeRegister[i - 1].code >= kCodeRegister[i].code) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::CodesSorted(), "the code register must be sorted by code, without repeats");

std::span<const CodeInfo> CodeRegister();
// The entry of `code` (the full cmd value: 0x8800 is its own entry), or nullptr.
const CodeInfo* FindCode(uint16_t code);

}  // namespace quartell::link
