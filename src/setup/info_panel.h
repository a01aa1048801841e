// The About box (caption "Info"): the program's name and revision and the PC's memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr const char* kRevision = "2.28";

// The memory of the PC as the system reports it, in KiB.
struct MemoryStatus {
  std::optional<uint64_t> total_kb;      // MemTotal
  std::optional<uint64_t> available_kb;  // MemAvailable
  // What is free, in percent (100 minus the share in use, the share rounded down), if known.
  std::optional<int> FreePercent() const;
};
// Reads the text of /proc/meminfo ("MemTotal:  2097152 kB" lines). Lines it does not know, and
// values it cannot read, are passed over.
MemoryStatus ParseMemInfo(std::string_view text);
// The text of /proc/meminfo, or an empty text when it cannot be read.
std::string ReadProcMemInfo();

class TInfoPanel : public ui::Form {
 public:
  // `read_meminfo` gives the text of /proc/meminfo.
  explicit TInfoPanel(core::AppContext& ctx,
                      std::function<std::string()> read_meminfo = ReadProcMemInfo);

 private:
  void OnActivate();
  void DrawPicture(ui::Canvas& c);

  core::AppContext& ctx_;
  std::function<std::string()> read_meminfo_;
};

}  // namespace quartell::setup
