// The first start of the quirn program on a store no copy of it has opened:
// the window comes first, and the list indexes are made behind it.
#include "store/mail_store.h"
#include "store/schema.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Gives an empty string while the program has not made its log yet, so it can be polled from the
// start.
QString readLog(const QString &data) {
  QFile f(data + "/Quirn/quirn.log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A store as the synchronisation tool or the MCP server leaves it: the
// schema's own indexes only.
void writeStore(const QString &path) {
  // The store is local to this function and so is closed before the program opens the same file.
  MailStore store(path);
  ASSERT_TRUE(store.isOpen());
  QList<MailMessage> chunk;
  // Every fifth message goes to Archive, 600 of the 3000. Three messages in a row share a thread,
  // so a conversation can span both folders: messages 0, 1 and 2 are one thread, with 0 in
  // Archive.
  for (int i = 0; i < 3000; ++i) {
    MailMessage m;
    m.account = "acc1";
    m.folder = i % 5 ? "INBOX" : "Archive";
    m.folderRole = i % 5 ? FolderRole::inbox : FolderRole::archive;
    m.uid = i + 1;
    m.id = "acc1|" + m.folder + "|" + QString::number(m.uid);
    m.messageID = QString("<m%1@example.org>").arg(i);
    m.threadID = QString("<t%1@example.org>").arg(i / 3);
    m.subject = QString("Message %1").arg(i);
    m.from = Address{QString("Sender %1").arg(i % 40), QString("s%1@example.org").arg(i % 40)};
    m.date = QDateTime::currentDateTimeUtc().addSecs(-600 * i);
    m.seen = i % 4 != 0;
    m.flagged = i % 17 == 0;
    chunk << m;
  }
  ASSERT_TRUE(store.upsertMessages(chunk));
  // The program must still have every list index to make; otherwise the log line the test waits
  // for might not come.
  ASSERT_EQ(store.missingListIndexes().size(), listIndexStatements().size());
}

TEST(FirstStart, TheWindowIsDrawnBeforeTheListIndexesAreMade) {
  const QString root = test::freshDir("first-start");
  const QString data = root + "/data";
  ASSERT_TRUE(QDir().mkpath(data + "/Quirn"));
  writeStore(data + "/Quirn/mail.sqlite");

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", data);
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  // An address that can't be connected to, which keeps the program off the desktop's own session
  // bus.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedChannels);
  quirn.start(QUIRN_BINARY, {});
  ASSERT_TRUE(quirn.waitForStarted());
  // Waits for the later of the two events, so both should be in the log when their places are
  // compared.
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLog(data).contains("store: list indexes made in"); }, 120000))
      << readLog(data).toStdString();

  const QString log = readLog(data);
  const qsizetype frame = log.indexOf("quirn: first frame");
  // indexOf gives -1 for a missing line, which would pass the comparison below as "earlier", so
  // its presence is checked first.
  ASSERT_GE(frame, 0) << log.toStdString();
  EXPECT_LT(frame, log.indexOf("store: list indexes made in")) << log.toStdString();
  {
    MailStore readBack(data + "/Quirn/mail.sqlite", true);
    EXPECT_EQ(readBack.missingListIndexes(), QStringList());
    // The page index took the role index's place.
    EXPECT_EQ(readBack.queryColumn("SELECT name FROM sqlite_master WHERE name='idx_msg_role'", {}, "name"),
              QStringList());
  }

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000));
  // terminate sends SIGTERM. A program that didn't handle it would be ended by the signal and
  // reported as a crash exit.
  EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quirn.exitCode(), 0);
}

}  // namespace
