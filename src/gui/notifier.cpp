#include "gui/notifier.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace quartell::gui {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr uint8_t kUrgencyCritical = 2;
// A notification service answers at once; a hung one must not hold the window.
constexpr int kTimeoutMs = 500;

}  // namespace

bool Notifier::Alarm(const QString& summary, const QString& body) {
  if (!bus_.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
  QVariantMap hints;
  hints.insert("urgency", QVariant::fromValue(static_cast<uchar>(kUrgencyCritical)));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
  // server's default)
  call << QString("QUARTELL") << static_cast<uint>(last_id_) << QString() << summary << body
       << QStringList() << hints << static_cast<int>(-1);
  const QDBusReply<uint> reply = bus_.call(call, QDBus::Block, kTimeoutMs);
  if (!reply.isValid()) return false;
  last_id_ = reply.value();
  return true;
}

}  // namespace quartell::gui
