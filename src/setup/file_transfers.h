// The four file commands of "GPS Init": receive a clock's configuration or almanac into a file,
// and send a file back into a clock. A plain class on the core: file names and questions come
// from the host's dialogs, the records go over the context's link, and the progress is shown on
// the status bar, so any front end (a window, a command line) can drive it.
//
// A receive runs from the menu command until its last reply, while the poll cycle goes on: every
// reply goes to the transfer first, and the periodic requests wait. It writes into a temporary
// file beside the chosen one and replaces that only when the last record is in. A receive whose
// clock falls silent for 5 s, whose link is lost or replaced, or that is still running when the
// program ends, is abandoned, and the chosen file stays as it was. A send is one pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "setup/almanac_file.h"
#include "setup/config_compare.h"
#include "setup/config_file.h"
#include "setup/durable_file.h"

namespace quartell::setup {

inline constexpr std::chrono::seconds kTransferTimeout{5};

inline constexpr const char* kConfigFilter = "GPS Configuration (*.cfg)|*.cfg";
inline constexpr const char* kAlmanacFilter = "GPS Almanac (*.alm)|*.alm";

class FileTransfers {
 public:
  explicit FileTransfers(core::AppContext& ctx);
  // A receive still running loses its temporary file; nothing else is touched (the context may
  // be going away as well).
  ~FileTransfers();
  FileTransfers(const FileTransfers&) = delete;
  FileTransfers& operator=(const FileTransfers&) = delete;

  // The menu entries: dialog, questions, then the transfer.
  void ReceiveConfigurationClick();
  void SendConfigurationClick();
  void ReceiveAlmanacClick();
  void SendAlmanacClick();

  // The same for a name chosen already (the extension rule still applies; an existing file is
  // replaced without a question). A receive returns once it has started; false when it was
  // refused or failed at once, after its message.
  bool ReceiveConfiguration(const std::string& chosen);
  // `only`: the groups to send (ParseGroupList); empty sends the whole file. Names that are not
  // groups of the file are refused before anything is sent.
  bool SendConfiguration(const std::string& chosen, const std::vector<std::string>& only = {});
  // The same send, with every check, of a file read already.
  bool SendConfigurationBytes(const std::vector<uint8_t>& bytes,
                              const std::vector<std::string>& only = {});
  // The file dialog of Send Configuration under `title`, and the file read as Send reads it;
  // nothing when cancelled or unreadable (after its message). A file that does not fit the clock
  // is refused with Send's message.
  struct ChosenFile {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
  };
  std::optional<ChosenFile> OpenConfiguration(const char* title);
  // The same for a name chosen already.
  std::optional<ChosenFile> ReadConfiguration(const std::string& chosen);
  // A receive exactly as into a file, with the same records and checks, that keeps the bytes
  // in memory instead (ReceivedConfiguration once it is Done).
  bool ReceiveConfigurationToMemory();
  const std::vector<uint8_t>& ReceivedConfiguration() const { return received_; }
  // Writes a configuration received into memory as a receive into a file writes it: the file
  // dialog titled `title`, the question before an existing file is replaced, the same file.
  // False when cancelled or not written (after its message).
  bool SaveConfigurationAs(const std::vector<uint8_t>& bytes, const char* title);
  bool ReceiveAlmanac(const std::string& chosen);
  bool SendAlmanac(const std::string& chosen);

  // A command line uses a file name exactly as given: no extension is put on or replaced (the
  // desktop's file dialog rule stays the default).
  void UseNamesAsGiven() { names_as_given_ = true; }

  enum class Result { None, Running, Done, Failed };
  // How the last transfer ended (Running while a receive is under way).
  Result LastResult() const { return result_; }
  bool Busy() const { return receiving_ != Kind::None || sending_; }

  // The poll cycle's tick while a receive runs: time-out and lost link.
  void Tick();
  // Ends a receive that runs without a word (its window was closed); the chosen file stays as
  // it was.
  void Cancel();
  // Called once a receive has ended, done or failed (after the failure's message).
  std::function<void()> on_receive_end;

 private:
  enum class Kind { None, Config, Almanac };

  bool RefuseWhileBusy();
  // False (after saying so) for a clock without receiver information and without a layout.
  bool ConfigSupported();
  std::optional<std::string> AskFile(bool save, const char* title, const char* filter,
                                     const char* ext, const char* caption);
  bool StartConfigReceive();
  // An empty target keeps the bytes in memory.
  bool StartReceive(Kind kind, const std::filesystem::path& target);
  void OnReply(const link::LinkFrame& frame, uint16_t code);
  void Send(const OutFrame& f);
  void Finish();
  void Fail(const std::string& reason);
  void EndReceive();
  void Ended();
  std::optional<std::vector<uint8_t>> ReadConfig(const std::filesystem::path& file);
  bool SendChecked(const std::vector<uint8_t>& bytes, const std::vector<std::string>& only);
  void RefuseUnfit(ConfigSplit::Verdict verdict, size_t needed, size_t size);
  void Status(const std::string& text);
  void OpenEnforcedConnection();
  bool Network() const;
  std::filesystem::path Named(const std::string& chosen, const std::string& ext) const {
    return names_as_given_ ? std::filesystem::path(chosen) : WithExtension(chosen, ext);
  }

  core::AppContext& ctx_;
  Kind receiving_ = Kind::None;
  bool sending_ = false;
  bool names_as_given_ = false;
  Result result_ = Result::None;
  std::optional<ConfigReceiver> config_;
  std::optional<AlmanacReceiver> almanac_;
  TempFile file_;
  bool to_memory_ = false;
  std::vector<uint8_t> received_;
  const link::Terminal* link_ = nullptr;  // the link the receive started on
  std::chrono::system_clock::time_point last_progress_;
};

// The four menu entries' openers, by entry name, for the main menu.
void AddFileCommands(core::AppContext& ctx);

}  // namespace quartell::setup
