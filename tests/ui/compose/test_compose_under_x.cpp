// The real quirn program on an X server (Xvfb through xvfb-run): a mailto:
// link opens a compose window, the body is typed with xdotool, a word made
// bold by Ctrl+B and Ctrl+Return sends; after the undo delay the SMTP server has the message,
// which Python's email reads. The test program starts itself again under
// xvfb-run on the xcb platform; that run starts quirn.
#include "model/account.h"
#include "model/app_folder.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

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

XWindow windowNamed(const QString &title) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
  const QString out = QString::fromUtf8(p.readAll());
  const auto id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-fA-F]+)")).match(out);
  const auto number = [&out](const char *label) {
    return QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(out).captured(1).toInt();
  };
  if (!id.hasMatch()) return {};
  return {WId(id.captured(1).toULongLong(nullptr, 16)),
          QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"))};
}

XWindow waitForWindow(const QString &title) {
  for (int i = 0; i < kWait / 100; ++i) {
    const XWindow w = windowNamed(title);
    if (w.id) return w;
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
  EXPECT_EQ(windowNamed(QStringLiteral("Plans for Friday")).id, WId(0)) << "the window stayed after the send";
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

// Every window of that exact title, with its geometry.
QList<XWindow> windowsTitled(const QString &title) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {"search", "--name", "^" + QRegularExpression::escape(title) + "$"});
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
