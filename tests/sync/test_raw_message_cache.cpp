// The raw-message cache on disk: whatever the umask and whatever an older
// version left behind, cached mail is readable by its owner only; files
// written together each hold exactly their bytes, and nothing else stays;
// files staged ahead show no name until they are written.

#include "model/app_folder.h"
#include "sync/raw_message_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include <vector>

#include <sys/stat.h>

namespace quirn {
namespace {

mode_t modeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return mode_t(-1);
  return st.st_mode & 07777;
}

void setMode(const QString &path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(RawMessageCache, CachedMailIsOwnerOnly) {
  const Umask umask(022);
  const struct {
    const char *name;
    bool leftOpen;  // data folder, Bodies and the cached file as an older version left them (0755, 0644)
  } cases[] = {
      {"first write", false},
      {"folders and file left open to others", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    flushLog();
    const QString data = appSupportDirectory();
    ASSERT_TRUE(QDir(data).removeRecursively());
    const QString bodies = data + "/Bodies";
    const QString file = bodies + "/" + RawMessageCache::fileName("a1|INBOX|1");
    if (c.leftOpen) {
      ASSERT_TRUE(QDir().mkpath(bodies));
      setMode(data, 0755);
      setMode(bodies, 0755);
      QFile old(file);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("older copy");
      old.close();
      setMode(file, 0644);
    }
    const RawMessageCache cache;  // the application's own folder
    ASSERT_EQ(cache.directory(), bodies);
    ASSERT_TRUE(cache.write("a1|INBOX|1", "Subject: hi\r\n\r\nbody\r\n"));
    EXPECT_EQ(cache.read("a1|INBOX|1"), QByteArray("Subject: hi\r\n\r\nbody\r\n"));
    EXPECT_EQ(modeOf(data), mode_t(0700));
    EXPECT_EQ(modeOf(bodies), mode_t(0700));
    EXPECT_EQ(modeOf(file), mode_t(0600));
  }
}

TEST(RawMessageCache, FilesWrittenTogetherHoldTheirBytesAndNothingElseStays) {
  const Umask umask(0277);  // takes even the owner's write bit
  struct File {
    const char *id;
    QByteArray bytes;
  };
  const QByteArray large = QByteArray("Subject: large\r\n\r\n") + QByteArray(3 * 1024 * 1024, 'x');
  const struct {
    const char *name;
    QList<File> before;  // cached already
    QList<File> batch;
    QStringList blocked;  // a folder stands where the file would go
    QList<File> staged = {};  // staged unnamed first and handed to the write
    const char *stagedAs = nullptr;  // the id whose place in the batch the first staged file is handed in
  } cases[] = {
      {"one file", {}, {{"a1|INBOX|1", "one"}}, {}},
      {"a batch, one of them large and one empty",
       {},
       {{"a1|INBOX|1", "one"}, {"a1|INBOX|2", large}, {"a1|INBOX|3", ""}, {"a1|Sent/Old|4", "four"}},
       {}},
      {"replacing cached files", {{"a1|INBOX|1", "older"}, {"a1|INBOX|2", "older two"}},
       {{"a1|INBOX|1", "newer"}, {"a1|INBOX|2", "newer two"}, {"a1|INBOX|3", "new"}}, {}},
      {"one of them cannot be written", {}, {{"a1|INBOX|1", "one"}, {"a1|INBOX|2", "two"}, {"a1|INBOX|3", "three"}},
       {"a1|INBOX|2"}},
      {"staged files are named as they were staged, the others written",
       {{"a1|INBOX|1", "older"}},
       {{"a1|INBOX|1", "one"}, {"a1|INBOX|2", "two"}, {"a1|INBOX|3", "three"}},
       {},
       {{"a1|INBOX|1", "staged one"}, {"a1|INBOX|3", large}}},
      {"staged files never written leave nothing", {{"a1|INBOX|1", "older"}}, {}, {},
       {{"a1|INBOX|1", "staged one"}, {"a1|INBOX|2", "staged two"}}},
      {"a file staged for another id is not taken", {}, {{"a1|INBOX|1", "one"}}, {},
       {{"a1|INBOX|9", "nine"}}, "a1|INBOX|1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = appSupportDirectory() + "/Together";
    ASSERT_TRUE(QDir(dir).removeRecursively());
    const RawMessageCache cache(dir);
    for (const File &f : c.before) ASSERT_TRUE(cache.write(f.id, f.bytes));
    for (const QString &id : c.blocked) ASSERT_TRUE(QDir().mkpath(cache.path(id)));
    const auto listing = [&] { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); };
    const QStringList unstaged = listing();
    QList<std::pair<QString, QByteArray>> stagedFiles;
    for (const File &f : c.staged) stagedFiles.push_back({f.id, f.bytes});
    const std::vector<RawMessageCache::StagedFile> staged = cache.stageUnnamed(stagedFiles);
    ASSERT_EQ(staged.size(), size_t(c.staged.size()));
    for (const auto &s : staged) EXPECT_TRUE(s);
    // Staged files take no name, not even a temporary one.
    EXPECT_EQ(listing(), unstaged);
    QList<std::pair<QString, QByteArray>> files;
    std::vector<RawMessageCache::StagedFile> handed;
    QHash<QString, QByteArray> expectedBytes;
    for (const File &f : c.batch) {
      files.push_back({f.id, f.bytes});
      expectedBytes.insert(f.id, f.bytes);
      handed.push_back(nullptr);
      for (qsizetype i = 0; i < c.staged.size(); ++i) {
        if (QLatin1String(c.staged[i].id) == QLatin1String(f.id)) {
          handed.back() = staged[size_t(i)];
          expectedBytes.insert(f.id, c.staged[i].bytes);
        } else if (c.stagedAs && i == 0 && QLatin1String(c.stagedAs) == QLatin1String(f.id)) {
          handed.back() = staged[size_t(i)];
        }
      }
    }
    const QList<bool> written = cache.write(files, handed);
    ASSERT_EQ(written.size(), c.batch.size());
    QStringList expected;
    for (qsizetype i = 0; i < c.batch.size(); ++i) {
      const File &f = c.batch[i];
      SCOPED_TRACE(f.id);
      expected << RawMessageCache::fileName(f.id);
      if (c.blocked.contains(QString::fromUtf8(f.id))) {
        EXPECT_FALSE(written[i]);
        EXPECT_EQ(cache.read(f.id), std::nullopt);
        continue;
      }
      EXPECT_TRUE(written[i]);
      EXPECT_EQ(cache.read(f.id), expectedBytes.value(f.id));
      EXPECT_EQ(modeOf(cache.path(f.id)), mode_t(0600));
    }
    for (const File &f : c.before) expected << RawMessageCache::fileName(f.id);
    expected.removeDuplicates();
    expected.sort();
    // No temporary file is left beside the cached ones.
    QStringList present = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    EXPECT_EQ(present, expected);
  }
}

}  // namespace
}  // namespace quirn
