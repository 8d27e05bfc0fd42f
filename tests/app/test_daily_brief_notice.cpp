// The daily brief notice as the application posts it to the desktop's
// notification server (python3-dbusmock's daemon), on the engine's manual
// clock: once a day from the chosen hour, never on a day with nothing to
// report, and a click opens the brief.
#include "app/app_services.h"
#include "app/new_mail_wiring.h"
#include "model/mailbox.h"
#include "peers/private_bus.h"
#include "platform/notification_responses.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/mock_notification_daemon.h"
#include "support/test_env.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;
using test::MockNotificationDaemon;

namespace {

// No time zone is given, so these are local times in March 2026.
QDateTime at(int day, int h, int m, int s) { return QDateTime(QDate(2026, 3, day), QTime(h, m, s)); }

// A private bus with a mock notification server, the engine world and the application's services
// on top. The order of the members matters: probe is made from bus, and services, which is given
// the engine and the responses, is declared last and so destroyed first.
struct BriefRig {
  test::PrivateBus bus;
  std::unique_ptr<MockNotificationDaemon> daemon;
  QDBusConnection probe = bus.connect("probe");
  std::unique_ptr<NotificationResponses> responses;
  test::EngineWorld w;
  std::unique_ptr<AppServices> services;

  explicit BriefRig(const QString &name) : w(name) {
    daemon = std::make_unique<MockNotificationDaemon>(bus, "body actions");
    responses = std::make_unique<NotificationResponses>(bus.connect("app-" + name));
    services = std::make_unique<AppServices>(*responses);
    services->setEngine(w.engine.get());
    wireNewMailPresenter(*responses);
    // The preferences are shared by the whole process, so each rig sets them again. A last brief
    // of 0 stands for no day decided yet, which the tests rely on.
    Prefs &prefs = Prefs::shared();
    prefs.setBriefEnabled(true);
    prefs.setBriefHour(8);
    prefs.setLastBrief(0);
  }
  // The engine's call of its 30-second duty at `t`.
  void callAt(const QDateTime &t) {
    w.clock.set(t);
    services->dailyBriefNotify();
  }
  QList<MockNotificationDaemon::Call> notifies() { return daemon->callsOf(probe, "Notify"); }
  // Waits out the post (capabilities first, then Notify) before counting.
  int settledNotifies() {
    // The post is asynchronous and the absence of a call can't be waited for, so this waits a
    // fixed second and then counts.
    QTest::qWait(1000);
    return int(notifies().size());
  }
};

TEST(DailyBriefNotice, OnceADayFromTheHourWithTheCounts) {
  BriefRig rig("brief-counts");
  ASSERT_TRUE(rig.bus.ok());
  ASSERT_TRUE(rig.daemon->waitUntilOnBus(rig.probe));
  // Three read conversations nobody answered, two sent that nobody answered.
  rig.w.clock.set(at(2, 7, 0, 0));
  // Marking them as seen keeps the unread count out of the expected text, leaving the two counts
  // of waiting conversations.
  for (int i = 1; i <= 3; ++i)
    rig.w.put("acct1", "INBOX", i, QString("Question %1").arg(i), FolderRole::inbox, [](MailMessage &m) { m.seen = true; });
  for (int i = 1; i <= 2; ++i)
    rig.w.put("acct1", "Sent", 10 + i, QString("Proposal %1").arg(i), FolderRole::sent, [&](MailMessage &m) {
      m.seen = true;
      // Sent from the account's own address and dated 23 hours before the brief's hour on the 2nd.
      m.from = Address{QString("Me"), rig.w.accounts[0].email};
      m.date = at(1, 9, 0, 0);
    });

  // Ten seconds before eight. The next call comes twenty seconds after it, since a duty run every
  // 30 seconds need not hit the hour exactly.
  rig.callAt(at(2, 7, 59, 50));
  EXPECT_EQ(rig.settledNotifies(), 0) << "before the hour";
  EXPECT_EQ(Prefs::shared().lastBrief(), 0.0) << "not decided before the hour";

  rig.callAt(at(2, 8, 0, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.notifies().size() == 1; }, 60000));
  const QVariantList args = rig.notifies().first().args;
  // The Notify call of the desktop notification standard has eight arguments; the title is at
  // index 3, the body at 4 and the actions at 5.
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[3].toString(), "Your brief for today");
  EXPECT_EQ(args[4].toString(), "3 waiting on your reply \u00B7 2 you're waiting on");
  // Actions come as pairs of key and label. The key "default" is the one a server reports when the
  // notification itself is clicked.
  EXPECT_EQ(args[5].toStringList(), QStringList({"default", "Open"}));

  for (const QDateTime &later : {at(2, 8, 0, 50), at(2, 13, 0, 0), at(2, 23, 59, 30)}) rig.callAt(later);
  EXPECT_EQ(rig.settledNotifies(), 1) << "later that day";

  // A click on it, from the server that showed it, opens the brief.
  AppState::shared().setMailbox(Mailbox::allInboxes());
  // The server's id reaches the application in the reply to Notify, after the daemon has recorded
  // the call. A click sent before that would carry an id not yet tied to the brief.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.responses->issued(1); }, 60000));
  EXPECT_EQ(rig.responses->identifierFor(1), QString("brief"));
  // The signal carries an unsigned id and the action key, hence "us" and 1u.
  ASSERT_TRUE(rig.daemon->emitSignal(rig.probe, "ActionInvoked", "us", {1u, QString("default")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return AppState::shared().mailbox() == Mailbox::brief(); }, 60000));

  // The daemon's record still holds the first day's call, so the second brief brings the count to
  // 2.
  rig.callAt(at(3, 8, 0, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.notifies().size() == 2; }, 60000)) << "the next day";
}

TEST(DailyBriefNotice, ADayWithNothingToReportGetsNone) {
  BriefRig rig("brief-zero");
  ASSERT_TRUE(rig.bus.ok());
  ASSERT_TRUE(rig.daemon->waitUntilOnBus(rig.probe));
  rig.callAt(at(2, 8, 0, 20));
  // The day is marked although nothing was posted; that mark is what keeps the mail at nine from
  // raising a brief later the same day.
  EXPECT_GT(Prefs::shared().lastBrief(), 0.0) << "the day is decided";
  // Mail at nine changes nothing that day.
  rig.w.clock.set(at(2, 9, 0, 0));
  rig.w.put("acct1", "INBOX", 1, "Question", FolderRole::inbox);
  rig.callAt(at(2, 9, 0, 30));
  EXPECT_EQ(rig.settledNotifies(), 0);
  // The next day decides again.
  rig.callAt(at(3, 8, 0, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.notifies().size() == 1; }, 60000));
  // The one message counts twice, as waiting for a reply and as unread, because it was put in
  // without being marked as seen.
  EXPECT_EQ(rig.notifies().first().args[4].toString(), "1 waiting on your reply \u00B7 1 unread from people");
}

// Unlike a day with nothing to report, these two states leave the last brief at 0, so the day
// stays open.
TEST(DailyBriefNotice, NothingWithTheBriefOffOrNoAccount) {
  struct Row {
    const char *name;
    bool enabled;
    bool account;
  };
  const Row rows[] = {{"brief off", false, true}, {"no account", true, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    BriefRig rig(QString("brief-off-%1").arg(r.enabled));
    ASSERT_TRUE(rig.daemon->waitUntilOnBus(rig.probe));
    // Has to follow the rig, whose constructor turns the brief on.
    Prefs::shared().setBriefEnabled(r.enabled);
    if (!r.account) rig.w.engine->setAccounts({});
    rig.w.clock.set(at(2, 7, 0, 0));
    // There is something to report, so the silence comes from the row's own condition and not from
    // an empty mailbox.
    rig.w.put("acct1", "INBOX", 1, "Question", FolderRole::inbox);
    rig.callAt(at(2, 8, 0, 20));
    EXPECT_EQ(rig.settledNotifies(), 0);
    EXPECT_EQ(Prefs::shared().lastBrief(), 0.0) << "the day is left undecided";
  }
  // The first row turned the shared preference off and the second on; this leaves it on for later
  // tests whatever the last row holds.
  Prefs::shared().setBriefEnabled(true);
}

}  // namespace
