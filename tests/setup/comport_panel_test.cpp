// The connection window headless: ports probed on pseudo-terminals given COM names, both modes,
// Ok, the module settings group, the module list (with a search put in by the test) and the
// address assignment on simulated time.
#include "setup/comport_panel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/main_menu.h"
#include "core/parameter_panel.h"
#include "core/security_panel.h"
#include "link/comport.h"
#include "link/ktrsockw.h"
#include "support/sockets.h"

namespace quartell::setup {
namespace {

namespace fs = std::filesystem;
using test::ClockFrame;
using test::Fd;
using test::ParseFrames;

// Both descriptors of one pseudo-terminal, owned for as long as the rig lives.
struct Pty {
  Fd master;
  Fd slave;
};

// Sets both ctx.working_dir and the process's current directory to the temporary directory, so the
// COM names made by AddPty resolve there. The timer is started so the window runs on the host's
// simulated time.
struct PanelRig : test::CoreRig {
  test::TempDir dir;
  // A list keeps earlier Pty entries in place while more are added.
  std::list<Pty> ptys;
  PanelRig() {
    ctx.working_dir = dir.Path();
    fs::current_path(dir.Path());
    StartTimer();
  }
  // A pseudo-terminal under the name `com` in the working directory; its master end.
  int AddPty(const std::string& com) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
    fs::create_symlink(name, dir.Path() / com);
    ptys.emplace_back();
    ptys.back().master.Reset(master);
    ptys.back().slave.Reset(slave);
    return master;
  }
  void SerialOn(const std::string& com) {
    ctx.setup.connection_mode = core::kModeSerial;
    ctx.setup.serial.port_name = com;
  }
  // Yields an empty string when the link's transport is not a Comport, for example a memory or
  // network link.
  std::string LinkDevice() {
    auto* c = dynamic_cast<link::Comport*>(ctx.Link().GetTransport());
    return c ? c->Device().filename().string() : std::string();
  }
};

// The link's own port, noting what the link writes to it.
class TapPort : public link::Comport {
 public:
  TapPort(const link::SerialSettings& s, std::vector<uint8_t>& out) : Comport(s), out_(out) {}
  int Write(const uint8_t* buf, int count) override {
    out_.insert(out_.end(), buf, buf + count);
    return Comport::Write(buf, count);
  }

 private:
  std::vector<uint8_t>& out_;
};

// Building the panel probes the ports. COM3 is listed because the link releases it for the probe,
// sending one 0x0001 frame, and then reopens on COM3. COM4, held by another Comport standing in
// for another program, is left out and keeps its descriptor. GPS is listed although it has no COM
// number.
TEST(ComPortPanel, ProbeListsFreePortsAndReconnectsTheOwnOne) {
  PanelRig rig;
  ASSERT_GE(rig.AddPty("COM3"), 0);
  ASSERT_GE(rig.AddPty("COM5"), 0);
  ASSERT_GE(rig.AddPty("GPS"), 0);
  ASSERT_GE(rig.AddPty("COM4"), 0);
  ASSERT_GE(rig.AddPty("COM40"), 0);
  // Another program holds COM4: it is not listed, and it keeps it.
  link::SerialSettings held;
  held.port_name = "COM4";
  link::Comport holder(held, rig.dir.Path());

  rig.SerialOn("COM3");
  std::vector<uint8_t> written;
  rig.ctx.link = std::make_unique<link::Terminal>(
      link::LinkKind::Serial, std::make_unique<TapPort>(rig.ctx.setup.serial, written));
  ASSERT_TRUE(rig.ctx.Link().IsOpen());

  TComPortPanel panel(rig.ctx);
  const auto& items = panel.Get<ui::ComboBox>("ComName").Items();
  auto listed = [&](const std::string& n) {
    return std::find(items.begin(), items.end(), n) != items.end();
  };
  EXPECT_TRUE(listed("COM3"));  // the link's own port, released for the probe
  EXPECT_TRUE(listed("COM5"));
  EXPECT_TRUE(listed("GPS"));
  EXPECT_TRUE(listed("COM40"));
  EXPECT_FALSE(listed("COM4"));
  // COM5 sorts before COM40 although it would follow it as text, so the order is by number.
  EXPECT_LT(std::find(items.begin(), items.end(), "COM5"),
            std::find(items.begin(), items.end(), "COM40"));  // the COM numbers come first
  // The link was released (0x0001) and made again on the same port.
  const auto frames = ParseFrames(written);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].code, 0x0001);
  EXPECT_TRUE(rig.ctx.Link().IsOpen());
  EXPECT_EQ(rig.LinkDevice(), "COM3");
  EXPECT_GE(holder.Fd(), 0);
  EXPECT_FALSE(rig.ctx.poll.link_busy);
}

// With kSwC8 only COM1 to COM8 are probed, even in network mode.
TEST(ComPortPanel, OptionC8ProbesOnlyCom1ToCom8) {
  PanelRig rig;
  ASSERT_GE(rig.AddPty("COM8"), 0);
  ASSERT_GE(rig.AddPty("COM9"), 0);
  ASSERT_GE(rig.AddPty("COM12"), 0);
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  rig.ctx.switches = core::kSwC8;
  TComPortPanel panel(rig.ctx);
  const auto& items = panel.Get<ui::ComboBox>("ComName").Items();
  EXPECT_NE(std::find(items.begin(), items.end(), "COM8"), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), "COM9"), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), "COM12"), items.end());
}

// For each mode, the stored settings show on opening. The address edit and FindButton are enabled
// only in network mode, and the port combo only in serial mode. The help context is the general
// one until ConnMode is clicked, even with the same index, and then becomes the mode's own.
TEST(ComPortPanel, ShowsTheStoredSettingsAndModes) {
  const struct {
    uint16_t mode;
    bool ip_enabled;
    int help_after_click;
  } cases[] = {{core::kModeSerial, false, kSerialModeHelpContext},
               {core::kModeNetwork, true, kNetworkModeHelpContext}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    PanelRig rig;
    ASSERT_GE(rig.AddPty("COM2"), 0);
    rig.ctx.setup.serial.port_name = "COM2";
    rig.ctx.setup.serial.parity = 'E';
    rig.ctx.setup.serial.baud = 9600;
    rig.ctx.setup.network.ip = "10.1.2.3";
    rig.ctx.setup.connection_mode = c.mode;
    TComPortPanel panel(rig.ctx);
    rig.host.OnModal("TComPortPanel", [&](ui::Form&) {
      EXPECT_EQ(panel.Get<ui::ComboBox>("ComName").SelectedText(), "COM2");
      EXPECT_EQ(panel.Get<ui::RadioGroup>("FrameSwitch").Index(), 2);  // "8E1"
      EXPECT_EQ(panel.Get<ui::ComboBox>("BaudSwitch").SelectedText(), "9600");
      EXPECT_EQ(panel.Get<ui::Edit>("IP_Address").Text(), "10.1.2.3");
      EXPECT_EQ(panel.Get<ui::RadioGroup>("ConnMode").Index(), c.mode);
      EXPECT_EQ(panel.HelpContext(), kComPortHelpContext);
      EXPECT_EQ(panel.Get<ui::Edit>("IP_Address").Enabled(), c.ip_enabled);
      EXPECT_EQ(panel.Get<ui::Button>("FindButton").Enabled(), c.ip_enabled);
      EXPECT_EQ(panel.Get<ui::ComboBox>("ComName").Enabled(), !c.ip_enabled);
      panel.Get<ui::RadioGroup>("ConnMode").SetIndex(c.mode);
      EXPECT_EQ(panel.HelpContext(), c.help_after_click);
    });
    rig.host.ShowModal(panel);
  }
}

// Ok in serial mode stores the chosen controls: baud index 0 gives 9600 and frame index 1 gives
// two stop bits. It then reopens the link on COM6 with no exchange left pending.
TEST(ComPortPanel, OkInSerialModeStoresAndConnects) {
  PanelRig rig;
  ASSERT_GE(rig.AddPty("COM1"), 0);
  ASSERT_GE(rig.AddPty("COM6"), 0);
  rig.SerialOn("COM1");
  TComPortPanel panel(rig.ctx);
  rig.host.OnModal("TComPortPanel", [&](ui::Form&) {
    auto& com = panel.Get<ui::ComboBox>("ComName");
    com.SetIndex(static_cast<int>(std::find(com.Items().begin(), com.Items().end(), "COM6") -
                                  com.Items().begin()));
    panel.Get<ui::ComboBox>("BaudSwitch").SetIndex(0);
    panel.Get<ui::RadioGroup>("FrameSwitch").SetIndex(1);
    panel.Get<ui::Button>("ComConfirmButton").Click();
  });
  EXPECT_EQ(rig.host.ShowModal(panel), ui::ModalResult::Ok);
  EXPECT_EQ(rig.ctx.setup.serial.port_name, "COM6");
  EXPECT_EQ(rig.ctx.setup.serial.baud, 9600u);
  EXPECT_EQ(rig.ctx.setup.serial.stop_bits, '2');
  EXPECT_EQ(rig.ctx.setup.connection_mode, core::kModeSerial);
  EXPECT_EQ(rig.LinkDevice(), "COM6");
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// A TCP listener on 127.0.0.1 standing in for the LAN module.
struct Module {
  // listener is declared before port, so the socket already exists when port's initializer binds
  // it.
  Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
  uint16_t port = test::BindLoopback(listener.get());
  // Nothing ever accepts; a connect completes against the listen backlog.
  Module() { ::listen(listener.get(), 4); }
};

// After Ok in network mode the password dialog opens over the window. The window keeps the reply
// slot and forwards replies to the dialog: a 0x0901 frame with 0x4000 set, handed in as code
// 0x0901, acknowledges it. Cancel closes the dialog, and the chained handler is empty afterwards.
TEST(ComPortPanel, OkInNetworkModeChainsThePasswordDialog) {
  PanelRig rig;
  Module module;
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  rig.ctx.setup.network.port = module.port;
  rig.ctx.setup.network.flags = link::NetworkSettings::kFlagNonBlocking;
  TComPortPanel panel(rig.ctx);
  bool chained = false, acknowledged = false;
  rig.host.OnModal("TSecurityPanel", [&](ui::Form& f) {
    auto& dialog = static_cast<core::TSecurityPanel&>(f);
    // The window keeps the reply slot and passes the replies on to the dialog.
    chained = static_cast<bool>(panel.ChainedHandler());
    ASSERT_TRUE(rig.ctx.reply_handler);
    link::LinkFrame frame;
    frame.cmd = 0x0901 | 0x4000;
    rig.ctx.reply_handler(frame, 0x0901);
    acknowledged = dialog.Acknowledged();
    dialog.CancelBtnClick();
  });
  rig.host.OnModal("TComPortPanel", [&](ui::Form&) {
    panel.Get<ui::Edit>("IP_Address").Type("127.0.0.1");
    panel.Get<ui::Button>("ComConfirmButton").Click();
  });
  // Shows the window with a handler that forwards every reply to panel.OnReply while it is open.
  core::OpenWindow(rig.ctx, panel,
                   [&](const link::LinkFrame& f, uint16_t c) { panel.OnReply(f, c); });
  EXPECT_EQ(rig.host.modal_log, (std::vector<std::string>{"TComPortPanel", "TSecurityPanel"}));
  EXPECT_TRUE(chained);
  EXPECT_TRUE(acknowledged);
  EXPECT_FALSE(panel.ChainedHandler());  // emptied when the dialog closed
  EXPECT_EQ(rig.ctx.setup.network.ip, "127.0.0.1");
  EXPECT_EQ(rig.ctx.setup.connection_mode, core::kModeNetwork);
}

// The address check goes to a UDP socket that never answers and times out after 100 ms. The result
// is one error message, no open link and link_busy cleared.
TEST(ComPortPanel, AddressCheckFailureIsReported) {
  PanelRig rig;
  Fd silent(::socket(AF_INET, SOCK_DGRAM, 0));
  rig.ctx.address_check_options.udp_port = test::BindLoopback(silent.get());
  rig.ctx.address_check_options.reply_timeout_ms = 100;
  rig.ctx.setup.connection_mode = core::kModeNetwork;
  rig.ctx.setup.network.ip = "127.0.0.1";
  rig.ctx.setup.network.flags = link::NetworkSettings::kFlagAddressCheck;
  TComPortPanel panel(rig.ctx);
  rig.host.OnModal("TComPortPanel",
                   [&](ui::Form&) { panel.Get<ui::Button>("ComConfirmButton").Click(); });
  rig.host.ShowModal(panel);
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, "Current IP-Address invalid, please check settings !");
  EXPECT_EQ(rig.host.messages[0].caption, "Error");
  EXPECT_FALSE(rig.ctx.Link().IsOpen());
  EXPECT_FALSE(rig.ctx.poll.link_busy);
}

// The window in network mode over an in-memory link, shown (activated) by hand.
struct NetworkPanel {
  PanelRig rig;
  std::unique_ptr<TComPortPanel> panel;
  NetworkPanel() {
    rig.ctx.setup.connection_mode = core::kModeNetwork;
    rig.ctx.setup.network.ip = "10.0.0.5";
    // Nothing here may reach a network: no address check, and links to made-up addresses are
    // never opened.
    rig.ctx.setup.network.flags = link::NetworkSettings::kFlagNonBlocking;
    rig.ctx.open_network = [](const link::NetworkSettings&) { return nullptr; };
    rig.AttachMemoryLink(link::LinkKind::Network);
    panel = std::make_unique<TComPortPanel>(rig.ctx);
    panel->on_activate();
    rig.ctx.reply_handler = [this](const link::LinkFrame& f, uint16_t c) { panel->OnReply(f, c); };
  }
  // Clears the handler before the panel it points at is destroyed.
  ~NetworkPanel() { rig.ctx.reply_handler = nullptr; }
  template <class T>
  T& Get(const std::string& name) {
    return panel->Get<T>(name);
  }
};

TEST(ComPortPanel, AddressLongerThanItsFieldIsCut) {
  NetworkPanel w;
  w.Get<ui::Edit>("IP_Address").Type(std::string(40, '7'));
  // ApplyControls copies the controls into ctx.setup without Ok, so the cut shows at once.
  w.panel->ApplyControls();
  EXPECT_EQ(w.rig.ctx.setup.network.ip, std::string(31, '7'));  // 32 bytes with the zero
  EXPECT_EQ(w.rig.ctx.setup.connection_mode, core::kModeNetwork);
}

// Change widens the window, opens the settings group, locks the address edit, and keeps the send
// button off until the module answers. It also sends one 0x0800 request without leaving an
// exchange pending. The answer fills the three fields and enables sending.
TEST(ComPortPanel, ChangeOpensTheGroupAndFillsItFromTheModule) {
  NetworkPanel w;
  const int narrow = w.panel->ClientWidth();
  w.rig.TakeSentCodes();
  w.Get<ui::Button>("ChangeButton").Click();
  EXPECT_TRUE(w.Get<ui::GroupBox>("GroupBox2").Visible());
  EXPECT_GT(w.panel->ClientWidth(), narrow);
  EXPECT_FALSE(w.Get<ui::Edit>("IP_Address").Enabled());
  EXPECT_FALSE(w.Get<ui::Button>("SendIPSettingsButton").Enabled());
  EXPECT_EQ(w.panel->HelpContext(), kModuleSettingsHelpContext);
  EXPECT_EQ(w.rig.TakeSentCodes(), std::vector<uint16_t>{0x0800});
  EXPECT_FALSE(w.rig.ctx.poll.exchange_pending);

  // 192.168.1.50, mask 255.255.255.0, gateway 192.168.1.1.
  w.rig.Feed(0x0800, {0x32, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
                      0,    0,    0x01, 0x01, 0xA8, 0xC0, 0,    0,    0, 0});
  // The fed frame reaches the window only when the host's time moves on.
  w.rig.host.Tick(1);
  EXPECT_EQ(w.Get<ui::Edit>("NewIPAddress").Text(), "192.168.1.50");
  EXPECT_EQ(w.Get<ui::Edit>("NewSubnetMask").Text(), "255.255.255.0");
  EXPECT_EQ(w.Get<ui::Edit>("NewDefaultGateway").Text(), "192.168.1.1");
  EXPECT_TRUE(w.Get<ui::Button>("SendIPSettingsButton").Enabled());

  // Change again closes it and gives the width back.
  w.Get<ui::Button>("ChangeButton").Click();
  EXPECT_FALSE(w.Get<ui::GroupBox>("GroupBox2").Visible());
  EXPECT_EQ(w.panel->ClientWidth(), narrow);
  EXPECT_TRUE(w.Get<ui::Edit>("IP_Address").Enabled());
}

// With a one-module search result, Find and Change build the list against the right edge at full
// height. Switching ConnMode to index 0 destroys the list, hides the group, restores the narrow
// width and gives the serial help context.
TEST(ComPortPanel, SwitchingToSerialRemovesListAndGroup) {
  NetworkPanel w;
  const int narrow = w.panel->ClientWidth();
  w.panel->search = [](std::vector<uint32_t>& found, uint16_t) {
    found = {0x0A000007};
    return 1;
  };
  w.Get<ui::Button>("FindButton").Click();
  w.Get<ui::Button>("ChangeButton").Click();
  EXPECT_TRUE(w.panel->ModuleListExists());
  const auto& list = w.Get<ui::ListView>("ModuleList");
  // The list is at the right edge, as tall as the window.
  EXPECT_EQ(list.Geometry().left + list.Geometry().width, w.panel->ClientWidth());
  EXPECT_EQ(list.Geometry().height, w.panel->ClientHeight());

  w.Get<ui::RadioGroup>("ConnMode").SetIndex(0);
  EXPECT_FALSE(w.panel->ModuleListExists());
  EXPECT_FALSE(list.Visible());
  EXPECT_FALSE(w.Get<ui::GroupBox>("GroupBox2").Visible());
  EXPECT_EQ(w.panel->ClientWidth(), narrow);
  EXPECT_FALSE(w.Get<ui::Edit>("IP_Address").Enabled());
  EXPECT_EQ(w.panel->HelpContext(), kSerialModeHelpContext);
}

TEST(ComPortPanel, SearchResultsInTheList) {
  const struct {
    int result;
    std::vector<uint32_t> found;
    std::vector<std::string> captions;
    std::vector<int> icons;
  } cases[] = {
      {-6, {}, {"insufficient buffer space"}, {kIconError}},
      {0, {}, {"No Connections Available"}, {kIconError}},
      {-3, {}, {"error code -3"}, {kIconError}},
      {2, {0x0A000005, 0x0A000007}, {"10.0.0.5", "10.0.0.7"}, {kIconCurrentModule, kIconModule}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    NetworkPanel w;
    std::vector<std::string> during;
    // The stub records the list while the search runs, showing the "searching..." placeholder, and
    // checks the search port, 10001.
    w.panel->search = [&](std::vector<uint32_t>& found, uint16_t port) {
      EXPECT_EQ(port, 10001);
      for (const auto& item : w.Get<ui::ListView>("ModuleList").Items())
        during.push_back(item.columns.front());
      found = c.found;
      return c.result;
    };
    w.Get<ui::Button>("FindButton").Click();
    EXPECT_EQ(during, std::vector<std::string>{"searching..."});
    std::vector<std::string> captions;
    std::vector<int> icons;
    for (const auto& item : w.Get<ui::ListView>("ModuleList").Items()) {
      captions.push_back(item.columns.front());
      icons.push_back(item.icon);
    }
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(icons, c.icons);
    EXPECT_EQ(static_cast<bool>(w.Get<ui::ListView>("ModuleList").on_change), c.result > 0);
  }
}

// Selecting the row of the module already configured does nothing. Clearing the selection with -1
// before each reselect makes row 1 count as a new selection.
TEST(ComPortPanel, SelectingAModule) {
  NetworkPanel w;
  w.panel->search = [](std::vector<uint32_t>& found, uint16_t) {
    found = {0x0A000005, 0x0A000007};
    return 2;
  };
  w.Get<ui::Button>("FindButton").Click();
  auto& list = w.Get<ui::ListView>("ModuleList");

  // The module already in use: nothing.
  list.SetSelected(0);
  EXPECT_FALSE(w.panel->Closed());
  EXPECT_TRUE(w.rig.host.commands.empty());

  // With Control held: telnet in a terminal, the address an argument of its own.
  w.panel->OnKeyDown(core::kVkControl);
  list.SetSelected(1);
  ASSERT_EQ(w.rig.host.commands.size(), 1u);
  EXPECT_EQ(w.rig.host.commands[0],
            (std::vector<std::string>{"x-terminal-emulator", "-e", "telnet", "10.0.0.7", "9999"}));
  // No terminal at all: the command to run is named.
  w.rig.host.command_result = -1;
  list.SetSelected(-1);
  list.SetSelected(1);
  // With command_result -1 the terminal launch fails; commands grows from 1 to 3, ending with an
  // xterm attempt, and then the message naming the telnet command appears.
  ASSERT_EQ(w.rig.host.commands.size(), 3u);
  EXPECT_EQ(w.rig.host.commands[2].front(), "xterm");
  EXPECT_TRUE(w.rig.host.Asked(
      "No terminal could be started. To configure the module, run \"telnet 10.0.0.7 9999\" in a "
      "terminal."));
  EXPECT_FALSE(w.panel->Closed());

  // Without Control: connect to it and close.
  w.panel->OnKeyUp(core::kVkControl);
  std::vector<std::string> opened;
  w.rig.ctx.open_network = [&](const link::NetworkSettings& s) -> std::unique_ptr<link::Terminal> {
    opened.push_back(s.ip);
    return nullptr;
  };
  w.rig.ctx.setup.network.flags = link::NetworkSettings::kFlagNonBlocking;
  list.SetSelected(-1);
  list.SetSelected(1);
  // Without Control, selecting the row stores the address, opens a network link to it once, and
  // closes the window.
  EXPECT_EQ(opened, std::vector<std::string>{"10.0.0.7"});
  EXPECT_EQ(w.rig.ctx.setup.network.ip, "10.0.0.7");
  EXPECT_TRUE(w.panel->Closed());
}

// Keeps what is written in a vector that outlives the link.
class Recorder : public link::Transport {
 public:
  explicit Recorder(std::vector<uint8_t>& out) : out_(out) {}
  int Read(uint8_t*, int) override { return 0; }
  int Write(const uint8_t* buf, int count) override {
    out_.insert(out_.end(), buf, buf + count);
    return count;
  }

 private:
  std::vector<uint8_t>& out_;
};

// The group open and filled, the module settings typed in.
void OpenGroup(NetworkPanel& w, const std::string& ip, const std::string& mask,
               const std::string& gateway) {
  w.Get<ui::Button>("ChangeButton").Click();
  w.Get<ui::Edit>("NewIPAddress").Type(ip);
  w.Get<ui::Edit>("NewSubnetMask").Type(mask);
  w.Get<ui::Edit>("NewDefaultGateway").Type(gateway);
  // Enabling send by hand stands in for the module's answer, and TakeSentCodes drops the 0x0800
  // request so later checks see only what Send writes.
  w.Get<ui::Button>("SendIPSettingsButton").SetEnabled(true);
  w.rig.TakeSentCodes();
}

// A non-contiguous mask gives the subnet message and resets the mask field to 0.0.0.0. An all-ones
// mask or gateway gives the general message and keeps the field. In every case nothing is sent,
// Find stays enabled, the link is not busy and the window stays open, but the new address is
// already stored.
TEST(ComPortPanel, SettingsChecksRefuseBeforeAnythingIsSent) {
  const struct {
    const char* mask;
    const char* gateway;
    const char* message;
    const char* mask_after;
  } cases[] = {
      {"255.255.0.255", "10.0.0.1", "Invalid subnet mask, no changes made !", "0.0.0.0"},
      {"255.255.255.255", "10.0.0.1", "Invalid settings, no changes made !", "255.255.255.255"},
      {"255.255.255.0", "255.255.255.255", "Invalid settings, no changes made !", "255.255.255.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    NetworkPanel w;
    OpenGroup(w, "10.0.0.9", c.mask, c.gateway);
    w.Get<ui::Button>("SendIPSettingsButton").Click();
    ASSERT_EQ(w.rig.host.messages.size(), 1u);
    EXPECT_EQ(w.rig.host.messages[0].text, c.message);
    EXPECT_EQ(w.rig.host.messages[0].caption, "Error");
    EXPECT_EQ(w.Get<ui::Edit>("NewSubnetMask").Text(), c.mask_after);
    EXPECT_TRUE(w.rig.TakeSentCodes().empty());
    EXPECT_TRUE(w.Get<ui::Button>("FindButton").Enabled());
    EXPECT_FALSE(w.rig.ctx.poll.link_busy);
    EXPECT_FALSE(w.panel->Closed());
    // The address is already taken over, as the old program did.
    EXPECT_EQ(w.rig.ctx.setup.network.ip, "10.0.0.9");
  }
  // A mask of all zeros passes the mask check.
  NetworkPanel w;
  OpenGroup(w, "10.0.0.9", "0.0.0.0", "10.0.0.1");
  w.rig.ctx.open_network = [](const link::NetworkSettings&) { return nullptr; };
  w.Get<ui::Button>("SendIPSettingsButton").Click();
  EXPECT_FALSE(w.rig.host.Asked("Invalid subnet mask, no changes made !"));
}

// Send writes one frame, then waits 5 s and 30 one-second progress steps on simulated time, so 35
// to 40 s pass. It then connects once to the new address, copies that address into the edit,
// resets the bar to 0, re-enables Ok and closes the window.
TEST(ComPortPanel, SendWritesTheSettingsWaitsAndReconnects) {
  NetworkPanel w;
  OpenGroup(w, "192.168.1.50", "255.255.255.0", "192.168.1.1");
  std::vector<uint8_t> written;
  w.rig.ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Network,
                                                    std::make_unique<Recorder>(written));
  std::vector<std::string> opened;
  std::vector<int> bar_at_connect;
  w.rig.ctx.setup.network.flags = link::NetworkSettings::kFlagNonBlocking;
  w.rig.ctx.open_network = [&](const link::NetworkSettings& s) -> std::unique_ptr<link::Terminal> {
    opened.push_back(s.ip);
    return nullptr;
  };
  const auto start = w.rig.host.now;
  w.Get<ui::Button>("SendIPSettingsButton").Click();

  const auto frames = ParseFrames(written);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].code, 0x0800);  // 0x8800 with the write flag, which ParseFrames masks
  EXPECT_EQ(frames[0].payload,
            (std::vector<uint8_t>{0x32, 0x01, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
                                  0,    0,    0x01, 0x01, 0xA8, 0xC0, 0,    0,    0, 0}));
  // The command word read at offset 1 of the raw bytes still carries the write flag.
  EXPECT_EQ(link::GetU16(std::span<const uint8_t>(written.data() + 1, 2), 0), 0x8800);
  // 5 s, then 30 steps of 1 s, on simulated time.
  EXPECT_GE(w.rig.host.now - start, std::chrono::seconds(35));
  EXPECT_LT(w.rig.host.now - start, std::chrono::seconds(40));
  EXPECT_EQ(opened, std::vector<std::string>{"192.168.1.50"});
  EXPECT_EQ(w.Get<ui::Edit>("IP_Address").Text(), "192.168.1.50");
  EXPECT_EQ(w.Get<ui::ProgressBar>("ProgressBar1").Max(), 30);
  EXPECT_EQ(w.Get<ui::ProgressBar>("ProgressBar1").Position(), 0);
  EXPECT_TRUE(w.Get<ui::Button>("ComConfirmButton").Enabled());
  EXPECT_TRUE(w.panel->Closed());
}

TEST(ComPortPanel, MacAssignmentAsksAndReportsFailure) {
  NetworkPanel w;
  OpenGroup(w, "192.168.1.50", "255.255.255.0", "192.168.1.1");
  w.Get<ui::CheckBox>("cbUseMacID").SetChecked(true);
  EXPECT_TRUE(w.Get<ui::Edit>("MacIdEdit").Enabled());
  EXPECT_EQ(w.Get<ui::Edit>("MacIdEdit").GetColour(), ui::kClWindow);
  w.Get<ui::Edit>("MacIdEdit").Type("02:00:5e:01:02:03");
  std::vector<uint32_t> assigned;
  w.panel->arp_assign = [&](uint32_t ip, uint32_t mask, const MacAddress& mac) {
    assigned = {ip, mask, mac[0], mac[5]};
    return ArpOutcome{kArpAddFailed, EPERM};
  };
  w.rig.ctx.open_network = [](const link::NetworkSettings&) { return nullptr; };
  w.rig.ctx.setup.network.flags = link::NetworkSettings::kFlagNonBlocking;

  // No: nothing happens.
  w.rig.host.answers.push_back(ui::Answer::No);
  w.Get<ui::Button>("SendIPSettingsButton").Click();
  ASSERT_EQ(w.rig.host.messages.size(), 1u);
  EXPECT_EQ(w.rig.host.messages[0].text, "MAC-ID is 02-00-5E-01-02-03 ?");
  EXPECT_EQ(w.rig.host.messages[0].caption, "Confirm MAC-ID !");
  EXPECT_TRUE(assigned.empty());
  EXPECT_FALSE(w.panel->Closed());

  // Yes: assigned, and the failure is told.
  w.rig.host.answers.push_back(ui::Answer::Yes);
  w.Get<ui::Button>("SendIPSettingsButton").Click();
  EXPECT_EQ(assigned, (std::vector<uint32_t>{0xC0A80132u, 0xFFFFFF00u, 0x02, 0x03}));
  EXPECT_TRUE(w.rig.host.Asked(
      "The MAC address could not be assigned: changing the ARP table needs administrator rights"));

  // A MAC-ID that does not read is refused before the question.
  NetworkPanel v;
  OpenGroup(v, "192.168.1.50", "255.255.255.0", "192.168.1.1");
  v.Get<ui::CheckBox>("cbUseMacID").SetChecked(true);
  // A three-byte MAC is refused with the only message, so the confirmation is never asked.
  v.Get<ui::Edit>("MacIdEdit").Type("02:00:5e");
  v.Get<ui::Button>("SendIPSettingsButton").Click();
  EXPECT_TRUE(v.rig.host.Asked("Invalid MAC-ID, no changes made !"));
  EXPECT_EQ(v.rig.host.messages.size(), 1u);
}

}  // namespace
}  // namespace quartell::setup
