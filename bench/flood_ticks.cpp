// Does a flooding clock starve the program? The simulated clock sends the given number of bytes a
// second of valid time records while the program reads them on arrival; the program's 200 ms
// tick must keep its rhythm. Prints the tick intervals and exits 1 when one is off by more than
// 50 ms.
//   flood_ticks [bytes-per-second (1000000)] [seconds (10)]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/loop_rig.h"
#include "core/main_form.h"
#include "link/terminal.h"

using namespace quartell;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int rate = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  clocksim::Options o;
  o.flood = rate;
  bench::SimThread sim(o, 150 + ::getpid() % 80);
  bench::BenchHost host;
  bench::ProgramRig rig(host, sim.address, "flood");

  std::vector<Clock::time_point> ticks;
  host.on_tick_fired = [&](Clock::time_point t) { ticks.push_back(t); };
  rig.app->Start();
  core::AppContext& ctx = rig.app->Context();
  if (!link::LinkIsOpen(ctx.Link())) {
    std::fprintf(stderr, "flood_ticks: the program did not connect to %s\n", sim.address.c_str());
    return 2;
  }
  long frames = 0;
  auto dispatch = ctx.Link().OnFrame;
  ctx.Link().OnFrame = [&](const link::LinkFrame& f, uint16_t code) {
    ++frames;
    dispatch(f, code);
  };
  ticks.clear();
  const auto start = Clock::now();
  host.Run([&] { return Clock::now() - start > std::chrono::seconds(seconds); });
  rig.app->Exit();

  double worst = 0, sum = 0;
  for (size_t i = 1; i < ticks.size(); ++i) {
    const double ms = std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count();
    sum += ms;
    worst = std::max(worst, std::abs(ms - 200.0));
  }
  const size_t n = ticks.size() > 1 ? ticks.size() - 1 : 1;
  std::printf(
      "flood %d B/s for %d s: %ld frames handled (%.0f a second), %zu ticks, "
      "mean interval %.1f ms, largest deviation %.1f ms\n",
      rate, seconds, frames, frames / static_cast<double>(seconds), ticks.size(),
      sum / static_cast<double>(n), worst);
  return worst <= 50.0 ? 0 : 1;
}
