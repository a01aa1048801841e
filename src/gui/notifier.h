// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications): the program's alarms, while the operator wants them.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>

namespace quartell::gui {

class Notifier {
 public:
  // The session bus by default; tests give a bus of their own.
  explicit Notifier(QDBusConnection bus = QDBusConnection::sessionBus()) : bus_(std::move(bus)) {}

  // Shows a critical notification; a notification shown before by this object is replaced
  // rather than stacked. False (and nothing shown) when no notification service answers.
  bool Alarm(const QString& summary, const QString& body);

 private:
  QDBusConnection bus_;
  uint32_t last_id_ = 0;
};

}  // namespace quartell::gui
