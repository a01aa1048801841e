// The events window ("Info" > "Events"): the events newest first, coloured by severity, with a
// filter by kind and by severity, "Acknowledge" for the alarms shown, the threshold of good
// satellites, and the switch for desktop notifications of alarms. New events appear while the
// window is open.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/event.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace quartell::core {

inline constexpr int kEventsHelpContext = 60;

// The colour an event's line is shown in: alarms red (acknowledged ones grey), warnings orange,
// the rest in the text colour.
ui::Colour EventColour(const Event& e);
// "2026-12-13 14:37:05  ALARM  Synchronisation: not synchronised  [ZRT701 0261...]" in the
// host's local time; acknowledged alarms end with " (acknowledged)".
std::string EventListLine(const Event& e);
// The names the kind filter shows ("Synchronisation", "Antenna", ...), in kind order.
const char* KindCaption(EventKind k);

class TEventsPanel : public ui::Form {
 public:
  // The most lines the list shows; the event file has all.
  static constexpr size_t kShownLines = 2000;

  explicit TEventsPanel(AppContext& ctx);
  ~TEventsPanel() override;

  // The events the filter lets through, newest first.
  std::vector<const Event*> Shown() const;

  ui::ComboBox& KindFilter() { return Get<ui::ComboBox>("KindFilter"); }
  ui::ComboBox& SeverityFilter() { return Get<ui::ComboBox>("SeverityFilter"); }
  ui::RichText& EventList() { return Get<ui::RichText>("EventList"); }
  ui::Button& Acknowledge() { return Get<ui::Button>("AcknowledgeButton"); }
  ui::CheckBox& Notify() { return Get<ui::CheckBox>("NotifyAlarms"); }
  ui::Edit& MinGood() { return Get<ui::Edit>("MinGoodSvs"); }

 private:
  void Fill();
  void AcknowledgeClick();

  AppContext& ctx_;
  size_t listening_ = 0;
};

// Shows the events window modally.
void OpenEventsWindow(AppContext& ctx);

}  // namespace quartell::core
