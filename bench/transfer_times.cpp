// How long the configuration and almanac transfers take against a simulated clock over loopback
// TCP with login, reading the link on arrival and, for comparison, on the 200 ms tick only (as
// the program did before). The clock has 4 serial ports, 4 programmable outputs and IRIG.
//   transfer_times [rounds (3)]
// Exits 1 when the reads on arrival miss 0.3 s for the configuration or 0.7 s for the almanac.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/loop_rig.h"
#include "link/terminal.h"
#include "setup/file_transfers.h"

using namespace quartell;
using Clock = std::chrono::steady_clock;

namespace {

struct Times {
  double config = -1;  // seconds; -1 when the transfer failed
  double almanac = -1;
  uintmax_t config_bytes = 0;
};

double Transfer(bench::BenchHost& host, setup::FileTransfers& ft, bool config,
                const std::filesystem::path& file) {
  const auto start = Clock::now();
  const bool started =
      config ? ft.ReceiveConfiguration(file.string()) : ft.ReceiveAlmanac(file.string());
  if (!started) return -1;
  host.Run([&] { return ft.LastResult() != setup::FileTransfers::Result::Running; });
  if (ft.LastResult() != setup::FileTransfers::Result::Done) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Times Measure(bool on_arrival, int host_byte) {
  clocksim::Options o;
  o.com_ports = 4;
  o.prog_outputs = 4;
  bench::SimThread sim(o, host_byte);
  bench::BenchHost host;
  host.read_on_arrival = on_arrival;
  bench::ProgramRig rig(host, sim.address, on_arrival ? "arrival" : "tick");
  rig.app->Start();
  core::AppContext& ctx = rig.app->Context();
  Times t;
  if (!link::LinkIsOpen(ctx.Link())) return t;
  // The configuration's layout follows the receiver information the status polling brings.
  const auto wait_until = Clock::now() + std::chrono::seconds(10);
  host.Run([&] { return ctx.receiver_info.model != 0 || Clock::now() > wait_until; });
  setup::FileTransfers ft(ctx);
  const auto cfg = rig.Dir() / "data" / "bench.cfg";
  t.config = Transfer(host, ft, true, cfg);
  std::error_code ec;
  t.config_bytes = std::filesystem::file_size(cfg, ec);
  t.almanac = Transfer(host, ft, false, rig.Dir() / "data" / "bench.alm");
  rig.app->Exit();
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
  const int base = 150 + ::getpid() % 80;
  std::vector<double> cfg_fast, alm_fast, cfg_tick, alm_tick;
  uintmax_t bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const Times fast = Measure(true, base);
    const Times tick = Measure(false, base);
    if (fast.config < 0 || fast.almanac < 0 || tick.config < 0 || tick.almanac < 0) {
      std::fprintf(stderr, "transfer_times: a transfer failed in round %d\n", r + 1);
      return 2;
    }
    bytes = fast.config_bytes;
    cfg_fast.push_back(fast.config);
    alm_fast.push_back(fast.almanac);
    cfg_tick.push_back(tick.config);
    alm_tick.push_back(tick.almanac);
  }
  const double cf = Median(cfg_fast), af = Median(alm_fast);
  const double ct = Median(cfg_tick), at = Median(alm_tick);
  std::printf(
      "configuration (%ju bytes): %.3f s on arrival, %.3f s on the tick, %.1f times faster\n",
      bytes, cf, ct, ct / cf);
  std::printf(
      "almanac (3170 bytes):      %.3f s on arrival, %.3f s on the tick, %.1f times faster\n", af,
      at, at / af);
  std::printf("medians of %d rounds; targets 0.3 s and 0.7 s: %s\n", rounds,
              cf < 0.3 && af < 0.7 ? "met" : "missed");
  return cf < 0.3 && af < 0.7 ? 0 : 1;
}
