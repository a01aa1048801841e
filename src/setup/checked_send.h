// What a checked configuration send reads back: the clock's configuration received after the
// send, compared with what was sent, field by field, over the groups the send put into the clock.
// The command line's send-config and the desktop's restore from a comparison use this one check.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "setup/config_compare.h"

namespace quartell::setup {

// The groups a send of `file` to the context's clock puts into it: what the send plan sends,
// limited to `only` (empty: the whole file).
std::set<std::string> SentGroups(const core::AppContext& ctx, std::span<const uint8_t> file,
                                 const std::vector<std::string>& only);

// Each field sent that the clock did not keep: `sent` is the file, `kept` the configuration
// read back afterwards. Nothing when the two cannot be compared in the clock's layout.
// `com0_reset`: the enforced connection has set COM0 to its own settings since the send.
std::optional<std::vector<ConfigDifference>> NotKept(const core::AppContext& ctx,
                                                     std::span<const uint8_t> sent,
                                                     std::span<const uint8_t> kept,
                                                     const std::vector<std::string>& only,
                                                     bool com0_reset);

// "serial port COM1: baud rate sent 19200, the clock kept 9600".
std::string NotKeptLine(const ConfigDifference& d);

// One line for the count: "the clock did not keep 2 fields as sent".
std::string NotKeptSummary(size_t count);

}  // namespace quartell::setup
