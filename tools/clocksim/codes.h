// The command codes the simulated clock answers, with what each one does on the link: whether a
// bare frame asks for a record or makes the clock act, whether a request names an element, and
// how long a record written to it is. The clock takes a write only at that length.
#pragma once

#include <cstdint>

namespace quartell::clocksim {

// The code is the low 12 bits of a frame's cmd; the top four are flags.
inline constexpr uint16_t kCodeMask = 0x0FFF;
inline constexpr uint16_t kFlagAck = 0x4000;    // the LAN module's password acknowledgement
inline constexpr uint16_t kFlagWrite = 0x8000;  // the LAN address write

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

// What a frame of a code means to the clock.
enum class Bare {
  kNone,     // a bare frame is not sent for this code
  kRequest,  // a bare frame asks for the record
  kCommand,  // a bare frame makes the clock act
};

struct CodeUse {
  Bare bare = Bare::kNone;
  bool indexed = false;  // a request carries the element it wants
  int write_size = -1;   // length of a record written to it; -1 = not writable (a word write is 2)
};

// How the clock takes `code` (low 12 bits); a code it does not know gives the default (nothing).
CodeUse UseOf(uint16_t code);

}  // namespace quartell::clocksim
