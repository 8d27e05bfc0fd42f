// New mail through the real program, on an X server (the test starts itself
// again under xvfb-run) with a bus of its own: messages APPENDed to Dovecot
// by imaplib reach quirn's sync over IDLE, then its presenter, then
// python3-dbusmock's notification daemon; a code lands on the clipboard
// (read back with xclip) and shows in the alert panel, which stays while the
// pointer is over it; the daemon's responses reach the server; quitting
// withdraws the notifications. Prints the APPEND-to-Notify figures.
#include "model/account.h"
#include "platform/intents_adaptor.h"
#include "platform/single_instance.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "support/mock_notification_daemon.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

#include <xcb/xcb.h>

using namespace quirn;
using namespace quirn::test;

namespace {

constexpr const char *kInnerRun = "QUIRN_TEST_NEW_MAIL_UNDER_X";

bool waitFor(const std::function<bool()> &done, int ms, int stepMs = 200) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(stepMs);
  }
  return done();
}

QString run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The program's windows of a size that are mapped, as X ids.
QList<quint32> mappedWindows(int width, int height) {
  static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)\\+"));
  QList<quint32> out;
  for (const QString &l : run("xwininfo", {"-root", "-tree"}).split(u'\n')) {
    const auto m = line.match(l);
    if (!m.hasMatch() || m.captured(2).toInt() != width || m.captured(3).toInt() != height) continue;
    if (run("xwininfo", {"-id", m.captured(1)}).contains(QLatin1String("Map State: IsViewable")))
      out << quint32(m.captured(1).toULongLong(nullptr, 16));
  }
  return out;
}
bool panelShown() { return !mappedWindows(460, 230).isEmpty(); }

// The main window: a mapped "Quirn" window of a window's size.
quint32 mainWindow() {
  static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Quirn\": .*\\s(\\d+)x(\\d+)\\+"));
  for (const QString &l : run("xwininfo", {"-root", "-tree"}).split(u'\n')) {
    const auto m = line.match(l);
    if (!m.hasMatch() || m.captured(2).toInt() < 600 || m.captured(3).toInt() < 400) continue;
    if (run("xwininfo", {"-id", m.captured(1)}).contains(QLatin1String("Map State: IsViewable")))
      return quint32(m.captured(1).toULongLong(nullptr, 16));
  }
  return 0;
}

bool xdotool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Whether one of Dovecot's imap processes serves `user` in IDLE.
bool inIdle(const QString &user) {
  for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f("/proc/" + pid + "/cmdline");
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray title = f.readAll();
    if (title.startsWith("dovecot/imap ") && title.contains("[" + user.toUtf8() + " ") && title.contains(" IDLE]"))
      return true;
  }
  return false;
}

// The whole X screen's text as tesseract reads it from a grab (xcb), or
// empty when the grab fails.
QString screenText() {
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return {};
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  const xcb_screen_t *screen = it.data;
  QImage image;
  if (xcb_get_image_reply_t *reply = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                           screen->height_in_pixels, ~0u),
          nullptr)) {
    if (reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= int(screen->width_in_pixels) * screen->height_in_pixels * 4)
      image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                     QImage::Format_RGB32)
                  .copy();
    free(reply);
  }
  xcb_disconnect(c);
  if (image.isNull()) return {};
  const QString shot = QDir::temp().filePath(QStringLiteral("new-mail-flow-%1.png").arg(QCoreApplication::applicationPid()));
  if (!image.save(shot)) return {};
  const QString text = run(QStringLiteral("tesseract"), {shot, QStringLiteral("stdout")});
  QFile::remove(shot);
  return text.simplified();
}

// The id the daemon answered the Notify at `index` of its calls with: the
// one it replaced, else the next of its count from 1.
uint notificationID(const QList<MockNotificationDaemon::Call> &notifies, qsizetype index) {
  uint next = 1;
  for (qsizetype i = 0; i < notifies.size(); ++i) {
    const uint replaced = notifies[i].args.value(1).toUInt();
    const uint id = replaced ? replaced : next++;
    if (i == index) return id;
  }
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QString loadAverage() {
  QFile f("/proc/loadavg");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(' ', 0, 2) : QString();
}

// Outside the X server: runs `test` again under xvfb-run and checks that
// run; true. Inside: false, and the test goes on.
bool rerunUnderX(const char *test) {
  if (qgetenv(kInnerRun) == "1") return false;
  const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  EXPECT_FALSE(xvfbRun.isEmpty()) << "xvfb-run (Debian xvfb) is not installed";
  const bool xclip = !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
  EXPECT_TRUE(xclip) << "xclip is not installed";
  if (xvfbRun.isEmpty() || !xclip) return true;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kInnerRun, "1");
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":suppressions=" + sourceDir() +
                                 "/tests/ui/list/x11_asan.supp");
  QProcess inner;
  inner.setProcessEnvironment(env);
  inner.setProcessChannelMode(QProcess::ForwardedChannels);
  inner.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                        QStringLiteral("--gtest_filter=") + test});
  EXPECT_TRUE(inner.waitForStarted());
  EXPECT_TRUE(inner.waitForFinished(900000)) << "the run under xvfb-run did not end";
  EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(inner.exitCode(), 0) << "the run under xvfb-run failed (its output is above)";
  return true;
}

class NewMailFlow : public ::testing::Test {
 protected:
  const QString password = "s3cret pass";
  QString user;
  QString home;
  Account account;
  std::unique_ptr<DovecotServer> server;
  std::unique_ptr<SMTPServer> smtp;

  void TearDown() override {
    if (!HasFailure() || home.isEmpty()) return;
    QFile log(home + "/data/Quirn/quirn.log");
    if (log.open(QIODevice::ReadOnly)) std::cerr << "quirn.log:\n" << log.readAll().right(6000).toStdString() << "\n";
  }

  void prepare() {
    user = "flow" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(server->addUser(user, password));
    for (const char *box : {"Archive", "Trash", "Staging"}) ASSERT_TRUE(server->createMailbox(user, box));
    home = freshDir(user);
    for (const char *d : {"data/Quirn", "config/Quirn", "cache", "runtime"}) ASSERT_TRUE(QDir().mkpath(home + "/" + d));
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    account.id = "flow-acct";
    account.email = user + "@example.com";
    account.displayName = "Ann";
    account.username = user;
    account.imap = {server->host(), int(server->imapPort()), ConnectionSecurity::none};
    SMTPServer::Options o;
    o.users = QJsonObject{{user, password}};
    o.authRequireTLS = false;
    smtp = std::make_unique<SMTPServer>(o);
    ASSERT_TRUE(smtp->isRunning()) << smtp->error().toStdString();
    account.smtp = {smtp->host(), int(smtp->plainPort()), ConnectionSecurity::none};
    ASSERT_TRUE(AccountFile::saveTo(home + "/data/Quirn/accounts.json", {account}));
  }

  std::unique_ptr<QProcess> launch(const QString &bus) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    env.remove(kInnerRun);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QUIRN_BINARY, {"--account", account.id, "--password-stdin"});
    EXPECT_TRUE(p->waitForStarted(10000));
    p->write((password + "\n").toUtf8());
    EXPECT_TRUE(p->waitForBytesWritten(10000));
    p->closeWriteChannel();
    return p;
  }

  // imaplib, as another mail program: APPENDs each (subject, text) to the
  // mailbox, dated now, from its own sender.
  void append(const QString &mailbox, const QList<std::pair<QString, QString>> &messages) {
    QStringList args = {QString::number(server->imapPort()), user, password, mailbox};
    for (const auto &[subject, text] : messages) args << subject << text;
    const PythonResult r = runPython(R"(
import email.message, email.utils, imaplib, sys, time
port, user, password, box = sys.argv[1:5]
rest = sys.argv[5:]
c = imaplib.IMAP4('127.0.0.1', int(port))
c.login(user, password)
for i in range(0, len(rest), 2):
    m = email.message.EmailMessage()
    m['From'] = 'Grace Hopper <grace%d@example.org>' % i
    m['To'] = 'Ann <ann@example.com>'
    m['Subject'] = rest[i]
    m['Date'] = email.utils.formatdate()
    m['Message-ID'] = email.utils.make_msgid()
    m.set_content(rest[i + 1])
    typ, _ = c.append(box, None, imaplib.Time2Internaldate(time.time()), m.as_bytes())
    assert typ == 'OK'
c.logout()
)",
                                     args);
    ASSERT_TRUE(r.ok()) << r.err.toStdString();
  }

  // One COPY of a whole mailbox into the inbox: the messages arrive together.
  void copyAllToInbox(const QString &mailbox) {
    const PythonResult r = runPython(R"(
import imaplib, sys
port, user, password, box = sys.argv[1:5]
c = imaplib.IMAP4('127.0.0.1', int(port))
c.login(user, password)
c.select(box)
typ, _ = c.copy('1:*', 'INBOX')
assert typ == 'OK'
c.logout()
)",
                                     {QString::number(server->imapPort()), user, password, mailbox});
    ASSERT_TRUE(r.ok()) << r.err.toStdString();
  }

  QString sql(const QString &statement) const {
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", home + "/data/Quirn/mail.sqlite", statement});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  QJsonArray rowsIn(const QString &folder) const {
    return server->peekFolders(user, password, {folder}).value(folder).toArray();
  }
  bool inFolder(const QString &folder, const QString &subject, const QString &flag = {}) const {
    for (const QJsonValue &v : rowsIn(folder)) {
      const QJsonObject o = v.toObject();
      if (o.value("subject").toString() != subject) continue;
      if (flag.isEmpty() || o.value("flags").toArray().contains(flag)) return true;
    }
    return false;
  }
};

TEST_F(NewMailFlow, FromDovecotToTheDesktop) {
  if (rerunUnderX("NewMailFlow.FromDovecotToTheDesktop")) return;

  server = std::make_unique<DovecotServer>();
  ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
  prepare();
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection probe = bus.connect("probe-" + user);
  MockNotificationDaemon daemon(bus, "body body-markup actions inline-reply");
  ASSERT_TRUE(daemon.waitUntilOnBus(probe));
  const auto notifies = [&] { return daemon.callsOf(probe, "Notify"); };

  auto app = launch(bus.address());
  ASSERT_TRUE(waitFor([&] { return mainWindow() != 0 || app->state() != QProcess::Running; }, 120000));
  ASSERT_EQ(app->state(), QProcess::Running);
  // The first pass announces nothing; it is over once the folders are stored.
  ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM folders WHERE role='archive'") == "1"; }, 120000));
  // Away from the program (focus on the root window): the panel alone does
  // not announce mail to an application that is not in front.
  ASSERT_TRUE(xdotool({"mousemove", "5", "795"}));
  const quint32 root = run("xwininfo", {"-root"}).section("Window id: ", 1).section(' ', 0, 0).toUInt(nullptr, 16);
  ASSERT_NE(root, 0u);
  ASSERT_TRUE(xdotool({"windowfocus", QString::number(root)}));
  // New mail reaches the program by IDLE on the inbox: wait until its push
  // connection is in it (Dovecot's process titles say so).
  ASSERT_TRUE(waitFor([&] { return inIdle(user); }, 120000)) << "the push connection never went into IDLE";

  // Three important messages, one APPEND at a time: one Notify each, with
  // the sender, the subject and the text.
  std::vector<double> toNotify;
  const QStringList subjects = {"Flow one", "Flow two", "Flow three"};
  for (int i = 0; i < subjects.size(); ++i) {
    SCOPED_TRACE(subjects[i].toStdString());
    QElapsedTimer t;
    t.start();
    append("INBOX", {{subjects[i], "See you at one & bring the charts."}});
    ASSERT_TRUE(waitFor([&] { return notifies().size() >= i + 1; }, 90000, 20))
        << qPrintable(daemon.calls()) << "\nin the store: " << qPrintable(sql("SELECT subject, category, seen FROM messages"))
        << "\npanel shown: " << panelShown();
    toNotify.push_back(double(t.elapsed()));
  }
  QList<MockNotificationDaemon::Call> calls = notifies();
  ASSERT_EQ(calls.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].args[0].toString(), "Quirn");
    EXPECT_EQ(calls[i].args[3].toString(), "Grace Hopper");
    EXPECT_EQ(calls[i].args[4].toString(), subjects[i] + "\nSee you at one &amp; bring the charts.");
    const QStringList actions = calls[i].args[5].toStringList();
    EXPECT_TRUE(actions.contains("ARCHIVE") && actions.contains("READ") && actions.contains("inline-reply"))
        << actions.join(',').toStdString();
    EXPECT_EQ(calls[i].args[6].toMap().value("category").toString(), "email.arrived");
  }
  std::printf("APPEND on Dovecot to Notify: %.0f ms median of %zu (%.0f, %.0f, %.0f), load %s\n", median(toNotify),
              toNotify.size(), toNotify[0], toNotify[1], toNotify[2], qPrintable(loadAverage()));

  // Five at once (one COPY): three notifications, the first three.
  append("Staging", {{"Batch a", "a"}, {"Batch b", "b"}, {"Batch c", "c"}, {"Batch d", "d"}, {"Batch e", "e"}});
  copyAllToInbox("Staging");
  ASSERT_TRUE(waitFor([&] { return notifies().size() >= 6; }, 90000)) << qPrintable(daemon.calls());
  // The whole batch was announced together: no fourth one comes after.
  QThread::sleep(3);
  calls = notifies();
  ASSERT_EQ(calls.size(), 6);
  QStringList batch;
  for (int i = 3; i < 6; ++i) batch << calls[i].args[4].toString().section('\n', 0, 0);
  batch.sort();
  EXPECT_EQ(batch, (QStringList{"Batch a", "Batch b", "Batch c"}));

  // A code: on the clipboard, in the panel, and no notification.
  append("INBOX", {{"Your sign-in code", "Use 482913 to sign in."}});
  QString clipboard;
  EXPECT_TRUE(waitFor([&] {
    clipboard = run("xclip", {"-o", "-selection", "clipboard"}).trimmed();
    return clipboard == "482913";
  }, 90000)) << clipboard.toStdString();
  ASSERT_TRUE(waitFor(panelShown, 60000));
  EXPECT_EQ(notifies().size(), 6);

  // The pointer over the panel holds it past its 8 s; after it leaves the
  // panel goes, and not at once (4 s).
  ASSERT_TRUE(xdotool({"mousemove", "640", "100"}));
  QThread::sleep(12);
  EXPECT_TRUE(panelShown()) << "the panel left while the pointer was over it";
  ASSERT_TRUE(xdotool({"mousemove", "640", "600"}));
  QElapsedTimer left;
  left.start();
  ASSERT_TRUE(waitFor([] { return !panelShown(); }, 60000)) << "the panel stayed after the pointer left";
  EXPECT_GE(left.elapsed(), 3000) << "the panel left before its 4 s";

  // Responses from the daemon (ids as it gave them, from 1).
  ASSERT_TRUE(daemon.emitSignal(probe, "ActionInvoked", "us", {QVariant::fromValue(1u), QString("ARCHIVE")}));
  ASSERT_TRUE(daemon.emitSignal(probe, "ActionInvoked", "us", {QVariant::fromValue(2u), QString("READ")}));
  EXPECT_TRUE(waitFor([&] { return inFolder("Archive", "Flow one"); }, 120000, 500)) << "archived on the server";
  EXPECT_TRUE(waitFor([&] { return inFolder("INBOX", "Flow two", "\\Seen"); }, 120000, 500)) << "read on the server";
  EXPECT_TRUE(inFolder("INBOX", "Flow three"));
  EXPECT_FALSE(inFolder("INBOX", "Flow three", "\\Seen"));

  // A typed reply: sent after the undo delay, its text as typed.
  ASSERT_TRUE(daemon.emitSignal(probe, "NotificationReplied", "us", {QVariant::fromValue(3u), QString(" ok\n")}));
  ASSERT_TRUE(waitFor([&] { return !smtp->messages().isEmpty(); }, 120000, 500)) << "no reply reached the SMTP peer";
  const PythonResult parsed = runPython(R"(
import email, email.policy, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(m['Subject'])
print(repr(m.get_body(('plain',)).get_content()[:3]))
)",
                                        {}, smtp->messages().value(0).data);
  ASSERT_TRUE(parsed.ok()) << parsed.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(parsed.out).trimmed(), "Re: Flow three\n' ok'");
  EXPECT_EQ(smtp->messages().size(), 1);

  // Quitting withdraws what is left of ours: only this process could act on it.
  const quint32 window = mainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(window), "key", "ctrl+q"}));
  ASSERT_TRUE(app->waitForFinished(120000)) << "quirn did not end";
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_GE(daemon.callsOf(probe, "CloseNotification").size(), 1) << qPrintable(daemon.calls());
}


// The daemon's responses through the real program: each row emits one
// response for one notification quirn posted, then checks what the main
// window, the server and the program show. The daily brief's notice comes
// from a second start, after a first one stored a message for it to count.
TEST_F(NewMailFlow, ResponsesReachTheMainWindow) {
  if (rerunUnderX("NewMailFlow.ResponsesReachTheMainWindow")) return;

  server = std::make_unique<DovecotServer>();
  ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
  prepare();
  const QString settingsFile = home + "/config/Quirn/Quirn.conf";
  {
    QSettings conf(settingsFile, QSettings::IniFormat);
    conf.setValue("briefEnabled", false);
  }
  append("INBOX", {{"Earlier note", "Left from the week before."}});
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection probe = bus.connect("probe-" + user);
  MockNotificationDaemon daemon(bus, "body body-markup actions inline-reply");
  ASSERT_TRUE(daemon.waitUntilOnBus(probe));
  const auto notifies = [&] { return daemon.callsOf(probe, "Notify"); };
  const auto quit = [&](QProcess &app) {
    const quint32 window = mainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(window), "key", "ctrl+q"}));
    ASSERT_TRUE(app.waitForFinished(120000)) << "quirn did not end";
    EXPECT_EQ(app.exitCode(), 0);
  };
  {
    auto first = launch(bus.address());
    ASSERT_TRUE(waitFor([&] { return mainWindow() != 0 || first->state() != QProcess::Running; }, 120000));
    ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM messages WHERE subject='Earlier note'") == "1"; }, 120000));
    quit(*first);
  }
  {
    // The brief from the first check of the next start on.
    QSettings conf(settingsFile, QSettings::IniFormat);
    conf.setValue("briefEnabled", true);
    conf.setValue("briefHour", 0);
    conf.setValue("lastBrief", 0.0);
  }

  auto app = launch(bus.address());
  ASSERT_TRUE(waitFor([&] { return mainWindow() != 0 || app->state() != QProcess::Running; }, 120000));
  ASSERT_EQ(app->state(), QProcess::Running);
  ASSERT_TRUE(xdotool({"mousemove", "5", "795"}));
  const quint32 root = run("xwininfo", {"-root"}).section("Window id: ", 1).section(' ', 0, 0).toUInt(nullptr, 16);
  ASSERT_NE(root, 0u);
  ASSERT_TRUE(xdotool({"windowfocus", QString::number(root)}));
  ASSERT_TRUE(waitFor([&] { return inIdle(user); }, 120000)) << "the push connection never went into IDLE";
  append("INBOX", {{"Reply one", "Lunch moved to the north room."},
                   {"Reply two", "The slides are attached."},
                   {"Reply three", "Call me after four."}});

  // The notification of each subject (or of the brief), by the daemon's id.
  const auto idOf = [&](const QString &target) -> uint {
    const QList<MockNotificationDaemon::Call> calls = notifies();
    for (qsizetype i = 0; i < calls.size(); ++i) {
      const bool brief = calls[i].args.value(3).toString() == "Your brief for today";
      if (target == "brief" ? brief : !brief && calls[i].args.value(4).toString().section('\n', 0, 0) == target)
        return notificationID(calls, i);
    }
    return 0;
  };
  for (const QString &target : {"Reply one", "Reply two", "Reply three", "brief"})
    ASSERT_TRUE(waitFor([&] { return idOf(target) != 0; }, 120000))
        << target.toStdString() << " was not posted:\n" << qPrintable(daemon.calls());
  ASSERT_TRUE(waitFor([] { return !panelShown(); }, 60000)) << "the alert panel stayed";
  const auto seen = [&](const QString &subject) { return inFolder("INBOX", subject, "\\Seen"); };
  // An intent the program answers on its GUI thread: the responses the
  // daemon emitted before it have been handled by then.
  const auto answers = [&] {
    const QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::kService, SingleInstance::kPath,
                                                             IntentsAdaptor::kInterface, "UnreadCount");
    return probe.call(call, QDBus::Block, 60000).type() == QDBusMessage::ReplyMessage;
  };

  struct Row {
    const char *name;
    QString target;  // a subject, or "brief"
    QStringList actions;
    std::function<void()> before;
    std::function<void()> check;
  };
  const QList<Row> rows = {
      {"a message deleted meanwhile: nothing happens", "Reply three", {"default", "READ", "ARCHIVE"},
       [&] {
         const PythonResult r = runPython(R"(
import imaplib, sys
port, user, password = sys.argv[1:4]
c = imaplib.IMAP4('127.0.0.1', int(port))
c.login(user, password)
c.select('INBOX')
typ, found = c.search(None, 'SUBJECT', '"Reply three"')
assert typ == 'OK' and found[0]
c.store(found[0].decode().replace(' ', ','), '+FLAGS', '\\Deleted')
c.expunge()
c.logout()
)",
                                          {QString::number(server->imapPort()), user, password});
         ASSERT_TRUE(r.ok()) << r.err.toStdString();
         ASSERT_TRUE(waitFor([&] { return sql("SELECT COUNT(*) FROM messages WHERE subject='Reply three'") == "0"; },
                             120000))
             << "the expunge never reached the program";
         // The window drops the row a moment after the store: only then can
         // the check after the responses tell a row brought back.
         ASSERT_TRUE(waitFor([&] { return !screenText().contains("Reply three"); }, 120000, 1000))
             << "the window still shows the expunged message";
       },
       [&] {
         ASSERT_TRUE(answers()) << "quirn stopped answering after the responses";
         EXPECT_TRUE(rowsIn("Archive").isEmpty());
         EXPECT_FALSE(screenText().contains("Reply three"));
       }},
      // Its row shows the subject and the start of the text once; opened,
      // the reading pane shows them again.
      {"default: the message selected in the main window", "Reply one", {"default"},
       [&] {
         const QString text = screenText();
         ASSERT_EQ(text.count("Reply one"), 1) << text.toStdString();
       },
       [&] {
         QString text;
         EXPECT_TRUE(waitFor([&] {
           text = screenText();
           return text.count("Reply one") >= 2 && text.count("Lunch moved to the north room") >= 2;
         }, 120000, 1000))
             << "the message is not shown: " << text.toStdString();
         // The reading pane reads it: the server has it read, the others not.
         EXPECT_TRUE(waitFor([&] { return seen("Reply one"); }, 120000, 500));
         EXPECT_FALSE(seen("Reply two"));
       }},
      {"READ: read on the server, and Ctrl+Z in the main window undoes it", "Reply two", {"READ"}, {},
       [&] {
         ASSERT_TRUE(waitFor([&] { return seen("Reply two"); }, 120000, 500)) << "not read on the server";
         const quint32 window = mainWindow();
         ASSERT_NE(window, 0u);
         ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(window), "key", "ctrl+z"}));
         EXPECT_TRUE(waitFor([&] { return !seen("Reply two"); }, 120000, 500)) << "the undo left it read";
         EXPECT_TRUE(seen("Reply one"));
       }},
      {"brief: the brief view", "brief", {"default"},
       [&] { ASSERT_FALSE(screenText().contains("Write My Brief")) << "the brief view shows already"; },
       [&] {
         QString text;
         EXPECT_TRUE(waitFor([&] {
           text = screenText();
           return text.contains("Write My Brief");
         }, 120000, 1000))
             << "the brief view is not shown: " << text.toStdString();
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    if (row.before) row.before();
    if (HasFatalFailure()) return;
    const uint id = idOf(row.target);
    for (const QString &action : row.actions)
      ASSERT_TRUE(daemon.emitSignal(probe, "ActionInvoked", "us", {QVariant::fromValue(id), action}));
    row.check();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(answers()) << "quirn stopped answering";
  }
  quit(*app);
}

}  // namespace
