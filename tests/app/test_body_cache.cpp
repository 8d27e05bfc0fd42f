// Pruning the raw-message cache: newest files kept within the budget; only
// regular files directly inside Bodies are ever deleted.
#include "app/body_cache.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace quirn;

namespace {

// A larger minute is a newer file. The value goes straight into QTime, so it has to stay within 0
// to 59 for the date to be valid.
QDateTime at(int minute) { return QDateTime(QDate(2024, 5, 1), QTime(10, minute), Qt::UTC); }

// One listing with the budget in bytes and the names to delete. Entries are name, date and size;
// the date may be missing. The expected names stand newest first, and the comparison is sensitive
// to that order.
struct OrderCase {
  const char *name;
  QList<BodyCache::Entry> entries;
  qint64 limit;
  QStringList deleted;
};

// Works on made-up entries, without files on disk, so that dates, sizes and ties with the budget
// can be set exactly.
TEST(BodyCachePrune, ChoosesTheOldestBeyondTheBudget) {
  const std::optional<QDateTime> none;
  // Sizes are added from the newest file down, and a file goes once the total exceeds the limit.
  // With 50, 50 and 50 against 100, "new" makes 50, "mid" makes 100 and stays, "old" makes 150 and
  // goes. In the growing case a makes 60, b 120, c 121: if b's size were dropped on deletion, c
  // would fit at 61 and stay. With limit 0, "empty-new" leaves the total at 0 and stays, while
  // "empty-old" comes after x has made it 5.
  const QList<OrderCase> cases = {
      {"under the budget keeps all", {{"a", at(1), 10}, {"b", at(2), 20}}, 100, {}},
      {"exactly the budget keeps all", {{"a", at(1), 40}, {"b", at(2), 60}}, 100, {}},
      {"over: the crossing file and older go", {{"old", at(1), 50}, {"mid", at(2), 50}, {"new", at(3), 50}}, 100,
       {"old"}},
      {"the total keeps growing with deleted files",
       {{"a", at(4), 60}, {"b", at(3), 60}, {"c", at(2), 1}, {"d", at(1), 1}}, 100, {"b", "c", "d"}},
      {"limit 0 deletes every non-empty file and empty ones after it",
       {{"empty-new", at(5), 0}, {"x", at(4), 5}, {"empty-old", at(1), 0}}, 0, {"x", "empty-old"}},
      {"an unreadable date sorts as oldest", {{"nodate", none, 10}, {"a", at(1), 60}, {"b", at(2), 60}}, 120,
       {"nodate"}},
      {"nothing listed", {}, 0, {}},
  };
  for (const OrderCase &c : cases) EXPECT_EQ(BodyCache::toDelete(c.entries, c.limit), c.deleted) << c.name;
}

// Writes a file of the given size and sets its times back, so that files made within the same
// moment still have a clear age order. The parent folder must exist, as opening the file does not
// create it.
void writeFile(const QString &path, int bytes, int minutesAgo) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(bytes, 'x'));
  f.close();
  // The time is set after the file is closed, because a later write would move it to the present
  // again.
  const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
  struct utimbuf times {t.toSecsSinceEpoch(), t.toSecsSinceEpoch()};
  ::utime(QFile::encodeName(path).constData(), &times);
}

TEST(BodyCachePrune, OnlyRegularFilesInsideTheFolder) {
  struct Case {
    const char *name;
    // Runs once both folders exist, which is why the missing-folder case has to remove Bodies
    // itself.
    std::function<void(const QString &bodies, const QString &outside)> setUp;
    qint64 limit;
    QStringList remainingInside;   // names left in Bodies
    QStringList remainingOutside;  // names left in the neighbour folder
  };
  const QList<Case> cases = {
      {"missing folder",
       [](const QString &bodies, const QString &) { QDir(bodies).removeRecursively(); }, 0, {}, {}},
      {"under budget",
       [](const QString &b, const QString &) {
         writeFile(b + "/1.eml", 10, 3);
         writeFile(b + "/2.eml", 10, 2);
       },
       100, {"1.eml", "2.eml"}, {}},
      {"over budget keeps the newest",
       [](const QString &b, const QString &) {
         writeFile(b + "/old.eml", 60, 30);
         writeFile(b + "/new.eml", 60, 1);
       },
       100, {"new.eml"}, {}},
      {"a directory inside is neither entered nor removed",
       [](const QString &b, const QString &) {
         QDir(b).mkpath("sub");
         writeFile(b + "/sub/deep.eml", 60, 50);
         writeFile(b + "/a.eml", 60, 1);
       },
       0, {"sub"}, {}},
      {"a link to a file outside is left and its target untouched",
       [](const QString &b, const QString &o) {
         writeFile(o + "/precious.txt", 60, 90);
         // QFile::link takes the existing file first and the name of the new link second.
         QFile::link(o + "/precious.txt", b + "/link.eml");
         writeFile(b + "/a.eml", 60, 1);
       },
       0, {"link.eml"}, {"precious.txt"}},
      {"a link to a folder outside is not followed",
       [](const QString &b, const QString &o) {
         writeFile(o + "/precious.txt", 60, 90);
         QFile::link(o, b + "/dirlink");
       },
       0, {"dirlink"}, {"precious.txt"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    // The counter gives each case a folder of its own, so files left by one case can't show up in
    // the next.
    const QString root = test::freshDir(QStringLiteral("prune-%1").arg(n++));
    const QString bodies = root + "/Bodies", outside = root + "/Elsewhere";
    QDir().mkpath(bodies);
    QDir().mkpath(outside);
    c.setUp(bodies, outside);
    BodyCache::prune(bodies, c.limit);
    // QDir::System also lists links whose target is gone, so a link left dangling would still
    // appear here. A missing folder gives an empty list.
    QStringList inside = QDir(bodies).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expected = c.remainingInside;
    expected.sort();
    EXPECT_EQ(inside, expected) << c.name;
    EXPECT_EQ(QDir(outside).entryList(QDir::Files, QDir::Name), c.remainingOutside) << c.name;
  }
}

TEST(BodyCachePrune, ABodiesFolderThatIsALinkIsLeftAlone) {
  const QString root = test::freshDir("prune-linked-folder");
  QDir().mkpath(root + "/real");
  writeFile(root + "/real/a.eml", 60, 1);
  // Without the link, prune would meet a missing folder and the file would survive for another
  // reason, so the test stops here if linking fails.
  ASSERT_TRUE(QFile::link(root + "/real", root + "/Bodies"));
  BodyCache::prune(root + "/Bodies", 0);
  EXPECT_TRUE(QFileInfo::exists(root + "/real/a.eml"));
}

// The final figure is 1000 for the database plus 30 and 12 for the two bodies, 1042. The 500 bytes
// of the -wal file and the 5000 under Attachments stay out of it.
TEST(BodyCacheUsage, CountsCacheFilesAndTheDatabaseOnly) {
  const QString root = test::freshDir("usage");
  EXPECT_EQ(BodyCache::storageUsage(root), 0);
  writeFile(root + "/mail.sqlite", 1000, 0);
  writeFile(root + "/mail.sqlite-wal", 500, 0);
  EXPECT_EQ(BodyCache::storageUsage(root), 1000) << "missing Bodies counts as nothing";
  QDir().mkpath(root + "/Bodies");
  writeFile(root + "/Bodies/a.eml", 30, 0);
  writeFile(root + "/Bodies/b.eml", 12, 0);
  QDir().mkpath(root + "/Attachments");
  writeFile(root + "/Attachments/big.bin", 5000, 0);
  EXPECT_EQ(BodyCache::storageUsage(root), 1042);
}

}  // namespace
