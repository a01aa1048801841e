// What reaches standard output is valid UTF-8, whatever bytes a clock or a file held: clock texts
// are 8-bit, so a byte that does not begin a valid UTF-8 sequence is read as Latin-1, and control
// bytes are written as \xNN. Every JSON output goes through Dump, which cannot throw.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quartell::cli {

std::string Printable(std::string_view text);

// One line of JSON (no trailing newline); strings are expected to be Printable already, and a
// byte that slipped through is replaced rather than ending the program.
std::string Dump(const nlohmann::json& j);

}  // namespace quartell::cli
