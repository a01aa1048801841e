#include "core/application.h"

#include <iostream>

#include "core/app_context.h"
#include "core/main_form.h"
#include "core/main_window_logic.h"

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
}

Application::~Application() {
  // The link's callbacks point into the main window: let them go first.
  if (ctx_) ctx_->InstallIdleLink();
  main_.reset();
}

void Application::Start() {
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
