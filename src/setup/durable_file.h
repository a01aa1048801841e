// Files the operator chooses: the extension rule of the file commands, reading a file whole, and
// a temporary file that replaces its target only once it is complete and on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quartell::setup {

// The chosen name with its extension (the text after the last '.' of the last path component)
// replaced by `ext` (".cfg"), or `ext` appended when there is none.
std::filesystem::path WithExtension(const std::string& chosen, const std::string& ext);

// The first `limit` bytes of a file at most; nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& file, size_t limit);

// A new file in the folder of its target. Nothing is visible under the target's name until
// Commit: its contents are written and synced, then it is renamed over the target and the folder
// is synced. A file that is never committed is removed; an existing target stays untouched.
// A target that is a symbolic link is followed: the file it leads to is replaced and the link
// stays. A replaced file keeps its permission bits.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { Discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the temporary file for `chosen` (or the file its links lead to); false when the
  // folder cannot take it.
  bool Create(const std::filesystem::path& chosen);
  // Writes `data` as the whole file and puts it in the target's place; false on failure (the
  // temporary file is then gone, the target as it was).
  bool Commit(std::span<const uint8_t> data);
  // Removes the temporary file, if there is one.
  void Discard();

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }
  // The file that Commit replaces: the chosen name with its links followed.
  const std::filesystem::path& Target() const { return target_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::filesystem::path target_;
};

}  // namespace quartell::setup
