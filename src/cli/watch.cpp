#include "cli/watch.h"

#include <ostream>

#include "cli/text_out.h"
#include "core/app_context.h"
#include "core/status_display.h"
#include "link/codes.h"
#include "link/terminal.h"
#include "reference/qrf_records.h"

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

// A multi-reference clock says which source it follows only in its source status records, which
// nothing asks for while no reference window is open. Like that window, ask for one slot's status
// with each time record, going round the slots, so that a changeover of the active source is
// seen within as many seconds as the clock has slots.
class SourceRound {
 public:
  explicit SourceRound(core::AppContext& ctx) : ctx_(ctx) {}

  void OnReply(const link::LinkFrame& f, uint16_t code) {
    if (!ctx_.receiver_info.HasFeature(reference::kFeatureMultiReference)) return;
    if (code == link::kCodeQrfInstance && f.payload.size() >= reference::QrfInstanceRecord::kSize) {
      const auto slot = reference::QrfInstanceRecord::Decode(f.payload);
      if (slot.index == 0) slots_ = std::min<size_t>(slot.count, reference::kQrfSlots);
      return;
    }
    if (code != link::kCodeTimeRecord || f.payload.size() < core::TimeRecord::kSize) return;
    const core::TimeRecord t = core::TimeRecord::Decode(f.payload);
    if (t.channel != core::TimeRecord::kCurrentTime) return;
    if (slots_ == 0) {
      // Asked again now and then: a clock that restarts, or a lost answer, is not the end.
      if (unanswered_++ % kAskAgain == 0)
        link::LinkSendWord(ctx_.Link(), link::kCodeQrfInstance, 0);
      return;
    }
    link::LinkSendWord(ctx_.Link(), link::kCodeQrfStatus,
                       static_cast<uint16_t>(t.time.second % slots_));
  }

 private:
  static constexpr unsigned kAskAgain = 30;
  core::AppContext& ctx_;
  size_t slots_ = 0;
  unsigned unanswered_ = 0;
};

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
  SourceRound round(ctx);
  const core::ReplyHandler shown = ctx.dispatcher;
  ctx.dispatcher = [&](const link::LinkFrame& f, uint16_t code) {
    if (shown) shown(f, code);
    round.OnReply(f, code);
  };
  s.RunUntil([] { return false; });
  ctx.dispatcher = shown;
  ctx.events.Forget(listening);
  ctx.events.tell = tell;
  return kInterrupted;
}

}  // namespace quartell::cli
