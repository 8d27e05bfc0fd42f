// The launch sequence in this process: after it, the windows open through
// AppState, the main window's controls take the type size of the text
// scale, compose requests open their window, the engine's neighbours are
// the application's, and the single-key shortcuts act through the engine.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "app/app_services.h"
#include "app/window_opener.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/compose_draft.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "model/app_folder.h"
#include "ui/list/main_window.h"

#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Keeps a top-level window only if it is a QQuickWindow, carries the given objectName and is
// visible, so a closed window that still exists is not counted. The list is empty when nothing
// matches, which is why the tests check its size before they call first().
QList<QQuickWindow *> windowsNamed(const QString &name) {
  QList<QQuickWindow *> out;
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) out << q;
  return out;
}

TEST(Launch, WindowsTypeSizeComposeAndServices) {
  // Qt wants the graphics API chosen before the first QQuickWindow is constructed, so this comes
  // ahead of launch().
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  AppState &app = AppState::shared();
  // None of the three openers may be set yet; otherwise the check after launch() would not show
  // that the launch installed them.
  ASSERT_FALSE(app.openMainWindow() || app.openSettings() || app.openThreadWindow());

  MailMessage row;
  // The id joins account, folder and uid with bars, so it has to agree with the three fields
  // below: a1, INBOX and 7.
  row.id = "a1|INBOX|7";
  row.account = "a1";
  row.folder = "INBOX";
  row.uid = 7;
  row.threadID = "t7";
  row.subject = "Archive me";
  row.from = Address{std::nullopt, "ada@example.org"};
  row.date = QDateTime::currentDateTimeUtc();
  row.folderRole = FolderRole::inbox;
  ASSERT_TRUE(MailStore::shared().upsertMessages(row));
  Account account;
  account.id = "a1";
  account.email = "me@example.org";
  account.username = "me";
  account.imap = {"127.0.0.1", 9, ConnectionSecurity::none};  // nothing answers there
  account.smtp = {"127.0.0.1", 9, ConnectionSecurity::none};
  AccountStore::shared().setAccounts({account});

  // This connection name was never connected to a bus, so the delegate gets a disconnected D-Bus
  // connection and the test does not depend on a desktop session.
  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());
  QQuickWindow *main = delegate.mainWindow()->window();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->objectName(), "main");
  EXPECT_TRUE(main->isVisible());
  ASSERT_NE(delegate.windows(), nullptr);
  // This only tests that the openers are now set; none of them is called here.
  EXPECT_TRUE(app.openMainWindow() && app.openSettings() && app.openThreadWindow());
  // Casting the address instead of the reference gives a null pointer for another services class,
  // so a mismatch fails the check instead of throwing.
  EXPECT_NE(dynamic_cast<AppServices *>(&MailEngine::shared().services()), nullptr);

  // A single-key shortcut reaches the engine: "e" archives the selection.
  app.setSelection({row.id});
  // The selection holds ids, while targetMessages() gives messages. Without this wait the key
  // could arrive before there is a message to act on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.targetMessages().size() == 1; }, 5000));
  main->requestActivate();
  // Qt matches window shortcuts against the active window, so the key must not be sent earlier.
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QTest::keyClick(main, 'e');
  // No server answers for this account, so the effect is looked for in the engine's hidden set and
  // not in a mailbox.
  EXPECT_TRUE(QTest::qWaitFor([&] { return MailEngine::shared().hidden().contains(row.id); }, 5000));

  struct ScaleCase {
    double scale;
    int pixels;
  };
  // The size moves in steps: 1.1 and 0.95 still give 13 pixels, while 1.11 gives 15 and 0.94 gives
  // 11. The order makes the expected size differ from the one before it in each case (13, 15, 13,
  // 11, 13), so a window that ignores a change cannot pass.
  const QList<ScaleCase> scales = {{1.0, 13}, {1.11, 15}, {1.1, 13}, {0.94, 11}, {0.95, 13}};
  for (const ScaleCase &c : scales) {
    Prefs::shared().setTextScale(c.scale);
    QTest::qWait(20);
    EXPECT_EQ(main->property("font").value<QFont>().pixelSize(), c.pixels) << c.scale;
  }
  // The preferences are shared by the whole process, so the scale is put back for whatever runs
  // next.
  Prefs::shared().setTextScale(1.0);

  // The id belongs to no stored thread; the window still has to open, under its general title.
  app.openThreadWindow()(QStringLiteral("no-such-thread"));
  QTest::qWait(50);
  ASSERT_EQ(windowsNamed("thread").size(), 1);
  EXPECT_EQ(windowsNamed("thread").first()->title(), "Conversation");

  ComposeDraft draft;
  draft.to = {Address{std::nullopt, "ada@example.org"}};
  draft.subject = "Lunch";
  ComposeHooks::openComposeWindow(draft);
  QTest::qWait(50);
  ASSERT_EQ(windowsNamed("compose").size(), 1);
  // A recipient without a name is shown as the bare address, with no angle brackets.
  EXPECT_EQ(windowsNamed("compose").first()->property("recipients").toString(), "ada@example.org");
  EXPECT_EQ(windowsNamed("compose").first()->property("subject").toString(), "Lunch");

  // With the main window closed, bringing it forward reopens it.
  main->close();
  QTest::qWait(20);
  EXPECT_FALSE(main->isVisible());
  app.showMainWindow();
  QTest::qWait(20);
  // The pointer from before the close is used again, so this expects the same window object to
  // come back and not a second one.
  EXPECT_TRUE(main->isVisible());
}

// A mailto: link as a desktop passes it opens a compose window that holds
// every field of the request, while the log keeps none of them.
TEST(Launch, MailtoRequestShowsEveryFieldAndTheLogNone) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  Account account;
  account.id = "a1";
  account.email = "me@example.org";
  account.username = "me";
  account.imap = {"127.0.0.1", 9, ConnectionSecurity::none};
  account.smtp = {"127.0.0.1", 9, ConnectionSecurity::none};
  AccountStore::shared().setAccounts({account});
  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());

  // In the body %0A decodes to a line break, while the percent sign in "100% sure" has no two hex
  // digits after it and must stay as it is.
  delegate.openArguments({"mailto:Ann Lee <ann@example.org>?cc=cy@example.org&bcc=hidden@example.org"
                          "&subject=Quarterly plans | draft&body=First line%0ASecond line, 100% sure"});
  ASSERT_TRUE(QTest::qWaitFor([] { return windowsNamed("compose").size() == 1; }, 60000));
  QQuickWindow *compose = windowsNamed("compose").first();
  // What the window holds, field by field, as it shows it.
  const auto shown = [compose](const char *name) { return compose->property(name).toString(); };
  // Each item is both the window property to read and the label printed when the comparison fails.
  const struct {
    const char *item;
    const char *text;
  } fields[] = {
      {"recipients", "Ann Lee <ann@example.org>"},
      {"cc", "cy@example.org"},
      {"bcc", "hidden@example.org"},
      {"subject", "Quarterly plans | draft"},
      {"body", "First line\nSecond line, 100% sure"},
  };
  for (const auto &f : fields) EXPECT_EQ(shown(f.item), QString::fromUtf8(f.text)) << f.item;

  // The log is flushed first so that the lines written up to now are in the file when it is read.
  flushLog();
  QFile logFile(logFilePath());
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QString logText = QString::fromUtf8(logFile.readAll());
  // This line has to be there, or the absence checks below would also pass on an empty log.
  EXPECT_TRUE(logText.contains("compose window opened")) << logText.toStdString();
  for (const char *secret : {"ann@example.org", "Ann Lee", "cy@example.org", "hidden@example.org", "Quarterly", "First line"})
    EXPECT_FALSE(logText.contains(QString::fromLatin1(secret))) << secret << " is in the log";
}

}  // namespace
