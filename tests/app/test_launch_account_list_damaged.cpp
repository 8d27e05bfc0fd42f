// The launch with an accounts.json that cannot be read: the main window says
// so (which file, what to do) instead of showing an empty account list, no
// onboarding invites accounts that could not be kept, and an account added
// meanwhile is refused with its secret rather than lost at quit.
#include "accounts/account_store.h"
#include "app/account_list_notice.h"
#include "app/app_delegate.h"
#include "model/account.h"
#include "platform/keychain.h"
#include "settings/app_state.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QQuickItem *banner(QQuickWindow *w) { return w->contentItem()->findChild<QQuickItem *>("accountListBanner"); }

QString bannerText(QQuickWindow *w) {
  auto *text = w->contentItem()->findChild<QQuickItem *>("accountListBannerText");
  return text ? text->property("text").toString() : QString();
}

TEST(LaunchWithDamagedAccountList, BannerNamesTheFileAndNewAccountsAreRefused) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  const QString file = AccountFile::path();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"id":"a1","email":"me@example.org","imap":{"host":"imap.exa)");  // cut short
  }
  const QByteArray before = readAll(file);

  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());
  QQuickWindow *main = delegate.mainWindow()->window();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(AppState::shared().showOnboarding()) << "the list is unreadable, not empty";

  QQuickItem *shown = banner(main);
  ASSERT_NE(shown, nullptr) << "the main window has no banner about the account list";
  EXPECT_TRUE(shown->isVisible());
  EXPECT_GT(shown->height(), 0);
  const QString text = bannerText(main);
  EXPECT_TRUE(text.contains(QFileInfo(file).absoluteFilePath())) << text.toStdString();
  EXPECT_TRUE(text.contains("damaged")) << text.toStdString();
  EXPECT_TRUE(text.contains("repaired or removed")) << text.toStdString();

  Account added;
  added.id = "new-1";
  added.email = "new@example.org";
  added.username = "new";
  added.imap = {"127.0.0.1", 9, ConnectionSecurity::none};
  added.smtp = {"127.0.0.1", 9, ConnectionSecurity::none};
  EXPECT_FALSE(AccountStore::shared().saveTokens(added, "pw", std::nullopt));
  EXPECT_EQ(Keychain::read("new-1"), std::nullopt) << "no secret stored for an account that cannot be kept";
  EXPECT_TRUE(AccountStore::shared().accounts().isEmpty());
  QTest::qWait(20);
  EXPECT_TRUE(bannerText(main).contains("new@example.org was not saved")) << bannerText(main).toStdString();
  EXPECT_TRUE(bannerText(main).contains(QFileInfo(file).absoluteFilePath())) << bannerText(main).toStdString();
  EXPECT_EQ(readAll(file), before);
  // For a person to look at.
  QDir().mkpath(quirn::test::binaryDir() + "/tests/app/screenshots");
  main->grabWindow().save(quirn::test::binaryDir() + "/tests/app/screenshots/account-list-banner.png");

  // Dismissed, it stays away until the next failure.
  QMetaObject::invokeMethod(delegate.accountNotice(), "dismiss");
  QTest::qWait(20);
  EXPECT_FALSE(shown->isVisible());
}

}  // namespace
