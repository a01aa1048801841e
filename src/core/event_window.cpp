/*
 * Builds and runs the modal events window over the shared event log. Each event becomes one
 * coloured text line, the list is filtered by kind and by severity, and the Acknowledge button
 * acknowledges the open alarms among the events shown. The panel registers a listener with the log
 * in its constructor and forgets that handle in its destructor, so each new event refills the list
 * while the window exists. Fill rebuilds the whole list from Shown() whenever a filter changes,
 * the window is activated, an event arrives or alarms are acknowledged, and it also refreshes the
 * counts and the log's notice.
 */
#include "core/event_window.h"

#include <cstdio>
#include <ctime>

#include "core/panel_text.h"

namespace quartell::core {

namespace {

constexpr ui::Colour kOrange = 0x0080FF;

// Indexed by the numeric value of EventKind, so the order here must follow the order of the kinds.
constexpr const char* kKindCaptions[] = {"Synchronisation", "Antenna", "Receiver mode",
                                         "Satellites",      "Link",    "Reference",
                                         "Changeover unit", "Capture"};
// Indexed by the numeric value of Severity. The severity filter's items "Alarms", "Warnings" and
// "Info" rely on the same order, because Shown subtracts one from the filter index.
constexpr const char* kSeverityCaptions[] = {"ALARM", "WARNING", "INFO"};

// Converts to the host's local calendar time with localtime_r. The 32-byte buffer holds the 19
// characters of "YYYY-MM-DD HH:MM:SS" plus the terminator.
std::string LocalTimeText(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

}  // namespace

const char* KindCaption(EventKind k) {
  return kKindCaptions[static_cast<int>(k)];
}

// Only alarms depend on acknowledgement: an acknowledged alarm turns grey so that the open ones
// stay red. Info events fall out of the switch and are drawn in black.
ui::Colour EventColour(const Event& e) {
  switch (e.severity) {
    case Severity::kAlarm:
      return e.acknowledged ? ui::kClGray : ui::kClRed;
    case Severity::kWarning:
      return kOrange;
    case Severity::kInfo:
      break;
  }
  return ui::kClBlack;
}

std::string EventListLine(const Event& e) {
  // A proportional font aligns no columns: the parts are told apart by their separators.
  std::string line = LocalTimeText(e.host_time) + "  " +
                     kSeverityCaptions[static_cast<int>(e.severity)] + "  " + KindCaption(e.kind) +
                     ": " + e.text;
  // The clock tag is added in brackets only when the event names a clock.
  if (!e.clock.empty()) line += "  [" + e.clock + "]";
  if (e.severity == Severity::kAlarm && e.acknowledged) line += " (acknowledged)";
  return line;
}

TEventsPanel::TEventsPanel(AppContext& ctx) : Form("TEventsPanel", "Events", 640, 420), ctx_(ctx) {
  Add<ui::Label>("KindLabel", nullptr, ui::Rect{8, 12, 36, 16}, "Kind:");
  auto& kind = Add<ui::ComboBox>("KindFilter", nullptr, ui::Rect{46, 8, 140, 21});
  // Entry 0 of each filter means "all", and entry i+1 stands for the kind whose value is i; Shown
  // relies on that offset.
  std::vector<std::string> kinds = {"All kinds"};
  for (EventKind k : kAllKinds) kinds.push_back(KindCaption(k));
  kind.SetItems(kinds);
  kind.SetIndex(0);
  Add<ui::Label>("SeverityLabel", nullptr, ui::Rect{200, 12, 56, 16}, "Severity:");
  auto& severity = Add<ui::ComboBox>("SeverityFilter", nullptr, ui::Rect{258, 8, 110, 21});
  severity.SetItems({"All", "Alarms", "Warnings", "Info"});
  severity.SetIndex(0);
  auto& ack =
      Add<ui::Button>("AcknowledgeButton", nullptr, ui::Rect{390, 6, 110, 25}, "&Acknowledge");
  ack.SetHint("Acknowledge the alarms shown");
  Add<ui::Button>("CloseButton", nullptr, ui::Rect{556, 6, 75, 25}, "&Close").on_click = [this] {
    Close(ui::ModalResult::Ok);
  };
  auto& list = Add<ui::RichText>("EventList", nullptr, ui::Rect{8, 38, 624, 306});
  // Newest first: the top is where to look.
  list.SetFollowsEnd(false);
  Add<ui::Label>("CountLabel", nullptr, ui::Rect{8, 350, 400, 16}, "");
  Add<ui::Label>("MinGoodLabel", nullptr, ui::Rect{8, 374, 200, 16}, "Warn below good satellites:");
  auto& min_good = Add<ui::Edit>("MinGoodSvs", nullptr, ui::Rect{210, 371, 40, 21});
  min_good.SetText(std::to_string(ctx_.min_good_satellites));
  auto& notify = Add<ui::CheckBox>("NotifyAlarms", nullptr, ui::Rect{280, 373, 300, 18},
                                   "Desktop notification for alarms");
  notify.SetChecked(ctx_.notify_alarms);
  Add<ui::Label>("NoticeLabel", nullptr, ui::Rect{8, 398, 624, 16}, ctx_.events.Notice())
      .SetFontColour(ui::kClRed);

  kind.on_change = [this] { Fill(); };
  severity.on_change = [this] { Fill(); };
  ack.on_click = [this] { AcknowledgeClick(); };
  notify.on_change = [this] { ctx_.notify_alarms = Notify().Checked(); };
  // Only a value from 1 to 99 is taken. Text such as "0", "150" or anything LenientNumber cannot
  // read leaves the previous threshold in the context.
  min_good.on_change = [this] {
    const int n = LenientNumber(MinGood().Text());
    if (n > 0 && n < 100) ctx_.min_good_satellites = n;
  };
  // The handle is kept so that the destructor can forget it. Without that, the log would go on
  // calling Fill on a panel that no longer exists.
  listening_ = ctx_.events.Listen([this](const Event&) { Fill(); });
  on_activate = [this] {
    SetHelpContext(kEventsHelpContext);
    Fill();
  };
}

TEventsPanel::~TEventsPanel() {
  ctx_.events.Forget(listening_);
}

std::vector<const Event*> TEventsPanel::Shown() const {
  const int kind = Get<ui::ComboBox>("KindFilter").Index();
  const int severity = Get<ui::ComboBox>("SeverityFilter").Index();
  std::vector<const Event*> out;
  const auto& all = ctx_.events.Events();
  // Walks the deque from its back, so the newest event comes first. Example: a kind filter index
  // of 3 lets through only events whose kind value is 2.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (kind > 0 && static_cast<int>(it->kind) != kind - 1) continue;
    if (severity > 0 && static_cast<int>(it->severity) != severity - 1) continue;
    out.push_back(&*it);
  }
  return out;
}

// Open alarms are counted over every event shown, including those past kShownLines. The button
// therefore stays enabled even when the only open alarm is not drawn. Example: with 2500 matching
// events, 2000 lines are drawn, followed by "... 500 older events".
void TEventsPanel::Fill() {
  const std::vector<const Event*> shown = Shown();
  ui::RichText& list = EventList();
  list.Clear();
  int open_alarms = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Event& e = *shown[i];
    if (e.severity == Severity::kAlarm && !e.acknowledged) ++open_alarms;
    if (i < kShownLines) list.Append(EventListLine(e), EventColour(e));
  }
  if (shown.size() > kShownLines)
    list.Append("... " + std::to_string(shown.size() - kShownLines) +
                    " older events: see events.jsonl in the working directory",
                ui::kClBlack);
  if (shown.empty()) list.Append("no events", ui::kClBlack);
  Acknowledge().SetEnabled(open_alarms > 0);
  std::string count = std::to_string(shown.size()) + (shown.size() == 1 ? " event" : " events");
  // This count covers the whole log, not just the filtered events, so it can differ from what the
  // list shows.
  const int all_open = ctx_.events.UnacknowledgedAlarms();
  if (all_open > 0)
    count += ", " + std::to_string(all_open) +
             (all_open == 1 ? " unacknowledged alarm" : " unacknowledged alarms");
  Get<ui::Label>("CountLabel").SetCaption(count);
  Get<ui::Label>("NoticeLabel").SetCaption(ctx_.events.Notice());
}

void TEventsPanel::AcknowledgeClick() {
  // The ids are gathered before any event is acknowledged, so nothing walks the pointers from
  // Shown while the log is being changed.
  std::vector<uint64_t> ids;
  for (const Event* e : Shown())
    if (e->severity == Severity::kAlarm && !e->acknowledged) ids.push_back(e->id);
  for (uint64_t id : ids) ctx_.events.Acknowledge(id, ctx_.host.Now());
  Fill();
}

// The panel lives on the stack for the length of the modal run, and its destructor forgets the log
// listener when the run returns.
void OpenEventsWindow(AppContext& ctx) {
  TEventsPanel panel(ctx);
  ctx.host.ShowModal(panel);
}

}  // namespace quartell::core
