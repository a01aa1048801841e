// The serial port window of older clocks (those without receiver information): baud rate,
// framing, mode and (ZRT714 only) string type of the clock's ports COM0 and COM1. COM0 carries the
// link to the PC, so a change of it is followed on the PC side, or the enforced connection is
// offered when the PC cannot follow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/parameter_panel.h"
#include "setup/legacy_port_record.h"

namespace quartell::setup {

inline constexpr int kSerialParmHelpContext = 13;
inline constexpr int kSerialParmSendWaitTicks = 5;
inline constexpr int kSerialParmReconfigureTicks = 5;

inline constexpr const char* kReconnectQuestion =
    "Connection to GPS will be lost after this, reconnect?";
inline constexpr const char* kCom0NetworkNotice =
    "COM0 settings cannot be changed\nin Network Connection Mode";

// The value tables of the window.
const std::vector<uint32_t>& LegacyBauds();           // 300 .. 19200
const std::vector<std::string>& LegacyFramingsA();    // "7N2" .. "8E1"
const std::vector<std::string>& LegacyFramingsB();    // "7E2", "8N1", "8O1", "8E1" (ZRT714 COM1)
const std::vector<std::string>& LegacyStringTypes();  // ZRT714 only
// The modes of both ports; the ZRT714 lacks the two capture modes.
std::vector<std::string> LegacyModes(bool zrt714);

// True when the PC's own port can run COM0 at this speed and framing.
bool PcCanFollow(uint32_t baud, const std::string& framing);

class TSerialParmPanel : public core::ParameterPanel {
 public:
  explicit TSerialParmPanel(core::AppContext& ctx);

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;
  void SerialSendClick();
  void SerialRefreshClick();

  bool Zrt714();

 protected:
  void OnActivate() override;

 private:
  void AdjustForVariant();
  void BuildPort(int port, int left);
  // The PC side: the setup record and the open serial link follow COM0's new settings.
  void FollowOnThePc(uint32_t baud, const std::string& framing);

  // The record last received: what it holds in the bytes this window does not edit goes back.
  LegacyPortRecord last_;
};

}  // namespace quartell::setup
