// diff-config and send-config --only of quartell-cli as a separate process against the simulated
// clock over TCP with the login, on a loopback address of this test process's own. The clock is
// changed in between through the windows of the program's core, each with its own Send, as an
// operator would change it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "integration/clocksim_harness.h"
#include "outputs/output_windows.h"
#include "reference/reference_windows.h"
#include "support/loopback.h"
#include "support/scripted_host.h"

namespace quartell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Built from the QUARTELL_BINARY_DIR compile definition, so the test always runs the quartell-cli
// of the same build tree.
std::string CliBinary() {
  return std::string(QUARTELL_BINARY_DIR) + "/src/cli/quartell-cli";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error, so Cli still returns when a redirect file is missing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Modal waits of the program take real time here, as on the desktop.
class PacedHost : public ScriptedHost {
 public:
  // Sleeps 20 ms before each pass of messages, so a modal loop that pumps messages while it waits
  // for the clock gives the real network time to answer.
  void ProcessMessages() override {
    std::this_thread::sleep_for(20ms);
    ScriptedHost::ProcessMessages();
  }
};

// status stays -1 when the shell did not exit normally, for example when it was killed by a
// signal.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

using Named = std::set<std::pair<std::string, std::string>>;  // record, field

class DiffConfig : public ::testing::Test {
 protected:
  // Skips rather than fails when clocksim is absent; the working folder is saved because the
  // program changes it, and mkdtemp replaces the XXXXXX in place with a unique name.
  void SetUp() override {
    if (!fs::exists(SimBinary())) GTEST_SKIP() << "clocksim is not built";
    old_cwd_ = fs::current_path();
    std::string templ = (fs::temp_directory_path() / "quartell-diff-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    fs::create_directories(dir_ / "app" / "data");
    lease_.emplace(LoopbackLease::Take(10001));
    address_ = lease_->Ip();
  }
  // The application is destroyed before the simulated clock, then the old working folder is
  // restored before the temporary tree is removed; errors are collected in ec and not thrown, so
  // cleanup never aborts a test.
  void TearDown() override {
    app_.reset();
    sim_.reset();
    std::error_code ec;
    fs::current_path(old_cwd_, ec);  // the program works in a folder of its own
    fs::remove_all(dir_, ec);
  }
  // The clock listens only on TCP at the leased address, port 10001, with UDP and the pty off;
  // extra words are appended after these, so a test can add module counts such as --com-ports.
  void StartClock(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--tcp",    address_ + ":10001", "--no-udp",
                                     "--no-pty", "--sync-after",      "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<SimProcess>(args, false);
    ASSERT_TRUE(sim_->ready);
  }
  // Runs through the shell from dir_, so relative names such as backup.cfg resolve inside the test
  // folder; args is pasted unquoted and splits into words, and both output files are overwritten
  // by each call.
  CliRun Cli(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    const std::string cmd = "cd '" + dir_.string() + "' && '" + CliBinary() + "' --net " +
                            address_ + " --no-address-check " + args + " >'" + out.string() +
                            "' 2>'" + err.string() + "' </dev/null";
    // system returns a wait status; WEXITSTATUS extracts the program's own exit code only when
    // WIFEXITED holds.
    const int raw = std::system(cmd.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }
  // The differences diff-config reports, read from its JSON with a JSON parser.
  nlohmann::json DiffJson(int want_status) {
    // On output that is not JSON the failure is recorded and an empty array is returned, so the
    // caller's comparisons still run and report what differs.
    const CliRun r = Cli("diff-config backup.cfg --json");
    EXPECT_EQ(r.status, want_status) << r.err;
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(r.out);
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
      return nlohmann::json::array();
    }
    EXPECT_TRUE(j.is_array());
    return j;
  }
  // A set of (record, field) pairs ignores the order of the differences and collapses repeats;
  // at() throws if an entry lacks either key.
  static Named Fields(const nlohmann::json& list) {
    Named n;
    for (const auto& d : list)
      n.emplace(d.at("record").get<std::string>(), d.at("field").get<std::string>());
    return n;
  }

  // The program with its windows, connected to the clock over the network with the login.
  void OpenProgram() {
    // The setup file must be written before the Application is built, and the password handler
    // registered before Start, because Start connects and asks for the login.
    core::SetupRecord setup = core::SetupRecord::Defaults();
    setup.connection_mode = core::kModeNetwork;
    setup.network.ip = address_;
    ASSERT_EQ(core::WriteSetup(setup, dir_ / "app" / "data" / core::kSetupFileName), 0);
    host_.OnModal("TSecurityPanel", [](ui::Form& f) {
      f.Get<ui::Edit>("CurrentPassword").SetText("tarvenol");
      f.Get<ui::Button>("ConfirmButton").Click();
    });
    const std::string app_dir = (dir_ / "app").string();
    app_ = std::make_unique<core::Application>(
        host_, std::vector<std::string>{"socket_nonblocking"}, app_dir, app_dir);
    outputs::AddOutputWindows(app_->Context());
    reference::AddReferenceWindows(app_->Context());
    app_->Start();
    // A closed link right after Start means the login was refused, so nothing later can work.
    ASSERT_TRUE(link::LinkIsOpen(app_->Context().Link())) << "login failed";
    ASSERT_TRUE(PumpUntil([this] { return app_->Context().port_settings_known; }));
  }
  // The program ends, as the desktop program ends: the link is released for the next client.
  void CloseProgram() {
    // Exit before reset, as the desktop does, so the CLI runs that follow can take the link.
    app_->Exit();
    app_.reset();
  }
  // Polls done, ticks the host and sleeps 30 ms until the limit; the last check after the deadline
  // lets a condition met on the final tick still count.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 8000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.Tick();
      std::this_thread::sleep_for(30ms);
    }
    return done();
  }
  // A window counts as current only when the State label reads "Updated" and Led1 is green, both
  // within PumpUntil's default 8 s.
  bool Updated(ui::Form& f) {
    return PumpUntil([&f] {
      return f.Get<ui::Label>("State").Caption() == "Updated" &&
             f.Get<ui::Lamp>("Led1").GetColour() == ui::kClGreen;
    });
  }
  // Opens the window of the menu entry and runs `script` in it.
  void Open(const char* entry, const char* window, const std::function<void(ui::Form&)>& script) {
    // The handler is registered before the click; it closes the window with Ok even when an
    // assertion inside script ends script early, and ran proves the window appeared at all.
    bool ran = false;
    host_.OnModal(window, [&](ui::Form& f) {
      ran = true;
      script(f);
      f.Close(ui::ModalResult::Ok);
    });
    auto& main = static_cast<core::TMainForm&>(app_->MainForm());
    ui::MenuItem& item = main.MenuEntry(entry);
    // The menu entry may be hidden or greyed until the program knows the clock, so the click waits
    // for both.
    ASSERT_TRUE(PumpUntil([&] { return item.Visible() && item.Enabled(); })) << entry;
    item.Click();
    ASSERT_TRUE(ran) << window << " did not open";
  }
  // Selects the first item other than the one shown; returns it.
  static std::string ChooseAnother(ui::Form& f, const char* list) {
    // Picks the first item whose text differs from the shown one, so the change is real whatever
    // the list holds; with nothing else offered it records a failure and returns an empty string.
    auto& box = f.Get<ui::ComboBox>(list);
    const std::string shown = box.SelectedText();
    for (size_t i = 0; i < box.Items().size(); ++i)
      if (box.Items()[i] != shown) {
        box.SetIndex(static_cast<int>(i));
        return box.Items()[i];
      }
    ADD_FAILURE() << list << " offers nothing else than " << shown;
    return {};
  }

  // One field of each group changed through its window's Send.
  void ChangeOneFieldInEachGroup() {
    // Each window is first waited on to show the clock's values, then one field is changed, sent,
    // and waited on again, so the clock holds the change before the next window opens.
    Open("SetTimezone1", "TTzPanel", [&](ui::Form& f) {
      ASSERT_TRUE(Updated(f));
      f.Get<ui::Edit>("DlOffTzName").Type("CET");
      f.Get<ui::Button>("SendTz").Click();
      ASSERT_TRUE(Updated(f));
    });
    Open("InitialPosition1", "TInitPosPanel", [&](ui::Form& f) {
      // This window is refreshed by hand before it shows current values.
      f.Get<ui::Button>("InitPosRefresh").Click();
      ASSERT_TRUE(Updated(f));
      f.Get<ui::Edit>("PosAlt").Type("512");
      f.Get<ui::Button>("InitPosSend").Click();
      ASSERT_TRUE(Updated(f));
    });
    Open("Enable", "TEnableOutputs", [&](ui::Form& f) {
      ASSERT_TRUE(Updated(f));
      // The starting values are asserted so that the "(file)" halves of the expected diff lines
      // hold.
      ASSERT_EQ(f.Get<ui::ComboBox>("Serial").SelectedText(), "always");
      f.Get<ui::ComboBox>("Serial").SetIndex(1);  // "if Sync."
      f.Get<ui::Button>("SendEna").Click();
      ASSERT_TRUE(Updated(f));
    });
    Open("SerialParameter1", "TSerialPrm", [&](ui::Form& f) {
      ASSERT_TRUE(Updated(f));
      // Tab 1 is the port the expected line names COM1; the new tab is read afresh before the baud
      // rate is taken.
      ASSERT_TRUE(f.Get<ui::TabControl>("TabControl").RequestIndex(1));
      ASSERT_TRUE(Updated(f));
      // Before and after are kept because the chosen baud rate depends on what the list offers.
      com1_baud_ = {f.Get<ui::ComboBox>("Baud").SelectedText(), ChooseAnother(f, "Baud")};
      f.Get<ui::Button>("SaveButton").Click();
      ASSERT_TRUE(Updated(f));
    });
    Open("PulsesTimer1", "TProgOutPanel", [&](ui::Form& f) {
      ASSERT_TRUE(Updated(f));
      ASSERT_EQ(f.Get<ui::Edit>("SingleShotTime").Text(), "200");
      f.Get<ui::Edit>("SingleShotTime").Type("500");
      f.Get<ui::Button>("SendButton").Click();
      ASSERT_TRUE(Updated(f));
    });
    Open("IRIG", "TIRIGPanel", [&](ui::Form& f) {
      ASSERT_TRUE(Updated(f));
      irig_ = {f.Get<ui::ComboBox>("IrigCode").SelectedText(), ChooseAnother(f, "IrigCode")};
      f.Get<ui::Button>("Send").Click();
      ASSERT_TRUE(Updated(f));
    });
  }

  fs::path dir_;
  fs::path old_cwd_;
  // Held in an optional because the lease is taken only in SetUp.
  std::optional<LoopbackLease> lease_;  // the simulated module's address, ours alone
  std::string address_;
  std::unique_ptr<SimProcess> sim_;
  PacedHost host_;
  std::unique_ptr<core::Application> app_;
  // Filled by ChangeOneFieldInEachGroup and used to build the expected diff lines.
  std::pair<std::string, std::string> com1_baud_;  // before, after
  std::pair<std::string, std::string> irig_;
};

// A backup taken from the unchanged clock differs from nothing (status 0, empty output, empty JSON
// array); after the windows' six changes it differs in six fields (status 5), listed in a fixed
// order; sending only the time zone leaves the other five.
TEST_F(DiffConfig, NamesWhatTheWindowsChangedAndTheTimeZoneAloneIsPutBack) {
  StartClock();
  ASSERT_EQ(Cli("receive-config backup.cfg").status, 0);
  const CliRun same = Cli("diff-config backup.cfg");
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(DiffJson(0), nlohmann::json::array());

  OpenProgram();
  ChangeOneFieldInEachGroup();
  CloseProgram();

  const CliRun text = Cli("diff-config backup.cfg");
  EXPECT_EQ(text.status, 5) << text.err;
  std::vector<std::string> lines;
  std::istringstream in(text.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "initial position: altitude 365.00 m (file) / 512.00 m (clock)",
                "time zone: Daylight Saving Off name MEZ (file) / CET (clock)",
                "output enable: Serial always (file) / if Sync. (clock)",
                "serial port COM1: baud rate " + com1_baud_.first + " (file) / " +
                    com1_baud_.second + " (clock)",
                "programmable output PORT 1: single shot time 200 ms (file) / 500 ms "
                "(clock)",
                "IRIG output: Code " + irig_.first + " (file) / " + irig_.second + " (clock)",
            }));

  const nlohmann::json before = DiffJson(5);
  EXPECT_EQ(Fields(before), (Named{{"initial position", "altitude"},
                                   {"time zone", "Daylight Saving Off name"},
                                   {"output enable", "Serial"},
                                   {"serial port COM1", "baud rate"},
                                   {"programmable output PORT 1", "single shot time"},
                                   {"IRIG output", "Code"}}));
  for (const auto& d : before) {
    EXPECT_EQ(d.at("kind"), "field");
    if (d.at("record") == "time zone") {
      EXPECT_EQ(d.at("group"), "timezone");
      EXPECT_EQ(d.at("file"), "MEZ");
      EXPECT_EQ(d.at("clock"), "CET");
    }
  }

  // Only the time zone goes back: the clock receives one write, the 0x0007 record.
  const size_t log_mark = sim_->Log().size();
  const CliRun restore = Cli("send-config backup.cfg --only timezone");
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_TRUE(restore.out.empty()) << restore.out;  // the read-back found the time zone kept
  // Keeps, from the log since the mark, only received commands that carry data, leaving out those
  // of length 2 and cmd 0x0901, trimmed before " data=", so exactly one line must remain.
  std::vector<std::string> writes;
  std::istringstream log(sim_->Log().substr(log_mark));
  for (std::string line; std::getline(log, line);)
    if (line.rfind("rx cmd=", 0) == 0 && line.find(" data=") != std::string::npos &&
        line.find("len=2 ") == std::string::npos && line.find("cmd=0x0901") == std::string::npos)
      writes.push_back(line.substr(0, line.find(" data=")));
  EXPECT_EQ(writes, std::vector<std::string>{"rx cmd=0x0007 len=60"});

  // The five remaining differences are the first six minus the time zone, which the send put back.
  Named rest = Fields(before);
  rest.erase({"time zone", "Daylight Saving Off name"});
  EXPECT_EQ(Fields(DiffJson(5)), rest);
}

// The backup comes from a clock with three COM ports and two programmable outputs; the replacement
// clock runs with the defaults, so the count mismatch must open the report before any field lines.
TEST_F(DiffConfig, AFileFromAClockWithOtherCountsSaysSoFirst) {
  StartClock({"--com-ports", "3", "--prog-outputs", "2"});
  ASSERT_EQ(Cli("receive-config backup.cfg").status, 0);
  sim_.reset();
  StartClock();  // two ports, three outputs
  const CliRun r = Cli("diff-config backup.cfg");
  EXPECT_EQ(r.status, 5) << r.err;
  const std::string head =
      "clock kind: number of COM ports 3 (file) / 2 (clock)\n"
      "clock kind: number of programmable outputs 2 (file) / 3 (clock)\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
  // COM2 and PORT 3 exist on only one side, so they are reported whole instead of field by field.
  EXPECT_NE(r.out.find("\nserial port COM2: only in the file\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nprogrammable output PORT 3: only in the clock\n"), std::string::npos)
      << r.out;
}

// Each refusal must come with its message and status (4 for the unreadable file, 1 otherwise), and
// the log since the mark must show none of the listed writes, proving no refused run sent
// anything.
TEST_F(DiffConfig, RefusalsComeBeforeAnythingIsSent) {
  StartClock();
  ASSERT_EQ(Cli("receive-config backup.cfg").status, 0);
  const size_t log_mark = sim_->Log().size();
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"send-config backup.cfg --only time", "unknown group \"time\""},
      {"send-config backup.cfg --only timezone,serial:9", "the file holds no \"serial:9\""},
      {"send-config backup.cfg --only serial:0", "COM0 carries the network connection"},
      {"diff-config missing.cfg", "cannot read missing.cfg: No such file or directory"},
      {"diff-config backup.cfg --only timezone", "diff-config does not take --only"},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    // A file that cannot be read is a local file's failure.
    EXPECT_EQ(r.status, c.args == "diff-config missing.cfg" ? 4 : 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  std::istringstream log(sim_->Log().substr(log_mark));
  for (std::string line; std::getline(log, line);)
    for (const char* write : {"cmd=0x0006 len=24", "cmd=0x0007 len=60", "cmd=0x000C len=8",
                              "cmd=0x0018", "cmd=0x001A", "cmd=0x0014"})
      EXPECT_EQ(line.find(write), std::string::npos) << line;

  // Every port over the network: COM0, which carries the link, is left out, and the send says
  // so; the read-back finds the ports it sent kept.
  const CliRun ports = Cli("send-config backup.cfg --only SERIAL");
  EXPECT_EQ(ports.status, 0) << ports.err;
  EXPECT_EQ(ports.err,
            "quartell-cli: COM0 is left out: it carries the network connection and is not sent "
            "over it\n");
  EXPECT_TRUE(sim_->WaitForLog("rx cmd=0x0018 len=18 data=0100")) << sim_->Log();
  EXPECT_EQ(sim_->Log().find("rx cmd=0x0018 len=18 data=0000"), std::string::npos);

  // A damaged file is no configuration: refused by its contents before connecting.
  std::string bytes = ReadAll(dir_ / "backup.cfg");
  // Flips one bit of byte 40, which assumes the backup is longer than 40 bytes; the expected
  // message quotes the damaged file's full size.
  bytes[40] ^= 0x20;
  std::ofstream(dir_ / "damaged.cfg", std::ios::binary) << bytes;
  const CliRun r = Cli("diff-config damaged.cfg");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quartell-cli: damaged.cfg is a damaged configuration (" +
                       std::to_string(bytes.size()) +
                       " bytes, its checksum does not fit its receiver information), not a "
                       "configuration; nothing was sent\n");
}

}  // namespace
}  // namespace quartell::test
