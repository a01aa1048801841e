/*
 * Turns the exporter's YAML configuration text into a Config, or into one error line naming the
 * file and line. LoadConfig reads the file whole and passes its text to ParseConfig, which walks
 * the top-level map and accepts only "clocks". Each list entry goes to ReadClock for key-by-key
 * checks, and ParseConfig then checks that names are unique. Every check throws a Fault with a
 * 1-based line, caught in one place with the parser's own exception, so a result holds either a
 * full Config or an error, never some of the clocks.
 */
#include "exporter/config.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <set>
#include <sstream>

namespace quartell::exporter {

// Linear search by exact name; the pointer points into clocks and stays valid only while this
// Config lives and its vector is unchanged.
const ClockTarget* Config::Find(const std::string& name) const {
  for (const ClockTarget& c : clocks)
    if (c.name == name) return &c;
  return nullptr;
}

namespace {

constexpr const char* kClockKeys[] = {"name",    "net",           "serial",       "baud",
                                      "framing", "password_file", "address_check"};

// A fault in the file, thrown with the line it was found on and caught once in ParseConfig.
struct Fault {
  int line;
  std::string what;
};

int LineOf(const YAML::Node& n) {
  return n.Mark().line + 1;
}

std::string Scalar(const YAML::Node& value, const std::string& key) {
  if (!value.IsScalar())
    throw Fault{LineOf(value), "\"" + key + "\" must be a single value, not a list or a map"};
  return value.Scalar();
}

// Names go into URLs and labels as they stand: letters, digits and . _ - only.
bool GoodName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string AllowedKeys() {
  std::string s;
  // Joins with ", ": the first key gets no separator, so the result reads "name, net, serial,
  // ...".
  for (const char* k : kClockKeys) s += (s.empty() ? "" : ", ") + std::string(k);
  return s;
}

ClockTarget ReadClock(const YAML::Node& entry) {
  if (!entry.IsMap())
    throw Fault{LineOf(entry),
                "each entry under \"clocks\" must be a map with name: and net: or serial:"};
  ClockTarget c;
  c.line = LineOf(entry);
  // Flags are kept rather than values compared, since baud and framing carry defaults (19200, 8N1)
  // that cannot be told apart from the same values written in the file.
  bool has_baud = false;
  bool has_framing = false;
  for (const auto& kv : entry) {
    const std::string key = kv.first.Scalar();
    const YAML::Node& v = kv.second;
    if (key == "name") {
      c.name = Scalar(v, key);
      if (!GoodName(c.name))
        throw Fault{LineOf(v),
                    "name \"" + c.name + "\" must be 1 to 64 letters, digits, '.', '_' or '-'"};
    } else if (key == "net") {
      c.net = Scalar(v, key);
      if (c.net.empty() || c.net.size() > 31)
        throw Fault{LineOf(v), "net must be the clock's IPv4 address (at most 31 characters)"};
    } else if (key == "serial") {
      c.serial = Scalar(v, key);
      if (c.serial.empty()) throw Fault{LineOf(v), "serial must name a port or a device"};
    } else if (key == "baud") {
      const std::string b = Scalar(v, key);
      if (b != "9600" && b != "19200")
        throw Fault{LineOf(v), "baud " + b + " is not offered; use 9600 or 19200"};
      // stoi cannot fail here, since b is one of the two strings just checked.
      c.baud = std::stoi(b);
      has_baud = true;
    } else if (key == "framing") {
      c.framing = Scalar(v, key);
      if (c.framing != "8N1" && c.framing != "8N2" && c.framing != "8E1")
        throw Fault{LineOf(v), "framing " + c.framing + " is not offered; use 8N1, 8N2 or 8E1"};
      has_framing = true;
    } else if (key == "password_file") {
      c.password_file = Scalar(v, key);
    } else if (key == "address_check") {
      // Called for its check alone: a list or map is refused with the same message as for other
      // keys before decode reads the value as a YAML boolean.
      Scalar(v, key);
      bool on = true;
      if (!YAML::convert<bool>::decode(v, on))
        throw Fault{LineOf(v), "address_check must be true or false"};
      c.address_check = on;
    } else {
      throw Fault{LineOf(kv.first),
                  "unknown key \"" + key + "\" in a clock entry; known keys: " + AllowedKeys()};
    }
  }
  if (c.name.empty()) throw Fault{c.line, "a clock entry has no name:"};
  // Equal emptiness means both are set or both are missing; either way the entry is refused.
  if (c.net.empty() == c.serial.empty())
    throw Fault{c.line, "clock " + c.name + " needs exactly one of net: ADDRESS or serial: PORT"};
  if (!c.net.empty() && (has_baud || has_framing))
    throw Fault{c.line, "clock " + c.name + ": baud and framing belong to a serial clock"};
  // The file is opened only to see that it can be read now; its path is taken as written, so a
  // relative one resolves against the process's working directory.
  if (!c.password_file.empty()) {
    std::ifstream in(c.password_file);
    if (!in)
      throw Fault{c.line, "clock " + c.name + ": cannot read the password file " + c.password_file +
                              "; check its name and rights"};
  }
  return c;
}

}  // namespace

ConfigResult ParseConfig(const std::string& text, const std::string& origin) {
  ConfigResult r;
  try {
    const YAML::Node root = YAML::Load(text);
    // Text with no YAML content loads as an undefined or null root.
    if (!root.IsDefined() || root.IsNull())
      throw Fault{1, "the file is empty; it needs a list of clocks under \"clocks:\""};
    if (!root.IsMap()) throw Fault{LineOf(root), "the file must be a map with \"clocks:\""};
    Config config;
    bool has_clocks = false;
    for (const auto& kv : root) {
      const std::string key = kv.first.Scalar();
      if (key != "clocks")
        throw Fault{LineOf(kv.first),
                    "unknown key \"" + key + "\"; the file holds only \"clocks:\""};
      has_clocks = true;
      const YAML::Node& list = kv.second;
      // "clocks:" with nothing after it counts as present and yields a configuration with no
      // clocks.
      if (list.IsNull()) continue;
      if (!list.IsSequence()) throw Fault{LineOf(list), "\"clocks\" must be a list of entries"};
      std::set<std::string> names;
      for (const YAML::Node& entry : list) {
        ClockTarget c = ReadClock(entry);
        // insert reports false for a name already taken, so the second entry with that name is
        // refused at its own line.
        if (!names.insert(c.name).second)
          throw Fault{c.line, "clock name " + c.name + " is used twice; give each clock its own"};
        config.clocks.push_back(std::move(c));
      }
    }
    if (!has_clocks) throw Fault{1, "no \"clocks:\" list in the file"};
    // Reached only when every check passed, so config is set exactly on the results that carry no
    // error.
    r.config = std::move(config);
  } catch (const Fault& f) {
    r.error = origin + ":" + std::to_string(f.line) + ": " + f.what;
  } catch (const YAML::Exception& e) {
    // The parser's own words, on the line it stopped at.
    r.error = origin + ":" + std::to_string(e.mark.line + 1) + ": not valid YAML: " + e.msg;
  }
  return r;
}

ConfigResult LoadConfig(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ConfigResult r;
    r.error = file.string() + ": cannot be read; check its name and rights (--config.file)";
    return r;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseConfig(ss.str(), file.string());
}

}  // namespace quartell::exporter
