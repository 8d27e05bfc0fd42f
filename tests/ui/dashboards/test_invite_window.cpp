// Answering invitations on the real main window, read back at a real SMTP
// server (aiosmtpd) by Python's email package and python3-icalendar: the
// card in the thread header and the calendar's "Going?" pills each send
// their PARTSTAT and show the toast; a reply the store cannot keep shows the
// failure and changes nothing; an ended meeting says what was answered.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/dashboards/calendar_model.h"
#include "ui/list/main_window.h"
#include "ui/thread/invite_card.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

// The reference time for planted meetings and for the calendar's clock. With both tied to midday,
// the outcome does not depend on the hour at which the tests run.
QDateTime noon() { return QDateTime(QDate::currentDate(), QTime(12, 0)); }

// iCalendar's UTC form. 11:00 in a zone two hours ahead of UTC becomes T090000Z; the quotes keep T
// and Z as plain letters.
QString stamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// The answer and the event of one delivered reply, as the organizer reads it.
const char *kReadReply = R"(
import sys, json, email, email.policy, icalendar
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
cal = [p for p in msg.iter_parts() if p.get_content_type() == 'text/calendar'][0]
ev = icalendar.Calendar.from_ical(cal.get_payload(decode=True)).walk('VEVENT')[0]
print(json.dumps({'method': cal.get_param('method'), 'uid': str(ev['UID']),
                  'partstat': ev['ATTENDEE'].params.get('PARTSTAT')}))
)";

// Returns an empty object if the script fails. The script takes ATTENDEE as a single value, so a
// reply with several attendees fails here as well.
QJsonObject readReply(const QByteArray &raw) {
  const PythonResult r = runPython(kReadReply, {}, raw);
  EXPECT_TRUE(r.ok()) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out).object();
}

// The tests share one store, one engine and one SMTP server for the whole suite. They therefore
// compare message counts with a number taken at their start, and each planted invitation belongs
// to one test only.
class InviteWindowTest : public ::testing::Test {
 protected:
  // The order matters: the graphics API must be chosen before the first window exists, the store
  // is generated before the shared account and mail stores are used here, and the server must run
  // before its port goes into the account. The invitations come last.
  static void SetUpTestSuite() {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Software rendering lets the windows be drawn without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 200;
    o.accounts = 1;
    ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);
    SMTPServer::Options so;
    so.users = QJsonObject{{"ann", "s3cret"}};
    // Kept on the heap because it lives from suite setup to teardown. If setup stops earlier the
    // pointer is still null, and deleting null does nothing.
    smtp_ = new SMTPServer(so);
    ASSERT_TRUE(smtp_->isRunning()) << smtp_->error().toStdString();
    QList<Account> accounts = AccountStore::shared().accounts();
    ASSERT_FALSE(accounts.isEmpty());
    accounts[0].smtp = {smtp_->host(), smtp_->plainPort(), ConnectionSecurity::startTLS};
    accounts[0].username = QStringLiteral("ann");
    // Only the engine gets the changed list. The account store is not written here, and plant()
    // reads just the account's id from it.
    MailEngine::shared().setAccounts(accounts);
    OutboxTransport t;
    t.credential = [](const Account &) { return QStringLiteral("s3cret"); };
    t.extraCaCertificates = smtp_->caCertificates();
    MailEngine::shared().setOutboxTransport(t);
    for (const char *id : {"card-accept", "card-maybe", "card-decline", "card-refused", "list-twice", "list-refused"})
      plant(id, 86400 - 3600, 86400);  // tomorrow, 11:00 to 12:00
    // Offsets count from noon: this meeting ran from 09:00 to 10:00 today, the next one from 07:00
    // to 08:00, so both are over on a clock that says noon.
    plant("list-ended", -3 * 3600, -2 * 3600);
    plant("list-ended-unanswered", -5 * 3600, -4 * 3600);
    // plant() writes straight to the store, so the engine is told of the change once, after the
    // last invitation.
    MailEngine::shared().scheduleChange();
  }
  static void TearDownTestSuite() { delete smtp_; }

  // Stores one invitation whose id is also its thread, event UID and summary. One name thus
  // selects the message, finds the calendar row, looks up the saved answer and appears in the
  // toast. Times are seconds from noon today.
  static void plant(const char *id, qint64 start, qint64 end) {
    MailMessage m;
    m.id = QString::fromLatin1(id);
    m.account = AccountStore::shared().accounts().first().id;
    m.folder = QStringLiteral("INBOX");
    m.folderRole = FolderRole::inbox;
    // Falls between 950000 and 959999. The tests look messages up by id and do not use this
    // number.
    m.uid = 950000 + qHash(m.id) % 10000;
    m.messageID = QStringLiteral("<%1@example.org>").arg(m.id);
    m.threadID = m.id;
    m.subject = QStringLiteral("Invitation: ") + m.id;
    m.seen = true;
    m.from = Address{QStringLiteral("Org"), QStringLiteral("org@example.org")};
    m.date = noon().toUTC().addDays(-1);
    m.calendarInvite = QStringLiteral(
                           "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%1\r\n"
                           "ORGANIZER;CN=Org:mailto:org@example.org\r\nDTSTART:%2\r\nDTEND:%3\r\n"
                           "SEQUENCE:0\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(m.id, stamp(noon().addSecs(start)), stamp(noon().addSecs(end)));
    // The message row has to exist before a body can be stored under its id.
    ASSERT_TRUE(MailStore::shared().upsertMessages(m));
    MailStore::LoadedBody body;
    body.text = body.fullText = QStringLiteral("You are invited.");
    body.invite = m.calendarInvite;
    ASSERT_TRUE(MailStore::shared().storeLoadedBody(m.id, body));
  }

  // Selection, layout and answers live in shared objects and would carry over from one test to the
  // next. The single answer left in place is the one the ended meeting has to show.
  void SetUp() override {
    AppState::shared().setSelection({});
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setRSVPAnswers({{QStringLiteral("list-ended"), QStringLiteral("ACCEPTED")}});
  }

  // Opens a main window on the shared state. It is returned even when opening failed, so callers
  // check window() before they use it. The set size keeps the layout the same from run to run.
  std::unique_ptr<MainWindow> open() {
    auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    EXPECT_TRUE(w->open());
    if (QQuickWindow *win = w->window()) {
      win->resize(1320, 840);
      win->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
    }
    return w;
  }

  // Runs the event loop in steps of 10 ms until the condition holds. The condition is tested
  // before the bound, so one that already holds returns at once. False means the time ran out.
  static bool waitFor(const std::function<bool()> &done, int boundMs = 60000) {
    QDeadlineTimer bound(boundMs);
    while (!done()) {
      if (bound.hasExpired()) return false;
      QTest::qWait(10);
    }
    return true;
  }
  // Searches depth first through the visual tree and skips hidden branches. A hit is therefore
  // also visible, and the tests read nullptr as "not shown".
  static QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }
  // Skips hidden branches as findIn() does, but gathers all matches and keeps looking below an
  // item that matched.
  static QList<QQuickItem *> allIn(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    if (!root || !root->isVisible()) return out;
    if (root->objectName() == name) out << root;
    for (QQuickItem *child : root->childItems()) out += allIn(child, name);
    return out;
  }
  static QQuickItem *find(MainWindow &w, const QString &name) { return findIn(w.window()->contentItem(), name); }
  // The conversation's parts are made in slices: an item can be found before
  // its place is set, so a button is looked for once they are all made.
  static QQuickItem *findMade(MainWindow &w, const QString &name) {
    // For a QML Loader, status 1 means ready. Until then the caller gets nullptr and keeps
    // polling.
    QQuickItem *parts = find(w, QStringLiteral("threadViewBody"));
    return parts && parts->property("status").toInt() == 1 ? find(w, name) : nullptr;
  }
  // Accepts nullptr, which fails the ASSERT and ends this helper but not the calling test, so
  // lookups can be passed in directly.
  static void click(MainWindow &w, QQuickItem *item) {
    ASSERT_NE(item, nullptr);
    // An item just made takes its place only at the window's next polish.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(w.window(), 60000));
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
    // Gives the click's handlers and bindings a moment to run before the caller looks at the
    // window again.
    QTest::qWait(20);
  }
  // Empty when no toast is visible as well as when its text is empty, so waits can test isEmpty()
  // for both.
  static QString toast(MainWindow &w) {
    QQuickItem *t = find(w, QStringLiteral("toastText"));
    return t ? t->property("text").toString() : QString();
  }
  // The rows share one object name, so the title tells them apart. Answering may rebuild the list,
  // which is why the tests look a row up again after a click instead of keeping the pointer.
  static QQuickItem *eventRow(MainWindow &w, const QString &summary) {
    for (QQuickItem *row : allIn(w.window()->contentItem(), QStringLiteral("eventRow"))) {
      QQuickItem *title = findIn(row, QStringLiteral("eventTitle"));
      if (title && title->property("text").toString() == summary) return row;
    }
    return nullptr;
  }
  // A row or pill that is not there reads as not selected, so a check that no pill is selected
  // needs a separate check that the pills are shown.
  static bool selected(QQuickItem *row, const char *pill) {
    QQuickItem *p = findIn(row, QString::fromLatin1(pill));
    return p && p->property("selected").toBool();
  }

  // Runs the outbox until the server holds `n` messages in all (or the bound).
  static bool delivered(int n) {
    // Ticks on each poll, so a reply queued a little later is picked up too. The wait accepts n or
    // more and the count is then compared exactly, so a surplus reply fails at once instead of
    // using up the bound. The number covers the whole suite, hence calls such as delivered(before
    // + 1).
    return waitFor([&] {
      MailEngine::shared().tick();
      return MailEngine::shared().sendingCount() == 0 && smtp_->messages().size() >= n;
    }) && smtp_->messages().size() == n;
  }
  // Reads the replies from the given index on as "uid=PARTSTAT". With a count of 3 taken before a
  // click, index 3 is the first reply that click caused.
  static QStringList partstatsFrom(int first) {
    QStringList out;
    const QList<SMTPServer::Message> all = smtp_->messages();
    for (int i = first; i < all.size(); ++i) {
      const QJsonObject o = readReply(all[i].data);
      EXPECT_EQ(o["method"].toString(), "REPLY");
      out << o["uid"].toString() + "=" + o["partstat"].toString();
    }
    return out;
  }

  // The store refuses outbox rows from here to the end of the scope.
  struct Refusal {
    // The trigger makes each insert into the outbox fail while the rest of the store keeps
    // working. Its name is the same each time, so two refusals cannot exist at once.
    Refusal() {
      EXPECT_TRUE(MailStore::shared().exec(QStringLiteral(
          "CREATE TRIGGER refuse_outbox BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    // The store is shared, so a trigger left behind would refuse the replies of the tests that
    // follow.
    ~Refusal() { EXPECT_TRUE(MailStore::shared().exec(QStringLiteral("DROP TRIGGER refuse_outbox"))); }
  };

  static inline SMTPServer *smtp_ = nullptr;
};

// Follows each answer from the click through toast, saved answer and delivered reply to the
// changed card, all in one window.
TEST_F(InviteWindowTest, TheCardInTheThreadHeaderAnswers) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  struct Row {
    const char *message;
    const char *button;
    const char *partstat;
    const char *label;
  };
  const Row rows[] = {
      {"card-accept", "inviteAccept", "ACCEPTED", "Accepted"},
      {"card-maybe", "inviteMaybe", "TENTATIVE", "Tentative"},
      {"card-decline", "inviteDecline", "DECLINED", "Declined"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.message);
    // Taken before the click, so that only this row's reply is counted and read back.
    const int before = smtp_->messages().size();
    // The last row's toast may still show.
    MailEngine::shared().setToast(std::nullopt);
    // The later wait for a toast would otherwise be met at once by the text of the row before.
    ASSERT_TRUE(waitFor([&] { return toast(*w).isEmpty(); }));
    AppState::shared().setSelection({QString::fromLatin1(r.message)});
    // Changing the selection loads the conversation in steps, so the button is clicked only when
    // its parts are complete.
    ASSERT_TRUE(waitFor([&] { return findMade(*w, r.button) != nullptr; }));
    click(*w, find(*w, r.button));
    ASSERT_TRUE(waitFor([&] { return !toast(*w).isEmpty(); }));
    EXPECT_EQ(toast(*w), QStringLiteral("Replied %1 to \u201C%2\u201D").arg(r.label, r.message));
    EXPECT_EQ(InviteCard::savedAnswer(r.message).value_or("-"), r.partstat);
    ASSERT_TRUE(delivered(before + 1));
    // The list must hold this one entry, which ties the reply to the right event as well as to the
    // right answer.
    EXPECT_EQ(partstatsFrom(before), QStringList{QString("%1=%2").arg(r.message, r.partstat)});
    ASSERT_TRUE(waitFor([&] { return find(*w, "inviteAnswered") != nullptr; }));
    EXPECT_EQ(find(*w, "inviteAccept"), nullptr) << "the answer line takes the buttons' place";
  }
}

TEST_F(InviteWindowTest, ACardReplyTheStoreCannotKeepShowsTheFailure) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  const int before = smtp_->messages().size();
  AppState::shared().setSelection({QStringLiteral("card-refused")});
  ASSERT_TRUE(waitFor([&] { return findMade(*w, "inviteAccept") != nullptr; }));
  {
    // The scope stays open until the toast appears, so the store is still refusing when the reply
    // is to be kept.
    Refusal refusal;
    click(*w, find(*w, "inviteAccept"));
    ASSERT_TRUE(waitFor([&] { return !toast(*w).isEmpty(); }));
  }
  EXPECT_TRUE(toast(*w).startsWith("Couldn't send")) << toast(*w).toStdString();
  EXPECT_FALSE(InviteCard::savedAnswer("card-refused"));
  EXPECT_NE(find(*w, "inviteAccept"), nullptr) << "the buttons stay for another try";
  EXPECT_EQ(find(*w, "inviteAnswered"), nullptr);
  // About 200 ms of ticking, in which a reply queued in spite of the failure would be sent and
  // change the count below.
  for (int i = 0; i < 20; ++i) {
    MailEngine::shared().tick();
    QTest::qWait(10);
  }
  EXPECT_EQ(smtp_->messages().size(), before);
}

// The rows run in order in one window, and the calendar is opened anew before each.
TEST_F(InviteWindowTest, TheDayListAnswers) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  auto showCalendar = [&]() -> CalendarModel * {
    // Goes to the inboxes first, so that choosing the calendar is a real change of mailbox and
    // opens the pane again.
    AppState::shared().setMailbox(Mailbox::allInboxes());
    QTest::qWait(30);
    AppState::shared().setMailbox(Mailbox::calendar());
    CalendarModel *model = nullptr;
    waitFor([&] {
      const QList<CalendarModel *> all = w->window()->findChildren<CalendarModel *>();
      // Several models may be found, and the last is taken. If none turns up within the bound,
      // null is returned and the callers' ASSERT reports it.
      model = all.isEmpty() ? nullptr : all.last();
      return model != nullptr;
    });
    // Sets the model's clock to the noon the meetings were planted around, so which of them have
    // ended does not depend on the real time.
    if (model) model->setClock([] { return noon(); });
    QTest::qWait(50);
    return model;
  };
  struct Row {
    const char *name;
    std::function<void()> run;
  };
  // The functions hold references to the window and showCalendar, so they must run inside this
  // test. An ASSERT that fails in one leaves only that function.
  const QList<Row> rows = {
      {"Yes then No: two replies, the pills follow, DECLINED kept",
       [&] {
         const int before = smtp_->messages().size();
         QQuickItem *row = eventRow(*w, "list-twice");
         ASSERT_NE(row, nullptr);
         EXPECT_NE(findIn(row, "goingRow"), nullptr);
         // SetUp() cleared the answer for this event, so the row has to start without a choice.
         EXPECT_FALSE(selected(row, "goingYes") || selected(row, "goingMaybe") || selected(row, "goingNo"));
         click(*w, findIn(row, "goingYes"));
         EXPECT_EQ(toast(*w), QStringLiteral("Replied Accepted to \u201Clist-twice\u201D"));
         row = eventRow(*w, "list-twice");
         ASSERT_NE(row, nullptr);
         EXPECT_TRUE(selected(row, "goingYes"));
         // Pills stay usable after an answer, unlike the buttons on the card, so a second answer
         // is one more click.
         click(*w, findIn(row, "goingNo"));
         EXPECT_EQ(toast(*w), QStringLiteral("Replied Declined to \u201Clist-twice\u201D"));
         row = eventRow(*w, "list-twice");
         ASSERT_NE(row, nullptr);
         EXPECT_TRUE(selected(row, "goingNo"));
         EXPECT_FALSE(selected(row, "goingYes"));
         EXPECT_EQ(InviteCard::savedAnswer("list-twice").value_or("-"), "DECLINED");
         ASSERT_TRUE(delivered(before + 2));
         QStringList got = partstatsFrom(before);
         // Both replies may be on their way together, so their order at the server is not relied
         // on.
         got.sort();
         EXPECT_EQ(got, QStringList({"list-twice=ACCEPTED", "list-twice=DECLINED"}));
         // Opened again, the pane reads the stored answer.
         ASSERT_NE(showCalendar(), nullptr);
         EXPECT_TRUE(selected(eventRow(*w, "list-twice"), "goingNo"));
       }},
      {"a reply the store cannot keep leaves the pills as they were",
       [&] {
         const int before = smtp_->messages().size();
         QQuickItem *row = eventRow(*w, "list-refused");
         ASSERT_NE(row, nullptr);
         {
           // Covers just the click: the attempt to keep the reply has to happen before click()
           // returns.
           Refusal refusal;
           click(*w, findIn(row, "goingMaybe"));
         }
         EXPECT_TRUE(toast(*w).startsWith("Couldn't send")) << toast(*w).toStdString();
         row = eventRow(*w, "list-refused");
         ASSERT_NE(row, nullptr);
         // No pill may stay marked for an answer that was neither sent nor saved.
         EXPECT_FALSE(selected(row, "goingYes") || selected(row, "goingMaybe") || selected(row, "goingNo"));
         EXPECT_FALSE(InviteCard::savedAnswer("list-refused"));
         for (int i = 0; i < 20; ++i) {
           MailEngine::shared().tick();
           QTest::qWait(10);
         }
         EXPECT_EQ(smtp_->messages().size(), before);
       }},
      {"an ended meeting says what was answered, and has no pills",
       [&] {
         struct Ended {
           const char *summary;
           const char *status;
         };
         // The first status takes its answer from the map SetUp() stores; the second event has no
         // entry there and gets the plain sentence.
         const Ended ended[] = {{"list-ended", "\u2713 Ended \u00B7 you answered Accepted"},
                                {"list-ended-unanswered", "\u2713 This meeting has ended"}};
         for (const Ended &e : ended) {
           SCOPED_TRACE(e.summary);
           QQuickItem *row = eventRow(*w, e.summary);
           ASSERT_NE(row, nullptr);
           ASSERT_NE(findIn(row, "eventStatus"), nullptr);
           EXPECT_EQ(findIn(row, "eventStatus")->property("text").toString(), e.status);
           EXPECT_EQ(findIn(row, "goingRow"), nullptr);
           // The way back to the message stays even though the meeting can no longer be answered.
           EXPECT_NE(findIn(row, "openEmail"), nullptr);
         }
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // A new pane for each row, so pills and models left by the row before cannot influence it.
    ASSERT_NE(showCalendar(), nullptr);
    ASSERT_NE(find(*w, "calendarView"), nullptr);
    r.run();
  }
}

}  // namespace
