/*
 * Reads the process's own counters from /proc/self/stat, /proc/stat, /proc/self/fd and the
 * file-descriptor limit, and returns them as the usual process_* families. Clock ticks are turned
 * into seconds with the system's tick rate, and resident pages into bytes with its page size.
 */
#include "exporter/process_metrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quartell::exporter {

std::vector<Family> ProcessFamilies() {
  std::vector<Family> f;
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may itself hold blanks and parentheses.
  const size_t close = stat.rfind(')');
  // Without a closing parenthesis the line cannot be split into fields, so no families are
  // returned at all.
  if (close == std::string::npos) return f;
  // close + 2 skips ") " so the first token is the state field.
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> v((std::istream_iterator<std::string>(fields)),
                             std::istream_iterator<std::string>());
  // Field 3 (state) is v[0]: utime is field 14, stime 15, starttime 22, vsize 23, rss 24.
  const auto at = [&v](size_t field) {
    // A field past the end reads as 0 instead of indexing out of range; for example, utime (field
    // 14) is v[11].
    return field - 3 < v.size() ? std::stod(v[field - 3]) : 0.0;
  };
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
  double boot = 0;
  std::ifstream st("/proc/stat");
  for (std::string line; std::getline(st, line);)
    if (line.rfind("btime ", 0) == 0) boot = std::stod(line.substr(6));
  f.push_back(Family{
      "process_cpu_seconds_total",
      "Total user and system CPU time spent in seconds.",
      MetricType::kCounter,
      {}}.Add((at(14) + at(15)) / ticks));
  f.push_back(Family{
      "process_resident_memory_bytes",
      "Resident memory size in bytes.",
      MetricType::kGauge,
      {}}.Add(at(24) * page));
  f.push_back(Family{
      "process_virtual_memory_bytes",
      "Virtual memory size in bytes.",
      MetricType::kGauge,
      {}}.Add(at(23)));
  // starttime counts ticks since boot: with boot 1000, starttime 500 and 100 ticks a second, the
  // result is 1005.
  f.push_back(Family{
      "process_start_time_seconds",
      "Start time of the process since unix epoch in seconds.",
      MetricType::kGauge,
      {}}.Add(boot + at(22) / ticks));
  std::error_code ec;
  double fds = 0;
  // Counting stops at the first error, so an unreadable directory gives 0.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++fds;
  f.push_back(
      Family{"process_open_fds", "Number of open file descriptors.", MetricType::kGauge, {}}.Add(
          fds));
  rlimit lim{};
  // The soft limit is reported, and the family is omitted when getrlimit fails.
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0)
    f.push_back(Family{
        "process_max_fds",
        "Maximum number of open file descriptors.",
        MetricType::kGauge,
        {}}.Add(static_cast<double>(lim.rlim_cur)));
  return f;
}

}  // namespace quartell::exporter
