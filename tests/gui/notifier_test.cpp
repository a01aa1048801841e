// Alarms as desktop notifications: the Notify call the freedesktop notification service gets,
// on a private session bus with a stand-in service; and nothing (no hang) where no service
// answers.
#include "gui/notifier.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "qt_test_app.h"

namespace quartell::gui {
namespace {

// A private bus, ended with the test.
class PrivateBus {
 public:
  // Both values are printed to stdout, the address line first and then the pid line. If popen or a
  // read fails, the address stays empty, which each test asserts against.
  PrivateBus() {
    pipe_ = ::popen("dbus-daemon --session --nofork --print-address=1 --print-pid=1", "r");
    if (!pipe_) return;
    char line[512];
    if (std::fgets(line, sizeof line, pipe_)) address_ = line;
    if (std::fgets(line, sizeof line, pipe_)) pid_ = std::atoi(line);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  // With --nofork the daemon stays the pipe's child, and pclose waits for that child to end.
  // Killing it first keeps the destructor from blocking.
  ~PrivateBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (pipe_) ::pclose(pipe_);
  }
  const std::string& Address() const { return address_; }

 private:
  FILE* pipe_ = nullptr;
  std::string address_;
  int pid_ = 0;
};

struct Call {
  QString app;
  uint replaces;
  QString summary;
  QString body;
  uchar urgency;
  int timeout;
};

// The notification service's one method, as the desktop's server has it.
class Service : public QDBusVirtualObject {
 public:
  // The mutex guards calls while the handler runs on the service's thread. The test reads calls
  // only after that thread has been joined.
  std::mutex mutex;
  std::vector<Call> calls;

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    // The freedesktop Notify method takes eight arguments: app name, replaced id, icon, summary,
    // body, actions, hints and timeout. Indexes 0, 1, 3, 4, 6 and 7 are the ones kept. Any other
    // message is refused.
    if (m.member() != "Notify" || m.arguments().size() != 8) return false;
    const QList<QVariant> a = m.arguments();
    const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
    uint id = 0;
    {
      std::lock_guard lock(mutex);
      calls.push_back({a[0].toString(), a[1].toUInt(), a[3].toString(), a[4].toString(),
                       static_cast<uchar>(hints.value("urgency").toUInt()), a[7].toInt()});
      // Reply ids count up from 41: the first call gets 41 and the second 42. That is how the test
      // tells that the second call replaced the first.
      id = 40 + static_cast<uint>(calls.size());
    }
    bus.send(m.createReply(QVariant::fromValue(id)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
};

TEST(Notifier, AlarmReachesTheNotificationServiceAsCritical) {
  testing::TestApp();
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  // The service answers from a thread of its own, as another program would.
  QThread thread;
  Service service;
  // The object is moved before the thread starts, so from then on its messages are handled on that
  // thread.
  service.moveToThread(&thread);
  thread.start();
  QDBusConnection server =
      QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "server");
  ASSERT_TRUE(server.isConnected());
  ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/Notifications", &service));
  ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));

  Notifier n(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "client"));
  EXPECT_TRUE(n.Alarm("QUARTELL: not synchronised", "ZRT701 026120012345"));
  EXPECT_TRUE(n.Alarm("QUARTELL: antenna fault", "ZRT701 026120012345"));
  // Ending and joining the thread first means no handler still runs when calls is read without the
  // lock.
  thread.quit();
  thread.wait();
  ASSERT_EQ(service.calls.size(), 2u);
  EXPECT_EQ(service.calls[0].app, "QUARTELL");
  EXPECT_EQ(service.calls[0].replaces, 0u);
  EXPECT_EQ(service.calls[0].summary, "QUARTELL: not synchronised");
  EXPECT_EQ(service.calls[0].body, "ZRT701 026120012345");
  // Under the freedesktop notification spec, urgency hint 2 is critical, and a timeout of -1
  // leaves expiry to the server.
  EXPECT_EQ(service.calls[0].urgency, 2);
  EXPECT_EQ(service.calls[0].timeout, -1);
  // The second replaces the first rather than stacking up.
  EXPECT_EQ(service.calls[1].replaces, 41u);
  server.unregisterService("org.freedesktop.Notifications");
  QDBusConnection::disconnectFromBus("server");
  QDBusConnection::disconnectFromBus("client");
}

TEST(Notifier, WithoutAServiceNothingIsShownAndNothingHangs) {
  testing::TestApp();
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  Notifier n(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "lonely"));
  // The bus is running, but nothing owns the notification name, so Alarm reports false.
  EXPECT_FALSE(n.Alarm("QUARTELL: not synchronised", ""));
  QDBusConnection::disconnectFromBus("lonely");
  // No bus at all.
  Notifier none(QDBusConnection("not connected"));
  EXPECT_FALSE(none.Alarm("QUARTELL: not synchronised", ""));
}

}  // namespace
}  // namespace quartell::gui
