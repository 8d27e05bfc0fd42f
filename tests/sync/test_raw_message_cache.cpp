// The raw-message cache on disk: whatever the umask and whatever an older
// version left behind, cached mail is readable by its owner only.

#include "model/app_folder.h"
#include "sync/raw_message_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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

}  // namespace
}  // namespace quirn
