/*
 * Recognises the files the commands send or compare from their contents, and checks where a
 * received file will be written. ConfigModel accepts a configuration whose first four bytes equal
 * the checksum of the receiver information embedded in it. Otherwise fixed sizes mark a legacy
 * configuration or an almanac. ReadInputFile loads a whole file and refuses it with a LooksLike
 * description when it is not the kind the command wants. CheckOutputFile tests the target path
 * before anything is received.
 */
#include "cli/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/args.h"
#include "link/bytes.h"
#include "setup/almanac_file.h"
#include "setup/config_file.h"

namespace quartell::cli {

namespace fs = std::filesystem;

namespace {

// Picks the noun by count: 1 gives "1 byte", 0 gives "0 bytes".
std::string Bytes(size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// A receiver-info configuration carries the checksum of its ReceiverInfo in front of it.
std::optional<std::string> ConfigModel(const std::vector<uint8_t>& b) {
  // A file shorter than the header holds no receiver information to check.
  if (b.size() < setup::ConfigFileHeader::kSize) return std::nullopt;
  const std::span<const uint8_t> info(b.data() + setup::ConfigFileHeader::kInfoOffset,
                                      link::ReceiverInfo::kSize);
  // The stored checksum is read as a 32-bit value at offset 0; only when it matches the one
  // computed over the embedded receiver information is the model name decoded.
  if (link::GetU32(b, 0) != setup::ConfigChecksum(info)) return std::nullopt;
  return link::ReceiverInfo::Decode(info).ModelName();
}

}  // namespace

bool LooksLikeAlmanac(const std::vector<uint8_t>& bytes) {
  // A checked configuration of exactly almanac size is not taken for an almanac.
  return bytes.size() == setup::AlmanacFile::kSize && !ConfigModel(bytes);
}

bool LooksLikeConfiguration(const std::vector<uint8_t>& bytes) {
  return ConfigModel(bytes) || bytes.size() == setup::kLegacyZrt714Size ||
         bytes.size() == setup::kLegacyZrt718Size;
}

std::string LooksLike(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return "an empty file";
  if (const auto model = ConfigModel(bytes)) {
    std::string name;
    // Bytes of the model name outside printable ASCII become '?'; an empty name is told as
    // "clock".
    for (char c : *model) name += (c >= 0x20 && c < 0x7F) ? c : '?';
    return "a configuration of a " + (name.empty() ? std::string("clock") : name) + " (" +
           Bytes(bytes.size()) + ")";
  }
  if (bytes.size() == setup::kLegacyZrt714Size)
    return "a configuration of a ZRT714 (" + Bytes(bytes.size()) + ")";
  if (bytes.size() == setup::kLegacyZrt718Size)
    return "a configuration of a ZRT718 (" + Bytes(bytes.size()) + ")";
  if (bytes.size() == setup::AlmanacFile::kSize) return "an almanac (" + Bytes(bytes.size()) + ")";
  // Reached only when the checksum failed on a file long enough to have one, so it is called
  // damaged.
  if (bytes.size() >= setup::ConfigFileHeader::kSize)
    return "a damaged configuration (" + Bytes(bytes.size()) +
           ", its checksum does not fit its receiver information)";
  return "a file of " + Bytes(bytes.size()) + " that is neither configuration nor almanac";
}

int ReadInputFile(const std::string& file, bool almanac, CliHost& host,
                  std::vector<uint8_t>& bytes) {
  std::error_code ec;
  // A folder is refused first, with its own message rather than a read error.
  if (fs::is_directory(file, ec)) {
    host.Say(file + " is a folder; name the file to send");
    return kFileFailed;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    host.Say("cannot read " + file + ": " + std::strerror(errno));
    return kFileFailed;
  }
  // Reads the whole file; bad() reports a failed read, while reaching the end is normal.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    host.Say("cannot read " + file + ": " + std::strerror(errno));
    return kFileFailed;
  }
  // A readable file of the wrong kind gets kRefused, which differs from kFileFailed for one that
  // cannot be read.
  if (almanac && !LooksLikeAlmanac(bytes)) {
    host.Say(file + " is " + LooksLike(bytes) + ", not an almanac (" +
             Bytes(setup::AlmanacFile::kSize) + "); nothing was sent");
    return kRefused;
  }
  if (!almanac && !LooksLikeConfiguration(bytes)) {
    host.Say(file + " is " + LooksLike(bytes) + ", not a configuration; nothing was sent");
    return kRefused;
  }
  return kDone;
}

int CheckOutputFile(const std::string& file, CliHost& host) {
  // Made absolute so that a bare name such as "out.bin" has a parent to test, the current folder.
  const fs::path target = fs::absolute(file);
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    host.Say("cannot write " + file + ": it is a folder; name a file in it");
    return kFileFailed;
  }
  if (!fs::is_directory(target.parent_path(), ec)) {
    host.Say("cannot write " + file + ": its folder does not exist");
    return kFileFailed;
  }
  // access checks the real user's write permission on the folder, where a new file would be
  // created.
  if (::access(target.parent_path().c_str(), W_OK) != 0) {
    host.Say("cannot write " + file + ": its folder is not writable");
    return kFileFailed;
  }
  if (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0 &&
      !fs::is_regular_file(target, ec)) {
    host.Say("cannot write " + file + ": it is no ordinary file");
    return kFileFailed;
  }
  return kDone;
}

}  // namespace quartell::cli
