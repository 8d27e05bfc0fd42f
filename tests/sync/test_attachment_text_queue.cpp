// Attachment text is read off the synchronisation threads: a body is stored
// and shown at once, its attachments' words reach the index afterwards, and
// an extractor that fails costs only those words.

#include "ai/attachment_text_runner.h"
#include "store/mail_store.h"
#include "support/fake_imap.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace quirn {
namespace {

using test::fakeAccount;
using test::FakeIMAPServer;
using test::SyncRig;

QByteArray withAttachment(const QByteArray &subject) {
  // "timetable" occurs only inside the attachment, so finding it in the index shows that the
  // attachment's text was read, while "notes" is also in the plain body.
  return "From: ann@example.net\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nSee the notes.\r\n"
         "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\n"
         "harbour ferry timetable\r\n--b--\r\n";
}

// An extractor that holds each call until it is let go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int calls = 0;
  AttachmentTextExtractor extractor() {
    // The returned function captures this, so a Gate must be declared before the rig that uses it
    // and so outlive it.
    return [this](const QList<Attachment> &attachments) {
      std::unique_lock g(mutex);
      // Counted and announced before the wait, so waitForCall() can return while this call is
      // still held.
      ++calls;
      changed.notify_all();
      // Waiting releases the mutex, which lets let() and isOpen() in. After 90 seconds the text is
      // returned regardless, so a failed test ends instead of hanging.
      changed.wait_for(g, std::chrono::seconds(90), [&] { return open; });
      return QString("\n" + attachments.first().filename + "\nharbour ferry timetable");
    };
  }
  void let() {
    std::lock_guard g(mutex);
    // The gate stays open, so later calls pass straight through.
    open = true;
    changed.notify_all();
  }
  bool isOpen() {
    std::lock_guard g(mutex);
    return open;
  }
  bool waitForCall() {
    std::unique_lock g(mutex);
    // Testing the counter rather than the bare notification also catches a call that arrived
    // before this wait began.
    return changed.wait_for(g, std::chrono::seconds(90), [&] { return calls > 0; });
  }
};

QString indexed(SyncRig &rig, const QString &id) {
  // The full-text row shares its rowid with the message row; a missing message gives an empty
  // string.
  return rig.text("SELECT body FROM fts WHERE rowid=(SELECT rowid FROM messages WHERE id=?)", {id});
}

TEST(AttachmentTextQueue, OpeningAMessageNeverWaitsForItsAttachments) {
  FakeIMAPServer server;
  // Naming the key is enough to create an empty mailbox.
  server.boxes["INBOX"];
  const qint64 uid = server.add("INBOX", withAttachment("notes"), QDateTime::currentDateTimeUtc());
  Gate gate;
  SyncRig rig(fakeAccount(), server.factory(), nullptr, gate.extractor());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  // Store ids join account, folder and UID with bars.
  const QString id = QString("a1|INBOX|%1").arg(uid);
  const std::optional<MailMessage> m = rig.store->message(id);
  ASSERT_TRUE(m);
  EXPECT_EQ(rig.sync->fetchRawMessage(*m), withAttachment("notes"));
  // Returned while the extractor still holds the message.
  EXPECT_FALSE(gate.isOpen());
  EXPECT_EQ(rig.count("SELECT body_loaded FROM messages WHERE id=?", {id}), 1);
  // Before extraction the index already ends with the attachment's name, taken from the message
  // itself.
  EXPECT_TRUE(indexed(rig, id).endsWith("\nnotes.txt\n")) << indexed(rig, id).toStdString();
  ASSERT_TRUE(gate.waitForCall());
  // The gate must open before finishAttachmentText(), because the next check needs the extractor's
  // result in the index.
  gate.let();
  rig.sync->finishAttachmentText();
  // The name appears twice: once from the message, then again as the first line of the extractor's
  // text, whose leading newline makes the blank line between them.
  EXPECT_TRUE(indexed(rig, id).endsWith("\nnotes.txt\n\nnotes.txt\nharbour ferry timetable"))
      << indexed(rig, id).toStdString();
}

TEST(AttachmentTextQueue, AMessageGoneMeanwhileGetsNothing) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  const qint64 uid = server.add("INBOX", withAttachment("gone"), QDateTime::currentDateTimeUtc());
  Gate gate;
  SyncRig rig(fakeAccount(), server.factory(), nullptr, gate.extractor());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  const QString id = QString("a1|INBOX|%1").arg(uid);
  rig.sync->fetchRawMessage(*rig.store->message(id));
  // Makes sure the extractor already holds the message, so the deletion falls between the start of
  // the work and its result.
  ASSERT_TRUE(gate.waitForCall());
  ASSERT_TRUE(rig.store->deleteMessage(id));
  gate.let();
  rig.sync->finishAttachmentText();
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages"), 0);
  // Checked besides the message table, since a late write could leave index text behind with no
  // message row.
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM fts WHERE fts MATCH 'timetable'"), 0);
}

// Processes whose parent is this test program.
QStringList children() {
  QStringList found;
  const QString me = QString::number(::getpid());
  for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + pid + "/stat");
    // Skips entries of /proc that are not processes, and processes that ended after the listing.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString line = QString::fromLatin1(stat.readAll());
    // The command name stands in parentheses and may itself hold spaces or brackets, so fields are
    // counted from the last one. "42 (a b) S 7" leaves "S 7": state first, then parent 7.
    const QStringList after = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (after.size() > 1 && after[1] == me) found << pid;
  }
  return found;
}

QByteArray withScan(const QByteArray &subject) {
  QFile f(test::sourceDir() + "/tests/fixtures/attachments/scan.pdf");
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return "From: ann@example.net\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nSee the notes.\r\n"
         "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=scan.pdf\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         f.readAll().toBase64() + "\r\n--b--\r\n";
}

// A crashing extraction program, or the real one out of time on a scanned
// page: every body is still stored, the pass goes on, and no child process
// is left.
TEST(AttachmentTextQueue, ACrashedExtractorCostsOnlyTheAttachmentText) {
  AttachmentTextRunner::Limits quick;
  // This limit applies to the second row only.
  quick.wallMilliseconds = 100;
  struct Row {
    const char *name;
    AttachmentTextRunner runner;
    QByteArray (*message)(const QByteArray &subject);
    const char *attachmentWord;
  };
  // In the first row the shell sends SIGSEGV to itself, since $$ is its own process id.
  const Row rows[] = {
      {"crashes", AttachmentTextRunner("/bin/sh", {"-c", "kill -SEGV $$"}), withAttachment, "timetable"},
      {"the real one out of time", AttachmentTextRunner(test::binaryDir() + "/src/ai/quirn-extract", {}, quick),
       withScan, "lighthouse"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    FakeIMAPServer server;
    server.boxes["INBOX"];
    // Several messages show that a failure on one does not stop those after it.
    for (int i = 0; i < 5; ++i)
      server.add("INBOX", row.message("crash " + QByteArray::number(i)), QDateTime::currentDateTimeUtc());
    SyncRig rig(fakeAccount(), server.factory(), nullptr, row.runner);
    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    rig.sync->loadBody();
    rig.sync->finishAttachmentText();
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1"), 5);
    // "notes" is in the plain body of both message kinds, so it must be found whatever happens to
    // the extractor.
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM fts WHERE fts MATCH 'notes'"), 5);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM fts WHERE fts MATCH ?", {row.attachmentWord}), 0);
    // Runs while the rig is still alive, so its destructor cannot be what cleaned up. An exited
    // child that nobody waited for is still listed in /proc and would fail this too.
    EXPECT_TRUE(children().isEmpty()) << children().join(' ').toStdString();
  }
}

}  // namespace
}  // namespace quirn
