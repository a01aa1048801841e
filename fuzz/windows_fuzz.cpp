// Every window of the program, driven headless by a script: the clock's replies with any length
// and bytes, and whatever an operator can do to the controls that are within reach. After every
// event nothing may have crashed, and every frame the program sent must be whole, with both
// checksums right and a code of the register in a direction and length the program sends it.
//
// The script:
//   byte 0   the window: index into the class names the program registers (sorted; the
//            connection settings window is left out, see below)
//   byte 1   the clock: bits 0-1 profile (0 GPS receiver with receiver information, 1 the
//            same with a time code and HaveQuick input and multi-reference slots, 2 an older
//            clock without receiver information, 3 a long-wave receiver); bit 2 network
//            connection; bit 3 the option plot_qrf
//   then events, each led by one byte e, by e % 8:
//     0-2  a reply: next byte picks one of the codes the program handles, next byte and bits
//          3-4 of e give the length (up to the receive buffer's 412), that many bytes follow
//          (short at the end)
//     3-5  an operator action on the control picked by the next byte, with the byte after as
//          its argument (a click, a list item, a check box, a tab, a spinner step, typed text
//          of up to 15 characters that follow)
//     6    1 to 8 timer ticks (bits 3-5 of e)
//     7    bits 3-5 of e: 0 close the window, 1-3 the next message box says Yes, No or
//          Cancel, 4 a context menu entry of the picked control, 5-7 the event loop runs once
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/app_context.h"
#include "core/main_form.h"
#include "link/codes.h"
#include "link/terminal.h"
#include "outputs/output_windows.h"
#include "reference/ref_settings_panel.h"
#include "reference/reference_windows.h"
#include "setup/setup_windows.h"
#include "ui/host.h"

namespace {

using namespace quartell;

[[noreturn]] void Fail(const char* what, uint16_t code, size_t length) {
  std::fprintf(stderr, "windows fuzz: %s (code 0x%04X, %zu bytes)\n", what, code, length);
  std::abort();
}

// Everything the program wrote, whichever link wrote it, and how far it has been checked.
struct WireLog {
  std::vector<uint8_t> bytes;
  size_t checked = 0;
};

class LoggingTransport : public link::Transport {
 public:
  explicit LoggingTransport(WireLog& log) : log_(log) {}
  int Read(uint8_t*, int) override { return 0; }
  int Write(const uint8_t* buf, int count) override {
    if (count > 0) log_.bytes.insert(log_.bytes.end(), buf, buf + count);
    return count;
  }

 private:
  WireLog& log_;
};

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t Sum(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint16_t>(s);
}

// One frame at `p`, of which `available` bytes were written: whole, both checksums right, a code
// of the register sent in a direction and length the program sends it. Returns its size.
size_t CheckFrame(const uint8_t* p, size_t available) {
  if (available < 9) Fail("frame shorter than its header", 0, available);
  const uint16_t cmd = Le16(p + 1);
  const uint16_t len = Le16(p + 3);
  if (available < 9u + len) Fail("frame shorter than its length", cmd, available);
  if (Le16(p + 5) != Sum(p + 9, len)) Fail("payload checksum", cmd, len);
  if (Le16(p + 7) != Sum(p + 1, 6)) Fail("header checksum", cmd, len);
  const link::CodeInfo* info = link::FindCode(cmd);
  if (!info) info = link::FindCode(cmd & link::kCodeMask);
  if (!info) Fail("code not in the register", cmd, len);
  const uint8_t d = info->directions;
  bool fits = false;
  if (len == 0) fits = (d & (link::kDirRequest | link::kDirCommand | link::kDirRequestIndex)) != 0;
  if ((d & link::kDirRequestIndex) && (len == 1 || len == 2)) fits = true;
  if ((d & link::kDirWordWrite) && len == 2) fits = true;
  if ((d & link::kDirWrite) && (info->write_size < 0 || len == info->write_size)) fits = true;
  // The password acknowledgement and similar bare frames carry flag bits.
  if (!fits && len == 0 && (cmd & ~link::kCodeMask) != 0) fits = true;
  if (!fits) Fail("length or direction the program does not send", cmd, len);
  return 9u + len;
}

// The script's bytes, read one at a time; zeros once it has run out.
class Script {
 public:
  explicit Script(std::span<const uint8_t> b) : b_(b) {}
  bool More() const { return at_ < b_.size(); }
  uint8_t Next() { return at_ < b_.size() ? b_[at_++] : 0; }
  std::span<const uint8_t> Take(size_t n) {
    n = std::min(n, b_.size() - at_);
    auto s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> b_;
  size_t at_ = 0;
};

// Can the operator reach the control: it and every control around it enabled and visible.
bool Reachable(const ui::Control& c) {
  for (const ui::Control* p = &c; p; p = p->Parent())
    if (!p->Enabled() || !p->Visible()) return false;
  return true;
}

std::string TypedText(Script& s, size_t n) {
  static constexpr char kChars[] = "0123456789+-.,:* eE/x";
  std::string t;
  for (uint8_t b : s.Take(n))
    t += b < 0x80 ? kChars[b % (sizeof kChars - 1)] : static_cast<char>(b);
  return t;
}

class FuzzHost;

struct Rig {
  explicit Rig(FuzzHost& host);
  WireLog log;
  core::AppContext ctx;
  std::unique_ptr<core::TMainForm> form;
};

class FuzzHost : public ui::Host {
 public:
  Script* script = nullptr;
  Rig* rig = nullptr;
  std::deque<ui::Answer> answers;
  int depth = 0;
  bool list_controls = false;

  ui::Answer Message(const std::string&, const std::string&, ui::Buttons buttons,
                     ui::Icon) override {
    if (answers.empty()) return ui::UnattendedAnswer(buttons);
    const ui::Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> OpenFile(const ui::FileDialogSpec&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const ui::FileDialogSpec&) override { return std::nullopt; }
  void ShowMain(ui::Form&) override {}
  ui::ModalResult ShowModal(ui::Form& form) override;
  void ProcessMessages() override { Tick(); }
  void Quit() override {}
  void StartTimer(int, std::function<void()> tick) override { tick_ = std::move(tick); }
  void SetTimerInterval(int) override {}
  void StopTimer() override { tick_ = nullptr; }
  std::chrono::system_clock::time_point Now() override { return now_; }
  void SetHelpFolder(const std::string&) override {}
  void ShowHelp(int) override {}
  void ShowHelpContents() override {}
  bool PrintForm(ui::Form&) override { return false; }
  bool SaveCanvasPicture(const ui::Canvas&, const std::string&) override { return false; }
  int RunCommand(const std::vector<std::string>&) override { return -1; }

  // Simulated time: each tick is the timer's 200 ms, and a tick does not run inside another.
  void Tick() {
    now_ += std::chrono::milliseconds(core::kTimerIntervalMs);
    if (!tick_ || in_tick_) return;
    in_tick_ = true;
    auto t = tick_;
    t();
    in_tick_ = false;
  }

 private:
  void Drive(ui::Form& form);
  std::function<void()> tick_;
  bool in_tick_ = false;
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1700000000)};
};

// What was written since the last check: frames, and between them only text without a start
// byte (the enforced connection's).
void CheckNewWrites(WireLog& log) {
  while (log.checked < log.bytes.size()) {
    const uint8_t* p = log.bytes.data() + log.checked;
    const size_t available = log.bytes.size() - log.checked;
    log.checked += p[0] == 0x01 ? CheckFrame(p, available) : 1;
  }
}

Rig::Rig(FuzzHost& host) : ctx(host) {
  auto memory_link = [this](link::LinkKind kind) {
    return std::make_unique<link::Terminal>(kind, std::make_unique<LoggingTransport>(log));
  };
  ctx.open_serial = [memory_link](const link::SerialSettings&) {
    return memory_link(link::LinkKind::Serial);
  };
  ctx.open_network = [memory_link](const link::NetworkSettings&) {
    return memory_link(link::LinkKind::Network);
  };
  ctx.serial_port_present = [](const std::string&, const std::filesystem::path&) { return false; };
  // A port the enforced connection reopens by name must lead nowhere.
  ctx.setup.serial.port_name = "COM255";
  form = std::make_unique<core::TMainForm>(ctx);
  ctx.link = memory_link(link::LinkKind::Serial);
  ctx.Link().OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
    form->ReplyDispatcher(f, code);
  };
  ctx.dispatcher = [this](const link::LinkFrame& f, uint16_t code) {
    form->ReplyDispatcher(f, code);
  };
}

const std::vector<uint16_t>& ReplyCodes() {
  static const std::vector<uint16_t> codes = [] {
    std::vector<uint16_t> c;
    for (const link::CodeInfo& i : link::CodeRegister())
      if (i.directions & link::kDirReply) c.push_back(i.code);
    return c;
  }();
  return codes;
}

void Reply(Rig& rig, Script& s, uint8_t e) {
  const uint16_t code = ReplyCodes()[s.Next() % ReplyCodes().size()];
  // No frame longer than the receive engine's buffer ever arrives.
  constexpr size_t kMaxPayload = link::Terminal::kRxMaxPayload;
  const size_t len = (s.Next() | (static_cast<size_t>((e >> 3) & 3) << 8)) % (kMaxPayload + 1);
  const auto taken = s.Take(len);
  const std::vector<uint8_t> bytes(taken.begin(), taken.end());
  link::LinkFrame frame;
  frame.cmd = code;
  frame.len = static_cast<uint16_t>(bytes.size());
  frame.payload = bytes;
  rig.form->ReplyDispatcher(frame, code & link::kCodeMask);
}

void Act(ui::Form& form, Script& s) {
  const auto& controls = form.Controls();
  if (controls.empty()) return;
  ui::Control& c = *controls[s.Next() % controls.size()];
  const uint8_t arg = s.Next();
  if (!Reachable(c)) return;
  switch (c.GetKind()) {
    case ui::Kind::Button:
      static_cast<ui::Button&>(c).Click();
      break;
    case ui::Kind::Label:
      static_cast<ui::Label&>(c).Click();
      break;
    case ui::Kind::Edit: {
      auto& e = static_cast<ui::Edit&>(c);
      if (!e.ReadOnly()) e.Type(TypedText(s, arg % 16));
      break;
    }
    case ui::Kind::ComboBox: {
      auto& l = static_cast<ui::ComboBox&>(c);
      if (!l.Items().empty()) l.SetIndex(static_cast<int>(arg % l.Items().size()));
      break;
    }
    case ui::Kind::CheckBox: {
      auto& b = static_cast<ui::CheckBox&>(c);
      b.SetChecked(!b.Checked());
      break;
    }
    case ui::Kind::RadioGroup: {
      auto& r = static_cast<ui::RadioGroup&>(c);
      if (!r.Items().empty()) r.SetIndex(static_cast<int>(arg % r.Items().size()));
      break;
    }
    case ui::Kind::UpDown: {
      auto& u = static_cast<ui::UpDown&>(c);
      if (arg & 1)
        u.StepUp();
      else
        u.StepDown();
      break;
    }
    case ui::Kind::TabControl: {
      auto& t = static_cast<ui::TabControl&>(c);
      if (!t.Tabs().empty()) t.RequestIndex(static_cast<int>(arg % t.Tabs().size()));
      break;
    }
    case ui::Kind::ListView: {
      auto& l = static_cast<ui::ListView&>(c);
      if (!l.Items().empty()) l.SetSelected(static_cast<int>(arg % l.Items().size()));
      break;
    }
    case ui::Kind::Canvas: {
      auto& v = static_cast<ui::Canvas&>(c);
      if (v.on_mouse_move) v.on_mouse_move(arg, s.Next());
      break;
    }
    default:
      break;
  }
}

void PopupEntry(ui::Form& form, Script& s) {
  const auto& controls = form.Controls();
  if (controls.empty()) return;
  ui::Control& c = *controls[s.Next() % controls.size()];
  const uint8_t arg = s.Next();
  ui::MenuItem* menu = c.PopupMenu();
  if (!menu || !Reachable(c) || menu->Children().empty()) return;
  ui::MenuItem& item = *menu->Children()[arg % menu->Children().size()];
  if (item.Enabled()) item.Click();
}

ui::ModalResult FuzzHost::ShowModal(ui::Form& form) {
  form.Reopen();
  if (form.on_activate) form.on_activate();
  CheckNewWrites(rig->log);
  // The window under test takes the script; a window it opens in turn (a question of its own,
  // the password dialog) is shown and closed unanswered.
  if (depth == 0 && list_controls) {
    for (size_t i = 0; i < form.Controls().size(); ++i)
      std::printf("control %zu %s\n", i, form.Controls()[i]->Name().c_str());
  }
  if (depth == 0 && !form.Closed()) {
    ++depth;
    Drive(form);
    --depth;
  }
  if (!form.Closed()) form.Close(ui::ModalResult::Cancel);
  CheckNewWrites(rig->log);
  return form.GetModalResult();
}

void FuzzHost::Drive(ui::Form& form) {
  Script& s = *script;
  while (s.More() && !form.Closed()) {
    const uint8_t e = s.Next();
    switch (e % 8) {
      case 0:
      case 1:
      case 2:
        Reply(*rig, s, e);
        break;
      case 3:
      case 4:
      case 5:
        Act(form, s);
        break;
      case 6:
        for (int i = 0; i <= ((e >> 3) & 7); ++i) Tick();
        break;
      default:
        switch ((e >> 3) & 7) {
          case 0:
            form.Close(ui::ModalResult::Cancel);
            break;
          case 1:
            answers.push_back(ui::Answer::Yes);
            break;
          case 2:
            answers.push_back(ui::Answer::No);
            break;
          case 3:
            answers.push_back(ui::Answer::Cancel);
            break;
          case 4:
            PopupEntry(form, s);
            break;
          default:
            ProcessMessages();
            break;
        }
        break;
    }
    CheckNewWrites(rig->log);
  }
}

// The clocks the windows meet.
void SetClock(core::AppContext& ctx, uint8_t b) {
  link::ReceiverInfo& ri = ctx.receiver_info;
  const int profile = b & 3;
  if (profile != 2) {
    ctx.receiver_info_received = true;
    ri.model = profile == 3 ? 12 : 5;
    ri.n_comports = 4;
    ri.n_str_types = 4;
    ri.n_prog_outs = 3;
    ri.features = profile == 1 ? 0xFFFFFFFFu : 0x02113AF7u;
    ri.osc_type = profile == 1 ? 7 : 2;
    ri.fixed_freq_mantissa = 10;
    ri.fixed_freq_exponent = 3;
    const char* names[] = {"Standard", "SAT", "NMEA", "Uni Erlangen"};
    for (size_t i = 0; i < 4; ++i) {
      ctx.string_types[i].modes = 0x1F;
      std::snprintf(ctx.string_types[i].name.data(), ctx.string_types[i].name.size(), "%s",
                    names[i]);
    }
    ctx.port_settings_known = true;
  } else {
    ctx.device_variant = core::kVariantZRT718;
  }
  if (b & 4) ctx.setup.connection_mode = core::kModeNetwork;
  if (b & 8) ctx.switches |= core::kSwPlotQrf;
}

// The windows by class name ("Timescale" is a menu entry's name). The connection settings window is
// left out: it probes the machine's serial devices, searches for LAN modules by broadcast, writes
// the ARP table and starts telnet, none of which a fuzzer may do to the machine it runs on (its
// logic has tests of its own with those services replaced).
std::vector<std::string> WindowNames(core::AppContext& ctx) {
  std::vector<std::string> names;
  for (const auto& [name, open] : ctx.windows)
    if (name.size() > 1 && name[0] == 'T' && std::isupper(static_cast<unsigned char>(name[1])) &&
        name != "TComPortPanel")
      names.push_back(name);
  return names;
}

const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("quartell-windows-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Script script(std::span<const uint8_t>(data, size));
  FuzzHost host;
  Rig rig(host);
  host.rig = &rig;
  host.script = &script;
  rig.ctx.working_dir = WorkDir();
  rig.ctx.start_dir = WorkDir();
  setup::AddSetupWindows(rig.ctx);
  outputs::AddOutputWindows(rig.ctx);
  reference::AddReferenceWindows(rig.ctx);
  const std::vector<std::string> names = WindowNames(rig.ctx);
  const std::string& name = names[script.Next() % names.size()];
  SetClock(rig.ctx, script.Next());
  // For writing seeds: the numbers the script refers to.
  host.list_controls = std::getenv("QUARTELL_FUZZ_LIST") != nullptr;
  if (host.list_controls) {
    for (size_t i = 0; i < names.size(); ++i) std::printf("window %zu %s\n", i, names[i].c_str());
    for (size_t i = 0; i < ReplyCodes().size(); ++i)
      std::printf("reply %zu 0x%04X\n", i, ReplyCodes()[i]);
  }
  rig.ctx.windows.at(name)();
  CheckNewWrites(rig.log);
  return 0;
}
