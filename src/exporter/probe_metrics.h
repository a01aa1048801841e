// The answer to /probe: a probe's result as metric families.
#pragma once

#include <string>
#include <vector>

#include "exporter/exposition.h"
#include "exporter/probe.h"

namespace quartell::exporter {

// A display text as a label value: lower case, runs of other characters as one '_'
// ("NORMAL OPERATION" -> "normal_operation", "QLW corr. fine" -> "qlw_corr_fine"); a text without
// letters or digits ("???") is "unknown".
std::string StateName(const std::string& text);

// The receiver modes a clock of this kind can show, as state names, "unknown" last.
std::vector<std::string> ReceiverModes(bool long_wave);

std::vector<Family> ProbeFamilies(const ProbeResult& result);

}  // namespace quartell::exporter
