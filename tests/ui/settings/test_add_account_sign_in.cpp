// The form's browser sign-in against the loopback authorisation server
// (PKCE S256, state, loopback redirect): the tokens land in the form, the
// provider stays the one signed in with, and a sign-in that does not match
// its request stores nothing.
#include "ui/settings/add_account_form.h"

#include "accounts/account_store.h"
#include "accounts/oauth_flow.h"
#include "model/app_folder.h"
#include "platform/keychain.h"
#include "support/fake_oauth.h"
#include "support/test_env.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

int index(ProviderKind k) { return static_cast<int>(k); }

class FormSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    Keychain::setBackend(makeMemoryKeychainBackend());
    ASSERT_TRUE(server_.running());
  }
  // Whatever a sign-in logged, the log file holds none of the server's
  // tokens or authorisation codes.
  void TearDown() override {
    flushLog();
    QFile file(logFilePath());
    const QString logged = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    for (const char *secret : {"access-1", "refresh-1", "access-refreshed"})
      EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret << " in quirn.log";
    EXPECT_FALSE(logged.contains(QRegularExpression(QStringLiteral("code-[A-Za-z0-9_-]{12}")))) << "a code in quirn.log";
  }
  std::unique_ptr<AddAccountForm> form() {
    auto f = std::make_unique<AddAccountForm>(accounts_);
    f->setFlowFactory([this](QObject *parent) {
      auto *flow = new OAuthFlow(parent);
      // An answer with another state is ignored until the wait ends.
      flow->setTimeout(std::chrono::seconds(3));
      flow->setBrowserOpener([this](const QUrl &url) {
        ++opened_;
        return quirn::test::followInBrowser(url);
      });
      return flow;
    });
    return f;
  }

  quirn::test::FakeOAuthServer server_;
  AccountStore accounts_{quirn::test::freshDir("form-sign-in") + "/accounts.json"};
  int opened_ = 0;
};

// Google may answer with an address at another provider's domain: the form
// keeps Gmail and the tokens, since only typing guesses the provider.
// The name the form starts with, made up from the system's user, gives way
// to the sign-in's; one the user typed does not.
TEST_F(FormSignIn, TokensAndTheirAddressKeepTheProviderSignedInWith) {
  server_.setMode(QJsonObject{{"authorize", "ok"}, {"email", "user@yahoo.com"}});
  struct Case {
    const char *name;
    std::optional<QString> typed;  // nullopt: the name the form started with
    QString after;
  } cases[] = {
      {"the system user's name", std::nullopt, "Ada Lovelace"},
      {"no name", QString(), "Ada Lovelace"},
      {"a typed name", QStringLiteral("Countess of Lovelace"), "Countess of Lovelace"},
  };
  std::unique_ptr<AddAccountForm> f;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    f = form();
    ASSERT_TRUE(f->usesOAuth());
    if (!c.typed) EXPECT_EQ(f->name(), AddAccountForm::fullUserName());
    if (c.typed) f->setName(*c.typed);
    f->setUsername("old-login");
    EXPECT_FALSE(f->canSave());
    const int before = opened_;
    f->signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->signedIn() || !f->error().isEmpty(); }, 60000));
    EXPECT_EQ(f->error(), "");
    EXPECT_EQ(opened_, before + 1);
    EXPECT_EQ(f->provider(), ProviderKind::gmail);
    EXPECT_EQ(f->email(), "user@yahoo.com");
    EXPECT_EQ(f->username(), "");
    EXPECT_EQ(f->name(), c.after);
    EXPECT_EQ(f->signedInAs(), "Signed in as user@yahoo.com");
    EXPECT_TRUE(f->canSave());
  }
  // Another provider drops the sign-in; back on Gmail it is needed again.
  f->chooseTile(index(ProviderKind::yahoo));
  f->chooseTile(index(ProviderKind::gmail));
  EXPECT_FALSE(f->signedIn());
  EXPECT_FALSE(f->canSave());
}

// Stands in for the desktop's browser: gets what QDesktopServices opens.
class DesktopBrowser : public QObject {
  Q_OBJECT
public:
  DesktopBrowser() {
    for (const char *scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~DesktopBrowser() override {
    for (const char *scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  int opened = 0;
public slots:
  void open(const QUrl &url) {
    ++opened;
    quirn::test::followInBrowser(url);
  }
};

// Without a flow of the caller's, the form's sign-in page opens in the
// desktop's browser.
TEST_F(FormSignIn, OpensTheSignInPageInTheDesktopsBrowser) {
  server_.setMode(QJsonObject{{"authorize", "ok"}, {"email", "ada@gmail.com"}});
  DesktopBrowser browser;
  AddAccountForm f(accounts_);
  ASSERT_TRUE(f.usesOAuth());
  f.signIn();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.signedIn() || !f.error().isEmpty(); }, 60000));
  EXPECT_EQ(f.error(), "");
  EXPECT_EQ(browser.opened, 1);
  EXPECT_EQ(f.email(), "ada@gmail.com");
}

TEST_F(FormSignIn, AnswerForAnotherRequestStoresNothing) {
  server_.setMode(QJsonObject{{"authorize", "wrong-state"}});
  auto f = form();
  f->emailEdited("ada@gmail.com");
  f->signIn();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f->error().isEmpty(); }, 60000));
  EXPECT_EQ(f->error(), "Sign-in didn't complete.");
  EXPECT_FALSE(f->signedIn());
  EXPECT_FALSE(f->canSave());
  EXPECT_TRUE(accounts_.accounts().isEmpty());
  EXPECT_TRUE(accounts_.tokenCache().isEmpty());
}

// The browser window cannot be watched: a new "Sign In…" or the form's end
// cancels the pending one, whose listener closes.
TEST_F(FormSignIn, NewSignInOrCancelEndsThePendingOne) {
  auto f = std::make_unique<AddAccountForm>(accounts_);
  QList<QPointer<OAuthFlow>> flows;
  f->setFlowFactory([&](QObject *parent) {
    auto *flow = new OAuthFlow(parent);
    flow->setBrowserOpener([](const QUrl &) { return true; });  // the user never comes back
    flows << flow;
    return flow;
  });
  f->signIn();
  ASSERT_EQ(flows.size(), 1);
  EXPECT_NE(flows[0]->listenerPort(), 0);
  f->signIn();
  ASSERT_EQ(flows.size(), 2);
  EXPECT_TRUE(flows[0].isNull() || flows[0]->listenerPort() == 0);
  EXPECT_NE(flows[1]->listenerPort(), 0);
  f->cancel();
  EXPECT_TRUE(flows[1].isNull() || flows[1]->listenerPort() == 0);
  QTest::qWait(50);
  EXPECT_EQ(f->error(), "");  // a cancelled sign-in of the form's own shows nothing
}

}  // namespace

#include "test_add_account_sign_in.moc"
