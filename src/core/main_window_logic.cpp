// Placeholder until the window logic lands: the main window runs with empty hooks.
namespace quartell::core {

struct AppContext;
class TMainForm;

void InstallMainWindowLogic(AppContext&, TMainForm&) {}

}  // namespace quartell::core
