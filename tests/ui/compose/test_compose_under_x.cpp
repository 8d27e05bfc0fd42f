// The real quirn program on an X server (Xvfb through xvfb-run): a mailto:
// link opens a compose window, the body is typed with xdotool, a word made
// bold by Ctrl+B and Ctrl+Return sends; after the undo delay the SMTP server has the message,
// which Python's email reads. The test program starts itself again under
// xvfb-run on the xcb platform; that run starts quirn.
#include "bench/store_fixture/fixture_gen.h"
#include "model/account.h"
#include "model/app_folder.h"
#include "peers/fake_ai_provider.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "support/under_x.h"
#include "ui/theme/theme_bridge.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;
using namespace quirn::test;

namespace {

constexpr int kWait = 120000;

QString readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct XWindow {
  WId id = 0;
  QRect geometry;
};

// Every mapped window whose title matches the extended regular expression,
// with its geometry: a window is named before it is mapped, and takes no
// focus until then.
QList<XWindow> windowsMatching(const QString &pattern) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {"search", "--name", pattern});
  if (!p.waitForFinished(30000)) return {};
  QList<XWindow> out;
  for (const QString &line : QString::fromUtf8(p.readAll()).split('\n', Qt::SkipEmptyParts)) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {"-id", line.trimmed()});
    if (!info.waitForFinished(10000) || info.exitCode() != 0) continue;
    const QString text = QString::fromUtf8(info.readAll());
    if (!text.contains("Map State: IsViewable")) continue;
    const auto number = [&text](const char *label) {
      return QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(text).captured(1).toInt();
    };
    out << XWindow{WId(line.trimmed().toULongLong()),
                   QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"))};
  }
  return out;
}

// Every mapped window of that exact title.
QList<XWindow> windowsTitled(const QString &title) {
  return windowsMatching("^" + QRegularExpression::escape(title) + "$");
}

XWindow waitForWindow(const QString &title) {
  for (int i = 0; i < kWait / 100; ++i) {
    const QList<XWindow> found = windowsTitled(title);
    if (!found.isEmpty()) return found.first();
    QTest::qWait(100);
  }
  return {};
}

bool xdotool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

void save(const QImage &img, const QString &name) {
  const QString dir = binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + "/" + name + ".png")) << name.toStdString();
}

// The account the runs use: SMTP at the given server, IMAP at a closed port.
Account accountAt(const SMTPServer &smtp) {
  // Nothing listens for IMAP: sending needs only the SMTP server.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost);
  const quint16 imapPort = closed.serverPort();
  closed.close();
  Account account;
  account.id = "x-ann";
  account.email = "ann@example.com";
  account.displayName = "Ann Lee";
  account.username = "ann";
  account.imap = {"127.0.0.1", int(imapPort), ConnectionSecurity::none};
  account.smtp = {smtp.host(), int(smtp.plainPort()), ConnectionSecurity::startTLS};
  return account;
}

QProcessEnvironment quirnEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempRoot() + "/no-session-bus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_XCB_GL_INTEGRATION", "none");
  env.insert("QT_QUICK_BACKEND", "software");
  env.remove(kUnderXRun);
  return env;
}

// The message typed, bolded and sent, in each look; the screenshots are
// named after it.
void sendFromTheRealWindow(AppearanceMode appearance, const QString &look);

TEST(ComposeUnderX, TypedMessageIsSentFromTheRealWindow) {
  if (ranUnderX(900000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const struct {
    AppearanceMode appearance;
    const char *look;
  } looks[] = {{AppearanceMode::light, "light"}, {AppearanceMode::dark, "dark"}};
  for (const auto &row : looks) {
    SCOPED_TRACE(row.look);
    sendFromTheRealWindow(row.appearance, QString::fromLatin1(row.look));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void sendFromTheRealWindow(AppearanceMode appearance, const QString &look) {

  const QString password = "s3cret pass";
  SMTPServer::Options so;
  so.users = QJsonObject{{"ann", password}};
  SMTPServer smtp(so);
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  const QString caFile = tempRoot() + "/smtp-ca.pem";
  {
    QFile f(caFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QSslCertificate &c : smtp.caCertificates()) f.write(c.toPem());
  }
  const Account account = accountAt(smtp);
  ASSERT_TRUE(QDir().mkpath(appSupportDirectory()));
  ASSERT_TRUE(AccountFile::saveTo(appSupportDirectory() + "/accounts.json", {account}));
  Prefs::shared().setUndoSendSeconds(3);
  Prefs::shared().setAppearance(appearance);

  QProcess quirn;
  quirn.setProcessEnvironment(quirnEnvironment());
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(quirnProgram(), {"--account", account.id, "--password-stdin", "--ca-file", caFile,
                               "mailto:Bob Stone <bob@example.org>?subject=Plans for Friday"});
  ASSERT_TRUE(quirn.waitForStarted());
  quirn.write((password + "\n").toUtf8());
  ASSERT_TRUE(quirn.waitForBytesWritten(10000));
  quirn.closeWriteChannel();

  const XWindow main = waitForWindow(QStringLiteral("Quirn"));
  ASSERT_NE(main.id, WId(0)) << "no main window; log:\n" << qPrintable(readAll(logFilePath()));
  const XWindow compose = waitForWindow(QStringLiteral("Plans for Friday"));
  ASSERT_NE(compose.id, WId(0)) << "no compose window; log:\n" << qPrintable(readAll(logFilePath()));
  EXPECT_EQ(compose.geometry.size(), QSize(760, 640));
  QTest::qWait(500);
  save(QGuiApplication::primaryScreen()->grabWindow(compose.id).toImage(), "compose-new-" + look);

  // The link gave a recipient, so the body has the focus.
  const QString id = QString::number(compose.id);
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "380", "300", "click", "1"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lunch at noon suits me"}));
  // The last word made bold by its key.
  ASSERT_TRUE(xdotool({"key", "ctrl+shift+Left"}));
  ASSERT_TRUE(xdotool({"key", "ctrl+b"}));
  ASSERT_TRUE(xdotool({"key", "End"}));
  QTest::qWait(300);
  save(QGuiApplication::primaryScreen()->grabWindow(compose.id).toImage(), "compose-typed-" + look);
  // "Cc / Bcc" at the right of the From row opens both rows.
  const QImage beforeCc = QGuiApplication::primaryScreen()->grabWindow(compose.id).toImage();
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "692", "34", "click", "1"}));
  QImage withCc;
  for (int i = 0; i < kWait / 100; ++i) {
    QTest::qWait(100);
    withCc = QGuiApplication::primaryScreen()->grabWindow(compose.id).toImage();
    if (withCc != beforeCc) break;
  }
  EXPECT_NE(withCc, beforeCc) << "Cc / Bcc changed nothing";
  QTest::qWait(300);
  save(QGuiApplication::primaryScreen()->grabWindow(compose.id).toImage(), "compose-cc-bcc-" + look);
  ASSERT_TRUE(xdotool({"key", "ctrl+Return"}));

  bool sent = false;
  for (int i = 0; i < kWait / 100 && !sent; ++i) {
    QTest::qWait(100);
    sent = smtp.messages().size() == 1;
  }
  ASSERT_TRUE(sent) << "nothing reached the SMTP server; log:\n" << qPrintable(readAll(logFilePath()));
  EXPECT_TRUE(windowsTitled(QStringLiteral("Plans for Friday")).isEmpty()) << "the window stayed after the send";
  const SMTPServer::Message m = smtp.messages().first();
  EXPECT_EQ(m.to, QStringList{"bob@example.org"});
  const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(json.dumps({'to': str(msg['To']), 'subject': str(msg['Subject']), 'from': str(msg['From']),
  'plain': msg.get_body(('plain',)).get_content(), 'html': msg.get_body(('html',)).get_content()}))
)PY";
  const PythonResult py = runPython(script, {}, m.data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  EXPECT_EQ(o["to"].toString(), "Bob Stone <bob@example.org>");
  EXPECT_EQ(o["subject"].toString(), "Plans for Friday");
  EXPECT_TRUE(o["from"].toString().contains("ann@example.com")) << o["from"].toString().toStdString();
  EXPECT_TRUE(o["plain"].toString().startsWith("Lunch at noon suits me")) << o["plain"].toString().toStdString();
  EXPECT_TRUE(o["html"].toString().contains("Lunch at noon suits <b>me</b>")) << o["html"].toString().toStdString();

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
  EXPECT_EQ(quirn.exitCode(), 0);
}

// Ctrl+N with the main window focused; the new window, once it is mapped.
XWindow newMessageFromMain(const XWindow &main, const QList<XWindow> &before) {
  if (!xdotool({"windowfocus", "--sync", QString::number(main.id)})) return {};
  QTest::qWait(300);
  if (!xdotool({"key", "ctrl+n"})) return {};
  for (int i = 0; i < kWait / 100; ++i) {
    for (const XWindow &w : windowsTitled(QStringLiteral("New Message"))) {
      bool known = false;
      for (const XWindow &b : before) known = known || b.id == w.id;
      if (!known) return w;
    }
    QTest::qWait(100);
  }
  return {};
}

// Placement through the real program's windows: with the main window in
// front, the first compose window's left edge is 380 left of the main
// window's middle and its top 340 above it, the next one 24 right and
// lower, and back by a step once one has closed.
TEST(ComposeUnderX, WindowsOpenBesideTheMainWindowInSteps) {
  if (ranUnderX(900000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  SMTPServer smtp{SMTPServer::Options{}};
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  const Account account = accountAt(smtp);
  ASSERT_TRUE(QDir().mkpath(appSupportDirectory()));
  ASSERT_TRUE(AccountFile::saveTo(appSupportDirectory() + "/accounts.json", {account}));
  Prefs::shared().setAppearance(AppearanceMode::light);
  QProcess quirn;
  quirn.setProcessEnvironment(quirnEnvironment());
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(quirnProgram(), {"--account", account.id, "--password-stdin"});
  ASSERT_TRUE(quirn.waitForStarted());
  quirn.write("unused\n");
  ASSERT_TRUE(quirn.waitForBytesWritten(10000));
  quirn.closeWriteChannel();

  const XWindow main = waitForWindow(QStringLiteral("Quirn"));
  ASSERT_NE(main.id, WId(0)) << "no main window; log:\n" << qPrintable(readAll(logFilePath()));
  const QPoint mid = main.geometry.center();

  const XWindow first = newMessageFromMain(main, {});
  ASSERT_NE(first.id, WId(0)) << "Ctrl+N opened nothing; log:\n" << qPrintable(readAll(logFilePath()));
  const XWindow second = newMessageFromMain(main, {first});
  ASSERT_NE(second.id, WId(0));
  EXPECT_EQ(first.geometry, QRect(mid.x() - 380, mid.y() - 340, 760, 640));
  EXPECT_EQ(second.geometry, QRect(mid.x() - 356, mid.y() - 316, 760, 640));

  // The second goes by its Discard button (nothing typed, so no question).
  ASSERT_TRUE(xdotool({"mousemove", "--window", QString::number(second.id), "732", "616", "click", "1"}));
  bool gone = false;
  for (int i = 0; i < kWait / 100 && !gone; ++i) {
    QTest::qWait(100);
    gone = windowsTitled(QStringLiteral("New Message")).size() == 1;
  }
  ASSERT_TRUE(gone) << "Discard did not close the second window";
  const XWindow third = newMessageFromMain(main, {first});
  ASSERT_NE(third.id, WId(0));
  EXPECT_EQ(third.geometry, QRect(mid.x() - 356, mid.y() - 316, 760, 640));

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
}

}  // namespace

namespace {

QString shotDir() {
  const QString dir = binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  return dir;
}

QImage grab(WId id) { return QGuiApplication::primaryScreen()->grabWindow(id).toImage(); }

// Grabs until the window stops changing (late pictures and pages in).
QImage settled(WId id) {
  QImage last = grab(id);
  for (int i = 0; i < kWait / 250; ++i) {
    QTest::qWait(250);
    const QImage now = grab(id);
    if (now == last) return now;
    last = now;
  }
  return last;
}

int distinctColours(const QImage &img) {
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) colours.insert(img.pixel(x, y));
  return int(colours.size());
}

// Pixels of `area` within a few steps of `colour`, the drawn ones only
// (antialiased edges blend into the canvas).
int pixelsNear(const QImage &img, const QRect &area, const QColor &colour) {
  int n = 0;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) < 40)
        ++n;
    }
  return n;
}

// How many pixels of `area` differ between two grabs: a caret's blink
// changes a few dozen, a state of the window thousands.
int differing(const QImage &a, const QImage &b, const QRect &area) {
  int n = 0;
  const QRect r = area.intersected(a.rect()).intersected(b.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// Grabs until `area` differs from `before` in more than `pixels` pixels (a
// caret's blink is not a change of state), then until the window settles;
// the last grab after the time-out else.
QImage changedIn(WId id, const QImage &before, const QRect &area, int pixels) {
  for (int i = 0; i < kWait / 100; ++i) {
    if (differing(grab(id), before, area) > pixels) {
      const QImage now = settled(id);
      if (differing(now, before, area) > pixels) return now;
    }
    QTest::qWait(100);
  }
  return grab(id);
}

// Saved for a person to look at; a blank grab fails.
void saveShot(const QImage &img, const QString &name) {
  EXPECT_TRUE(img.save(shotDir() + "/" + name + ".png")) << name.toStdString();
  EXPECT_EQ(img.size(), QSize(760, 640)) << name.toStdString();
  EXPECT_GT(distinctColours(img), 12) << name.toStdString() << ": the window looks blank";
}

// The first window titled after `pattern` that is not one of `known`.
XWindow newWindowMatching(const QString &pattern, const QList<WId> &known = {}) {
  for (int i = 0; i < kWait / 200; ++i) {
    for (const XWindow &w : windowsMatching(pattern))
      if (!known.contains(w.id)) return w;
    QTest::qWait(200);
  }
  return {};
}

// A key or a click on the window, once X has given it the focus.
bool keyIn(WId id, const QString &key) {
  return xdotool({"windowfocus", "--sync", QString::number(id)}) && xdotool({"key", key});
}
bool clickIn(WId id, int x, int y) {
  return xdotool({"mousemove", "--window", QString::number(id), QString::number(x), QString::number(y), "click", "1"});
}

bool viewable(WId id) {
  QProcess info;
  info.start(QStringLiteral("xwininfo"), {"-id", QString::number(id)});
  return info.waitForFinished(10000) && info.exitCode() == 0 &&
         QString::fromUtf8(info.readAll()).contains("Map State: IsViewable");
}

// The Discard button: the window closes without a question.
bool discard(const XWindow &w) {
  if (!clickIn(w.id, 732, 616)) return false;
  for (int i = 0; i < kWait / 100; ++i) {
    QTest::qWait(100);
    if (!viewable(w.id)) return true;
  }
  return false;
}

// A window of this program that drags files: pressed, it starts a drag of
// `files`; `during` runs in the drag's own event loop every 200 ms until it
// returns true, and then the button is let go over wherever the pointer is.
class FileDragSource : public QRasterWindow {
public:
  QList<QUrl> files;
  std::function<bool()> during;
  bool finished = false;

protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkGray); }
  void mousePressEvent(QMouseEvent *) override {
    auto *mime = new QMimeData;
    mime->setUrls(files);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    QTimer tick;
    tick.setInterval(200);
    QObject::connect(&tick, &QTimer::timeout, this, [this, &tick] {
      if (!during()) return;
      tick.stop();
      xdotool({"mouseup", "1"});
    });
    tick.start();
    drag->exec(Qt::CopyAction);
    finished = true;
  }
};

// One message written in the real window as a person would: the recipient
// picked from the suggestions of a stored contact, a word made bold by its
// key and a picture pasted from another program's clipboard. At the SMTP
// server Python's email finds the recipient, the bold word and the picture
// as a related part that the HTML names by its Content-ID.
TEST(ComposeUnderX, SuggestedRecipientBoldAndPastedPictureGoOutTogether) {
  if (ranUnderX(900000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const QString password = "s3cret pass";
  SMTPServer::Options so;
  so.users = QJsonObject{{"ann", password}};
  SMTPServer smtp(so);
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  const QString caFile = tempRoot() + "/smtp-ca.pem";
  {
    QFile f(caFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QSslCertificate &c : smtp.caCertificates()) f.write(c.toPem());
  }
  const Account account = accountAt(smtp);
  ASSERT_TRUE(QDir().mkpath(appSupportDirectory()));
  ASSERT_TRUE(AccountFile::saveTo(appSupportDirectory() + "/accounts.json", {account}));
  {
    // Contacts as synchronisation stores them; the most written-to first.
    MailStore::ContactCount bob, other;
    bob.addr = "bob@example.org";
    bob.name = "Bob Stone";
    bob.received = 4;
    bob.sent = 3;
    bob.last = 1.7e9;
    other.addr = "bobby@example.net";
    other.name = "Bobby Tables";
    other.received = 1;
    other.last = 1.6e9;
    ASSERT_TRUE(MailStore::shared().addContactCounts({bob, other}));
  }
  Prefs::shared().setUndoSendSeconds(3);
  Prefs::shared().setAppearance(AppearanceMode::light);

  QProcess quirn;
  quirn.setProcessEnvironment(quirnEnvironment());
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(quirnProgram(), {"--account", account.id, "--password-stdin", "--ca-file", caFile,
                               "mailto:?subject=Plans%20for%20Friday"});
  ASSERT_TRUE(quirn.waitForStarted());
  quirn.write((password + "\n").toUtf8());
  ASSERT_TRUE(quirn.waitForBytesWritten(10000));
  quirn.closeWriteChannel();
  const XWindow compose = waitForWindow(QStringLiteral("Plans for Friday"));
  ASSERT_NE(compose.id, WId(0)) << "no compose window; log:\n" << qPrintable(readAll(logFilePath()));
  QTest::qWait(500);
  const QString id = QString::number(compose.id);

  // No recipient yet, so the To row has the focus: the name's start, then
  // Return takes the first suggestion.
  const QImage empty = settled(compose.id);
  ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "bob"}));
  const QImage offered = changedIn(compose.id, empty, QRect(0, 92, 760, 40), 3000);
  saveShot(offered, "compose-suggested-recipient");
  ASSERT_TRUE(xdotool({"key", "Return"}));
  QTest::qWait(500);

  ASSERT_TRUE(clickIn(compose.id, 380, 300));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lunch at noon suits me"}));
  ASSERT_TRUE(xdotool({"key", "ctrl+shift+Left"}));
  ASSERT_TRUE(xdotool({"key", "ctrl+b"}));
  ASSERT_TRUE(xdotool({"key", "End"}));
  // The picture comes from this program's clipboard, served while quirn reads it.
  QImage dot(40, 30, QImage::Format_RGB32);
  dot.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(dot);
  QTest::qWait(300);
  const QImage typed = settled(compose.id);
  ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
  const QImage pasted = changedIn(compose.id, typed, QRect(0, 150, 760, 300), 600);
  saveShot(pasted, "compose-bold-and-picture");
  EXPECT_GT(pixelsNear(pasted, QRect(0, 150, 760, 300), Qt::red), 600) << "no red picture in the body";
  ASSERT_TRUE(xdotool({"key", "ctrl+Return"}));

  bool sent = false;
  for (int i = 0; i < kWait / 100 && !sent; ++i) {
    QTest::qWait(100);
    sent = smtp.messages().size() == 1;
  }
  ASSERT_TRUE(sent) << "nothing reached the SMTP server; log:\n" << qPrintable(readAll(logFilePath()));
  const SMTPServer::Message m = smtp.messages().first();
  EXPECT_EQ(m.to, QStringList{"bob@example.org"});
  const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
html = msg.get_body(('html',))
related = [p for p in msg.walk() if p.get_content_type() == 'multipart/related']
images = [p for p in msg.walk() if p.get_content_maintype() == 'image']
out = {'to': str(msg['To']), 'html': html.get_content(), 'related': len(related), 'images': []}
for p in images:
    data = p.get_content()
    out['images'].append({'cid': (p['Content-ID'] or '').strip('<>'), 'type': p.get_content_type(),
                          'png': data[:8] == b'\x89PNG\r\n\x1a\n',
                          'inRelated': any(p in r.iter_parts() for r in related)})
print(json.dumps(out))
)PY";
  const PythonResult py = runPython(script, {}, m.data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  EXPECT_EQ(o["to"].toString(), "Bob Stone <bob@example.org>");
  const QString html = o["html"].toString();
  EXPECT_TRUE(html.contains("Lunch at noon suits <b>me</b>")) << html.toStdString();
  EXPECT_EQ(o["related"].toInt(), 1) << py.out.toStdString();
  const QJsonArray images = o["images"].toArray();
  ASSERT_EQ(images.size(), 1) << py.out.toStdString();
  const QString cid = images[0].toObject()["cid"].toString();
  EXPECT_TRUE(cid.startsWith("img1-") && cid.endsWith("@quirn")) << cid.toStdString();
  EXPECT_TRUE(html.contains("cid:" + cid)) << html.toStdString();
  EXPECT_EQ(images[0].toObject()["type"].toString(), "image/png");
  EXPECT_TRUE(images[0].toObject()["png"].toBool());
  EXPECT_TRUE(images[0].toObject()["inRelated"].toBool());

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
  EXPECT_EQ(quirn.exitCode(), 0);
}

// With a conversation window in front, a compose window opens in the middle
// of the screen, not beside the main window.
TEST(ComposeUnderX, AReplyFromAConversationWindowOpensCentred) {
  if (ranUnderX(900000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 120;
  o.accounts = 1;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setAppearance(AppearanceMode::light);
  QFile::remove(logFilePath());
  QProcess quirn;
  quirn.setProcessEnvironment(underXEnvironment());
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(quirnProgram(), {});
  ASSERT_TRUE(quirn.waitForStarted());
  const XWindow main = waitForWindow(QStringLiteral("Quirn"));
  ASSERT_NE(main.id, WId(0)) << "no main window; log:\n" << qPrintable(readAll(logFilePath()));
  QTest::qWait(1000);
  ASSERT_TRUE(keyIn(main.id, "Down"));
  QTest::qWait(1000);
  ASSERT_TRUE(keyIn(main.id, "ctrl+shift+o"));
  XWindow conversation;
  for (int i = 0; i < kWait / 200 && !conversation.id; ++i) {
    for (const XWindow &w : windowsMatching("."))
      if (w.id != main.id && w.geometry.size() == QSize(760, 820)) conversation = w;
    if (!conversation.id) QTest::qWait(200);
  }
  ASSERT_NE(conversation.id, WId(0)) << "Ctrl+Shift+O opened no conversation window";
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(conversation.id)}));
  const QImage shown = settled(conversation.id);
  EXPECT_TRUE(shown.save(shotDir() + "/compose-from-conversation-window.png"));
  // The conversation's Reply, first in its toolbar.
  ASSERT_TRUE(clickIn(conversation.id, 32, 24));
  // The conversation's own title may start "Re: " too.
  const XWindow reply = newWindowMatching("^Re: ", {main.id, conversation.id});
  ASSERT_NE(reply.id, WId(0)) << "the conversation window's Reply opened nothing";
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(reply.geometry, QRect(screen.center() - QPoint(380, 320), QSize(760, 640)))
      << "main window at " << main.geometry.x() << "," << main.geometry.y();
  // Not where the main window's first one goes.
  EXPECT_NE(reply.geometry.topLeft(), main.geometry.center() - QPoint(380, 340));
  ASSERT_TRUE(discard(reply));
  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
  EXPECT_EQ(quirn.exitCode(), 0);
}

struct Look {
  const char *name;
  AppearanceMode appearance;
};
const Look kLooks[] = {{"light", AppearanceMode::light}, {"dark", AppearanceMode::dark}};

// Each state of the window in the real program, light and dark: a reply
// with its quote open, a forward, recipients with suggestions, files dragged
// over and dropped, an AI error and the send-later sheet. Each picture is
// checked for what the state draws.
TEST(ComposeUnderX, EachStateOfTheRealWindow) {
  if (ranUnderX(1500000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 300;
  o.accounts = 1;
  const fixture::Result store = fixture::generate(appSupportDirectory(), o);
  ASSERT_TRUE(store.ok);
  ASSERT_FALSE(store.senderNames.isEmpty());
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  const QString files = tempRoot() + "/to-drop";
  ASSERT_TRUE(QDir().mkpath(files));
  QList<QUrl> dropped;
  for (const char *name : {"agenda.pdf", "budget.xlsx"}) {
    QFile f(files + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));
    dropped << QUrl::fromLocalFile(f.fileName());
  }
  ThemeBridge theme(Prefs::shared());

  for (const Look &look : kLooks) {
    SCOPED_TRACE(look.name);
    const QString suffix = QStringLiteral("-") + look.name;
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiBaseURL(fake.base().toString());
    fake.reset();
    QFile::remove(logFilePath());

    QProcess quirn;
    quirn.setProcessEnvironment(underXEnvironment());
    quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quirn.start(quirnProgram(), {});
    ASSERT_TRUE(quirn.waitForStarted());
    const XWindow main = waitForWindow(QStringLiteral("Quirn"));
    ASSERT_NE(main.id, WId(0)) << "no main window; log:\n" << qPrintable(readAll(logFilePath()));
    QTest::qWait(1000);
    // The first conversation, then a reply to it.
    ASSERT_TRUE(keyIn(main.id, "Down"));
    QTest::qWait(1000);
    ASSERT_TRUE(keyIn(main.id, "ctrl+r"));
    const XWindow reply = newWindowMatching("^Re: ");
    ASSERT_NE(reply.id, WId(0)) << "Ctrl+R opened no reply; log:\n" << qPrintable(readAll(logFilePath()));
    const QImage closedQuote = settled(reply.id);
    saveShot(closedQuote, "compose-reply" + suffix);
    // "▸ Quoted text" under the body opens the quote's page, 220 high.
    ASSERT_TRUE(clickIn(reply.id, 60, 505));
    const QImage openQuote = changedIn(reply.id, closedQuote, QRect(0, 250, 760, 280), 4000);
    saveShot(openQuote, "compose-reply-quote" + suffix);
    EXPECT_GT(differing(openQuote, closedQuote, QRect(0, 250, 760, 280)), 4000) << "the quote did not open";
    // In dark too the page lies on light, so its dark text can be read.
    if (look.appearance == AppearanceMode::dark) {
      EXPECT_GT(pixelsNear(openQuote, QRect(30, 300, 700, 120), Qt::white), 30000) << "the quote is not on a light page";
    }
    ASSERT_TRUE(discard(reply));

    ASSERT_TRUE(keyIn(main.id, "ctrl+shift+f"));
    const XWindow forward = newWindowMatching("^Fwd: ");
    ASSERT_NE(forward.id, WId(0)) << "Ctrl+Shift+F opened no forward";
    saveShot(settled(forward.id), "compose-forward" + suffix);
    ASSERT_TRUE(discard(forward));

    // A new message: a typed address becomes a token; a name's start offers suggestions.
    ASSERT_TRUE(keyIn(main.id, "ctrl+n"));
    const XWindow compose = newWindowMatching("^New Message$");
    ASSERT_NE(compose.id, WId(0)) << "Ctrl+N opened nothing";
    QTest::qWait(500);
    const QString id = QString::number(compose.id);
    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "pat@example.org,"}));
    const QImage oneToken = settled(compose.id);
    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", store.senderNames.first().left(3)}));
    const QImage suggested = changedIn(compose.id, oneToken, QRect(0, 92, 760, 40), 3000);
    saveShot(suggested, "compose-suggestions" + suffix);
    // The list opens below the To row, over the subject and format bar.
    EXPECT_GT(differing(suggested, oneToken, QRect(0, 92, 760, 40)), 3000) << "no suggestions shown";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    QTest::qWait(500);

    // Files dragged over the window, then dropped.
    const QImage beforeDrag = settled(compose.id);
    const int accentBefore = pixelsNear(beforeDrag, QRect(0, 0, 760, 14), theme.accent());
    FileDragSource source;
    source.files = dropped;
    source.setGeometry(20, 900, 80, 60);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source, kWait));
    QImage dragging;
    int step = 0;
    source.during = [&] {
      if (step++ == 0) {
        xdotool({"mousemove", QString::number(compose.geometry.x() + 380), QString::number(compose.geometry.y() + 300)});
        return false;
      }
      if (step == 2) {
        xdotool({"mousemove", QString::number(compose.geometry.x() + 390), QString::number(compose.geometry.y() + 310)});
        return false;
      }
      dragging = grab(compose.id);
      return pixelsNear(dragging, QRect(0, 0, 760, 14), theme.accent()) > accentBefore + 40 || step > kWait / 200;
    };
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "60", "930", "mousedown", "1"}));
    for (int i = 0; i < kWait / 100 && !source.finished; ++i) QTest::qWait(100);
    ASSERT_TRUE(source.finished) << "the drag did not end";
    saveShot(dragging, "compose-drop-highlight" + suffix);
    EXPECT_GT(pixelsNear(dragging, QRect(0, 0, 760, 14), theme.accent()), accentBefore + 40)
        << "no dashed highlight along the top";
    source.hide();
    const QImage attached = changedIn(compose.id, beforeDrag, QRect(0, 440, 760, 60), 1500);
    saveShot(attached, "compose-attachments" + suffix);
    // A chip for each file above the AI bar.
    EXPECT_GT(differing(attached, beforeDrag, QRect(0, 440, 760, 60)), 1500) << "the dropped files show nowhere";

    // The AI bar asks the provider, which fails.
    fake.script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"overloaded"})"}}});
    const int orangeBefore = pixelsNear(attached, QRect(0, 400, 760, 240), theme.orange());
    ASSERT_TRUE(clickIn(compose.id, 300, 548));
    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "Thank them warmly"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    bool asked = false;
    for (int i = 0; i < kWait / 100 && !asked; ++i) {
      QTest::qWait(100);
      asked = fake.requests().size() == 1;
    }
    ASSERT_TRUE(asked) << "the AI bar asked no provider";
    QImage failed;
    for (int i = 0; i < kWait / 200; ++i) {
      QTest::qWait(200);
      failed = grab(compose.id);
      if (pixelsNear(failed, QRect(0, 400, 760, 240), theme.orange()) > orangeBefore + 20) break;
    }
    failed = settled(compose.id);
    saveShot(failed, "compose-ai-error" + suffix);
    EXPECT_GT(pixelsNear(failed, QRect(0, 400, 760, 240), theme.orange()), orangeBefore + 20) << "no error shown";

    // Send later: the clock's menu, then its last item opens the sheet.
    ASSERT_TRUE(clickIn(compose.id, 124, 612));
    const QImage menu = changedIn(compose.id, failed, QRect(100, 380, 210, 220), 3000);
    saveShot(menu, "compose-send-later-menu" + suffix);
    ASSERT_TRUE(clickIn(compose.id, 180, 590));
    const QImage sheet = changedIn(compose.id, menu, QRect(220, 130, 320, 380), 8000);
    saveShot(sheet, "compose-send-later" + suffix);
    EXPECT_GT(differing(sheet, menu, QRect(220, 130, 320, 380)), 8000) << "no sheet";
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    QTest::qWait(500);
    ASSERT_TRUE(discard(compose));

    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitCode(), 0);
  }
}

}  // namespace
