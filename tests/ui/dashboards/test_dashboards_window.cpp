// The dashboards in the real main window on a generated store with planted
// invitations: the calendar's chevrons and Today, Join and Open Email; the
// brief's count cards and rows, and Write My Brief against the stand-in AI
// provider, whose text shows as plain text.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "peers/fake_ai_provider.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/dashboards/brief_model.h"
#include "ui/dashboards/calendar_model.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/list/support/screenshots.h"
#include "ui/theme/theme.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;
using quirn::test::FakeAIProvider;

// Records what the window hands to the desktop instead of starting a browser.
class OpenRecorder : public QObject {
  Q_OBJECT
 public:
  // The URLs in the order they were handed over. Each calendar row clears the list first, so a
  // check against the whole list also proves that nothing else was opened.
  QList<QUrl> opened;
 public slots:
  // QDesktopServices calls this slot by its name, "open", so a rename here must be matched in
  // SetUpTestSuite.
  void open(const QUrl &url) { opened << url; }
};

namespace {

// Today at noon: every planted time is relative to it, so the lists do not
// depend on the hour the test runs.
QDateTime noon() { return QDateTime(QDate::currentDate(), QTime(12, 0)); }

// The iCalendar UTC form: local noon in a zone one hour ahead of UTC becomes T110000Z. Converting
// first is what makes the trailing Z true.
QString stamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// One generated store, one fake provider and one URL recorder serve the whole suite, while every
// test opens its own window. The app's state, preferences and store are process-wide singletons,
// so whatever a row changes stays changed until a row, SetUp or a helper puts it back.
class DashboardsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The expected titles, such as "January" and a year, are English. A machine with another
    // locale would fail them without this.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The program's own style: its controls take their colours from the
    // palette as the window shows them.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Draws without a GPU, and grabWindow() still gives an image. Qt needs the graphics API and
    // the style chosen before the first Quick window or controls are loaded, so both stand ahead
    // of everything that opens one.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 300;
    o.accounts = 1;
    const auto r = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(r.ok);
    // The accounts are read after generate() has written the store, so the engine starts with the
    // generated account.
    MailEngine::shared().setAccounts(AccountStore::shared().accounts());
    fake_ = new FakeAIProvider;
    ASSERT_TRUE(fake_->running());
    // A local server that counts connections and never answers. listen() without a port takes a
    // free one, which the markup case reads back through serverPort().
    trap_ = new QTcpServer;
    ASSERT_TRUE(trap_->listen(QHostAddress::LocalHost));
    QObject::connect(trap_, &QTcpServer::newConnection, [] { ++trapHits_; });
    recorder_ = new OpenRecorder;
    // Both schemes go to the recorder, so a link of either kind ends up in its list and no browser
    // starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), recorder_, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), recorder_, "open");
    // Runs last, since the planted messages go into the store that generate() has just made.
    plant();
  }
  static void TearDownTestSuite() {
    // The handlers are taken away before the recorder is deleted, so no URL can be sent to an
    // object that is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    delete recorder_;
    delete fake_;
    delete trap_;
  }

  // One invitation to plant. The id also serves as message id, thread id, event UID and event
  // title, which is how the tests find both its row and its message. An empty location leaves the
  // LOCATION line out, and an all-day entry ignores start and end.
  struct Planted {
    const char *id;
    qint64 start;  // seconds from noon
    qint64 end;
    const char *location;
    bool allDay = false;
  };
  // Seen from noon: live runs 11:55 to 12:25, the lookalike 12:20 to 12:50, and ended ran 9:00 to
  // 9:30. Tomorrow's starts 79200 seconds on, at 10:00 the next day, so it is still less than 24
  // hours away.
  static const QList<Planted> &planted() {
    static const QList<Planted> list = {
        {"meet-live", -300, 1500, "https://zoom.us/j/123"},
        {"meet-lookalike", 1200, 3000, "https://evil.example/zoom.us/j/1"},
        {"meet-ended", -3 * 3600, -2 * 3600 - 1800, "Room 4"},
        {"meet-tomorrow", 86400 - 7200, 86400 - 5400, ""},
        {"meet-allday", 0, 0, "", true},
    };
    return list;
  }

  // Writes straight to the store, without a mail server. An ASSERT that fails here leaves this
  // function only, which is enough because SetUpTestSuite does nothing after it.
  static void plant() {
    for (const Planted &p : planted()) {
      MailMessage m;
      m.id = QString::fromLatin1(p.id);
      m.account = QStringLiteral("acc1");
      m.folder = QStringLiteral("INBOX");
      m.folderRole = FolderRole::inbox;
      // The entry's index makes the uid unique, 900000 to 900004. The subtraction needs p to be a
      // reference into the static list; with a copy of the entry the result would be meaningless.
      m.uid = 900000 + int(&p - planted().data());
      m.messageID = QStringLiteral("<%1@example.org>").arg(m.id);
      m.threadID = m.id;
      m.subject = QStringLiteral("Invitation: ") + m.id;
      // Marked as read, so that the message set up after this loop is the planted one that is
      // unread.
      m.seen = true;
      m.from = Address{QStringLiteral("Org"), QStringLiteral("org@example.org")};
      m.date = noon().toUTC().addDays(-1);
      const QString location = QString::fromLatin1(p.location);
      // DTEND of an all-day event is exclusive in iCalendar, so a meeting that lasts just today
      // ends on tomorrow's date. Each branch ends its lines with CRLF, because the template below
      // puts the next property straight after %2.
      const QString when = p.allDay ? QStringLiteral("DTSTART;VALUE=DATE:%1\r\nDTEND;VALUE=DATE:%2\r\n")
                                          .arg(noon().date().toString("yyyyMMdd"), noon().date().addDays(1).toString("yyyyMMdd"))
                                    : QStringLiteral("DTSTART:%1\r\nDTEND:%2\r\n")
                                          .arg(stamp(noon().addSecs(p.start)), stamp(noon().addSecs(p.end)));
      // %1 fills both UID and SUMMARY. The three values go in through one arg() call, so a percent
      // sign inside a location could not be taken for a placeholder.
      m.calendarInvite =
          QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%1\r\n"
                         "ORGANIZER;CN=Org:mailto:org@example.org\r\n%2%3END:VEVENT\r\nEND:VCALENDAR\r\n")
              .arg(m.id, when,
                   location.isEmpty() ? QString() : QStringLiteral("LOCATION:") + location + QStringLiteral("\r\n"));
      ASSERT_TRUE(MailStore::shared().upsertMessages(m));
      MailStore::LoadedBody body;
      body.text = QStringLiteral("invitation");
      body.fullText = body.text;
      body.invite = m.calendarInvite;
      ASSERT_TRUE(MailStore::shared().storeLoadedBody(m.id, body));
    }
    // Owed a reply and unread at once: the AI must get it once.
    MailMessage both;
    // The sender and subject set here are what the brief test looks for as "Rae Quill: Can you
    // review the draft?". A change to either must be made there too.
    both.id = QStringLiteral("brief-both");
    both.account = QStringLiteral("acc1");
    both.folder = QStringLiteral("INBOX");
    both.folderRole = FolderRole::inbox;
    both.uid = 910000;
    both.messageID = QStringLiteral("<brief-both@example.org>");
    both.threadID = both.id;
    both.subject = QStringLiteral("Can you review the draft?");
    both.snippet = QStringLiteral("Needs your eyes today");
    both.from = Address{QStringLiteral("Rae Quill"), QStringLiteral("rae@example.org")};
    // One minute old, which makes it newer than the planted invitations, dated yesterday noon.
    both.date = QDateTime::currentDateTimeUtc().addSecs(-60);
    ASSERT_TRUE(MailStore::shared().upsertMessages(both));
    // The rows were written behind the engine's back, so it is told that the store has changed.
    MailEngine::shared().scheduleChange();
  }

  // Undoes what an earlier test may have left in the singletons, also when that test stopped
  // halfway through. The mailbox is not reset; the tests choose theirs after opening the window.
  void SetUp() override {
    AppState::shared().setSelection({});
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setAppearance(AppearanceMode::light);
    Prefs::shared().setTextScale(1.0);
    useFake();
    fake_->reset();
    recorder_->opened.clear();
  }

  // Points the AI preferences at the local fake. It is a function of its own because the "not set
  // up" case switches the provider and has to switch back in the middle of a test.
  static void useFake() {
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiModel({});
    Prefs::shared().setAiBaseURL(fake_->base().toString());
  }

  // Uses EXPECT, since ASSERT cannot be used in a function that returns a value. On failure the
  // caller still gets the object, so each test checks window() for null before going on.
  std::unique_ptr<MainWindow> open() {
    auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    EXPECT_TRUE(w->open());
    QQuickWindow *win = w->window();
    if (!win) return w;
    win->resize(1320, 840);
    win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
    QTest::qWait(100);
    return w;
  }

  // Polls every 10 ms. qWait() keeps the event loop running, so network replies and view changes
  // can arrive between two polls; a plain sleep would block them. The condition is tested before
  // the deadline, so it runs at least once.
  static bool waitFor(const std::function<bool()> &done, int boundMs = 60000) {
    QDeadlineTimer bound(boundMs);
    while (!done()) {
      if (bound.hasExpired()) return false;
      QTest::qWait(10);
    }
    return true;
  }

  // Depth first, and the first visible match wins. isVisible() is false for an item under a hidden
  // parent too, so a control that exists but is not shown counts as missing. A null root gives
  // null, which lets calls be nested without a check in between.
  static QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }
  static QQuickItem *find(MainWindow &w, const QString &name) { return findIn(w.window()->contentItem(), name); }
  // Lists a parent before its children and siblings in childItems() order. The tests rely on that
  // order when they index the result, as with cells[14] for the 15th. Hidden branches are skipped
  // whole.
  static QList<QQuickItem *> allIn(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    if (!root || !root->isVisible()) return out;
    if (root->objectName() == name) out << root;
    for (QQuickItem *child : root->childItems()) out += allIn(child, name);
    return out;
  }
  // A missing item fails the test but returns from click() only; the calling row goes on.
  static void click(MainWindow &w, QQuickItem *item) {
    ASSERT_NE(item, nullptr);
    // The centre of the item in scene coordinates, which are the window's own, so the press goes
    // through the window's normal hit testing.
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QTest::qWait(20);
  }
  static QString text(MainWindow &w, const char *name) {
    QQuickItem *item = find(w, QString::fromLatin1(name));
    // The marker keeps a missing item apart from one whose text is empty, and shows up in the
    // failure message.
    return item ? item->property("text").toString() : QStringLiteral("<none>");
  }
  // The event row whose title reads `summary`.
  static QQuickItem *eventRow(MainWindow &w, const QString &summary) {
    for (QQuickItem *row : allIn(w.window()->contentItem(), QStringLiteral("eventRow"))) {
      QQuickItem *title = findIn(row, QStringLiteral("eventTitle"));
      if (title && title->property("text").toString() == summary) return row;
    }
    return nullptr;
  }

  // Shows a dashboard and sets its clock to noon.
  template <typename Model>
  static Model *show(MainWindow &w, const Mailbox &mailbox) {
    // Changing the mailbox is what brings the view and its model into being, so the model is
    // looked for afterwards.
    AppState::shared().setMailbox(mailbox);
    Model *model = nullptr;
    waitFor([&] {
      const QList<Model *> all = w.window()->findChildren<Model *>();
      // When several models are found the last one is taken. The pointer is set again on each
      // poll, so a timeout returns null, which the callers check.
      model = all.isEmpty() ? nullptr : all.last();
      return model != nullptr;
    });
    // Has to match the noon the invitations were planted around. With the real clock, "live" would
    // hold for only half an hour a day.
    if (model) model->setClock([] { return noon(); });
    QTest::qWait(50);
    return model;
  }

  static void shoot(MainWindow &w, const QString &name) {
    const QString dir = quirn::test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    // Renders the window's present state, so what is to be seen must be settled before the call.
    const QImage img = w.window()->grabWindow();
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    EXPECT_TRUE(img.save(dir + "/dashboards-" + name + ".png")) << name.toStdString();
  }
  // Light and dark at text scales 1.0 and 1.25; back to light 1.0 after. A
  // new text scale builds the window's content anew, so `prepare` brings the
  // view back to the state to show after each change.
  static void shootLooks(MainWindow &w, const char *view, const std::function<void()> &prepare) {
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark})
      for (const double scale : {1.0, 1.25}) {
        // Names come out as calendar-light-1.00 or calendar-dark-1.25. The wait lets the new look
        // take hold before prepare() searches for items.
        Prefs::shared().setAppearance(mode);
        Prefs::shared().setTextScale(scale);
        QTest::qWait(80);
        prepare();
        shoot(w, QStringLiteral("%1-%2-%3").arg(QString::fromLatin1(view),
                                                mode == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                QString::number(scale, 'f', 2)));
      }
    // The preferences outlive this call, so the looks are put back for the rows that follow. Going
    // from 1.25 to 1.0 is again a change of scale, hence the last prepare().
    Prefs::shared().setAppearance(AppearanceMode::light);
    Prefs::shared().setTextScale(1.0);
    QTest::qWait(80);
    prepare();
  }

  // The user text of the last request: one line per message.
  static QStringList lastBriefLines() {
    // The user's text is taken from the last entry of the request's "messages" array. Empty lines
    // are dropped so that the number of lines equals the number of messages sent.
    const QString text = fake_->lastBody()["messages"].toArray().last().toObject()["content"].toString();
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  static inline FakeAIProvider *fake_ = nullptr;
  static inline QTcpServer *trap_ = nullptr;
  // Counts over the whole suite and is not reset, so a check for zero also covers everything that
  // ran before it.
  static inline int trapHits_ = 0;
  static inline OpenRecorder *recorder_ = nullptr;
};

// The rows share one window and run in order. Each gets a calendar entered afresh with its clock
// at noon, so none depends on the month or day an earlier row left selected.
TEST_F(DashboardsWindowTest, CalendarCases) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  const QDate today = noon().date();
  struct Row {
    const char *name;
    std::function<void(CalendarModel &)> run;
  };
  const QList<Row> rows = {
      {"chevrons back across the year's start, then forward across its end",
       [&](CalendarModel &m) {
         EXPECT_EQ(m.month(), QDate(today.year(), today.month(), 1));
         // As many steps back as the month's number always end in December: from May, five clicks
         // pass April, March, February and January. The button is looked up again for each click,
         // so no pointer to a replaced item is used.
         for (int i = 0; i < today.month(); ++i) click(*w, find(*w, "previousMonth"));
         EXPECT_EQ(m.month(), QDate(today.year() - 1, 12, 1));
         EXPECT_EQ(text(*w, "monthTitle"), QStringLiteral("December %1").arg(today.year() - 1));
         // Twelve clicks lead from last December to this one, the thirteenth to January of next
         // year.
         for (int i = 0; i < 13; ++i) click(*w, find(*w, "nextMonth"));
         EXPECT_EQ(m.month(), QDate(today.year() + 1, 1, 1));
         EXPECT_EQ(text(*w, "monthTitle"), QStringLiteral("January %1").arg(today.year() + 1));
         EXPECT_EQ(m.day(), today) << "the chevrons leave the selected day alone";
         EXPECT_EQ(allIn(find(*w, "monthGrid"), "weekdaySymbol").size(), 7);
         // January has 31 days, so 31 cells means that the grid's padding, if it has some, does
         // not count as a day.
         EXPECT_EQ(allIn(find(*w, "monthGrid"), "dayCell").size(), 31);
       }},
      {"a day picked in another month, then Today",
       [&](CalendarModel &m) {
         click(*w, find(*w, "nextMonth"));
         const QList<QQuickItem *> cells = allIn(find(*w, "monthGrid"), "dayCell");
         // Guards the index below: the shortest month has 28 days.
         ASSERT_GE(cells.size(), 28);
         click(*w, cells[14]);
         // Only year and month are taken from addMonths(), which shortens the day where needed (31
         // January gives the end of February). The day picked is the 15th in any case.
         EXPECT_EQ(m.day(), QDate(today.addMonths(1).year(), today.addMonths(1).month(), 15));
         EXPECT_EQ(eventRow(*w, "meet-live"), nullptr) << "the list starts at the picked day";
         EXPECT_NE(find(*w, "calendarEmpty"), nullptr) << "nothing from that day on";
         shoot(*w, "calendar-empty");
         click(*w, find(*w, "todayButton"));
         EXPECT_EQ(m.month(), QDate(today.year(), today.month(), 1));
         EXPECT_EQ(m.day(), today);
         EXPECT_NE(eventRow(*w, "meet-live"), nullptr);
         EXPECT_EQ(text(*w, "dayTitle"), "Today");
       }},
      {"Join hands the live meeting's link to the desktop",
       [&](CalendarModel &) {
         QQuickItem *row = eventRow(*w, "meet-live");
         ASSERT_NE(row, nullptr);
         QQuickItem *join = findIn(row, "joinButton");
         ASSERT_NE(join, nullptr);
         click(*w, join);
         // Compares the whole list, so a link opened twice would fail as well.
         EXPECT_EQ(recorder_->opened, (QList<QUrl>{QUrl("https://zoom.us/j/123")}));
       }},
      {"a lookalike link in the path gives no Join",
       [&](CalendarModel &) {
         QQuickItem *row = eventRow(*w, "meet-lookalike");
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(findIn(row, "joinButton"), nullptr);
         EXPECT_TRUE(recorder_->opened.isEmpty());
       }},
      {"an all-day meeting says so in its time column",
       [&](CalendarModel &) {
         QQuickItem *row = eventRow(*w, "meet-allday");
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(findIn(row, "eventStart")->property("text").toString(), "All day");
         EXPECT_EQ(findIn(row, "eventStatus"), nullptr) << "it has an organizer and has not ended";
       }},
      {"the month in two locales and four looks, for a person to look at",
       [&](CalendarModel &m) {
         for (const char *locale : {"en_US", "de_DE"}) {
           QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
           // The clock is set again after each change of locale, before the view's texts are read
           // or shot.
           m.setClock([] { return noon(); });
           QTest::qWait(50);
           shoot(*w, QStringLiteral("calendar-%1").arg(locale));
         }
         QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
         m.setClock([] { return noon(); });
         // The expected title comes from the default locale, German at this point.
         // QString::number() keeps the year free of a thousands separator.
         EXPECT_EQ(text(*w, "monthTitle"), QLocale().standaloneMonthName(noon().date().month()) + " " +
                                               QString::number(noon().date().year()));
         // The default locale is process-wide, and later rows and tests expect English text.
         QLocale::setDefault(QLocale(QStringLiteral("en_US")));
         m.setClock([] { return noon(); });
         shootLooks(*w, "calendar", [&] {
           // After a rebuild the window may hold a new model without the test's clock, and m may
           // be gone. The models are therefore looked up again each time.
           for (CalendarModel *c : w->window()->findChildren<CalendarModel *>()) c->setClock([] { return noon(); });
           QTest::qWait(50);
         });
       }},
      {"an ended meeting is dimmed; Open Email opens its message",
       [&](CalendarModel &) {
         QQuickItem *row = eventRow(*w, "meet-ended");
         ASSERT_NE(row, nullptr);
         EXPECT_DOUBLE_EQ(row->opacity(), 0.7);
         EXPECT_EQ(findIn(row, "joinButton"), nullptr);
         EXPECT_EQ(findIn(row, "eventStatus")->property("text").toString(), "\u2713 This meeting has ended");
         click(*w, findIn(row, "openEmail"));
         // The selection may follow the click with a delay, so it is waited for.
         ASSERT_TRUE(waitFor([] { return AppState::shared().selectionList() == QStringList{"meet-ended"}; }));
         EXPECT_NE(AppState::shared().mailbox().kind(), Mailbox::Kind::calendar);
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Passing through All Inboxes makes the step to the calendar a real change of mailbox. Without
    // it the second row would begin in January of next year, where the first one ends.
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    QTest::qWait(30);
    CalendarModel *m = show<CalendarModel>(*w, Mailbox::calendar());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(find(*w, "calendarView"), nullptr);
    recorder_->opened.clear();
    // An ASSERT inside a row ends that row alone; the loop goes on with the next.
    r.run(*m);
  }
}

// The order of the rows matters: the last one marks every message as read and answered and does
// not undo it, so a case that needs a reply owed or an unread message has to come before it.
TEST_F(DashboardsWindowTest, BriefCases) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  struct Row {
    const char *name;
    std::function<void(BriefModel &)> run;
  };
  const QList<Row> rows = {
      {"the count cards jump to their mailboxes; Meetings soon stays",
       [&](BriefModel &m) {
         // Of the five planted, the all-day meeting is not counted either.
         EXPECT_EQ(findIn(find(*w, "cardMeetings"), "cardNumber")->property("text").toString(), "3")
             << "the live, the lookalike and tomorrow's; not the one that ended this morning";
         // The generated mail may owe replies too, so a range is checked here and the card is then
         // compared with the model's own number. The planted message from Rae accounts for the
         // lower bound.
         EXPECT_GE(m.repliesCount(), 1);
         EXPECT_LE(m.repliesCount(), 8);
         EXPECT_EQ(findIn(find(*w, "cardReplies"), "cardNumber")->property("text").toString(),
                   QString::number(m.repliesCount()));
         click(*w, find(*w, "cardMeetings"));
         EXPECT_EQ(AppState::shared().mailbox().kind(), Mailbox::Kind::brief);
         const struct {
           const char *card;
           Mailbox::Kind kind;
         } cards[] = {{"cardReplies", Mailbox::Kind::needsReply},
                      {"cardUnread", Mailbox::Kind::important},
                      {"cardWaiting", Mailbox::Kind::waitingOn}};
         for (const auto &c : cards) {
           SCOPED_TRACE(c.card);
           // The card clicked before has left the brief, so it is opened again and the next card
           // waited for.
           AppState::shared().setMailbox(Mailbox::brief());
           ASSERT_TRUE(waitFor([&] { return find(*w, c.card) != nullptr; }));
           click(*w, find(*w, c.card));
           EXPECT_EQ(AppState::shared().mailbox().kind(), c.kind);
         }
       }},
      {"a meeting row opens its message",
       [&](BriefModel &) {
         QQuickItem *panel = find(*w, "meetingsPanel");
         ASSERT_NE(panel, nullptr);
         const QList<QQuickItem *> rows = allIn(panel, "briefRow");
         // An ASSERT, because rows[0] is used right after it. The live meeting started at 11:55
         // and so comes first.
         ASSERT_EQ(rows.size(), 3);
         EXPECT_EQ(findIn(rows[0], "briefRowTitle")->property("text").toString(), "meet-live");
         click(*w, rows[0]);
         ASSERT_TRUE(waitFor([] { return AppState::shared().selectionList() == QStringList{"meet-live"}; }));
       }},
      {"Write My Brief: busy, then written, each message once",
       [&](BriefModel &m) {
         EXPECT_EQ(text(*w, "aiLine"), "A short summary of what needs you today.");
         shoot(*w, "brief-idle");
         // The delay holds the answer back so that the busy state can be checked and shot. It must
         // outlast the click, the lookups and the screenshot.
         fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "\u2022 Review Rae's draft"}}});
         click(*w, find(*w, "writeBrief"));
         EXPECT_TRUE(m.aiBusy());
         EXPECT_NE(find(*w, "aiBusy"), nullptr);
         shoot(*w, "brief-busy");
         EXPECT_EQ(find(*w, "writeBrief"), nullptr) << "no second brief while one is written";
         ASSERT_TRUE(waitFor([&] { return find(*w, "aiText") != nullptr; }));
         EXPECT_EQ(text(*w, "aiText"), "\u2022 Review Rae's draft");
         // Checked before shootLooks(), which may write the brief again and so add requests.
         EXPECT_EQ(fake_->requests().size(), 1);
         const QStringList lines = lastBriefLines();
         EXPECT_EQ(lines.filter("Rae Quill: Can you review the draft?").size(), 1) << lines.join('\n').toStdString();
         EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size()) << "no message twice";
         shootLooks(*w, "brief-written", [&] {
           for (BriefModel *b : w->window()->findChildren<BriefModel *>()) b->setClock([] { return noon(); });
           if (find(*w, "aiText")) return;  // the same content: the brief is still there
           // A new text scale can drop the written text, so the same answer is scripted and asked
           // for once more.
           fake_->script(QJsonArray{QJsonObject{{"answer", "\u2022 Review Rae's draft"}}});
           click(*w, find(*w, "writeBrief"));
           ASSERT_TRUE(waitFor([&] { return find(*w, "aiText") != nullptr; }));
         });
       }},
      {"a failure shows its text with the button for another try",
       [&](BriefModel &) {
         fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
         click(*w, find(*w, "writeBrief"));
         // The button is gone while a brief is being written, so its return marks the end of the
         // failed request.
         ASSERT_TRUE(waitFor([&] { return find(*w, "writeBrief") != nullptr; }));
         QQuickItem *line = find(*w, "aiLine");
         ASSERT_NE(line, nullptr);
         EXPECT_NE(line->property("text").toString(), "A short summary of what needs you today.");
         EXPECT_FALSE(line->property("text").toString().isEmpty());
         shoot(*w, "brief-failed");
         // name() gives #rrggbb, so the colours are compared without their alpha.
         EXPECT_EQ(line->property("color").value<QColor>().name(), Theme::orange().name());
         fake_->script(QJsonArray{QJsonObject{{"answer", "second try"}}});
         click(*w, find(*w, "writeBrief"));
         ASSERT_TRUE(waitFor([&] { return find(*w, "aiText") != nullptr; }));
         EXPECT_EQ(text(*w, "aiText"), "second try");
       }},
      {"not set up: the hint, no request",
       [&](BriefModel &) {
         Prefs::shared().setAiProvider(AIProvider::openai);
         click(*w, find(*w, "writeBrief"));
         EXPECT_EQ(text(*w, "aiLine"), AIClient::shared().setupHint());
         EXPECT_NE(find(*w, "writeBrief"), nullptr);
         EXPECT_EQ(fake_->requests().size(), 0);
         // SetUp does not run between rows, so the fake has to be put back here for those that
         // follow. The checks above are EXPECTs, so a failure among them does not skip this line.
         useFake();
       }},
      {"markup from the AI is shown as text and fetches nothing",
       [&](BriefModel &) {
         // The address is that of the counting server. If the answer were rendered as rich text,
         // loading the image would show up there as a connection.
         const QString img = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(trap_->serverPort());
         fake_->script(QJsonArray{QJsonObject{{"answer", img}}});
         click(*w, find(*w, "writeBrief"));
         ASSERT_TRUE(waitFor([&] { return find(*w, "aiText") != nullptr; }));
         EXPECT_EQ(text(*w, "aiText"), img);
         EXPECT_EQ(find(*w, "aiText")->property("textFormat").toInt(), 0) << "plain text";
         // Gives a fetch time to arrive; without the wait, a count of zero would prove little.
         QTest::qWait(300);
         EXPECT_EQ(trapHits_, 0);
       }},
      {"with nothing owed or unread, the 20 newest important conversations",
       [&](BriefModel &m) {
         // Changes every row of the table, the planted ones included, directly in the store. The
         // engine is told next, and both counts must reach zero before the brief is asked for.
         ASSERT_TRUE(MailStore::shared().exec(QStringLiteral("UPDATE messages SET seen=1, answered=1")));
         MailEngine::shared().scheduleChange();
         ASSERT_TRUE(waitFor([&] { return m.repliesCount() == 0 && m.unreadCount() == 0; }));
         fake_->script(QJsonArray{QJsonObject{{"answer", "quiet day"}}});
         click(*w, find(*w, "writeBrief"));
         ASSERT_TRUE(waitFor([&] { return find(*w, "aiText") != nullptr; }));
         EXPECT_EQ(lastBriefLines().size(), 20);
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    QTest::qWait(30);
    BriefModel *m = show<BriefModel>(*w, Mailbox::brief());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(find(*w, "briefView"), nullptr);
    // Drops the requests and scripts of the row before, so the counts of requests start from zero.
    fake_->reset();
    r.run(*m);
  }
}

// In dark, every dashboard's controls take the window's colours: none is a
// block of the style's light grey on the dark canvas, and each one's text
// reads on its own fill.
TEST_F(DashboardsWindowTest, ControlsInDarkAreDarkAndTheirTextReads) {
  using quirn::test::commonColour;
  using quirn::test::contrastRatio;
  // Set before the window opens, so its content is built in dark from the start.
  Prefs::shared().setAppearance(AppearanceMode::dark);
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  struct Row {
    const char *name;
    Mailbox mailbox;
    const char *control;
    // A contrast ratio is 1.0 for equal colours and grows from there. A minimum of 1.0 always
    // passes, which is how the box, having no text, is left out of this check.
    double textMinimum;  // against the control's fill
  };
  const QList<Row> rows = {
      {"clean-up period, 30 days", Mailbox::cleanup(), "period30", 4.5},
      {"clean-up period, 90 days", Mailbox::cleanup(), "period90", 4.5},
      {"clean-up period, a year", Mailbox::cleanup(), "period365", 4.5},
      {"clean-up row, Archive All", Mailbox::cleanup(), "rowArchive", 4.5},
      {"clean-up row, box", Mailbox::cleanup(), "senderBox", 1.0},
      {"attachments kind", Mailbox::attachments(), "kindDocuments", 4.5},
      {"attachments search, its hint", Mailbox::attachments(), "attachmentSearch", 3.0},
      {"calendar, Today", Mailbox::calendar(), "todayButton", 4.5},
      {"brief, Write My Brief", Mailbox::brief(), "writeBrief", 4.5},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    AppState::shared().setMailbox(r.mailbox);
    QQuickItem *control = nullptr;
    // The condition also stores the item it finds, so control is set once the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (control = find(*w, QString::fromLatin1(r.control))) != nullptr; }));
    QTest::qWait(200);
    const QImage img = w->window()->grabWindow();
    ASSERT_FALSE(img.isNull());
    const QRect bounds(QPoint(0, 0), img.size());
    // Scene coordinates are used directly as pixels of the image, which holds at a device pixel
    // ratio of 1. toAlignedRect() rounds outwards, so no edge of the control is cut off.
    const QRect area = control->mapRectToScene(QRectF(0, 0, control->width(), control->height())).toAlignedRect();
    // A control can be visible to Qt and still lie outside the window, where there would be no
    // pixels to judge.
    ASSERT_FALSE((area & bounds).isEmpty());
    // What the control lies on: a strip just above it.
    const QColor under = commonColour(img, QRect(area.left(), area.top() - 3, area.width(), 2) & bounds);
    // Taken over the whole control: the fill covers more of it than the strokes of the text do.
    const QColor fill = commonColour(img, area & bounds);
    // The checked segment is filled with the accent on purpose.
    if (!control->property("checked").toBool()) {
      EXPECT_LE(contrastRatio(fill, under), 2.0)
          << "a light block: " << fill.name().toStdString() << " on " << under.name().toStdString();
    }
    // Ends as the strongest contrast of any pixel inside. The soft edges of letters lie nearer the
    // fill, so it is the core of the strokes that decides.
    double text = 1.0;
    // Two pixels less on each side keep the border out; otherwise a bright outline could pass for
    // readable text.
    const QRect inside = (area & bounds).adjusted(2, 2, -2, -2);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        text = std::max(text, contrastRatio(QColor::fromRgb(img.pixel(x, y)), fill));
    EXPECT_GE(text, r.textMinimum) << "its text on " << fill.name().toStdString();
    // True once anything in this test has failed, so after a first failure the images of the later
    // controls are kept as well.
    if (::testing::Test::HasFailure())
      img.save(quirn::test::shotDir() + "/dashboards-dark-controls-" + QString::fromLatin1(r.control) + ".png");
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
}

}  // namespace

#include "test_dashboards_window.moc"
