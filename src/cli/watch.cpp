#include "cli/watch.h"

#include <ostream>

#include "cli/text_out.h"
#include "core/app_context.h"

namespace quartell::cli {

namespace {

const char* Priority(core::Severity s) {
  switch (s) {
    case core::Severity::kAlarm:
      return "<3>";
    case core::Severity::kWarning:
      return "<4>";
    case core::Severity::kInfo:
      break;
  }
  return "<6>";
}

}  // namespace

std::string WatchLine(const core::Event& event, bool json) {
  core::Event e = event;
  e.clock = Printable(e.clock);
  e.text = Printable(e.text);
  if (json) return core::EventLine(e);
  std::string line = Priority(e.severity) + core::UtcText(e.host_time) + " " +
                     core::KindName(e.kind) + " " + core::SeverityName(e.severity) + ": " + e.text;
  if (!e.clock.empty()) line += " [" + e.clock + "]";
  return line;
}

int WatchCommand(const Invocation& inv, CliHost& host, Session& s, std::ostream& out) {
  core::AppContext& ctx = s.Ctx();
  if (inv.Has("--warn-sats")) ctx.min_good_satellites = std::stoi(inv.Value("--warn-sats"));
  const bool json = inv.Has("--json");
  // The link as the command line named it, not the core's private name for it.
  ctx.link_name = inv.Has("--net") ? inv.Value("--net") : inv.Value("--serial");
  // Every line reaches a pipe or the journal at once.
  const size_t listening = ctx.events.Listen([&out, json](const core::Event& e) {
    out << WatchLine(e, json) << '\n' << std::flush;
  });
  const auto tell = ctx.events.tell;
  ctx.events.tell = [&host](const std::string& line) { host.Say(line); };
  s.RunUntil([] { return false; });
  ctx.events.Forget(listening);
  ctx.events.tell = tell;
  return kInterrupted;
}

}  // namespace quartell::cli
