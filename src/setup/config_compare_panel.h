// The comparison of a clock with a saved configuration file: the clock's configuration is
// received into memory (nothing is written), every difference is listed as diff-config finds it,
// and the groups the operator ticks are restored from the file with every check of Send
// Configuration and a read-back that names what the clock did not take.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "setup/config_compare.h"
#include "setup/file_transfers.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr int kCompareHelpContext = 43;
inline constexpr const char* kCompareTitle = "Compare with File";

class TConfigComparePanel : public ui::Form {
 public:
  // `file`: the configuration chosen, read and checked against the clock's layout.
  TConfigComparePanel(core::AppContext& ctx, std::filesystem::path file,
                      std::vector<uint8_t> bytes);
  ~TConfigComparePanel() override;

  enum class Phase { Receiving, Compared, ReceiveFailed, ReadingBack };
  Phase CurrentPhase() const { return phase_; }

  // The check box of a group of the file ("timezone", "serial:1"); null for a group it lacks.
  ui::CheckBox* GroupCheck(const std::string& group) const;
  // The groups ticked, in the file's order.
  std::vector<std::string> SelectedGroups() const;
  // The differences shown (the last comparison).
  const std::vector<ConfigDifference>& Differences() const { return differences_; }
  // The list as text: what Copy puts on the clipboard.
  std::string ListText() const;

  void RestoreSelectedClick();
  void SaveClockAsClick();
  void CopyButtonClick();
  void CloseButtonClick() { Close(ui::ModalResult::Cancel); }

 private:
  void OnActivate();
  void StartReceive();
  void OnReceiveEnd();
  void ShowComparison();
  void SetPhase(Phase p);

  core::AppContext& ctx_;
  FileTransfers transfers_;
  std::filesystem::path file_;
  std::vector<uint8_t> bytes_;
  ConfigContents file_contents_;
  std::vector<uint8_t> clock_;  // the clock's configuration as last received
  std::vector<ConfigDifference> differences_;
  std::vector<std::pair<std::string, ui::CheckBox*>> checks_;  // in the file's order
  std::vector<std::string> restoring_;
  bool com0_reset_ = false;
  Phase phase_ = Phase::Receiving;
};

// The menu entry: the file dialog, the file's checks, then the window.
void OpenConfigCompare(core::AppContext& ctx);
// The window for a file chosen already (the screenshots name it on their command line).
void OpenConfigCompareFile(core::AppContext& ctx, const std::string& chosen);

}  // namespace quartell::setup
