// Responses to our notifications count only when the current owner of
// org.freedesktop.Notifications sends them, and only for ids we were given.
#include "app/app_delegate.h"
#include "app/app_services.h"
#include "engine/mail_engine.h"
#include "peers/private_bus.h"
#include "platform/notification_responses.h"
#include "store/mail_store.h"
#include "support/mock_notification_daemon.h"
#include "support/test_env.h"

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

using test::MockNotificationDaemon;

TEST(AppServices, NotificationsGoToTheDesktopDaemonAndAreRemembered) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  MockNotificationDaemon daemon(bus);
  QDBusConnection probe = bus.connect("probe");
  ASSERT_TRUE(daemon.waitUntilOnBus(probe));

  NotificationResponses responses(bus.connect("app-services"));
  int handled = 0;
  responses.setHandler([&](const QString &, const QString &, const std::optional<QString> &) { ++handled; });
  AppServices services(responses);

  // What the engine posts: a reminder whose conversation got no reply.
  const QString db = test::freshDir("reminders") + "/mail.sqlite";
  MailStore store(db);
  ASSERT_TRUE(store.run("INSERT INTO reminders(message_id, account, subject, to_summary, remind_at, done) "
                        "VALUES(?,?,?,?,?,0)",
                        {QString("<plans@example.org>"), QString("acct1"), QString("Plans <b>for</b> May"),
                         QString("Ada"), 1.0}));
  MailEngine engine(SystemClock::shared(), &services);
  engine.setStore(&store);
  engine.checkReminders();

  ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.calls().contains("Notify"); }, 10000)) << daemon.calls().toStdString();
  const QString calls = daemon.calls();
  EXPECT_TRUE(calls.contains("No reply yet")) << calls.toStdString();
  EXPECT_TRUE(calls.contains("Ada hasn't answered")) << calls.toStdString();
  EXPECT_TRUE(calls.contains("Quirn")) << calls.toStdString();
  // The daemon numbers from 1: that id is now one of ours.
  EXPECT_TRUE(QTest::qWaitFor([&] { return responses.issued(1); }, 10000));
  EXPECT_FALSE(responses.identifierFor(1).has_value());

  // A click on it comes from the daemon itself: acknowledged, nothing more.
  ASSERT_TRUE(daemon.emitSignal(probe, "ActionInvoked", "us", {uint(1), QString("default")}));
  QTest::qWait(150);
  EXPECT_EQ(handled, 0);
  ASSERT_TRUE(daemon.emitSignal(probe, "NotificationClosed", "uu", {uint(1), uint(2)}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.issued(1); }, 5000));

  // Without a daemon on the bus nothing is remembered and nothing fails.
  NotificationResponses offline(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  AppServices quiet(offline);
  quiet.postNotification("No reply yet", "Ada", std::nullopt);
  EXPECT_FALSE(offline.issued(0));
}

TEST(MailtoArguments, OnlyMailtoLinksInOrder) {
  struct Case {
    QStringList args;
    QStringList links;
  };
  const QList<Case> cases = {
      {{"mailto:a@example.org?subject=Hi"}, {"mailto:a@example.org?subject=Hi"}},
      {{"MAILTO:b@example.org"}, {"MAILTO:b@example.org"}},
      {{"https://example.org/", "file:///etc/passwd", "notes.txt"}, {}},
      {{"mailto:one@example.org", "http://x", "Mailto:two@example.org"},
       {"mailto:one@example.org", "Mailto:two@example.org"}},
      // As desktops pass them: raw spaces, "|", a lone "%".
      {{"mailto:a@example.org?subject=Lunch at 1 | 2", "mailto:b@example.org?subject=100% sure"},
       {"mailto:a@example.org?subject=Lunch at 1 | 2", "mailto:b@example.org?subject=100% sure"}},
      {{}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(AppDelegate::mailtoArguments(c.args), c.links) << c.args.join(' ').toStdString();
}

}  // namespace

#include "test_notifications.moc"
