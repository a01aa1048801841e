#include "setup/port_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "link/comport.h"

namespace quartell::setup {

bool PortAvailable(const std::string& name, const std::filesystem::path& dir) {
  const auto device = link::ResolvePortName(name, dir);
  if (!device) return false;
  const int fd = ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The lock is what the serial transport takes for its own port: a port held by a link of this
  // or another instance fails here and is not listed. Our lock goes with the close.
  const bool ours = ::isatty(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ours;
}

std::vector<std::string> ProbePorts(const std::filesystem::path& dir, bool com8_only) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  const int last_com = com8_only ? 8 : 32;
  for (int n = 1; n <= last_com; ++n) names.push_back("COM" + std::to_string(n));
  for (const char* family : {"USB", "ACM"}) {
    for (int n = 0; n < 8; ++n) names.push_back(family + std::to_string(n));
  }
  // Names given in the working directory that are none of the above, e.g. "GPS" or "COM40".
  std::vector<std::string> extra;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kMaxPortName) continue;
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::error_code sec;
    const fs::file_status st = fs::symlink_status(it->path(), sec);
    if (sec || !(fs::is_symlink(st) || fs::is_character_file(st))) continue;
    extra.push_back(name);
  }
  if (com8_only) {
    // COM9 and above stay out even when the working directory names them.
    std::erase_if(extra, [](const std::string& n) {
      return n.rfind("COM", 0) == 0 && n.size() > 3 &&
             std::all_of(n.begin() + 3, n.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
  }
  std::sort(extra.begin(), extra.end());
  names.insert(names.end(), extra.begin(), extra.end());

  std::vector<std::string> available;
  for (const std::string& n : names) {
    if (PortAvailable(n, dir)) available.push_back(n);
  }
  return available;
}

}  // namespace quartell::setup
