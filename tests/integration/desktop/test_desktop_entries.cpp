// The mailto: handler and the login item, against the real xdg-utils in the
// test's own XDG folders.
#include "integration/integrations.h"
#include "model/app_folder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::test;

namespace {

// Tests how the program registers itself as mail handler and login item, and how it writes its
// Exec line. The fixture builds an empty set of user and system folders and points the XDG
// variables at them, so the tested code and the xdg tools it is checked with work on the same
// files and leave the real desktop alone. Tests place entries in the user or system folders, call
// Integrations and then look at the files and at what the tools report. The Exec quoting test
// needs no folders and runs without the fixture.
class DesktopEntries : public ::testing::Test {
 protected:
  QString root;
  QByteArray path = qgetenv("PATH");

  void SetUp() override {
    root = freshDir("desktop");
    for (const char *d : {"data/applications", "config", "sysdata/applications", "sysconfig/autostart"})
      ASSERT_TRUE(QDir().mkpath(root + "/" + d));
    // These change the environment of the test process, which the tools started through QProcess
    // inherit.
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_DIRS", (root + "/sysdata").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + "/sysconfig").toUtf8());
    // xdg-mime's generic way, whatever desktop the machine runs.
    for (const char *v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      qunsetenv(v);
  }
  // One test points PATH at an empty folder; the value saved when the fixture was built goes back
  // here, so later tests find the tools again.
  void TearDown() override { qputenv("PATH", path); }

  // Asks the tool directly, as a check that does not depend on the code under test.
  QString xdgMimeQuery() {
    QProcess p;
    p.start("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // The id is the file name of the entry. The file is closed before the tool runs so that its
  // content is on disk by then. A failed ASSERT here leaves only this helper, not the test that
  // called it.
  void installHandler(const QString &id) {
    QFile entry(root + "/data/applications/" + id);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %u\nMimeType=x-scheme-handler/mailto;\n");
    entry.close();
    QProcess p;
    p.start("xdg-mime", {"default", id, "x-scheme-handler/mailto"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
  }
  // Also false when the tool cannot be started or does not finish in time. When the tool rejects
  // the file, its output is added to the test's failures.
  static bool validates(const QString &file) {
    QProcess p;
    p.start("desktop-file-validate", {file});
    if (!p.waitForFinished(60000)) return false;
    if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardOutput().toStdString();
    return p.exitCode() == 0;
  }
};

// Lets the event loop run until the future is done, so result() has nothing left to wait for.
bool wait(QFuture<bool> f) {
  while (!f.isFinished()) QTest::qWait(10);  // the process ends or fails; both finish it
  return f.result();
}

TEST_F(DesktopEntries, DefaultMailAppFollowsWhatXdgMimeSays) {
  struct Row {
    const char *name;
    const char *before;  // the handler before, or none
  };
  for (const Row &row : {Row{"another handler", "other-mail.desktop"}, Row{"no handler", nullptr}}) {
    SCOPED_TRACE(row.name);
    // The framework has already called this once; calling it again gives each row new folders, so
    // the handler registered by the first row is gone in the second.
    SetUp();
    if (row.before) installHandler(row.before);
    EXPECT_FALSE(Integrations::isDefaultMailApp());

    EXPECT_TRUE(wait(Integrations::makeDefaultMailApp()));
    EXPECT_EQ(xdgMimeQuery(), "quirn.desktop");
    EXPECT_TRUE(Integrations::isDefaultMailApp());
    // Nothing held quirn.desktop, so the user's entry now starts this program.
    const QString entry = root + "/data/applications/quirn.desktop";
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(validates(entry));
  }
}

TEST_F(DesktopEntries, AnInstalledEntryIsUsedAsItIs) {
  // Placed in the system data folder, where an installed package would put it. Registration must
  // then refer to that entry and write no copy into the user's folder.
  QFile::copy(sourceDir() + "/data/quirn.desktop", root + "/sysdata/applications/quirn.desktop");
  EXPECT_TRUE(wait(Integrations::makeDefaultMailApp()));
  EXPECT_TRUE(Integrations::isDefaultMailApp());
  EXPECT_FALSE(QFile::exists(root + "/data/applications/quirn.desktop"));
}

TEST_F(DesktopEntries, WithoutXdgMimeTheAnswerIsNoAndALogLine) {
  const QString empty = freshDir("no-tools");
  // With an empty folder as the whole PATH, xdg-mime cannot be found.
  qputenv("PATH", empty.toUtf8());
  // Flushed before the size is taken, so older buffered lines do not land behind the mark and get
  // counted below.
  flushLog();
  QFile log(logFilePath());
  const qint64 before = log.exists() ? log.size() : 0;
  EXPECT_FALSE(Integrations::isDefaultMailApp());
  EXPECT_FALSE(wait(Integrations::makeDefaultMailApp()));
  flushLog();
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  log.seek(before);
  const QString added = QString::fromUtf8(log.readAll());
  // One line from the query and one from the attempt to register.
  EXPECT_EQ(added.count("default mail app: "), 2) << added.toStdString();
}

TEST_F(DesktopEntries, LoginItemIsTheUsersAutostartEntry) {
  const QString own = root + "/config/autostart/quirn.desktop";
  EXPECT_FALSE(Integrations::isLoginItem());
  Integrations::setLoginItem(true);
  ASSERT_TRUE(QFile::exists(own));
  EXPECT_TRUE(validates(own));
  EXPECT_TRUE(Integrations::isLoginItem());
  // With no system-wide entry, switching off means removing the user's file.
  Integrations::setLoginItem(false);
  EXPECT_FALSE(QFile::exists(own));
  EXPECT_FALSE(Integrations::isLoginItem());
  Integrations::setLoginItem(false);  // never registered: nothing to do
  EXPECT_FALSE(QFile::exists(own));

  // A system-wide entry is hidden by the user's own, not deleted.
  const QString system = root + "/sysconfig/autostart/quirn.desktop";
  ASSERT_TRUE(QFile::copy(sourceDir() + "/data/quirn.desktop", system));
  EXPECT_TRUE(Integrations::isLoginItem());
  // Removing the user's file would not be enough now, as the system entry would still start the
  // program. An entry of the same name in the user's folder takes precedence, so one has to be
  // written there.
  Integrations::setLoginItem(false);
  EXPECT_TRUE(QFile::exists(system));
  ASSERT_TRUE(QFile::exists(own));
  EXPECT_TRUE(validates(own));
  EXPECT_FALSE(Integrations::isLoginItem());
  // Switching on again must undo the effect of that hiding entry.
  Integrations::setLoginItem(true);
  EXPECT_TRUE(Integrations::isLoginItem());
}

TEST(DesktopExec, QuotesThePathByTheDesktopEntryRules) {
  struct Row {
    const char *path;
    const char *exec;
  };
  // Two layers of escaping add up. Inside quotes a backslash goes before a quote, backtick, dollar
  // or backslash, and then each backslash is doubled because the value is a desktop entry string.
  // So a quote gets two backslashes in front, and one backslash becomes two and then four. A
  // percent sign is doubled but needs no quotes, while a blank needs quotes only.
  const Row rows[] = {
      {"/usr/bin/quirn", "/usr/bin/quirn %u"},
      {"/opt/my apps/quirn", "\"/opt/my apps/quirn\" %u"},
      {"/opt/a\"b/quirn", "\"/opt/a\\\\\"b/quirn\" %u"},
      {"/opt/$HOME/quirn", "\"/opt/\\\\$HOME/quirn\" %u"},
      {"/opt/a\\b/quirn", "\"/opt/a\\\\\\\\b/quirn\" %u"},
      {"/opt/100%/quirn", "/opt/100%%/quirn %u"},
      {"/opt/`x`/quirn", "\"/opt/\\\\`x\\\\`/quirn\" %u"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.path);
    // The field code is passed apart from the path, so its percent sign stays single and it stands
    // outside the quotes.
    EXPECT_EQ(Integrations::desktopExec(QString::fromUtf8(r.path), "%u"), QString::fromUtf8(r.exec));
  }
}

}  // namespace
