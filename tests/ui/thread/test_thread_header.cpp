// The thread header: subject and count, the tags in their order and only
// where they belong, the unsubscribe link, and the invitation card only for
// a REQUEST carried by the newest message; the real view shows every text
// plain, fetching nothing a subject or label names.
#include "peers/counting_server.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "ui/thread/thread_content.h"
#include "ui/thread/thread_header_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <functional>
#include <memory>

// Two table-driven tests fill a ThreadContent, let a ThreadHeaderModel read it through setContent,
// and compare the model's getters with what each table row expects. The third test gives such a
// model to a real ThreadHeader in a QML window and looks its items up by object name. That test
// also plants the URL of a local counting server in a subject and a label, so an image load by the
// view would show up as a connection.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;

// AddressSanitizer looks this function up by its C name at startup, hence extern "C". The option
// turns off the report for a delete whose size differs from that of the allocation; other checks
// stay on. In a build without the sanitizer nothing calls it.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// The variable exists only to run the lambda during static initialization.
// QtWebEngineQuick::initialize has to come before the application object is created, which is too
// late to arrange inside a test.
const bool webReady = [] {
  QtWebEngineQuick::initialize();
  return true;
}();

// The method goes in exactly as given, so a caller can also test its letter case. The SUMMARY here
// is the title the tests expect back from invitationTitle.
QString invite(const QString &method) {
  return "BEGIN:VCALENDAR\r\nMETHOD:" + method +
         "\r\nBEGIN:VEVENT\r\nUID:ev-1@example.org\r\nSUMMARY:Planning meeting\r\n"
         "DTSTART:20240320T140000Z\r\nDTEND:20240320T150000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Messages built here all have the same date, so the tests tell the newest by its place: it goes
// last in the list given to setMessages.
MailMessage message(const QString &id, const QString &subject) {
  MailMessage m;
  m.id = id;
  m.account = "work";
  m.threadID = "t";
  m.subject = subject;
  m.from = {QString("Carol"), "carol@example.org"};
  m.date = QDateTime(QDate(2024, 3, 14), QTime(10, 0), Qt::UTC);
  return m;
}

// The colour is passed without a leading "#", and std::nullopt, not an empty string, stands for an
// account without nickname.
Account account(const QString &id, const QString &email, const QString &color, const std::optional<QString> &nick) {
  Account a;
  a.id = id;
  a.email = email;
  a.colorHex = color;
  a.nickname = nick;
  return a;
}

TEST(ThreadHeader, WhatTheHeaderShows) {
  const QList<Account> two{account("work", "ann@work.example", "FF8800", QString("Work")),
                           account("home", "ann@home.example", "nothex", std::nullopt)};
  // The two messages differ in subject and labels, so a getter that reads the wrong one of them
  // fails its check.
  MailMessage row = message("m1", "Budget");
  MailMessage latest = message("m2", "Re: Budget");
  latest.labels = {"Finance", "Q3"};
  struct Row {
    const char *name;
    std::function<void(ThreadContent &, ThreadHeaderModel &)> setUp;
    std::function<void(ThreadHeaderModel &)> check;
  } rows[] = {
      {"one message, one account",
       [&](ThreadContent &c, ThreadHeaderModel &h) {
         // No fallback is set in this case, so the subject has to come from the message list
         // itself.
         c.setMessages({row});
         h.setAccounts({two.first()});
       },
       [](ThreadHeaderModel &h) {
         EXPECT_EQ(h.subject(), "Budget");
         EXPECT_EQ(h.countText(), "");
         // The account does have the nickname "Work"; the name stays empty because there is only
         // one account to tell apart.
         EXPECT_EQ(h.accountName(), "");
       }},
      {"two messages, two accounts: subject of the row, labels of the newest",
       [&](ThreadContent &c, ThreadHeaderModel &h) {
         c.setMessages({row, latest});
         // The fallback is the older message. Its subject "Budget" wins over "Re: Budget", while
         // the labels still come from m2.
         c.setFallback(row);
         h.setAccounts(two);
       },
       [](ThreadHeaderModel &h) {
         EXPECT_EQ(h.subject(), "Budget");
         EXPECT_EQ(h.countText(), "2 messages");
         EXPECT_EQ(h.accountName(), "Work");
         EXPECT_EQ(h.accountColor(), QColor("#FF8800"));
         EXPECT_EQ(h.labels(), (QStringList{"Finance", "Q3"}));
       }},
      {"an account without nickname and a colour that does not parse",
       [&](ThreadContent &c, ThreadHeaderModel &h) {
         MailMessage home = row;
         home.account = "home";
         home.category = MailCategory::other;
         c.setMessages({home});
         c.setFallback(home);
         h.setAccounts(two);
       },
       [](ThreadHeaderModel &h) {
         EXPECT_EQ(h.accountName(), "ann@home.example");
         // QColor compares 16-bit channels, so the expected value is built from floats too: 0.17
         // becomes 11141, whereas the nearby hex value 2B would become 43 * 257 = 11051 and not
         // match.
         EXPECT_EQ(h.accountColor(), QColor::fromRgbF(0.17f, 0.43f, 0.95f));
         EXPECT_TRUE(h.other());
       }},
      {"an account that is gone leaves the dot out",
       [&](ThreadContent &c, ThreadHeaderModel &h) {
         MailMessage gone = row;
         // No account in the list has the id "old", so the lookup finds nothing and the name stays
         // empty.
         gone.account = "old";
         c.setMessages({gone});
         c.setFallback(gone);
         h.setAccounts(two);
       },
       [](ThreadHeaderModel &h) { EXPECT_EQ(h.accountName(), ""); }},
      {"empty and blank subjects",
       [&](ThreadContent &c, ThreadHeaderModel &) {
         c.setMessages({message("e", "")});
         c.setFallback(message("e", ""));
       },
       [](ThreadHeaderModel &h) { EXPECT_EQ(h.subject(), "(No subject)"); }},
      {"a subject of spaces stays",
       [&](ThreadContent &c, ThreadHeaderModel &) {
         c.setMessages({message("s", "   ")});
         c.setFallback(message("s", "   "));
       },
       [](ThreadHeaderModel &h) { EXPECT_EQ(h.subject(), "   "); }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Each case gets its own pair, so nothing carries over. The content is declared first and so
    // destroyed last, which keeps the model's pointer to it valid.
    ThreadContent content;
    ThreadHeaderModel header;
    // The model is attached while the content is still empty and setUp fills it afterwards, so the
    // getters must reflect later changes and not a copy taken here.
    header.setContent(&content);
    r.setUp(content, header);
    r.check(header);
  }
}

TEST(ThreadHeader, UnsubscribeAndInvitationsComeFromTheNewest) {
  // The cases cover both sources of an invitation. The lower-case "request" shows that the
  // method's letter case does not matter, and the text cut off after METHOD:REQUEST shows that
  // finding the method alone is not enough for a card.
  struct Row {
    const char *name;
    bool bulk;
    std::optional<QString> unsubscribe;
    // Calendar text kept on the message itself, as opposed to parsedInvite, which arrives with a
    // parsed body.
    std::optional<QString> storedInvite;
    std::optional<QString> parsedInvite;
    // Moves the stored invitation from m2 to m1, where it must not produce a card.
    bool onEarlier;
    bool link;
    bool card;
  } rows[] = {
      {"bulk with a link", true, QString("<https://x.example/u>"), {}, {}, false, true, false},
      {"bulk without a link", true, {}, {}, {}, false, false, false},
      {"ordinary mail with a link", false, QString("<https://x.example/u>"), {}, {}, false, false, false},
      {"a stored REQUEST", false, {}, invite("REQUEST"), {}, false, false, true},
      {"a parsed REQUEST", false, {}, {}, invite("request"), false, false, true},
      {"a CANCEL", false, {}, invite("CANCEL"), {}, false, false, false},
      {"text that does not parse", false, {}, QString("BEGIN:VCALENDAR\r\nMETHOD:REQUEST"), {}, false, false, false},
      {"a REQUEST on an earlier message only", false, {}, invite("REQUEST"), {}, true, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    MailMessage earlier = message("m1", "Meet");
    MailMessage latest = message("m2", "Meet");
    latest.isBulk = r.bulk;
    latest.listUnsubscribe = r.unsubscribe;
    (r.onEarlier ? earlier : latest).calendarInvite = r.storedInvite;
    ThreadContent content;
    content.setMessages({earlier, latest});
    if (r.parsedInvite) {
      ParsedMessage p;
      p.invite = r.parsedInvite;
      // Bodies are filed by message id, so this must be the id of the newest message for the
      // invitation to count.
      content.setParsed("m2", p);
    }
    ThreadHeaderModel header;
    header.setContent(&content);
    EXPECT_EQ(header.canUnsubscribe(), r.link);
    EXPECT_EQ(header.hasInvitation(), r.card);
    // Without a card both variants must be invalid, not merely hold a default value: a QVariant
    // wrapping an empty MailMessage would still be valid and fail here.
    EXPECT_EQ(header.invitationValue().isValid(), r.card);
    EXPECT_EQ(header.invitationMessage().isValid(), r.card);
    if (r.card) {
      EXPECT_EQ(header.invitationMessage().value<MailMessage>().id, "m2");
      EXPECT_EQ(header.invitationTitle(), "Planning meeting");
      EXPECT_FALSE(header.invitationTime().isEmpty());
    }
  }
}

TEST(ThreadHeaderView, PlainTextAndTheCard) {
  test::CountingServer counter;
  // Qt Quick's automatic text format would take a string with this tag for rich text and load the
  // image, which the server would count.
  const QString img = QString("<img src=http://127.0.0.1:%1/x>").arg(counter.httpPort());
  MailMessage row = message("m1", "Lunch " + img);
  row.category = MailCategory::other;
  MailMessage latest = message("m2", "Re: Lunch");
  latest.labels = {"Friends", img};
  latest.calendarInvite = invite("REQUEST");
  ThreadContent content;
  content.setMessages({row, latest});
  content.setFallback(row);
  ThreadHeaderModel header;
  // Two accounts are needed for the account tag checked below; with one the model gives no name.
  header.setAccounts({account("work", "ann@work.example", "FF8800", QString("Work")),
                      account("home", "ann@home.example", "3366FF", std::nullopt)});
  header.setContent(&content);

  QQmlEngine engine;
  // The QML modules are linked into the test binary, so the engine has to search its resources for
  // them.
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  // headerModel is a required property, so creation fails unless it is among the initial
  // properties. The URL only names the inline source and need not exist.
  component.setData("import QtQuick\nimport Quirn.Theme\nimport Quirn.Thread\n"
                    "Window { id: win; width: 560; height: 320; visible: true; color: Theme.canvasColor\n"
                    "  required property ThreadHeaderModel headerModel\n"
                    "  ThreadHeader { x: 16; y: 16; width: 528; model: win.headerModel } }",
                    QUrl("qrc:/header-test.qml"));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    // The caller owns the created object, hence the unique_ptr. A root that is not a window makes
    // the cast null and stops the test at the next assertion.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{"headerModel", QVariant::fromValue(&header)}})));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QQuickItem *subject = window->findChild<QQuickItem *>("threadSubject");
    ASSERT_TRUE(subject);
    // The text property holds the tag literally however it is drawn, so this shows only that the
    // subject arrived unchanged; the connection count covers the rendering.
    EXPECT_EQ(subject->property("text").toString(), "Lunch " + img);
    EXPECT_TRUE(window->findChild<QQuickItem *>("invitationCard")->isVisible());
    QQuickItem *inviteTitle = window->findChild<QQuickItem *>("inviteTitle");
    ASSERT_TRUE(inviteTitle);
    EXPECT_EQ(inviteTitle->property("text").toString(), "Planning meeting");
    QQuickItem *accept = window->findChild<QQuickItem *>("inviteAccept");
    ASSERT_TRUE(accept);
    EXPECT_TRUE(accept->isVisible()) << "answers in place of the old read-only card";
    EXPECT_TRUE(window->findChild<QQuickItem *>("accountTag")->isVisible());
    EXPECT_TRUE(window->findChild<QQuickItem *>("otherPill")->isVisible());
    const QString dir = test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    window->grabWindow().save(dir + QString("/thread-header-%1.png").arg(dark ? "dark" : "light"));
  }
  // Prefs::shared is one object for the whole process, so the dark setting would otherwise reach
  // later tests.
  Prefs::shared().setAppearance(AppearanceMode::light);
  // Images load asynchronously. Running the event loop for half a second gives a wrongly started
  // fetch time to connect before the count is read.
  QTest::qWait(500);
  EXPECT_EQ(counter.connections(), 0);
}

} // namespace
