// What the whole program shares while it runs: the host, the one link to the clock, the setup
// record, the switch word, the state of the poll cycle and what the clock has told about itself.
// One instance lives in the Application and is handed by reference to every window.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/event_log.h"
#include "core/setup_file.h"
#include "geo/geodesy.h"
#include "link/address_check.h"
#include "link/receiver_info.h"
#include "link/scu_record.h"
#include "link/settings.h"
#include "link/terminal.h"
#include "ui/host.h"

namespace quartell::core {

// The signature of every reply handler: the dispatcher, the panels, the transfers.
using ReplyHandler = std::function<void(const link::LinkFrame& frame, uint16_t code)>;

// What opens each window of the menu, by its window class name ("TTzPanel", "TSerialPrm", ...)
// or, for entries that open one window whose class is not named, by the menu entry's name. The
// windows live in the libraries built on the core, so the program entry registers them here; a
// window without an opener is not opened.
using WindowOpeners = std::map<std::string, std::function<void()>>;

// Flags and counters of the 200 ms poll cycle.
struct PollState {
  bool link_busy = false;         // a connection is being made or torn down: ticks only count down
  bool exchange_pending = false;  // a window awaits a reply: no periodic burst meanwhile
  int32_t poll_counter = 0;       // ticks since the last burst
  int32_t wait_countdown = 0;     // decremented by every tick while above 0 (modal waits)
  int32_t rx_info_countdown = 0;  // reloaded by every receiver information reply
  bool scu_present = false;       // signal changeover unit status replies arrive
  uint32_t scu_ticks = 0;
  bool lan_present = false;  // LAN module replies arrive
  uint32_t lan_ticks = 0;
  bool stale = true;  // what the clock last said is not current: link lost, being made, or none
};

inline constexpr int kTimerIntervalMs = 200;
inline constexpr int32_t kRxInfoReload = 20;
inline constexpr size_t kStringTypeEntries = 32;

// Device variants derived from the identification of clocks without receiver information.
inline constexpr int kVariantOther = 0;
inline constexpr int kVariantZRT714 = 1;
inline constexpr int kVariantZRT718 = 2;

struct AppContext {
  explicit AppContext(ui::Host& h);
  // Takes a host of its own (a wrapper around the real one).
  explicit AppContext(std::unique_ptr<ui::Host> own_host);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

 private:
  std::unique_ptr<ui::Host> own_host_;  // before `host`, which may refer to it

 public:
  ui::Host& host;

  // The link: never null; an idle link (no transport, never open) when nothing is connected.
  std::unique_ptr<link::Terminal> link;
  link::Terminal& Link() { return *link; }
  // Replaces the link with an idle one (the old one is destroyed).
  void InstallIdleLink();
  // How links are built; tests put in-memory or loopback links here.
  std::function<std::unique_ptr<link::Terminal>(const link::SerialSettings&)> open_serial;
  std::function<std::unique_ptr<link::Terminal>(const link::NetworkSettings&)> open_network;
  link::AddressCheckOptions address_check_options;
  // Whether a serial port name leads to a device now, by the same path as `was` where that is
  // given (a port that went away is reopened once it does); tests put their own answer here.
  std::function<bool(const std::string& port_name, const std::filesystem::path& was)>
      serial_port_present;

  SetupRecord setup = SetupRecord::Defaults();
  uint32_t switches = 0;
  bool HasSwitch(uint32_t bit) const { return (switches & bit) != 0; }

  PollState poll;

  // The network password the operator logged in with in this session, for the unattended
  // reconnect. Held in memory only: never written to the setup file or to any log.
  std::string session_password;
  // The last login through the password dialog was refused (tried, not acknowledged): the
  // connect that asked for it offers the dialog again.
  bool password_refused = false;

  // The windows the menu can open (filled by the program entry before the first click).
  WindowOpeners windows;

  // The open window's reply handler (at most one window is open); empty when none.
  ReplyHandler reply_handler;
  // The open window that shows the clock's live state (status lamps and values), told by every
  // tick whether its values are current; null when none is open.
  ui::Form* live_window = nullptr;
  // The main window's reply dispatcher: every link the connect sequence builds hands its frames
  // here. Empty while there is no main window.
  ReplyHandler dispatcher;
  // Transfers in progress take every reply before anyone else; empty = no transfer running.
  ReplyHandler config_transfer;
  ReplyHandler almanac_transfer;
  // Called by every tick of the poll cycle while set: a transfer in progress watches for its
  // time-out and for a lost link there.
  std::function<void()> transfer_tick;
  // The main window's status bar text, for commands that run without a window of their own
  // (the file transfers); empty until the main menu is installed.
  std::function<void(const std::string&)> set_status;

  // What the clock has told about itself.
  link::ReceiverInfo receiver_info;
  std::array<link::StringTypeInfo, kStringTypeEntries> string_types{};
  bool port_settings_known = false;
  int device_variant = kVariantOther;
  int receiver_type = 0;  // 0, 1, 5 or 6, from the length of the receiver status reply
  uint16_t ignore_lock = 0;
  bool receiver_info_received = false;
  uint16_t last_model = 0xFFFF;  // the model word the status layout was last arranged for
  geo::GeoPosition position;
  link::ScuStatusRecord scu_status;  // the last status record of a signal changeover unit

  geo::Geodesy geodesy = geo::InitGeodesy();

  std::filesystem::path program_dir;  // where the executable lies (help pages below it)
  std::filesystem::path start_dir;    // the current directory at start
  std::filesystem::path working_dir;  // where the setup file and the check files are

  std::filesystem::path WorkFile(const std::string& name) const { return working_dir / name; }

  // What the clock and its link did, as events (the file is opened once the working directory
  // is known); the threshold of good satellites below which the detector warns.
  EventLog events;
  int min_good_satellites = 4;
  // How events name the link; empty: the setup's address or port name.
  std::string link_name;
  // Alarms are shown as desktop notifications too (the desktop program does so while this is
  // set; off unless a start-up switch or the events window turns it on).
  bool notify_alarms = false;
  // For the detector: the slot and name of the active source in a multi-reference status
  // record (filled by the reference library).
  std::function<std::optional<std::pair<uint16_t, std::string>>(std::span<const uint8_t>)>
      active_source_of;

  // Has the host call ReadArrived whenever the current link's descriptor has data, so that every
  // frame is handled as soon as it is whole rather than on the next tick. Cheap when the link is
  // the one already watched; the tick calls it, so a new link is watched within one tick.
  void WatchLink();
  // Reads one slice (at most one poll buffer) of what arrived; the event loop runs between
  // slices, so a flooding peer cannot starve the windows.
  void ReadArrived();

  // Sets the wait countdown to `ticks` and lets the host process messages (the timer keeps
  // ticking) until the countdown is 0 or `done` reports true. A wait whose ticks do not come
  // (no timer running) still ends after its time plus a second of host time.
  void ModalWait(int ticks, const std::function<bool()>& done = {});

 private:
  void StopWatchingLink();
  const link::Terminal* watched_link_ = nullptr;  // whose descriptor the host watches
};

// Holds a window's handler in the reply handler slot for as long as the window is shown, and
// empties the slot however the showing ends (a throw included), so that no reply ever reaches a
// window that is gone.
class ReplySlot {
 public:
  ReplySlot(AppContext& ctx, ReplyHandler handler) : ctx_(ctx) {
    ctx_.reply_handler = std::move(handler);
  }
  ~ReplySlot() { ctx_.reply_handler = nullptr; }
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

 private:
  AppContext& ctx_;
};

// Makes a window the live window for as long as it is shown.
class LiveSlot {
 public:
  LiveSlot(AppContext& ctx, ui::Form& form) : ctx_(ctx), before_(ctx.live_window) {
    ctx_.live_window = &form;
    form.SetStale(ctx.poll.stale);
  }
  ~LiveSlot() { ctx_.live_window = before_; }
  LiveSlot(const LiveSlot&) = delete;
  LiveSlot& operator=(const LiveSlot&) = delete;

 private:
  AppContext& ctx_;
  ui::Form* before_;
};

}  // namespace quartell::core
