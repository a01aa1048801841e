/*
 * Shows and sends the serial settings of the clock's ports COM0 and COM1 on older clocks.
 * OnActivate loads the variant's item lists into the boxes and asks for the port record. OnReply
 * selects the reported values and keeps the whole record in last_; on a ZRT714 it asks for the
 * string record before the reply counts as shown. SerialSendClick turns the box indices back into
 * values and sends the string record (ZRT714) and the port record built on last_. It then waits,
 * moves the PC's own port to COM0's new settings or offers the enforced connection, and reads the
 * record back.
 */
#include "setup/serial_parm_panel.h"

#include <algorithm>
#include <exception>

#include "link/codes.h"
#include "setup/force_connection_panel.h"

namespace quartell::setup {

const std::vector<uint32_t>& LegacyBauds() {
  static const std::vector<uint32_t> t = {300, 600, 1200, 2400, 4800, 9600, 19200};
  return t;
}
const std::vector<std::string>& LegacyFramingsA() {
  static const std::vector<std::string> t = {"7N2", "7E1", "7E2", "8N1", "8N2", "8E1"};
  return t;
}
const std::vector<std::string>& LegacyFramingsB() {
  static const std::vector<std::string> t = {"7E2", "8N1", "8O1", "8E1"};
  return t;
}
const std::vector<std::string>& LegacyStringTypes() {
  static const std::vector<std::string> t = {"Kestrane", "Sat", "Uni Erlangen"};
  return t;
}
// The first three modes are the same in both lists, so a mode index from the clock means the same
// on either variant.
std::vector<std::string> LegacyModes(bool zrt714) {
  std::vector<std::string> m = {"String on Request", "String per sec.", "String per min."};
  if (!zrt714) {
    m.push_back("Cap Events");
    m.push_back("Cap on Req.");
  }
  return m;
}

// Only 9600 and 19200 baud with 8N1, 8N2 or 8E1 qualify, so 4800 with 8N1, or 9600 with 7E1,
// cannot be followed.
bool PcCanFollow(uint32_t baud, const std::string& framing) {
  return (baud == 9600 || baud == 19200) &&
         (framing == "8N1" || framing == "8N2" || framing == "8E1");
}

namespace {

template <class T>
int IndexIn(const std::vector<T>& table, const T& value) {
  const auto it = std::find(table.begin(), table.end(), value);
  return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

std::vector<std::string> BaudTexts() {
  std::vector<std::string> t;
  for (uint32_t b : LegacyBauds()) t.push_back(std::to_string(b));
  return t;
}

std::string FramingOf(const link::SerialSettings& s) {
  // Joins the three characters in the order data bits, parity, stop bits, matching table strings
  // such as "8N1".
  return std::string{s.data_bits, s.parity, s.stop_bits};
}

}  // namespace

TSerialParmPanel::TSerialParmPanel(core::AppContext& ctx)
    : core::ParameterPanel(ctx, "TSerialParmPanel", "GPS Serial Port Settings", 420, 230,
                           ui::Rect{12, 196, 17, 17}) {
  // Builds two group boxes side by side, COM0 at x 8 and COM1 at x 212; their controls carry the
  // port number, as in "Baud0" or "Framing1".
  BuildPort(0, 8);
  BuildPort(1, 212);
  auto& send = Add<ui::Button>("SerialSend", nullptr, ui::Rect{230, 192, 80, 26}, "&Send");
  auto& refresh = Add<ui::Button>("SerialRefresh", nullptr, ui::Rect{322, 192, 80, 26}, "&Refresh");
  send.on_click = [this] { SerialSendClick(); };
  refresh.on_click = [this] { SerialRefreshClick(); };
  WatchControls();
}

void TSerialParmPanel::BuildPort(int port, int left) {
  const std::string n = std::to_string(port);
  auto& g = Add<ui::GroupBox>("GroupBox" + std::to_string(port + 1), nullptr,
                              ui::Rect{left, 8, 200, 176}, "Com " + n);
  const char* captions[] = {"Baudrate", "Framing", "Mode", "String"};
  const char* names[] = {"Baud", "Framing", "Mode", "String"};
  // Rows are 36 pixels apart, and each label sits 4 pixels below its box's top so that it lines up
  // with the box's text.
  for (int row = 0; row < 4; ++row) {
    Add<ui::Label>("Label" + std::string(names[row]) + n, &g, ui::Rect{10, 28 + row * 36, 60, 16},
                   captions[row]);
    Add<ui::ComboBox>(names[row] + n, &g, ui::Rect{74, 24 + row * 36, 116, 21});
  }
  // Only baud and framing get items here; the mode and string items, and COM1's framing on a
  // ZRT714, are set by AdjustForVariant on activation.
  Get<ui::ComboBox>("Baud" + n).SetItems(BaudTexts());
  Get<ui::ComboBox>("Framing" + n).SetItems(LegacyFramingsA());
}

bool TSerialParmPanel::Zrt714() {
  return Ctx().device_variant == core::kVariantZRT714;
}

void TSerialParmPanel::AdjustForVariant() {
  const bool v1 = Zrt714();
  Get<ui::ComboBox>("Framing1").SetItems(v1 ? LegacyFramingsB() : LegacyFramingsA());
  for (const char* name : {"Mode0", "Mode1"}) Get<ui::ComboBox>(name).SetItems(LegacyModes(v1));
  for (const char* name : {"String0", "String1"}) {
    auto& s = Get<ui::ComboBox>(name);
    s.SetItems(LegacyStringTypes());
    // String types apply only to the ZRT714; on other clocks both boxes are disabled and held at
    // the first entry.
    s.SetEnabled(v1);
    if (!v1) s.SetIndex(0);
  }
}

void TSerialParmPanel::OnActivate() {
  AdjustForVariant();
  Ctx().poll.exchange_pending = true;
  SetHelpContext(kSerialParmHelpContext);
  LedCntl(core::kStateReceive);
  Request(link::kCodeLegacyPort);
}

void TSerialParmPanel::SerialRefreshClick() {
  LedCntl(core::kStateReceive);
  Ctx().poll.exchange_pending = true;
  Request(link::kCodeLegacyPort);
}

void TSerialParmPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code == link::kCodeLegacyPort) {
    const LegacyPortRecord r = LegacyPortRecord::Decode(frame.payload);
    // The whole decoded record is kept so that the bytes this window does not edit are sent back
    // unchanged.
    last_ = r;
    const bool v1 = Zrt714();
    Get<ui::ComboBox>("Baud0").SetIndex(IndexIn(LegacyBauds(), r.baud0));
    Get<ui::ComboBox>("Framing0").SetIndex(IndexIn(LegacyFramingsA(), r.framing0));
    // Mode values from the clock are used directly as box indices, with no table lookup.
    Get<ui::ComboBox>("Mode0").SetIndex(r.mode0);
    Get<ui::ComboBox>("Baud1").SetIndex(IndexIn(LegacyBauds(), r.baud1));
    Get<ui::ComboBox>("Framing1")
        .SetIndex(IndexIn(v1 ? LegacyFramingsB() : LegacyFramingsA(), r.framing1));
    Get<ui::ComboBox>("Mode1").SetIndex(r.mode1);
    // A ZRT714 needs a second reply for the string types, so the reply counts as shown only once
    // that has arrived.
    if (v1) {
      Request(link::kCodeLegacyString);
      LedCntl(core::kStateReceive);  // the string types are still to come
    } else {
      ReplyShown();
    }
  } else if (code == link::kCodeLegacyString) {
    const LegacyStringRecord r = LegacyStringRecord::Decode(frame.payload);
    Get<ui::ComboBox>("String0").SetIndex(r.string0);
    Get<ui::ComboBox>("String1").SetIndex(r.string1);
    ReplyShown();
  }
}

void TSerialParmPanel::SerialSendClick() {
  core::AppContext& ctx = Ctx();
  const bool v1 = Zrt714();
  // COM0's framing always comes from the first table, since Framing0 never gets the other list;
  // COM1's table depends on the variant.
  const auto& com1_framings = v1 ? LegacyFramingsB() : LegacyFramingsA();
  const int baud0 = Get<ui::ComboBox>("Baud0").Index();
  const int framing0 = Get<ui::ComboBox>("Framing0").Index();
  const int baud1 = Get<ui::ComboBox>("Baud1").Index();
  const int framing1 = Get<ui::ComboBox>("Framing1").Index();
  const int mode0 = Get<ui::ComboBox>("Mode0").Index();
  const int mode1 = Get<ui::ComboBox>("Mode1").Index();
  // A box left without a choice (the clock reported a value the tables do not have) gives
  // nothing sensible to send.
  if (baud0 < 0 || framing0 < 0 || baud1 < 0 || framing1 < 0 || mode0 < 0 || mode1 < 0) {
    ctx.host.Message("Please choose baud rate, framing and mode of both ports first !",
                     "Attention");
    return;
  }
  const uint32_t b = LegacyBauds()[static_cast<size_t>(baud0)];
  const std::string f = LegacyFramingsA()[static_cast<size_t>(framing0)];
  const bool network = ctx.setup.connection_mode == core::kModeNetwork;
  // Over the network COM0 keeps what the LAN module needs, so the link cannot be lost.
  const bool follow = network || PcCanFollow(b, f);
  ui::Answer answer = ui::Answer::No;
  // When the PC cannot follow, the user decides: Cancel sends nothing, No sends without
  // reconnecting, and Yes sends and then opens the enforced connection window.
  if (!follow) {
    answer = ctx.host.Message(kReconnectQuestion, "Attention", ui::Buttons::YesNoCancel,
                              ui::Icon::Question);
    if (answer == ui::Answer::Cancel) return;
  }

  LedCntl(core::kStateReceive);
  ctx.poll.exchange_pending = true;
  // The string record is sent before the port record.
  if (v1) {
    LegacyStringRecord s;
    s.string0 = static_cast<uint16_t>(std::max(0, Get<ui::ComboBox>("String0").Index()));
    s.string1 = static_cast<uint16_t>(std::max(0, Get<ui::ComboBox>("String1").Index()));
    std::array<uint8_t, LegacyStringRecord::kSize> bytes{};
    s.Encode(bytes);
    SendRecord(link::kCodeLegacyString, bytes);
  }

  LegacyPortRecord r = last_;
  // In network mode the boxes' COM0 values are replaced by the reset values, and the user is told
  // so.
  if (network) {
    r.baud0 = kCom0ResetBaud;
    r.framing0 = kCom0ResetFraming;
    ctx.host.Message(kCom0NetworkNotice, "Attention");
  } else {
    r.baud0 = b;
    r.framing0 = f;
  }
  r.baud1 = LegacyBauds()[static_cast<size_t>(baud1)];
  r.framing1 = com1_framings[static_cast<size_t>(framing1)];
  r.mode0 = static_cast<uint8_t>(mode0);
  r.mode1 = static_cast<uint8_t>(mode1);
  std::array<uint8_t, LegacyPortRecord::kSize> bytes{};
  r.Encode(bytes);
  SendRecord(link::kCodeLegacyPort, bytes);

  // The wait comes after both records have been sent and before the PC side is touched.
  ctx.ModalWait(kSerialParmSendWaitTicks);

  // Following happens only over a serial connection; in network mode follow is true, but the PC's
  // port is left as it is.
  if (!network && follow) {
    FollowOnThePc(b, f);
  } else if (!follow && answer == ui::Answer::Yes) {
    // Shown without taking this window's reply slot: the read-back below refreshes this window.
    TForceConnectionPanel force(ctx);
    ctx.host.ShowModal(force);
  }

  // Both requests read the clock again, so the boxes end up showing what it actually took.
  Request(link::kCodePollLead);
  Request(link::kCodeLegacyPort);
}

void TSerialParmPanel::FollowOnThePc(uint32_t baud, const std::string& framing) {
  core::AppContext& ctx = Ctx();
  link::SerialSettings& s = ctx.setup.serial;
  // Settings that are already equal need no reconfiguration, so the link is left undisturbed;
  // framing must hold at least three characters.
  if (s.baud == baud && FramingOf(s) == framing) return;
  s.baud = baud;
  s.data_bits = framing[0];
  s.parity = framing[1];
  s.stop_bits = framing[2];
  // link_busy stays set across the reconfiguration and the wait that follows it.
  ctx.poll.link_busy = true;
  try {
    ctx.Link().ReconfigureSerial(s);
  } catch (const std::exception&) {
    // The port is gone: the link stays closed and the main window tells of the lost link.
  }
  ctx.ModalWait(kSerialParmReconfigureTicks);
  ctx.poll.link_busy = false;
}

}  // namespace quartell::setup
