// The usual process_* metrics of a Prometheus exporter, read from /proc/self.
#pragma once

#include <vector>

#include "exporter/exposition.h"

namespace quartell::exporter {

std::vector<Family> ProcessFamilies();

}  // namespace quartell::exporter
