#include "core/application.h"

#include <cctype>
#include <iostream>
#include <optional>
#include <string_view>

#include "core/app_context.h"
#include "core/main_form.h"
#include "core/main_window_logic.h"
#include "link/recorder.h"

namespace quartell::core {

namespace {

// The connection check runs unattended: what would be a message box goes to standard error and
// is answered at once, and a window that would wait for a person closes straight away.
class CheckModeHost : public ui::Host {
 public:
  explicit CheckModeHost(ui::Host& inner) : inner_(inner) {}

  ui::Answer Message(const std::string& text, const std::string& caption, ui::Buttons buttons,
                     ui::Icon) override {
    std::cerr << (caption.empty() ? std::string("QUARTELL") : caption) << ": " << text << '\n';
    return ui::UnattendedAnswer(buttons);
  }
  std::optional<std::string> OpenFile(const ui::FileDialogSpec&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const ui::FileDialogSpec&) override { return std::nullopt; }
  void ShowMain(ui::Form& form) override { inner_.ShowMain(form); }
  ui::ModalResult ShowModal(ui::Form& form) override {
    form.Reopen();
    if (form.on_activate) form.on_activate();
    if (!form.Closed()) form.Close(ui::ModalResult::Cancel);
    return form.GetModalResult();
  }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void Quit() override { inner_.Quit(); }
  void StartTimer(int interval_ms, std::function<void()> tick) override {
    inner_.StartTimer(interval_ms, std::move(tick));
  }
  void SetTimerInterval(int interval_ms) override { inner_.SetTimerInterval(interval_ms); }
  void StopTimer() override { inner_.StopTimer(); }
  std::chrono::system_clock::time_point Now() override { return inner_.Now(); }
  void SetHelpFolder(const std::string& folder) override { inner_.SetHelpFolder(folder); }
  void ShowHelp(int) override {}
  void ShowHelpContents() override {}
  bool PrintForm(ui::Form&) override { return false; }
  bool SaveCanvasPicture(const ui::Canvas& canvas, const std::string& path) override {
    return inner_.SaveCanvasPicture(canvas, path);
  }
  int RunCommand(const std::vector<std::string>&) override { return -1; }

 private:
  ui::Host& inner_;
};

// The file of the start-up word record=FILE: the rest of its argument, blanks and all, so that a
// path with blanks can be given as one quoted argument.
std::optional<std::string> RecordPath(const std::vector<std::string>& args) {
  static constexpr std::string_view kWord = "record=";
  for (const std::string& arg : args) {
    const size_t start = arg.find_first_not_of(' ');
    if (start == std::string::npos || arg.size() - start < kWord.size()) continue;
    bool match = true;
    for (size_t i = 0; i < kWord.size(); ++i)
      match = match && std::tolower(static_cast<unsigned char>(arg[start + i])) == kWord[i];
    if (match) return arg.substr(start + kWord.size());
  }
  return std::nullopt;
}

}  // namespace

Application::Application(ui::Host& host, std::vector<std::string> args, std::string program_dir,
                         std::string start_dir) {
  const uint32_t switches = StartupSwitches(args);
  if (switches & kSwChkXptConn)
    ctx_ = std::make_unique<AppContext>(std::make_unique<CheckModeHost>(host));
  else
    ctx_ = std::make_unique<AppContext>(host);
  ctx_->switches = switches;
  ctx_->program_dir = program_dir;
  ctx_->start_dir = start_dir;
  main_ = std::make_unique<TMainForm>(*ctx_);
  if (const auto path = RecordPath(args)) StartRecording(*path);
}

void Application::StartRecording(const std::string& path) {
  if (path.empty()) {
    record_error_ = "record= names no file; give record=FILE";
    return;
  }
  recorder_ = link::Recorder::Create(path, record_error_);
  if (!recorder_) return;
  ui::Host& host = ctx_->host;
  recorder_->on_failure = [&host](const std::string& line) {
    host.Message(line, "Attention", ui::Buttons::Ok, ui::Icon::Warning);
  };
}

void Application::RecordLinks() {
  // Every link the program builds from now on is recorded, the first one naming the recorded
  // interface; whoever builds them (the program, or a test) was set before the start.
  ctx_->open_serial = [this, open = ctx_->open_serial](const link::SerialSettings& s) {
    auto t = open(s);
    if (t) recorder_->Attach(*t, link::DescribeSerialLink(s));
    return t;
  };
  ctx_->open_network = [this, open = ctx_->open_network](const link::NetworkSettings& s) {
    auto t = open(s);
    if (t) recorder_->Attach(*t, link::DescribeNetworkLink(s));
    return t;
  };
}

Application::~Application() {
  // The last frames go into the recording while the host can still tell of a failure.
  if (recorder_) recorder_->Close();
  // The link's callbacks point into the main window: let them go first.
  if (ctx_) ctx_->InstallIdleLink();
  main_.reset();
}

void Application::Start() {
  if (!record_error_.empty())
    ctx_->host.Message(record_error_, "Error", ui::Buttons::Ok, ui::Icon::Warning);
  if (recorder_) RecordLinks();
  InstallMainWindowLogic(*ctx_, *main_);
  main_->Create();
  if (!main_->Exited()) ctx_->host.ShowMain(*main_);
}

ui::Form& Application::MainForm() {
  return *main_;
}
AppContext& Application::Context() {
  return *ctx_;
}
void Application::Exit() {
  main_->Exit();
}
bool Application::Exited() const {
  return main_->Exited();
}
int Application::ExitCode() const {
  return main_->ExitCode();
}

}  // namespace quartell::core
