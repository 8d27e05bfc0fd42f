// The real quirn program on an X server (Xvfb through xvfb-run), signed into
// Dovecot: a three-message conversation whose middle message is unread is
// clicked open in the list, and imaplib sees \Seen on the server and
// sqlite3 seen=1 in the store; its bodies (too large for the background
// download) reach the cache newest first. A second conversation has a
// message in the archive (no IDLE there, no background download) that
// another client expunged before it was ever fetched: that card alone fails,
// with the reason logged once and shown on its collapsed row. A message
// expunged while its conversation shows leaves the store by the inbox's push
// connection alone. Mark as Spam on the conversation's toolbar puts it in
// Junk on the server once the undo time is over, and the program runs on,
// also through a key typed while the cards' web views show. A conversation
// left within the pause before it counts as read is read at once, on the
// server too, and none of its bodies is fetched. The test program
// starts itself again under xvfb-run; that run starts quirn and drives it
// with xdotool.
#include "model/account.h"
#include "model/app_folder.h"
#include "peers/dovecot_server.h"
#include "peers/python_peer.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

using namespace quirn;
using quirn::test::DovecotServer;

namespace {

constexpr int kWaitMs = 120000;
// Well short of the full pass's interval, so only the push connection can
// have dropped the row.
constexpr int kPushWaitMs = 90000;
// How long a move waits for an undo before it goes to the server.
constexpr int kHoldBackMs = 6000;

bool waitFor(const std::function<bool()> &done, int ms = kWaitMs) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (done()) return true;
    QTest::qWait(100);
  }
  return done();
}

QString sql(const QString &statement) {
  QProcess p;
  p.start("sqlite3", {"-cmd", ".timeout 5000", appSupportDirectory() + "/mail.sqlite", statement});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void save(const QImage &img, const QString &name) {
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + "/" + name + ".png")) << name.toStdString();
}

// Whether the list's row around height `y` has text drawn on it: dark
// pixels (the light look) across the list's column, where the empty list
// has none.
bool rowDrawn(const QImage &img, int y) {
  int dark = 0;
  for (int row = y - 25; row <= y + 10; ++row)
    for (int x = 310; x < 660; ++x)
      if (img.valid(x, row) && qGray(img.pixel(x, row)) < 110) ++dark;
  return dark > 40;
}

// The messages other mail programs left: (mailbox, subject, message id,
// the ids it follows, oldest first, or empty, hours ago, read, attachment
// bytes). The
// attachment puts a message over the background download's size.
const char *kAppend = R"PY(
import email.message, email.utils, imaplib, json, os, sys, time
port, user, password = sys.argv[1:4]
rows = json.loads(sys.stdin.read())
c = imaplib.IMAP4('127.0.0.1', int(port))
c.login(user, password)
for box, subject, mid, chain, hours, seen, extra in rows:
    m = email.message.EmailMessage()
    m['From'] = 'Grace Hopper <grace@example.org>'
    m['To'] = 'Ann <%s@example.com>' % user
    m['Subject'] = subject
    when = time.time() - hours * 3600
    m['Date'] = email.utils.formatdate(when)
    m['Message-ID'] = mid
    if chain:
        m['In-Reply-To'] = chain.split()[-1]
        m['References'] = chain
    m.set_content('Text of %s.' % subject)
    if extra:
        m.add_attachment(os.urandom(extra), maintype='application', subtype='octet-stream', filename='figures.bin')
    typ, _ = c.append(box, '(\\Seen)' if seen else None, imaplib.Time2Internaldate(when), m.as_bytes())
    assert typ == 'OK', typ
c.logout()
)PY";

const char *kExpunge = R"PY(
import imaplib, sys
port, user, password, box, mid = sys.argv[1:6]
c = imaplib.IMAP4('127.0.0.1', int(port))
c.login(user, password)
c.select(box)
typ, data = c.uid('SEARCH', None, 'HEADER', 'Message-ID', mid)
uids = data[0].split()
assert typ == 'OK' and len(uids) == 1, data
c.uid('STORE', uids[0], '+FLAGS', '(\\Deleted)')
c.expunge()
c.logout()
)PY";

// The cached raw files by the Message-ID they hold, each with its change
// time in nanoseconds.
std::map<QString, long long> cachedByMessageID() {
  std::map<QString, long long> out;
  const QDir dir(appSupportDirectory() + "/Bodies");
  for (const QFileInfo &f : dir.entryInfoList(QDir::Files)) {
    QFile file(f.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray head = file.read(4096);
    const qsizetype at = head.indexOf("Message-ID: ");
    if (at < 0) continue;
    const QString mid = QString::fromLatin1(head.mid(at + 12, head.indexOf('\n', at) - at - 12)).trimmed();
    const auto time = std::filesystem::last_write_time(QFile::encodeName(f.filePath()).toStdString());
    out[mid] = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  }
  return out;
}

bool flagOnServer(DovecotServer &server, const QString &user, const QString &password, const QString &subject,
                  const QString &flag) {
  for (const QJsonValue &v : server.peekFolders(user, password, {"INBOX"}).value("INBOX").toArray()) {
    const QJsonObject o = v.toObject();
    if (o.value("subject").toString() == subject) return o.value("flags").toArray().contains(flag);
  }
  return false;
}

// The subjects in each of `folders` on the server.
std::map<QString, QStringList> subjectsOnServer(DovecotServer &server, const QString &user, const QString &password,
                                                const QStringList &folders) {
  std::map<QString, QStringList> out;
  const QJsonObject peeked = server.peekFolders(user, password, folders);
  for (const QString &folder : folders)
    for (const QJsonValue &v : peeked.value(folder).toArray()) out[folder] << v.toObject().value("subject").toString();
  return out;
}

// Pixels of the window's orange, the colour of a card's failure, in the
// part of `img` right of x (right of the reading pane's avatars, which are
// orange too).
int orangePixels(const QImage &img, int fromX) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = fromX; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 220 && c.green() > 90 && c.green() < 140 && c.blue() < 60) ++n;
    }
  return n;
}

// The real program signed into `server` as `user`, in the panels layout
// and the light look, drawn and made active: its main window, or 0. The
// program becoming active asks for a full pass; a click on the list's empty
// part makes it active now, and it stays so, so no such pass is still to
// come. Its SMTP server is a port nobody serves: nothing is sent. Its error
// output is the caller's to read (ViewWarnings).
WId startSignedIn(DovecotServer &server, const QString &user, const QString &password, QProcess &quirn) {
  QTcpServer closed;
  if (!closed.listen(QHostAddress::LocalHost)) return 0;
  Account account;
  account.id = "reader-acct";
  account.email = user + "@example.com";
  account.displayName = "Ann";
  account.username = user;
  account.imap = {server.host(), int(server.imapPort()), ConnectionSecurity::none};
  account.smtp = {"127.0.0.1", int(closed.serverPort()), ConnectionSecurity::none};
  closed.close();
  if (!QDir().mkpath(appSupportDirectory())) return 0;
  if (!AccountFile::saveTo(appSupportDirectory() + "/accounts.json", {account})) return 0;
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setSmartInbox(false);
  QFile::remove(logFilePath());

  quirn.setProcessEnvironment(test::underXEnvironment());
  quirn.start(test::quirnProgram(), {"--account", account.id, "--password-stdin"});
  if (!quirn.waitForStarted()) return 0;
  quirn.write((password + "\n").toUtf8());
  if (!quirn.waitForBytesWritten(10000)) return 0;
  quirn.closeWriteChannel();
  const auto drawn = [] { return test::readText(logFilePath()).contains("quirn: first frame"); };
  if (!waitFor([&] { return quirn.state() != QProcess::Running || drawn(); }) || quirn.state() != QProcess::Running)
    return 0;
  const WId window = test::windowNamed(QStringLiteral("Quirn"));
  if (window == 0) return 0;
  if (!test::xdotool({"mousemove", "--window", QString::number(window), "480", "700", "click", "1"})) return 0;
  return window;
}

TEST(ThreadUnderX, OpeningMarksReadOnTheServerAndAnExpungedMessageFailsAlone) {
  if (test::ranUnderX(900000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  DovecotServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString user = "reader", password = "s3cret pass";
  ASSERT_TRUE(server.addUser(user, password));
  for (const char *box : {"Archive", "Trash"}) ASSERT_TRUE(server.createMailbox(user, box));

  // Conversation A: three in the inbox, the middle one unread, each over
  // the background download's size. Conversation B: its middle message in
  // the archive, which the background download leaves alone; its newest
  // message comes later.
  const auto append = [&](const QJsonArray &rows) {
    return test::runPython(kAppend, {QString::number(server.imapPort()), user, password}, QJsonDocument(rows).toJson());
  };
  const test::PythonResult appended = append({
      QJsonArray{"INBOX", "Quarterly plan", "<a1@example.org>", "", 3, true, 700000},
      QJsonArray{"INBOX", "Re: Quarterly plan", "<a2@example.org>", "<a1@example.org>", 2, false, 700000},
      QJsonArray{"INBOX", "Re: Re: Quarterly plan", "<a3@example.org>", "<a1@example.org> <a2@example.org>", 1, true,
                 700000},
      QJsonArray{"INBOX", "Venue change", "<b1@example.org>", "", 6, true, 0},
      QJsonArray{"Archive", "Re: Venue change", "<b2@example.org>", "<b1@example.org>", 5, true, 0},
  });
  ASSERT_TRUE(appended.ok()) << appended.err.toStdString();

  QProcess quirn;
  test::ViewWarnings warnings(quirn);
  const auto log = [] { return test::readText(logFilePath()); };
  // Active at once: the full pass that activation asks for would drop the
  // archived message expunged below before its conversation is opened.
  const WId window = startSignedIn(server, user, password, quirn);
  ASSERT_NE(window, WId(0)) << "not drawn; log:\n" << qPrintable(log());
  const QString id = QString::number(window);
  const auto shot = [&] { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); };
  ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM messages") == "5"; }))
      << qPrintable(sql("SELECT folder, subject FROM messages")) << "\nlog:\n" << qPrintable(log());
  // B's newest message arrives after that click, so the pass that stores it
  // began after the one the click asked for: once it is stored, no full
  // pass is left to run.
  QJsonArray newest;  // one row: braces around a single array would copy it
  newest.append(
      QJsonArray{"INBOX", "Re: Re: Venue change", "<b3@example.org>", "<b1@example.org> <b2@example.org>", 4, true, 0});
  const test::PythonResult later = append(newest);
  ASSERT_TRUE(later.ok()) << later.err.toStdString();
  // All six are stored, and the background download has taken B's inbox
  // messages and none of A's.
  ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM messages") == "6"; }))
      << qPrintable(sql("SELECT folder, subject FROM messages")) << "\nlog:\n" << qPrintable(log());
  ASSERT_TRUE(waitFor([&] {
    const auto cached = cachedByMessageID();
    return cached.count("<b1@example.org>") && cached.count("<b3@example.org>");
  })) << qPrintable(log());
  EXPECT_EQ(cachedByMessageID().count("<a3@example.org>"), 0u);
  EXPECT_EQ(cachedByMessageID().count("<b2@example.org>"), 0u);
  EXPECT_EQ(sql("SELECT seen FROM messages WHERE subject='Re: Quarterly plan'"), "0");
  // Another client expunges B's middle message before it was ever fetched.
  // Only the next full pass, minutes away, looks at the archive again.
  const test::PythonResult gone = test::runPython(
      kExpunge, {QString::number(server.imapPort()), user, password, "Archive", "<b2@example.org>"});
  ASSERT_TRUE(gone.ok()) << gone.err.toStdString();

  // The window shows the stored rows a moment after the store has them (a
  // change is coalesced, then the list is rebuilt and drawn): a click before
  // that lands on the empty list.
  ASSERT_TRUE(waitFor([&] { return rowDrawn(shot(), 190) && rowDrawn(shot(), 260); }))
      << "the list does not show both conversations";

  // B, the list's second row, first: marking A read asks for a pass, which
  // would learn of the expunge. Its archived message is no longer on the
  // server, and only that card fails; the card is collapsed (read, not the
  // newest), and its row says why.
  const QString failed = QStringLiteral("thread view: a message could not be loaded: This message is no longer on the server.");
  // A click that lands while the list redraws its rows (its messages' bodies
  // were just stored) can be lost: clicked again until the view opened.
  bool failedSeen = false;
  for (int click = 0; click < 3 && !failedSeen; ++click) {
    ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, "480", "260", "click", "1"}));
    failedSeen = waitFor([&] { return log().contains(failed); }, 20000);
  }
  ASSERT_TRUE(failedSeen) << "no load error; log:\n" << qPrintable(log());
  QTest::qWait(3000);  // any other failure of the load would be logged by now
  EXPECT_EQ(log().count(QLatin1String("thread view: a message could not be loaded")), 1) << qPrintable(log());
  const QImage failedCard = shot();
  save(failedCard, "thread-real-expunged-uncached");
  // Still in the store, so its card still shows, with the failure in orange
  // in the reading pane, right of the cards' avatars.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM messages WHERE subject='Re: Venue change'"), "1");
  const int textX = failedCard.width() / 2 + 90;
  EXPECT_GT(orangePixels(failedCard, textX), 40) << "no failure shows in the reading pane";

  // While B shows, its first message is expunged too. Nothing is clicked:
  // the inbox's push connection hears of it and a pass drops the row, long
  // before the next full pass, and the view follows without a fault.
  const test::PythonResult goneWhileShown = test::runPython(
      kExpunge, {QString::number(server.imapPort()), user, password, "INBOX", "<b1@example.org>"});
  ASSERT_TRUE(goneWhileShown.ok()) << goneWhileShown.err.toStdString();
  QElapsedTimer pushed;
  pushed.start();
  ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM messages WHERE subject='Venue change'") == "0"; },
                      kPushWaitMs))
      << "the expunged row stays in the store; log:\n" << qPrintable(log());
  std::printf("expunged on the server to gone from the store %lld ms, nothing clicked\n", pushed.elapsed());
  QTest::qWait(1000);
  ASSERT_EQ(quirn.state(), QProcess::Running) << qPrintable(log());
  save(shot(), "thread-real-expunged-while-shown");

  // A, the newest conversation, is the list's first row.
  QElapsedTimer opened;
  ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, "480", "190", "click", "1"}));
  opened.start();
  ASSERT_TRUE(waitFor([&] { return sql("SELECT seen FROM messages WHERE subject='Re: Quarterly plan'") == "1"; }))
      << "not marked read in the store; log:\n" << qPrintable(log());
  const qint64 readInStore = opened.elapsed();
  ASSERT_TRUE(waitFor([&] { return flagOnServer(server, user, password, "Re: Quarterly plan", "\\Seen"); }))
      << "not marked read on the server";
  const qint64 readOnServer = opened.elapsed();
  // The bodies come newest first, one at a time, each written to the cache
  // as it arrives.
  std::map<QString, long long> cached;
  ASSERT_TRUE(waitFor([&] {
    cached = cachedByMessageID();
    return cached.count("<a1@example.org>") && cached.count("<a2@example.org>") && cached.count("<a3@example.org>");
  })) << "A's bodies were not all fetched; log:\n" << qPrintable(log());
  EXPECT_LT(cached["<a3@example.org>"], cached["<a2@example.org>"]);
  EXPECT_LT(cached["<a2@example.org>"], cached["<a1@example.org>"]);
  QTest::qWait(1000);
  save(shot(), "thread-real-unread-middle-opened");
  std::printf("opened to seen=1 in the store %lld ms, to \\Seen on the server %lld ms (both after the click)\n",
              readInStore, readOnServer);
  EXPECT_EQ(quirn.state(), QProcess::Running) << qPrintable(log());

  // Mark as Spam on the toolbar of A's view: held back for its undo, then
  // moved to Junk on the server, and the list goes on to the next row.
  const QStringList aSubjects = {"Quarterly plan", "Re: Quarterly plan", "Re: Re: Quarterly plan"};
  // Started before the click, so the time measured is never short of what
  // quirn waited.
  QElapsedTimer spammed;
  spammed.start();
  ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, "856", "113", "click", "1"}));
  std::map<QString, QStringList> onServer;
  ASSERT_TRUE(waitFor([&] {
    onServer = subjectsOnServer(server, user, password, {"INBOX", "Junk"});
    // The folders are read one after the other: a move may fall between.
    return onServer["Junk"].size() == aSubjects.size() && onServer["INBOX"].size() == 1;
  })) << "in Junk: " << qPrintable(onServer["Junk"].join(", ")) << "; in the inbox: "
      << qPrintable(onServer["INBOX"].join(", ")) << "\nlog:\n" << qPrintable(log());
  const qint64 inJunk = spammed.elapsed();
  for (const QString &subject : aSubjects) {
    EXPECT_TRUE(onServer["Junk"].contains(subject)) << qPrintable(subject);
    EXPECT_FALSE(onServer["INBOX"].contains(subject)) << qPrintable(subject);
  }
  // Not sent before the undo time was over.
  EXPECT_GE(inJunk, kHoldBackMs);
  std::printf("Mark as Spam to in Junk on the server %lld ms after the click\n", inJunk);
  save(shot(), "thread-real-marked-spam");

  // A key for the list while the cards' web views show: the shortcut checks
  // look through every item of the window, the web engine's own among them.
  ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", id, "key", "j"}));
  QTest::qWait(2000);
  EXPECT_EQ(quirn.state(), QProcess::Running) << qPrintable(log());

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
  EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quirn.exitCode(), 0);
  // Nothing its views did while conversations opened drew a warning.
  EXPECT_TRUE(warnings.lines().isEmpty()) << qPrintable(warnings.lines().join('\n'));
}

// The view's pause before a conversation counts as read: leaving a
// conversation within it marks that conversation read at once, on the server
// as well, and fetches none of its bodies; the conversation the user stays
// on is marked read once the pause is over, and its bodies load.
TEST(ThreadUnderX, LeavingWithinTheReadPauseMarksReadAtOnceAndFetchesNothing) {
  if (test::ranUnderX(600000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  DovecotServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString user = "reader", password = "s3cret pass";
  ASSERT_TRUE(server.addUser(user, password));
  // Two conversations, each with an unread newest message; every message is
  // over the background download's size, so only a view fetches a body.
  const test::PythonResult appended = test::runPython(
      kAppend, {QString::number(server.imapPort()), user, password},
      QJsonDocument(QJsonArray{
                        QJsonArray{"INBOX", "Team offsite", "<c1@example.org>", "", 5, true, 700000},
                        QJsonArray{"INBOX", "Re: Team offsite", "<c2@example.org>", "<c1@example.org>", 4, false,
                                   700000},
                        QJsonArray{"INBOX", "Budget review", "<d1@example.org>", "", 2, true, 700000},
                        QJsonArray{"INBOX", "Re: Budget review", "<d2@example.org>", "<d1@example.org>", 1, false,
                                   700000},
                    })
          .toJson());
  ASSERT_TRUE(appended.ok()) << appended.err.toStdString();

  QProcess quirn;
  test::ViewWarnings warnings(quirn);
  const auto log = [] { return test::readText(logFilePath()); };
  const WId window = startSignedIn(server, user, password, quirn);
  ASSERT_NE(window, WId(0)) << "not drawn; log:\n" << qPrintable(log());
  const QString id = QString::number(window);
  const auto shot = [&] { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); };
  ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM messages") == "4"; }))
      << qPrintable(sql("SELECT folder, subject FROM messages")) << "\nlog:\n" << qPrintable(log());
  ASSERT_TRUE(waitFor([&] { return rowDrawn(shot(), 190) && rowDrawn(shot(), 260); }))
      << "the list does not show both conversations";
  ASSERT_EQ(sql("SELECT COUNT(*) FROM messages WHERE seen=0"), "2");
  ASSERT_TRUE(cachedByMessageID().empty()) << "a body was downloaded in the background";

  // The newest conversation (the list's first row), then at once the second:
  // one xdotool run, so both clicks reach the program together, long before
  // the pause could end.
  ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, "480", "190"}));
  QTest::qWait(500);  // the row takes the hover before it is clicked
  QElapsedTimer clicked;
  clicked.start();
  ASSERT_TRUE(test::xdotool({"click", "1", "mousemove", "--window", id, "480", "260", "click", "1"}));

  // The conversation left is read, in the store and on the server.
  ASSERT_TRUE(waitFor([&] { return sql("SELECT seen FROM messages WHERE subject='Re: Budget review'") == "1"; }))
      << "the conversation left is not marked read; log:\n" << qPrintable(log());
  ASSERT_TRUE(waitFor([&] { return flagOnServer(server, user, password, "Re: Budget review", "\\Seen"); }))
      << "the conversation left is not marked read on the server";
  // The conversation stayed on is read too, not before the pause was over,
  // and its bodies load.
  ASSERT_TRUE(waitFor([&] { return sql("SELECT seen FROM messages WHERE subject='Re: Team offsite'") == "1"; }))
      << "the conversation stayed on is not marked read; log:\n" << qPrintable(log());
  const qint64 stayedRead = clicked.elapsed();
  EXPECT_GE(stayedRead, 450) << "marked read before the pause was over";
  ASSERT_TRUE(waitFor([&] { return flagOnServer(server, user, password, "Re: Team offsite", "\\Seen"); }))
      << "the conversation stayed on is not marked read on the server";
  ASSERT_TRUE(waitFor([&] {
    const auto cached = cachedByMessageID();
    return cached.count("<c1@example.org>") && cached.count("<c2@example.org>");
  })) << "the bodies of the conversation stayed on were not fetched; log:\n" << qPrintable(log());
  // Had the first conversation's pause run its course, its bodies would
  // have come alongside these.
  QTest::qWait(2000);
  const auto cached = cachedByMessageID();
  EXPECT_EQ(cached.count("<d1@example.org>"), 0u) << "a body of the conversation left was fetched";
  EXPECT_EQ(cached.count("<d2@example.org>"), 0u) << "a body of the conversation left was fetched";
  EXPECT_EQ(log().count(QLatin1String("thread view: a message could not be loaded")), 0) << qPrintable(log());
  save(shot(), "thread-real-left-within-the-pause");
  std::printf("clicks to the stayed-on conversation read in the store %lld ms\n", stayedRead);

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
  EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quirn.exitCode(), 0);
  // Nothing its views did while conversations opened drew a warning.
  EXPECT_TRUE(warnings.lines().isEmpty()) << qPrintable(warnings.lines().join('\n'));
}

}  // namespace
