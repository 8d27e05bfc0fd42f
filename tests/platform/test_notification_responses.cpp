// Responses to our notifications count only when the current owner of
// org.freedesktop.Notifications sends them, and only for ids we were given.
#include "platform/notification_responses.h"
#include "peers/private_bus.h"

#include <QDBusMessage>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// A notification server on the private bus: hands out ids 41, 42, ...
class FakeServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  uint next = 41;
 public slots:
  // The parameter types make up the D-Bus signature that callers must match. The arguments are
  // ignored, so each call gets a new id, even one that asks to replace an older notification.
  Q_SCRIPTABLE uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                           const QStringList &, const QVariantMap &, int) {
    return next++;
  }
};

// The daemon stamps each signal with the unique name of the connection that sent it, so conn alone
// decides whether the signal comes from the owner or from an impostor.
void emitFrom(QDBusConnection &conn, const QString &member, const QVariantList &args) {
  QDBusMessage signal = QDBusMessage::createSignal(NotificationResponses::kPath, NotificationResponses::kInterface,
                                                   member);
  signal.setArguments(args);
  conn.send(signal);
}

struct Seen {
  QString action, id;
  std::optional<QString> text;
};

TEST(NotificationResponses, OnlyTheOwnerAndOnlyOurIds) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection serverConn = bus.connect("server");
  // On a thread of its own: the process calls it with a blocking call.
  FakeServer server;
  QThread serverThread;
  server.moveToThread(&serverThread);
  serverThread.start();
  // Declared after the server and its thread, so it is destroyed before them, also when an ASSERT
  // returns early. Destroying a QThread that still runs would abort the program.
  struct Stop {
    QThread &t;
    ~Stop() { t.quit(); t.wait(); }
  } stop{serverThread};
  ASSERT_TRUE(serverConn.registerService(NotificationResponses::kService));
  ASSERT_TRUE(serverConn.registerObject(NotificationResponses::kPath, &server, QDBusConnection::ExportScriptableSlots));
  // It never claims the service name, so its signals differ from the owner's only in their sender.
  QDBusConnection impostor = bus.connect("impostor");

  NotificationResponses responses(bus.connect("app"));
  QList<Seen> seen;
  responses.setHandler([&](const QString &a, const QString &i, const std::optional<QString> &t) { seen << Seen{a, i, t}; });
  // The actions alternate between key and label: "ARCHIVE" is what a signal carries, "Archive"
  // what the user reads.
  const uint message = responses.notify("New mail", "Ada", QStringLiteral("m-1"), {"default", "Open", "ARCHIVE", "Archive"});
  const uint brief = responses.notify("Your brief", "", QStringLiteral("brief"));
  // Gets id 43. The id is one of ours, but there is no identifier to hand to the handler.
  const uint anonymous = responses.notify("No id", "", std::nullopt);
  ASSERT_EQ(message, 41u);
  ASSERT_EQ(brief, 42u);

  struct Case {
    const char *name;
    QDBusConnection *from;
    QString member;
    QVariantList args;
    int expectedCalls;  // calls seen so far after this signal
  };
  // The cases build on one another, as the expected number is a running total. The last two belong
  // together: had the impostor's close been accepted, the id would be forgotten and the owner's
  // next action would not raise the count from 3 to 4.
  const QList<Case> cases = {
      {"an impostor's action is ignored", &impostor, "ActionInvoked", {message, QString("ARCHIVE")}, 0},
      {"an id we never issued is ignored", &serverConn, "ActionInvoked", {uint(999), QString("ARCHIVE")}, 0},
      {"a notification without identifier is only acknowledged", &serverConn, "ActionInvoked",
       {anonymous, QString("default")}, 0},
      {"the owner's action on our id is routed", &serverConn, "ActionInvoked", {message, QString("ARCHIVE")}, 1},
      {"clicking the brief routes the default action", &serverConn, "ActionInvoked", {brief, QString("default")}, 2},
      {"an inline reply carries its text", &serverConn, "NotificationReplied", {message, QString("On my way")}, 3},
      {"an impostor's reply is ignored", &impostor, "NotificationReplied", {message, QString("pwned")}, 3},
      {"an impostor cannot close our notification", &impostor, "NotificationClosed", {message, uint(2)}, 3},
      {"the notification is still ours after that", &serverConn, "ActionInvoked", {message, QString("READ")}, 4},
  };
  // The pause is fixed because an ignored signal leaves no condition to wait for.
  for (const Case &c : cases) {
    emitFrom(*c.from, c.member, c.args);
    // The signal travels through the daemon; the handler runs one turn later.
    QTest::qWait(150);
    EXPECT_EQ(seen.size(), c.expectedCalls) << c.name;
  }
  ASSERT_EQ(seen.size(), 4);
  EXPECT_EQ(seen[0].action, "ARCHIVE");
  EXPECT_EQ(seen[0].id, "m-1");
  EXPECT_EQ(seen[1].action, "default");
  EXPECT_EQ(seen[1].id, "brief");
  // NotificationReplied carries an id and a text but no action key; the handler is given "REPLY"
  // in its place.
  EXPECT_EQ(seen[2].action, "REPLY");
  EXPECT_EQ(seen[2].text, QString("On my way"));
  // "READ" was not among the actions offered with this notification and is routed all the same:
  // what counts is the sender and the id, not the key.
  EXPECT_EQ(seen[3].action, "READ");

  // The same signal that was ignored from the impostor ends the notification when the owner sends
  // it, and its id is no longer ours.
  emitFrom(serverConn, "NotificationClosed", {message, uint(2)});
  QTest::qWait(150);
  EXPECT_FALSE(responses.issued(message));
}

// A server whose Notify waits until the test lets it answer.
class HeldServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // entered counts the calls that have reached Notify, and each permit in release lets one of them
  // answer. Both start at zero, so the first call blocks until the test acts.
  QSemaphore entered, release;
  QAtomicInt notifies = 0;
 public slots:
  Q_SCRIPTABLE QStringList GetCapabilities() { return {"body", "actions"}; }
  Q_SCRIPTABLE uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                           const QStringList &, const QVariantMap &, int) {
    entered.release();
    release.acquire();
    // Counts up before adding, so the first answer is 71, the id the test looks for.
    return 70 + uint(++notifies);
  }
};

TEST(NotificationResponses, PostingNeverWaitsForTheServer) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection serverConn = bus.connect("held-server");
  HeldServer server;
  QThread serverThread;
  server.moveToThread(&serverThread);
  serverThread.start();
  struct Stop {
    HeldServer &s;
    QThread &t;
    ~Stop() {
      // A Notify still blocked would keep the thread from getting back to its event loop, where
      // quit() takes effect, and wait() would hang. The spare permits free it when an ASSERT has
      // ended the test early.
      s.release.release(10);
      t.quit();
      t.wait();
    }
  } stop{server, serverThread};
  ASSERT_TRUE(serverConn.registerService(NotificationResponses::kService));
  ASSERT_TRUE(serverConn.registerObject(NotificationResponses::kPath, &server, QDBusConnection::ExportScriptableSlots));

  NotificationResponses responses(bus.connect("held-app"));
  QList<Seen> seen;
  responses.setHandler([&](const QString &a, const QString &i, const std::optional<QString> &t) { seen << Seen{a, i, t}; });
  NotificationResponses::Post p;
  p.summary = "Ada";
  p.body = "Lunch";
  p.identifier = "m-7";
  p.actions = {"default", "Open"};
  responses.post(p);
  // The server is now inside Notify and will not answer until released: a
  // post that waited for it could not have returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.entered.tryAcquire(); }, 60000));
  // The id is chosen by the server's answer, so it cannot be known while Notify is held.
  EXPECT_FALSE(responses.issued(71));
  server.release.release();
  // The answer is handled in this thread's event loop, so the test has to let events run. The
  // action may only be sent after that, as one for an id not yet issued is ignored.
  ASSERT_TRUE(QTest::qWaitFor([&] { return responses.issued(71); }, 60000));
  // The late answer still routes.
  emitFrom(serverConn, "ActionInvoked", {uint(71), QString("default")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 60000));
  EXPECT_EQ(seen[0].id, "m-7");
  EXPECT_EQ(seen[0].action, "default");
}

// bodyFor() depends only on the text and the server's capabilities, so this test needs no bus. A
// server without body-markup shows the text as it stands, and escaping for it would put a visible
// &lt; in front of the user.
TEST(NotificationResponses, BodyMarkupIsEscapedOnlyWhenRead) {
  struct Case {
    const char *name;
    QStringList capabilities;
    QString plain, sent;
  };
  const QString hostile = R"(Plans <b>for</b> May & <img src="http://127.0.0.1:9/x">)";
  // The input counts as plain text throughout. In the last case the five characters &amp; were in
  // the text itself, so the & becomes &amp; once more and the server shows the text as it was
  // written. Double quotes stay as they are.
  const QList<Case> cases = {
      {"with body-markup: escaped", {"body", "body-markup"}, hostile,
       R"(Plans &lt;b&gt;for&lt;/b&gt; May &amp; &lt;img src="http://127.0.0.1:9/x"&gt;)"},
      {"without: literal", {"body"}, hostile, hostile},
      {"an entity already there is escaped again", {"body-markup"}, "a &amp; b", "a &amp;amp; b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NotificationResponses::bodyFor(c.plain, c.capabilities), c.sent);
  }
}

}  // namespace

#include "test_notification_responses.moc"
