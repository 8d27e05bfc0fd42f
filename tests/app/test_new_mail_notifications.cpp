// New mail and reminders as the application posts them to the desktop's
// notification server (python3-dbusmock's daemon), and the server's
// responses as they reach the new-mail presenter.
#include "app/app_services.h"
#include "app/new_mail_wiring.h"
#include "engine/mail_engine.h"
#include "integration/new_mail_presenter.h"
#include "peers/private_bus.h"
#include "platform/notification_responses.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/mock_notification_daemon.h"
#include "support/test_env.h"

#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quirn;
using test::MockNotificationDaemon;

namespace {

// Each message gets a thread of its own, so none are grouped. The snippet has a double space and a
// line break on purpose: the notifications must show it as "See you at one".
MailMessage mail(const QString &id, int minute, const QString &subject = "Lunch") {
  MailMessage m;
  m.id = id;
  m.threadID = "t-" + id;
  m.subject = subject;
  m.from = Address{QString("Ada"), "ada@example.org"};
  m.date = QDateTime(QDate(2026, 5, 1), QTime(9, minute), Qt::UTC);
  m.snippet = "See  you\n at one";
  return m;
}

// One private bus with its own daemon, and the application's side connected to it. The bus is
// declared first because the other connections are made from it, and so it is also destroyed last.
struct Rig {
  test::PrivateBus bus;
  std::unique_ptr<MockNotificationDaemon> daemon;
  QDBusConnection probe = bus.connect("probe");
  std::unique_ptr<NotificationResponses> responses;
  QStringList done;

  // The presenter and the preferences are shared by the whole process, so the constructor sets
  // them afresh and points the presenter at this rig's responses and record. Two rigs must not be
  // in use at once.
  explicit Rig(const QString &capabilities) {
    daemon = std::make_unique<MockNotificationDaemon>(bus, capabilities);
    // Qt keeps D-Bus connections by name for the whole process; the rig's address in the name
    // keeps it apart from others that exist at the same time.
    responses = std::make_unique<NotificationResponses>(bus.connect("app-" + QString::number(quintptr(this))));
    Prefs &prefs = Prefs::shared();
    prefs.setNotifyOnlyImportant(true);
    prefs.setCopyLoginCodes(true);
    prefs.setNotifications(true);
    prefs.setQuietWhileSharing(false);
    wireNewMailPresenter(*responses);
    NewMailPresenter &p = NewMailPresenter::shared();
    // The panel and the sound have outlets of their own; the engine's
    // actions are recorded here.
    p.outlets().openPanel = nullptr;
    // Cleared after the wiring, so that whatever it put in these two outlets does not stay.
    p.outlets().playSound = nullptr;
    NewMailPresenter::Actions a;
    // Builds the message again from its id alone, so the other fields need not match what was
    // presented. That is why the actions below record only the id.
    a.load = [](const QString &id) -> std::optional<MailMessage> {
      if (id == "gone") return std::nullopt;
      return mail(id, 1);
    };
    a.archive = [this](const MailMessage &m) { done << "archive " + m.id; };
    a.markSeen = [this](const MailMessage &m, bool undo) { done << "seen " + m.id + (undo ? " undo" : ""); };
    a.open = [this](const MailMessage &m) { done << "open " + m.id; };
    // The brackets make spaces and line breaks at the ends of the reply visible in the comparison.
    a.reply = [this](const MailMessage &m, const QString &t) { done << "reply " + m.id + " [" + t + "]"; };
    a.showBrief = [this] { done << "brief"; };
    p.setActions(std::move(a));
  }
  QList<MockNotificationDaemon::Call> notifies() { return daemon->callsOf(probe, "Notify"); }
  // Counts the calls since the daemon started, not since the last wait, and accepts more than n.
  // Tests that need an exact number compare the size afterwards.
  bool waitForNotifies(int n) {
    return QTest::qWaitFor([&] { return notifies().size() >= n; }, 60000);
  }
};

TEST(NewMailNotifications, PostedWithTheTextsActionsAndHints) {
  Rig rig("body body-markup actions inline-reply");
  ASSERT_TRUE(rig.bus.ok());
  // The daemon is a process of its own and takes time to claim its name; a notification sent
  // earlier could find no server.
  ASSERT_TRUE(rig.daemon->waitUntilOnBus(rig.probe));
  NewMailPresenter &presenter = NewMailPresenter::shared();

  presenter.present({mail("m1", 1), mail("m2", 2, R"(Plans <b>for</b> May & <img src="http://127.0.0.1:9/x">)"),
                     mail("m3", 3)},
                    std::nullopt);
  ASSERT_TRUE(rig.waitForNotifies(3));
  QList<MockNotificationDaemon::Call> calls = rig.notifies();
  ASSERT_EQ(calls.size(), 3);
  const QVariantList &first = calls[0].args;
  // The arguments used below are 1, the notification to replace, with 0 for a new one; 3, the
  // title; 4, the body; 5, the actions as a flat list of key and label in turn; and 6, the hints.
  ASSERT_EQ(first.size(), 8);
  EXPECT_EQ(first[0].toString(), "Quirn");
  EXPECT_EQ(first[1].toUInt(), 0u);
  EXPECT_EQ(first[2].toString(), "quirn");
  EXPECT_EQ(first[3].toString(), "Ada");
  EXPECT_EQ(first[4].toString(), "Lunch\nSee you at one");
  EXPECT_EQ(first[5].toStringList(), QStringList({"default", "Open", "ARCHIVE", "Archive", "READ", "Mark as Read",
                                                   "inline-reply", "Reply"}));
  const QVariantMap hints = first[6].toMap();
  EXPECT_EQ(hints.value("category").toString(), "email.arrived");
  EXPECT_EQ(hints.value("desktop-entry").toString(), "quirn");
  EXPECT_TRUE(hints.value("suppress-sound").toBool());
  EXPECT_EQ(hints.value("x-kde-reply-placeholder-text").toString(), "Reply…");
  EXPECT_EQ(hints.value("x-kde-reply-submit-button-text").toString(), "Send");
  // The server reads markup: the subject arrives as text.
  EXPECT_EQ(calls[1].args[4].toString(),
            R"(Plans &lt;b&gt;for&lt;/b&gt; May &amp; &lt;img src="http://127.0.0.1:9/x"&gt;)" "\nSee you at one");

  // Five in one pass, as the engine hands over an inbox pass: three
  // notifications.
  AppServices services(*rig.responses);
  services.presentNewMail({mail("m4", 4), mail("m5", 5), mail("m6", 6), mail("m7", 7), mail("m8", 8)}, std::nullopt);
  ASSERT_TRUE(rig.waitForNotifies(6));
  // The wait above ends as soon as six are there. This one gives a seventh time to arrive, so that
  // the exact count below can fail.
  QTest::qWait(300);
  calls = rig.notifies();
  ASSERT_EQ(calls.size(), 6);
  EXPECT_EQ(calls[3].args[4].toString(), "Lunch\nSee you at one");

  // The same message again replaces its notification.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.responses->issued(1); }, 60000));
  // Replacing needs the server's number for m1, which comes only with its answer to the first
  // call, hence the wait above. The numbers run from 1 in order of posting, so m1 is 1, m2 is 2
  // and m3 is 3.
  presenter.present({mail("m1", 1)}, QString("Back from snooze"));
  ASSERT_TRUE(rig.waitForNotifies(7));
  calls = rig.notifies();
  EXPECT_EQ(calls[6].args[1].toUInt(), 1u);
  // The given reason takes the first line and the subject moves to the second, where the snippet
  // was.
  EXPECT_EQ(calls[6].args[4].toString(), "Back from snooze\nLunch");

  // Responses as the daemon sends them reach the presenter's actions.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.responses->issued(3); }, 60000));
  struct Case {
    const char *name;
    // The signature "us" stands for a 32-bit unsigned number and a string, which is why the table
    // writes uint(2) and not a plain int.
    QString signal, signature;
    QVariantList args;
    QString expected;
  };
  const QList<Case> cases = {
      {"archive", "ActionInvoked", "us", {uint(2), QString("ARCHIVE")}, "archive m2"},
      {"mark as read, with undo", "ActionInvoked", "us", {uint(3), QString("READ")}, "seen m3 undo"},
      {"an inline reply as typed", "NotificationReplied", "us", {uint(2), QString(" ok\n")}, "reply m2 [ ok\n]"},
      {"a click opens the message", "ActionInvoked", "us", {uint(3), QString("default")}, "open m3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The wait below ends at the first recorded action, so one left from the case before would end
    // it at once.
    rig.done.clear();
    ASSERT_TRUE(rig.daemon->emitSignal(rig.probe, c.signal, c.signature, c.args));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.done.isEmpty(); }, 60000));
    EXPECT_EQ(rig.done.first(), c.expected);
  }

  // Quitting withdraws every notification we showed.
  rig.responses->closeAll();
  // Seven calls were made, but the one for "Back from snooze" took over the number of m1, so six
  // notifications remain to be closed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.daemon->callsOf(rig.probe, "CloseNotification").size() >= 6; }, 60000));
}

TEST(NewMailNotifications, PlainServersGetPlainText) {
  struct Case {
    const char *name;
    QString capabilities;
    QStringList actions;
    QString body;
  };
  // Without "body-markup" the server shows the body as it comes, and escaping would put "&lt;" in
  // front of the user. The same subject therefore has to arrive unchanged here.
  const QString subject = R"(Plans <b>for</b> May & <img src="http://127.0.0.1:9/x">)";
  const QList<Case> cases = {
      {"no markup, no actions: literal, no buttons", "body", {}, subject + "\nSee you at one"},
      {"actions without inline reply: three buttons", "body actions",
       {"default", "Open", "ARCHIVE", "Archive", "READ", "Mark as Read"}, subject + "\nSee you at one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The capabilities belong to the daemon, so each case starts a new one on a new bus. Index 0
    // below is then this case's only notification.
    Rig rig(c.capabilities);
    ASSERT_TRUE(rig.bus.ok());
    ASSERT_TRUE(rig.daemon->waitUntilOnBus(rig.probe));
    NewMailPresenter::shared().present({mail("m1", 1, subject)}, std::nullopt);
    ASSERT_TRUE(rig.waitForNotifies(1));
    const auto calls = rig.notifies();
    EXPECT_EQ(calls[0].args[5].toStringList(), c.actions);
    EXPECT_EQ(calls[0].args[4].toString(), c.body);
  }
}

// Goes from a due reminder in the database through the engine and the notification to the click on
// it. The handlers are set here directly, so the new-mail presenter has no part in it.
TEST(NewMailNotifications, AReminderOpensItsMessage) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  MockNotificationDaemon daemon(bus, "body actions");
  QDBusConnection probe = bus.connect("probe");
  ASSERT_TRUE(daemon.waitUntilOnBus(probe));
  NotificationResponses responses(bus.connect("reminders-app"));
  QList<QPair<QString, QString>> routed;
  int plain = 0;
  // Keeps the action and the identifier in that order; the reply text is left out, as a reminder
  // is only clicked here.
  responses.setHandler([&](const QString &a, const QString &i, const std::optional<QString> &) { routed << qMakePair(a, i); });
  responses.setPlainHandler([&] { ++plain; });
  AppServices services(responses);

  const QString db = test::freshDir("reminder-opens") + "/mail.sqlite";
  MailStore store(db);
  ASSERT_TRUE(store.run("INSERT INTO messages(id, account, folder, uid, message_id, subject) VALUES(?,?,?,?,?,?)",
                        {QString("acct1:Sent:9"), QString("acct1"), QString("Sent"), qint64(9),
                         QString("<plans@example.org>"), QString("Plans")}));
  for (const char *mid : {"<plans@example.org>", "<gone@example.org>"})
    ASSERT_TRUE(store.run("INSERT INTO reminders(message_id, account, subject, to_summary, remind_at, done) "
                          "VALUES(?,?,?,?,?,0)",
                          {QString(mid), QString("acct1"), QString("Plans"), QString("Ada"), 1.0}));
  // The engine posts through these services and so through the same responses object that receives
  // the clicks. It is declared last and is destroyed before the store and the services it points
  // to.
  MailEngine engine(SystemClock::shared(), &services);
  engine.setStore(&store);
  engine.checkReminders();
  ASSERT_TRUE(QTest::qWaitFor([&] { return responses.issued(1) && responses.issued(2); }, 60000));
  // The two may be posted in either order, so the test asks which number carries an identifier.
  // The numbers are 1 and 2, and 3 minus one gives the other: if 1 has the message, 3 - 1 = 2 has
  // none.
  const uint withMessage = responses.identifierFor(1) ? 1 : 2, without = 3 - withMessage;
  EXPECT_EQ(responses.identifierFor(withMessage), QString("acct1:Sent:9"));
  EXPECT_FALSE(responses.identifierFor(without).has_value());

  ASSERT_TRUE(daemon.emitSignal(probe, "ActionInvoked", "us", {withMessage, QString("default")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !routed.isEmpty(); }, 60000));
  EXPECT_EQ(routed.first(), qMakePair(QString("default"), QString("acct1:Sent:9")));
  // One with no message brings the main window forward.
  ASSERT_TRUE(daemon.emitSignal(probe, "ActionInvoked", "us", {without, QString("default")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain == 1; }, 60000));
}

}  // namespace
