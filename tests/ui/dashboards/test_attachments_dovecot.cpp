// Attachments of mail that Python's email built, delivered to a real Dovecot
// and synchronised by the real account actor: opened from the raw-message
// cache without a new IMAP login, written under the attachments folder with
// the bytes Python reads back; with the account turned off, its text.
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "platform/system_opener.h"
#include "store/mail_store.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/recording_services.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"
#include "ui/dashboards/attachments_model.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace quirn;
using namespace quirn::test;

namespace {

// An empty raw means that building the mail failed.
struct Built {
  QByteArray raw;
  QHash<QString, QString> sha;  // the first part of each name, as Python reads it back
};

// Runs a Python script that prints one JSON object, with the message in base64 because JSON cannot
// carry raw bytes. The expected hashes come from Python parsing its own output, so they do not
// depend on the code under test. setdefault keeps the first of the two parts named notes.txt.
Built pythonMail(const QString &subject) {
  QProcess p;
  p.start(kPython, {"-c", R"(
import sys, json, hashlib, base64
from email.message import EmailMessage
from email import policy, message_from_bytes
m = EmailMessage()
m['From'] = 'Carol <carol@example.org>'
m['To'] = 'ann@example.com'
m['Subject'] = sys.argv[1]
m['Message-ID'] = '<' + sys.argv[1].replace(' ', '.') + '@example.org>'
m.set_content('Files attached.')
for name, data in [('Pr\u00e9sentation d\u2019\u00e9t\u00e9.pdf', b'%PDF-1.4 ' + bytes(range(256)) * 40),
                   ('notes.txt', b'first notes'), ('notes.txt', b'second notes')]:
    m.add_attachment(data, maintype='application', subtype='octet-stream', filename=name)
raw = m.as_bytes(policy=policy.SMTP)
assert b"filename*=" in raw
sha = {}
for part in message_from_bytes(raw, policy=policy.default).iter_attachments():
    sha.setdefault(part.get_filename(), hashlib.sha256(part.get_payload(decode=True)).hexdigest())
print(json.dumps({"raw": base64.b64encode(raw).decode(), "sha": sha}))
)", subject});
  Built out;
  // waitForFinished is also false when Python could not be started. ADD_FAILURE is used because
  // the fatal assertions cannot stand in a function that returns a value.
  if (!p.waitForFinished(60'000) || p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return out;
  }
  const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  out.raw = QByteArray::fromBase64(o.value("raw").toString().toLatin1());
  const QJsonObject sha = o.value("sha").toObject();
  for (auto it = sha.begin(); it != sha.end(); ++it) out.sha.insert(it.key(), it.value().toString());
  return out;
}

// An unreadable file gives an empty string, which cannot equal a real digest of 64 hex digits.
QString sha256Of(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
                                     : QString();
}

// Dovecot logs each sign-in as "imap-login: Info: Login: user=<…>".
int logins(const DovecotServer &server) { return int(server.log().count("Login: user=<")); }

TEST(AttachmentsOnDovecot, CachedFilesOpenWithoutALoginAndATurnedOffAccountSaysSo) {
  DovecotServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString user = "ann", password = "s3cret pass";
  ASSERT_TRUE(server.addUser(user, password));
  // Two messages of the same shape: the first is opened while the account is on, the second is not
  // touched until the account is off.
  const Built kept = pythonMail("Kept files"), gone = pythonMail("Gone files");
  ASSERT_FALSE(kept.raw.isEmpty());
  ASSERT_TRUE(server.deliver(user, "INBOX", kept.raw));
  ASSERT_TRUE(server.deliver(user, "INBOX", gone.raw));

  ManualClock clock(QDateTime::currentDateTimeUtc());
  RecordingServices services;
  MailStore store(freshDir("files-dovecot") + "/mail.sqlite");
  const QString bodies = freshDir("files-dovecot-bodies");
  Account account;
  account.id = "dove-ann";
  account.email = "ann@example.com";
  account.displayName = "Ann";
  account.imap = {server.host(), int(server.imapsPort()), ConnectionSecurity::tls};
  account.smtp = {server.host(), 465, ConnectionSecurity::tls};
  account.username = user;
  // Both counters are declared outside the inner block because the final check still reads them,
  // and waits for them to agree, after the engine has been destroyed.
  std::atomic<int> made{0}, ended{0};
  {
    MailEngine engine(clock, &services);
    engine.setStore(&store);
    engine.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setAccounts({account});
    auto host = std::make_shared<EngineSyncHost>(engine, [&](const Account &) { return password; });
    AccountSync::Environment env;
    env.store = &store;
    IMAPClientOptions imapOptions;
    imapOptions.extraCaCertificates = server.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    env.bodiesDirectory = bodies;
    auto make = accountSyncFactory(host, env, [&](const QString &) { ++ended; });
    // Wraps the real factory to count what it makes. The factory is captured by value because the
    // engine is declared earlier than it and so is destroyed later.
    engine.setSyncFactory([&, make](const Account &a) {
      ++made;
      return make(a);
    });
    // The store, the accounts and the factory are all in place before the engine starts.
    engine.start();

    AttachmentsModel model;
    model.setEngine(&engine);
    const QString root = freshDir("files-dovecot-root");
    model.setRoot(root);
    // Files are listed once the synchronisation has stored the bodies.
    ASSERT_TRUE(QTest::qWaitFor([&] { model.reload(); return model.count() == 4; }, 60'000)) << model.count();
    // Finds the row again at each use, as rows may move between reloads, and gives -1 when none
    // matches. The four rows awaited above are two messages times two distinct names.
    const auto rowOf = [&](const QString &subject, const QString &name) {
      for (int i = 0; i < model.count(); ++i)
        if (model.files()[i].subject == subject && model.files()[i].name == name) return i;
      return -1;
    };
    const QString summer = QString::fromUtf8("Pr\u00e9sentation d\u2019\u00e9t\u00e9.pdf");
    ASSERT_GE(rowOf("Kept files", summer), 0);
    // The two parts named notes.txt make one card.
    EXPECT_GE(rowOf("Kept files", "notes.txt"), 0);

    SystemOpener::Recording recording;
    QSignalSpy opened(&model, &AttachmentsModel::opened);
    // Gives sign-ins still under way time to reach the log before the count that later checks are
    // measured against.
    QTest::qWait(500);
    const int loginsBefore = logins(server);
    // Without a counted sign-in the later comparison could be 0 against 0 and prove nothing.
    ASSERT_GT(loginsBefore, 0) << "the server logs each login";
    for (const QString &name : {summer, QString("notes.txt")}) {
      SCOPED_TRACE(name.toStdString());
      // The spy collects signals across the loop, so it is cleared to count those of this file
      // alone.
      opened.clear();
      model.open(rowOf("Kept files", name));
      ASSERT_TRUE(QTest::qWaitFor([&] { return model.opening().isEmpty(); }, 60'000));
      EXPECT_EQ(model.error(), "");
      ASSERT_EQ(opened.count(), 1);
      const QString path = opened.first().first().toString();
      const QFileInfo info(path);
      EXPECT_EQ(info.fileName(), name);
      // The path must be the root, one folder of eight hex digits, then the file. The folder in
      // between lets the file keep its own name unchanged.
      EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QDir(root).absolutePath());
      EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(info.dir().dirName()).hasMatch());
      // For notes.txt this is the digest of "first notes", so the single card opens the first of
      // the two parts.
      EXPECT_EQ(sha256Of(path), kept.sha.value(name)) << "the first part of that name";
    }
    EXPECT_EQ(logins(server), loginsBefore) << "a cached message opens without the server";

    // The account turned off: the engine's text, and no file written.
    engine.stopSync(account.id);
    // The stop does not have to be complete when the call returns, so the test waits until the
    // engine no longer has a syncer for the account.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.syncer(account.id) == nullptr; }, 60'000));
    // Counted before the attempt, so that a folder created by the refused opening would show.
    const int folders = int(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    opened.clear();
    model.open(rowOf("Gone files", "notes.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.opening().isEmpty(); }, 60'000));
    EXPECT_EQ(model.error(), "This account is turned off.");
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(int(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()), folders);
  }
  // Every sync made must report its end once the engine is gone. The clock, the services and the
  // store are declared outside the block and so are still alive during this wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load() == made.load(); }, 120'000));
}

}  // namespace
