// The real program (main window, poll cycle, windows) on the window-less loop host, connected
// over loopback TCP with login to a simulated clock served by a thread of this process. For the
// timed programs under bench/: nothing here asserts a time.
#pragma once

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clocksim/options.h"
#include "clocksim/simulator.h"
#include "core/app_context.h"
#include "core/application.h"
#include "core/setup_file.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/poll_host.h"

namespace quartell::bench {

// Answers the password dialog with the module's password and the file dialogs from queues;
// messages are kept. With `read_on_arrival` off the link is read on the tick only, as before.
class BenchHost : public ui::PollHost {
 public:
  BenchHost() {
    on_modal_shown = [this](ui::Form& form) {
      if (form.ClassName() == "TSecurityPanel") {
        form.Get<ui::Edit>("CurrentPassword").SetText(password);
        form.Get<ui::Button>("ConfirmButton").Click();
      }
    };
  }
  ui::Answer Message(const std::string& text, const std::string&, ui::Buttons buttons,
                     ui::Icon) override {
    messages.push_back(text);
    if (!answers.empty()) {
      const ui::Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return ui::UnattendedAnswer(buttons);
  }
  std::optional<std::string> OpenFile(const ui::FileDialogSpec&) override {
    return Pop(open_files);
  }
  std::optional<std::string> SaveFile(const ui::FileDialogSpec&) override {
    return Pop(save_files);
  }
  void WatchDescriptor(int fd, std::function<void()> on_readable) override {
    if (read_on_arrival) ui::PollHost::WatchDescriptor(fd, std::move(on_readable));
  }

  std::string password = "tarvenol";
  bool read_on_arrival = true;
  std::deque<ui::Answer> answers;
  std::deque<std::string> open_files;
  std::deque<std::string> save_files;
  std::vector<std::string> messages;

 private:
  static std::optional<std::string> Pop(std::deque<std::string>& q) {
    if (q.empty()) return std::nullopt;
    std::string s = q.front();
    q.pop_front();
    return s;
  }
};

// A simulated clock on 127.0.0.`host_byte`, TCP 10001 and UDP 30718 as a module listens, served
// by a thread until destroyed.
class SimThread {
 public:
  SimThread(clocksim::Options o, int host_byte) {
    address = "127.0.0." + std::to_string(host_byte);
    o.tcp_address = address;
    o.tcp_port = 10001;
    o.udp_port = 30718;
    o.pty = false;
    o.log_path = "/dev/null";
    sim_ = std::make_unique<clocksim::Simulator>(o, out_);
    sim_->Start();
    if (::pipe(stop_) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { sim_->Run(stop_[0]); });
  }
  ~SimThread() {
    if (::write(stop_[1], "x", 1) != 1) std::terminate();
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  std::string address;

 private:
  std::ostringstream out_;
  std::unique_ptr<clocksim::Simulator> sim_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// The program started in a fresh folder with a setup file pointing at `address`.
class ProgramRig {
 public:
  ProgramRig(BenchHost& host, const std::string& address, const std::string& name) {
    namespace fs = std::filesystem;
    dir_ =
        fs::temp_directory_path() / ("quartell-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    core::SetupRecord setup = core::SetupRecord::Defaults();
    setup.connection_mode = core::kModeNetwork;
    setup.network.ip = address;
    core::WriteSetup(setup, dir_ / "data" / core::kSetupFileName);
    app = std::make_unique<core::Application>(host, std::vector<std::string>{}, dir_.string(),
                                              dir_.string());
  }
  ~ProgramRig() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& Dir() const { return dir_; }
  std::unique_ptr<core::Application> app;

 private:
  std::filesystem::path dir_;
};

}  // namespace quartell::bench
