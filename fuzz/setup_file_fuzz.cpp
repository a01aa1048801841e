// The setup file reader: whatever "quartell.stp" holds, reading it gives either its record or
// the defaults (written back), never anything in between.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path file =
      fs::temp_directory_path() / ("quartell_setup_fuzz_" + std::to_string(::getpid()) + ".stp");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  quartell::core::SetupRecord record;
  const int result = quartell::core::ReadSetup(record, file);
  if (result == 0 && size < 2 + quartell::core::SetupRecord::kSize) __builtin_trap();
  // What was read (or written back) reads again the same way.
  quartell::core::SetupRecord again;
  if (result >= 0 && quartell::core::ReadSetup(again, file) != 0) __builtin_trap();
  std::error_code ec;
  fs::remove(file, ec);
  return 0;
}
