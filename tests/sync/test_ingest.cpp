// Stored rows built from fetched headers: identity, threading, dates and the
// classification of senders; and the names of cached raw messages.

#include "sync/account_sync.h"
#include "sync/ingest.h"
#include "sync/raw_message_cache.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace quirn {
namespace {

// Fixed input goes straight into makeMessage, with no server, store or real clock: fetched() fills
// in a server answer, build() adds account a1, folder INBOX and this constant as the present
// moment, and the ingest tests compare fields of the row that comes back. Because the present
// never moves, header dates can be written out and checked to the second. The cache tests use
// neither helper: one checks file names as plain strings, the other works on real files in a
// temporary directory.
const QDateTime kNow = QDateTime::fromString("2026-06-01T12:00:00Z", Qt::ISODate);

// The internal date lies an hour before kNow, so a row that fell back to it shows 11:00 and can't
// be mistaken for one stamped with the present. Callers end the header with its blank line
// themselves. The default UID is the 42 in the expected ids.
IMAPFetched fetched(const QString &header, qint64 uid = 42) {
  IMAPFetched f;
  f.uid = uid;
  f.header = header.toUtf8();
  f.internalDate = kNow.addSecs(-3600);
  f.size = 1234;
  return f;
}

// The function passed last hands its string back unchanged, so it has no part in the expected
// values. With the default facts no lookup about the sender is supplied.
MailMessage build(const IMAPFetched &f, FolderRole role = FolderRole::inbox, SenderFacts facts = {},
                  bool gmail = false) {
  return makeMessage(f, "a1", "INBOX", role, gmail, facts, kNow, [](const QString &s) { return s; });
}

TEST(Ingest, IdentityThreadingAndDates) {
  const MailMessage bare = build(fetched("Subject: hi\r\n\r\n"));
  EXPECT_EQ(bare.id, "a1|INBOX|42");
  // A mail without a Message-ID gets one made from account, folder and UID, which gives it a
  // thread of its own instead of an empty thread id shared with other such mail.
  EXPECT_EQ(bare.messageID, "<a1-INBOX-42@quirn>");
  EXPECT_EQ(bare.threadID, bare.messageID);
  EXPECT_EQ(bare.from.email, "unknown");
  EXPECT_EQ(bare.date, kNow.addSecs(-3600));  // no Date header: the internal date

  // The stray "x" and the second id are dropped from Message-ID, and the References folded over
  // two lines are read as one list. The thread is named after the first reference, <r1@h>, not
  // after the direct parent <r2@h>.
  const MailMessage reply =
      build(fetched("Message-ID: x <m1@h> <m2@h>\r\nReferences: <r1@h>\r\n <r2@h>\r\nIn-Reply-To: <r2@h>\r\n\r\n"));
  EXPECT_EQ(reply.messageID, "<m1@h>");
  EXPECT_EQ(reply.references, (QStringList{"<r1@h>", "<r2@h>"}));
  EXPECT_EQ(reply.inReplyTo, "<r2@h>");
  EXPECT_EQ(reply.threadID, "<r1@h>");

  // Gmail's own thread id wins over the References header, and the label that starts with a
  // backslash is left out while the plain ones keep their order.
  IMAPFetched gm = fetched("References: <r1@h>\r\n\r\n");
  gm.gmailThreadID = "123";
  gm.gmailLabels = {"\\Important", "Work", "Trips"};
  const MailMessage g = build(gm, FolderRole::inbox, {}, true);
  EXPECT_EQ(g.threadID, "gm:123");
  EXPECT_EQ(g.labels, (QStringList{"Work", "Trips"}));
  EXPECT_TRUE(build(gm).labels.isEmpty());  // labels only on Gmail accounts

  // A date 72 hours ahead of kNow is not believed and gives way to the internal date, while one 18
  // hours ahead stands. Any change to the tolerance has to stay between the two.
  const MailMessage future = build(fetched("Date: Thu, 04 Jun 2026 12:00:00 +0000\r\n\r\n"));
  EXPECT_EQ(future.date, kNow.addSecs(-3600));
  const MailMessage tomorrow = build(fetched("Date: Tue, 02 Jun 2026 06:00:00 +0000\r\n\r\n"));
  EXPECT_EQ(tomorrow.date, kNow.addSecs(18 * 3600));

  IMAPFetched flags = fetched("Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n\r\n");
  // The odd capitals check that flags are matched without regard to case.
  flags.flags = {"\\SEEN", "\\Answered"};
  // Only the structure text tells of the PDF here; no body is at hand when the row is built.
  flags.structure = R"(("TEXT" "PLAIN" NIL) ("APPLICATION" "PDF" ("NAME" "a.pdf") NIL NIL "BASE64" 10 NIL ("ATTACHMENT" NIL)))";
  const MailMessage f = build(flags);
  EXPECT_EQ(f.subject, QString::fromUtf8("Grüße"));
  EXPECT_TRUE(f.seen && f.answered && !f.flagged);
  EXPECT_TRUE(f.hasAttachments);
  EXPECT_EQ(f.size, 1234);
}

// Category, bulk mark and tab are checked apart because they can disagree: a newsletter the user
// wrote to becomes important, yet stays bulk and keeps its promotions tab.
TEST(Ingest, ClassificationOfSenders) {
  struct Case {
    const char *name;
    QString header;
    FolderRole role;
    // Empty when the user has set no rule for the sender. A rule decides the category in both
    // directions but leaves the bulk mark as the headers gave it.
    std::optional<MailCategory> rule;
    bool wroteTo;
    MailCategory category;
    bool bulk;
    MailTab tab;
  };
  const QString list = "List-Unsubscribe: <mailto:u@x>\r\n";
  const QList<Case> cases = {
      {"a person", "From: Ann <ann@example.net>\r\n", FolderRole::inbox, {}, false, MailCategory::important, false,
       MailTab::none},
      {"a newsletter", "From: news@shop.example\r\n" + list + "Subject: 20% off everything\r\n", FolderRole::inbox, {},
       false, MailCategory::other, true, MailTab::promotions},
      {"a newsletter the user wrote to", "From: news@shop.example\r\n" + list, FolderRole::inbox, {}, true,
       MailCategory::important, true, MailTab::promotions},
      {"a bulk sender with an important rule", "From: letters@shop.example\r\n" + list, FolderRole::inbox,
       MailCategory::important, false, MailCategory::important, true, MailTab::updates},
      {"a person with an other rule", "From: ann@example.net\r\n", FolderRole::inbox, MailCategory::other, false,
       MailCategory::other, false, MailTab::none},
      {"a social network", "From: notify@facebookmail.com\r\n", FolderRole::inbox, {}, false, MailCategory::other,
       true, MailTab::social},
      {"a mailing list", "From: ann@example.net\r\nList-ID: <dev.lists.example.org>\r\n", FolderRole::inbox, {}, false,
       MailCategory::other, true, MailTab::forums},
      {"precedence bulk", "From: ann@example.net\r\nPrecedence: Bulk\r\n", FolderRole::inbox, {}, false,
       MailCategory::other, true, MailTab::updates},
      {"auto-submitted no", "From: ann@example.net\r\nAuto-Submitted: no\r\n", FolderRole::inbox, {}, false,
       MailCategory::important, false, MailTab::none},
      {"auto-replied", "From: ann@example.net\r\nAuto-Submitted: auto-replied\r\n", FolderRole::inbox, {}, false,
       MailCategory::other, true, MailTab::updates},
      {"sent mail is never classified", "From: news@shop.example\r\n" + list, FolderRole::sent, {}, false,
       MailCategory::important, true, MailTab::none},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SenderFacts facts;
    // Both lookups ignore the address they are asked about and answer from the current case, which
    // they hold by reference, so they must not outlive this turn of the loop.
    facts.senderCategory = [&](const QString &) { return c.rule; };
    facts.userWroteTo = [&](const QString &) { return c.wroteTo; };
    const MailMessage m = build(fetched(c.header + "\r\n"), c.role, facts);
    EXPECT_EQ(m.category, c.category);
    EXPECT_EQ(m.isBulk, c.bulk);
    EXPECT_EQ(m.tab, c.tab);
  }
  const MailMessage unsub =
      build(fetched("From: a@b.c\r\nList-Unsubscribe: <https://x/u>\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n\r\n"));
  EXPECT_EQ(unsub.listUnsubscribe, "<https://x/u>");
  EXPECT_TRUE(unsub.listUnsubscribePost);
}

// "info" counts only as a whole word, so "information" passes, whereas "noreply" is found even
// inside "noreplybot". A hyphen ends a word, as in "alerts-eu".
TEST(Ingest, NoReplyAddresses) {
  const struct {
    const char *address;
    bool noReply;
  } cases[] = {{"no-reply.billing@x.com", true}, {"jane.noreplybot@x.com", true}, {"info@x.com", true},
               {"information@x.com", false},     {"jane@x.com", false},          {"alerts-eu@x.com", true},
               {"", false}};
  for (const auto &c : cases) EXPECT_EQ(AccountSync::isNoReplyAddress(c.address), c.noReply) << c.address;
  // With the other arguments empty or false, the sender's domain alone is enough for the social
  // tab.
  EXPECT_EQ(AccountSync::isListDomain("x@linkedin.com", "", std::nullopt, false), MailTab::social);
}

// Two ids that shared a name would read each other's mail, so the cases are near-collisions: ids
// that look alike once separators are replaced, or once a long path is cut.
TEST(RawMessageCache, NamesStayReadableDistinctAndShort) {
  // 40 times 9 characters plus 5 makes 365, well past the 255 allowed below, so the name has to be
  // shortened.
  const QString longPath = QString("Projects/").repeated(40) + "Final";
  const struct {
    const char *name;
    QString id;
    QString expected;  // empty: only checked for length and distinctness
  } cases[] = {
      {"plain", "a1|INBOX|42", "a1~INBOX~42.eml"},
      {"path with slash and colon", "a1|Work/2026:Q1|7", ""},
      {"long path", "a1|" + longPath + "|7", ""},
      {"long path of another account", "b2|" + longPath + "|7", ""},
      {"underscore that a slash would also give", "a1|Work_2026|7", ""},
      {"slash", "a1|Work/2026|7", ""},
      {"colon where the slash was", "a1|Work:2026|7", ""},
      {"colon and slash swapped", "a1|Work:2026/Q1|7", ""},
      {"underscore where the colon was", "a1|Work/2026_Q1|7", ""},
      {"all three", "a1|Work_2026/Q1:x|7", ""},
      {"account with a slash", "a/1|INBOX|7", ""},
      {"account with an underscore", "a_1|INBOX|7", ""},
      {"non-ASCII", "a1|" + QString::fromUtf8("Entwürfe/").repeated(40) + "|1", ""},
  };
  QSet<QString> names;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = RawMessageCache::fileName(c.id);
    if (!c.expected.isEmpty()) EXPECT_EQ(name, c.expected);
    // Counted in bytes, as common file systems do: the "Entwürfe/" path has 360 characters but 400
    // bytes.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(".eml"));
    EXPECT_FALSE(name.contains('/'));
    EXPECT_TRUE(name.toUtf8().isValidUtf8());
    names.insert(name);
  }
  // Any two equal names would leave the set smaller than the table.
  EXPECT_EQ(names.size(), int(std::size(cases)));
  // Names that gained a hash still begin with the readable form.
  EXPECT_TRUE(RawMessageCache::fileName("a1|Work/2026|7").startsWith("a1~Work_2026~7-"));
  // Truncated names keep the end of the id readable.
  EXPECT_TRUE(RawMessageCache::fileName("a1|" + longPath + "|7").contains("Projects~Final~7") ||
              RawMessageCache::fileName("a1|" + longPath + "|7").contains("Final~7"));
}

TEST(RawMessageCache, NamesOfEarlierVersionsAreReadOnlyWhereThenUnambiguous) {
  // A fresh directory for each run keeps files left by another run from answering a read.
  const QString dir = QDir::temp().filePath("quirn-cache-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
  RawMessageCache cache(dir);
  QDir().mkpath(dir);
  // Writes past the cache to stage files under names of the test's choosing. The file is closed
  // when the lambda returns, so its bytes are there for the next read.
  auto put = [&](const QString &name, const QByteArray &bytes) {
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // Names that have not changed: read as before.
  put("a1~INBOX~42.eml", "inbox");
  put(RawMessageCache::fileName("a1|Work_2026|7"), "underscore");
  EXPECT_EQ(cache.read("a1|INBOX|42").value_or("none"), "inbox");
  EXPECT_EQ(cache.read("a1|Work_2026|7").value_or("none"), "underscore");
  // The name earlier versions gave both "Work/2026" and "Work:2026": which
  // of them it holds cannot be told, so neither reads it.
  put("a1~Work_2026~7.eml", "one of two");
  EXPECT_FALSE(cache.read("a1|Work/2026|7"));
  EXPECT_FALSE(cache.read("a1|Work:2026|7"));
  // Each id now has a file of its own, so both can be read although the ambiguous file still lies
  // beside them.
  ASSERT_TRUE(cache.write("a1|Work/2026|7", "slash"));
  ASSERT_TRUE(cache.write("a1|Work:2026|7", "colon"));
  EXPECT_EQ(cache.read("a1|Work/2026|7").value_or("none"), "slash");
  EXPECT_EQ(cache.read("a1|Work:2026|7").value_or("none"), "colon");

  // A folder's files go with it, and no other folder's.
  ASSERT_TRUE(cache.write("a1|Work/2026|8", "slash 8"));
  ASSERT_TRUE(cache.write("a1|INBOX|7", "inbox 7"));
  ASSERT_TRUE(cache.write("a1|[Gmail]/Sent|7", "sent 7"));
  // Takes UIDs 7 and 8 alike. "Work:2026" has the same readable form, "a1~Work_2026~7-", so
  // removal can't go by that beginning alone without losing the other folder's mail.
  cache.removeFolder("a1", "Work/2026", {});
  EXPECT_FALSE(cache.read("a1|Work/2026|7"));
  EXPECT_FALSE(cache.read("a1|Work/2026|8"));
  EXPECT_FALSE(QFile::exists(dir + "/a1~Work_2026~7.eml"));  // the earlier version's name too
  EXPECT_EQ(cache.read("a1|Work:2026|7").value_or("none"), "colon");
  EXPECT_EQ(cache.read("a1|INBOX|7").value_or("none"), "inbox 7");
  // In a wildcard pattern the brackets would mean a set of characters; the folder name has to be
  // taken literally for its file to be found.
  cache.removeFolder("a1", "[Gmail]/Sent", {});
  EXPECT_FALSE(cache.read("a1|[Gmail]/Sent|7"));
  EXPECT_EQ(cache.read("a1|INBOX|42").value_or("none"), "inbox");
  QDir(dir).removeRecursively();
}

} // namespace
} // namespace quirn
