// Which serial ports this program could open now: the connection window lists them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quartell::setup {

// A port name the setup record can hold (its field has room for 6 characters).
inline constexpr size_t kMaxPortName = 6;

// True when the port of that name (resolved as the serial transport resolves it, in `dir` first)
// is a serial line that opens for this program alone right now. The port is only opened and
// closed: its line settings stay, and a port another program holds is left alone.
bool PortAvailable(const std::string& name, const std::filesystem::path& dir);

// The names to list, in order: "COM1".."COM8" (com8_only) or "COM1".."COM32", then "USB0".."USB7"
// and "ACM0".."ACM7", then every other entry of `dir` the transport accepts as a port name (a
// symbolic link or a device with a name of at most 6 characters), by name; each only when
// PortAvailable.
std::vector<std::string> ProbePorts(const std::filesystem::path& dir, bool com8_only);

}  // namespace quartell::setup
