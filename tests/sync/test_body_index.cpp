// Downloaded bodies and the full-text index: names that would hide others
// from search, and loaded bodies that an older version left unindexed.

#include "store/mail_store.h"
#include "support/fake_imap.h"
#include "support/sync_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::FakeIMAPServer;
using test::fakeAccount;
using test::simpleMail;
using test::SyncRig;

QByteArray withAttachments(const QByteArray &firstName, const QByteArray &secondName) {
  // File names are pasted in as given, so an encoded word reaches the parser still encoded.
  // "quarterly" is only in the text part, never in a name.
  return "From: ann@example.net\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nThe quarterly figures\r\n"
         "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" +
         firstName + "\"\r\n\r\nPDF\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename=\"" + secondName + "\"\r\n\r\nPDF\r\n--b--\r\n";
}

TEST(BodyIndex, ControlCharactersInAttachmentNamesNeverHideTheNamesAfterThem) {
  // Each first name decodes to an "a" and "b.pdf" with control characters between them, and those
  // must be dropped: "a=00b.pdf" is stored as "ab.pdf". Names are joined by line breaks, so a
  // break kept inside one would read as two names.
  const struct {
    const char *name;
    QByteArray first;
    QString stored;
  } cases[] = {
      {"encoded NUL", "=?utf-8?q?a=00b.pdf?=", "ab.pdf\nreport.pdf"},
      {"encoded line break", "=?utf-8?q?a=0Ab.pdf?=", "ab.pdf\nreport.pdf"},
      {"encoded escape and delete", "=?utf-8?q?a=1B=7Fb.pdf?=", "ab.pdf\nreport.pdf"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FakeIMAPServer server;
    server.boxes["INBOX"];
    const qint64 uid = server.add("INBOX", withAttachments(c.first, "report.pdf"), QDateTime::currentDateTimeUtc());
    SyncRig rig(fakeAccount(), server.factory());
    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    const std::optional<MailMessage> m = rig.store->message(QString("a1|INBOX|%1").arg(uid));
    ASSERT_TRUE(m);
    rig.sync->fetchRawMessage(*m);
    EXPECT_EQ(rig.text("SELECT attach_names FROM messages WHERE id=?", {m->id}), c.stored);
    // Finds the name that follows the odd one, then the cleaned name itself.
    EXPECT_EQ(rig.store->search("filename:report", 10).size(), 1);
    EXPECT_EQ(rig.store->search("filename:ab.pdf", 10).size(), 1);
  }
}

TEST(BodyIndex, LoadedBodiesThatSearchCannotFindAreIndexedAgainOnce) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // One message keeps its cached raw file and the other loses it below, so that both sources for
  // rebuilding the index are exercised.
  const qint64 cachedUID = server.add("INBOX", withAttachments("plan.pdf", "budget.xlsx"), now);
  const qint64 goneUID = server.add("INBOX", simpleMail("Minutes", now), now);
  SyncRig rig(fakeAccount(), server.factory());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  const QString cached = QString("a1|INBOX|%1").arg(cachedUID), gone = QString("a1|INBOX|%1").arg(goneUID);
  for (const QString &id : {cached, gone}) rig.sync->fetchRawMessage(*rig.store->message(id));
  // "committee" is put into the row alone and never into the mail, so a later hit can only come
  // from the stored body.
  rig.store->run("UPDATE messages SET body_text='the committee minutes' WHERE id=?", {gone});
  ASSERT_TRUE(QFile::remove(rig.sync->rawMessageURL(gone)));

  // What a crash between the row's body and its full-text body used to leave.
  rig.store->run("UPDATE fts SET body='' WHERE rowid IN (SELECT rowid FROM messages)");
  // Confirms that the index really lost both texts; otherwise the hits after runMigrations() would
  // prove nothing.
  ASSERT_TRUE(rig.store->search("quarterly", 10).isEmpty());
  ASSERT_TRUE(rig.store->search("committee", 10).isEmpty());

  rig.sync->runMigrations();
  EXPECT_EQ(rig.store->search("quarterly", 10).size(), 1);   // again from the cached message
  // "budget" occurs only in the file name budget.xlsx.
  EXPECT_EQ(rig.store->search("budget", 10).size(), 1);      // with its attachment names
  EXPECT_EQ(rig.store->search("committee", 10).size(), 1);   // from the stored body
  // The mark is stored under the account's id, so each account has its own.
  EXPECT_EQ(rig.store->kvValue("bodyIndex1:a1").value_or(""), "done");
}

} // namespace
} // namespace quirn
