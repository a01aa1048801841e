#include "setup/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace quartell::setup {

std::filesystem::path WithExtension(const std::string& chosen, const std::string& ext) {
  const size_t slash = chosen.find_last_of('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = chosen.find_last_of('.');
  if (dot == std::string::npos || dot < name_start) return chosen + ext;
  return chosen.substr(0, dot) + ext;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& file, size_t limit) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

namespace {

// Where a name leads: a symbolic link is followed (link after link) to the file it names, so
// that the file behind it is replaced and the link stays. A loop or a chain too long to be
// meant ends at the name reached.
std::filesystem::path FollowLinks(std::filesystem::path p) {
  constexpr int kMaxLinks = 40;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) break;
    const std::filesystem::path next = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

}  // namespace

bool TempFile::Create(const std::filesystem::path& chosen) {
  Discard();
  const std::filesystem::path target = FollowLinks(chosen);
  target_ = target;
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // A file replaced keeps its permissions (a file kept private stays private); a new one gets
  // what the process's mask leaves of 0666.
  struct stat old {};
  const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::random_device seed;
  std::mt19937 rng(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Hidden, and named after its target, so that a leftover (power loss) says what it was.
    const std::filesystem::path p = folder / ("." + target.filename().string() + "." +
                                              std::to_string(rng() % 1000000) + ".part");
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      path_ = p;
      if (replaces && ::fchmod(fd, old.st_mode & 07777) != 0) {
        Discard();
        return false;
      }
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TempFile::Commit(std::span<const uint8_t> data) {
  if (fd_ < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd_) != 0) ok = false;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(path_, target_, ec);
    ok = !ec;
  }
  if (!ok) {
    std::filesystem::remove(path_, ec);
    path_.clear();
    return false;
  }
  path_.clear();
  // The rename lives in the folder: only once the folder is synced does a power loss leave the
  // new file (or the old one) rather than neither.
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void TempFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    path_.clear();
  }
}

}  // namespace quartell::setup
