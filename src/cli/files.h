// The files the commands read and write, checked before anything is sent: a file is used
// exactly as named, and one whose contents do not fit the command is refused by what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_host.h"

namespace quartell::cli {

// What a file's bytes look like: "an almanac (3170 bytes)", "a configuration of a ZRT705
// (1514 bytes)", "an empty file", "2000 bytes that are no configuration and no almanac".
std::string LooksLike(const std::vector<uint8_t>& bytes);
bool LooksLikeAlmanac(const std::vector<uint8_t>& bytes);
bool LooksLikeConfiguration(const std::vector<uint8_t>& bytes);

// The file a send or a comparison reads, refused with one line when it cannot be read (kFileFailed)
// or does not fit the command (kRefused). `almanac`: the command wants an almanac.
int ReadInputFile(const std::string& file, bool almanac, CliHost& host,
                  std::vector<uint8_t>& bytes);
// The file a receive writes: not a folder, in a folder that exists and can be written
// (kFileFailed with one line otherwise).
int CheckOutputFile(const std::string& file, CliHost& host);

}  // namespace quartell::cli
