#include "core/setup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "link/bytes.h"

namespace quartell::core {

namespace {

// Writes `data` as the whole file and waits until it is on the disk.
bool WriteDurably(const std::filesystem::path& file, std::span<const uint8_t> data) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// Best effort: a folder that cannot be opened or synced has the file written all the same.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct SwitchName {
  const char* word;
  uint32_t bit;
};

constexpr std::array<SwitchName, 13> kSwitches = {{
    {"ext", kSwExt},
    {"5B0E93D2", kSwServicePassword},
    {"alm", kSwAlm},
    {"c8", kSwC8},
    {"svs", kSwSvs},
    {"chkxptconn", kSwChkXptConn},
    {"commcntl", kSwCommCntl},
    {"msg_win", kSwMsgWin},
    {"plot_lla", kSwPlotLla},
    {"socket_nonblocking", kSwSocketNonBlocking},
    {"plot_qrf", kSwPlotQrf},
    {"noreconnect", kSwNoReconnect},
    {"notify", kSwNotify},
}};

constexpr size_t kLongWord = 255;

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && b[i] == 0;
}

// The stored position of a first start: the physics institute in Braunschweig.
geo::GeoPosition DefaultPosition() {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kA = 6378137.0;
  constexpr double kF = 1.0 / 298.257223563;
  constexpr double kE2 = kF * (2.0 - kF);
  geo::GeoPosition p;
  p.latitude = 52.2964 * kPi / 180.0;
  p.longitude = 10.4600 * kPi / 180.0;
  p.altitude = 120.0;
  const double s = std::sin(p.latitude);
  const double n = kA / std::sqrt(1.0 - kE2 * s * s);
  p.x = (n + p.altitude) * std::cos(p.latitude) * std::cos(p.longitude);
  p.y = (n + p.altitude) * std::cos(p.latitude) * std::sin(p.longitude);
  p.z = (n * (1.0 - kE2) + p.altitude) * s;
  geo::InitGeodesy().LatLonToDms(p);
  return p;
}

}  // namespace

uint32_t StartupSwitches(const std::vector<std::string>& args) {
  uint32_t word = 0;
  for (const std::string& arg : args) {
    size_t pos = 0;
    while (pos < arg.size()) {
      if (arg[pos] == ' ') {
        ++pos;
        continue;
      }
      size_t end = arg.find(' ', pos);
      if (end == std::string::npos) end = arg.size();
      const std::string w = arg.substr(pos, end - pos);
      if (w.size() >= kLongWord) return word;
      for (const SwitchName& s : kSwitches) {
        if (SameIgnoringCase(w, s.word)) word |= s.bit;
      }
      pos = end;
    }
  }
  return word;
}

SetupRecord SetupRecord::Decode(std::span<const uint8_t> b) {
  SetupRecord r;
  r.help_language = link::GetU16(b, 0);
  r.connection_mode = link::GetU16(b, 2);
  r.serial = link::SerialSettings::Decode(b.subspan(kSerialOffset, link::SerialSettings::kSize));
  r.network =
      link::NetworkSettings::Decode(b.subspan(kNetworkOffset, link::NetworkSettings::kSize));
  r.left = link::GetI32(b, kLeftOffset);
  r.top = link::GetI32(b, kTopOffset);
  r.position = geo::GeoPosition::Decode(b.subspan(kPositionOffset, geo::GeoPosition::kSize));
  r.sv_view_options = link::GetU32(b, kSvOptionsOffset);
  r.sv_view_setting = link::GetU32(b, kSvSettingOffset);
  std::copy_n(b.begin(), kSize, r.raw.begin());
  return r;
}

namespace {

// Every field laid over zeros.
std::array<uint8_t, SetupRecord::kSize> FieldBytes(const SetupRecord& r) {
  std::array<uint8_t, SetupRecord::kSize> b{};
  const std::span<uint8_t> s(b);
  link::PutU16(s, 0, r.help_language);
  link::PutU16(s, 2, r.connection_mode);
  r.serial.Encode(s.subspan(SetupRecord::kSerialOffset, link::SerialSettings::kSize));
  r.network.Encode(s.subspan(SetupRecord::kNetworkOffset, link::NetworkSettings::kSize));
  link::PutI32(s, SetupRecord::kLeftOffset, r.left);
  link::PutI32(s, SetupRecord::kTopOffset, r.top);
  r.position.Encode(s.subspan(SetupRecord::kPositionOffset, geo::GeoPosition::kSize));
  link::PutU32(s, SetupRecord::kSvOptionsOffset, r.sv_view_options);
  link::PutU32(s, SetupRecord::kSvSettingOffset, r.sv_view_setting);
  return b;
}

struct FieldSpan {
  size_t offset;
  size_t size;
};

// The bytes of each field (a text with the zero bytes after it); what lies between is unused.
constexpr std::array<FieldSpan, 17> kFieldSpans = {{
    {0, 2},     // help language
    {2, 2},     // connection mode
    {6, 7},     // port name
    {13, 1},    // data bits
    {14, 1},    // parity
    {15, 1},    // stop bits
    {17, 4},    // baud rate
    {22, 32},   // IP address
    {54, 2},    // network port
    {56, 2},    // network flags
    {58, 4},    // left
    {62, 4},    // top
    {66, 48},   // position, ECEF and latitude, longitude, altitude
    {114, 14},  // longitude in degrees, minutes, seconds
    {128, 14},  // latitude in degrees, minutes, seconds
    {142, 2},   // ellipsoid
    {144, 8},   // satellite view option bits and setting
}};

}  // namespace

void SetupRecord::Encode(std::span<uint8_t> b) const {
  // A field is written only when its value differs from the one its raw bytes hold: comparing
  // the two encodings leaves alone whatever the decoding does not keep (bytes after a text's
  // end, an unusual spelling of the same value).
  const auto now = FieldBytes(*this);
  const auto before = FieldBytes(Decode(raw));
  std::copy(raw.begin(), raw.end(), b.begin());
  for (const FieldSpan& f : kFieldSpans) {
    const auto first = static_cast<std::ptrdiff_t>(f.offset);
    const auto last = static_cast<std::ptrdiff_t>(f.offset + f.size);
    if (!std::equal(now.begin() + first, now.begin() + last, before.begin() + first))
      std::copy(now.begin() + first, now.begin() + last, b.begin() + first);
  }
}

SetupRecord SetupRecord::Defaults() {
  SetupRecord r;
  r.position = DefaultPosition();
  return r;
}

uint16_t SetupChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0x1234;
  for (uint8_t b : bytes)
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
  sum += static_cast<uint32_t>(bytes.size());
  return static_cast<uint16_t>(sum);
}

int ReadSetup(SetupRecord& record, const std::filesystem::path& file) {
  std::array<uint8_t, 2 + SetupRecord::kSize> buf{};
  bool good = false;
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
      if (in.gcount() == static_cast<std::streamsize>(buf.size())) {
        const std::span<const uint8_t> body(buf.data() + 2, SetupRecord::kSize);
        good = SetupChecksum(body) == link::GetU16(buf, 0);
      }
    }
  }
  if (good) {
    record = SetupRecord::Decode(std::span<const uint8_t>(buf.data() + 2, SetupRecord::kSize));
    return 0;
  }
  record = SetupRecord::Defaults();
  return WriteSetup(record, file) == 0 ? 1 : -1;
}

int WriteSetup(const SetupRecord& record, const std::filesystem::path& file) {
  std::array<uint8_t, 2 + SetupRecord::kSize> buf{};
  const std::span<uint8_t> body(buf.data() + 2, SetupRecord::kSize);
  record.Encode(body);
  link::PutU16(buf, 0, SetupChecksum(body));

  std::filesystem::path tmp = file;
  tmp += ".tmp";
  if (!WriteDurably(tmp, buf)) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return -1;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return -1;
  }
  // The rename itself lives in the folder: only once the folder is on the disk does a power
  // loss leave the new settings (or the old ones) rather than no file at all.
  SyncFolder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
  return 0;
}

bool WriteResultFile(const std::filesystem::path& file, const std::string& a,
                     const std::string& b) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << a << b;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace quartell::core
