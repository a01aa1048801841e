// The headless program against the simulated clock as a child process: a working folder of its
// own, the setup file that points the program at the simulator (a COM name in the working folder,
// or a loopback address with the network login), the program's windows registered as the program
// entry registers them, and real-time ticks. The simulator runs in real time, so ticks pass with
// short real pauses between them. A test that needs neither the simulator's process nor its
// pseudo-terminal runs the simulator's model in this process instead (StartModelSerial), on
// simulated time: then ticks pass without pauses and the clock's seconds with them.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clocksim/clock_model.h"
#include "clocksim/model_line.h"
#include "clocksim/options.h"
#include "core/app_context.h"
#include "core/application.h"
#include "core/main_form.h"
#include "core/setup_file.h"
#include "gui/program_windows.h"
#include "integration/clocksim_harness.h"
#include "support/loopback.h"
#include "support/require.h"
#include "support/scripted_host.h"

namespace quartell::test {

// The simulated clock's model in this process, the line to it, and its time.
struct ModelClock {
  ModelClock(const clocksim::Options& o, double start)
      : options(o), model(options, start), now(start) {}

  // The start of second `s`: what the simulator sends unasked on its serial line then.
  void Second(double s) {
    if (options.quiet) return;
    std::vector<clocksim::Frame> frames;
    model.Second(s, frames);
    line.Deliver(frames);
    if (options.text_every > 0 && ++seconds % options.text_every == 0) {
      const std::string text = model.TextLine();
      line.incoming.insert(line.incoming.end(), text.begin(), text.end());
    }
  }

  clocksim::Options options;
  clocksim::ClockModel model;
  LineState line;
  double now;
  long seconds = 0;
};

inline double Seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Modal waits of the program take real time here, as on the desktop; with the model in this
// process they take simulated time, in step with the model's.
class PacedHost : public ScriptedHost {
 public:
  void ProcessMessages() override {
    if (!model) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ScriptedHost::ProcessMessages();
      return;
    }
    // What the clock sent is handed over first; time passes only when nothing is waiting.
    if (!model->line.incoming.empty() && Arrive()) return;
    Tick();
    // The seconds begun meanwhile, with the clock's traffic of each.
    const double to = Seconds(now);
    for (double s = std::floor(model->now) + 1; s <= to; s += 1) model->Second(s);
    model->now = to;
  }
  ModelClock* model = nullptr;
};

class ProgramTest : public ::testing::Test {
 protected:
  using Ms = std::chrono::milliseconds;

  void SetUp() override {
    QUARTELL_REQUIRE(std::filesystem::exists(SimBinary()), "the simulated clock (clocksim)");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    old_cwd_ = std::filesystem::current_path();
    dir_ = std::filesystem::path(QUARTELL_BINARY_DIR) / "test-tmp" /
           (std::string(info->test_suite_name()) + "-" + info->name() + "-" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data");
  }
  void TearDown() override {
    app_.reset();
    host_.model = nullptr;
    model_.reset();
    sim_.reset();
    addresses_.clear();
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // The simulator behind `com` in the working folder; the setup file names that port.
  void StartSimulatorSerial(std::vector<std::string> sim_args, const std::string& com = "COM7") {
    sim_args.insert(sim_args.begin(),
                    {"--no-tcp", "--no-udp", "--link", (dir_ / "data" / com).string()});
    StartSimulator(std::move(sim_args));
    setup_.connection_mode = core::kModeSerial;
    setup_.serial.port_name = com;
  }
  // The simulator on a loopback address of its own (the module's port 10001 is fixed); the setup
  // file names that address, and the password dialog is answered with the module's password.
  void StartSimulatorNetwork(std::vector<std::string> sim_args,
                             const std::string& password = "tarvenol") {
    addresses_.push_back(LoopbackLease::Take(10001));
    ip_ = addresses_.back().Ip();
    sim_args.insert(sim_args.begin(),
                    {"--tcp", addresses_.back().Address(), "--udp-port", "0", "--no-pty"});
    StartSimulator(std::move(sim_args));
    setup_.connection_mode = core::kModeNetwork;
    setup_.network.ip = ip_;
    host_.OnModal("TSecurityPanel", [password](ui::Form& f) {
      f.Get<ui::Edit>("CurrentPassword").SetText(password);
      f.Get<ui::Button>("ConfirmButton").Click();
    });
  }
  // The simulator's model in this process (`sim_args` as on its command line) behind `com`, on
  // simulated time.
  void StartModelSerial(const std::vector<std::string>& sim_args, const std::string& com = "COM7") {
    const clocksim::ParseResult r = clocksim::ParseOptions(sim_args);
    ASSERT_TRUE(r.error.empty()) << r.error;
    model_ = std::make_unique<ModelClock>(r.options, Seconds(host_.now));
    host_.model = model_.get();
    setup_.connection_mode = core::kModeSerial;
    setup_.serial.port_name = com;
  }
  // The program's serial port leads to the model.
  void OpenModelLine(core::AppContext& ctx) {
    ctx.open_serial = [this](const link::SerialSettings&) {
      return std::make_unique<link::Terminal>(
          link::LinkKind::Serial,
          std::make_unique<ModelLine>(model_->model, model_->now, model_->line));
    };
  }
  void StartSimulator(std::vector<std::string> sim_args) {
    sim_ = std::make_unique<SimProcess>(std::move(sim_args), /*ephemeral=*/false);
    ASSERT_TRUE(sim_->ready) << "the simulator did not start";
  }

  // Writes the setup file and starts the program with its windows and start-up switches.
  void StartProgram(const std::vector<std::string>& switches = {},
                    const std::function<void(core::AppContext&)>& before_start = {}) {
    ASSERT_EQ(core::WriteSetup(setup_, dir_ / "data" / core::kSetupFileName), 0);
    app_ = std::make_unique<core::Application>(host_, switches, dir_.string(), dir_.string());
    gui::RegisterProgramWindows(app_->Context());
    if (sim_ && setup_.connection_mode == core::kModeNetwork)
      app_->Context().address_check_options.udp_port = sim_->udp_port;
    if (model_) OpenModelLine(app_->Context());
    if (before_start) before_start(app_->Context());
    app_->Start();
    // Counts the clock's replies on the link the start opened, before the program sees them.
    if (link::LinkIsOpen(Ctx().Link())) {
      auto forward = Ctx().link->OnFrame;
      Ctx().link->OnFrame = [this, forward](const link::LinkFrame& f, uint16_t code) {
        ++replies_[code];
        if (forward) forward(f, code);
      };
    }
  }
  // The replies of `code` that arrived on the first link since the program started.
  int Replies(uint16_t code) const {
    const auto it = replies_.find(code);
    return it == replies_.end() ? 0 : it->second;
  }
  // Starts the program and waits until the clock has described itself.
  void StartConnected(const std::vector<std::string>& switches = {}) {
    StartProgram(switches);
    ASSERT_TRUE(link::LinkIsOpen(Ctx().Link())) << "no link";
    ASSERT_TRUE(PumpUntil([this] { return Ctx().receiver_info_received; }))
        << "no receiver information";
  }

  core::AppContext& Ctx() { return app_->Context(); }
  core::TMainForm& Main() { return static_cast<core::TMainForm&>(app_->MainForm()); }
  std::string Caption(const char* name) { return Main().Find(name)->Caption(); }

  // Lets timer ticks pass (in real time, or on the model's simulated time) until `done` or the
  // time is up.
  bool PumpUntil(const std::function<bool()>& done, Ms limit = Ms(8000)) {
    if (model_) {
      const auto deadline = host_.now + limit;
      while (host_.now < deadline) {
        if (done()) return true;
        host_.ProcessMessages();
      }
      return done();
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      host_.Tick();
      std::this_thread::sleep_for(Ms(40));
    }
    return done();
  }

  // The lamp green with "Updated": what the window shows came from the clock.
  static bool Updated(ui::Form& f) {
    return f.Get<ui::Label>("State").Caption() == "Updated" &&
           f.Get<ui::Lamp>("Led1").GetColour() == ui::kClGreen;
  }
  bool AwaitUpdated(ui::Form& f) {
    return PumpUntil([&f] { return Updated(f); });
  }
  // Presses `button` and waits for the lamp to go red and then green again.
  bool PressAndAwait(ui::Form& f, const char* button) {
    f.Get<ui::Button>(button).Click();
    return AwaitUpdated(f);
  }
  // Opens the window of the menu entry once the entry is offered and runs `script` in it; false
  // when the window did not open.
  bool Open(const char* entry, const char* window, const std::function<void(ui::Form&)>& script) {
    bool ran = false;
    host_.OnModal(window, [&](ui::Form& f) {
      ran = true;
      script(f);
      f.Close(ui::ModalResult::Ok);
    });
    ui::MenuItem& item = Main().MenuEntry(entry);
    if (!PumpUntil([&] { return item.Visible() && item.Enabled(); })) {
      ADD_FAILURE() << entry << " is not offered";
      return false;
    }
    item.Click();
    return ran;
  }

  // Selects the item of that text as the user does.
  static void Choose(ui::Form& f, const char* list, const std::string& text) {
    auto& box = f.Get<ui::ComboBox>(list);
    const auto& items = box.Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return box.SetIndex(static_cast<int>(i));
    ADD_FAILURE() << list << " offers no " << text;
  }
  static std::string Selected(ui::Form& f, const char* list) {
    return f.Get<ui::ComboBox>(list).SelectedText();
  }
  static std::string Text(ui::Form& f, const char* edit) { return f.Get<ui::Edit>(edit).Text(); }

  PacedHost host_;
  core::SetupRecord setup_ = core::SetupRecord::Defaults();
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<ModelClock> model_;
  std::unique_ptr<core::Application> app_;
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
  std::string ip_;

 private:
  std::vector<LoopbackLease> addresses_;  // held while the simulators listen there
  std::map<uint16_t, int> replies_;
};

}  // namespace quartell::test
