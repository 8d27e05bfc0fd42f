/*
 * Gives each test its own AI client over an account file and a mail database in a directory named
 * after the test. The client works on the fixture's settings and stores, so changes made through
 * choose() and addAccount() reach it later; it is therefore made last and dropped first. Sample
 * mail belongs to acct-1, the id that the first added account gets.
 */
#include "support/ai_fixture.h"

#include "support/test_env.h"

namespace quirn::test {

void AIFixture::SetUp() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Names of parameterised tests contain slashes, which would otherwise split the directory name
  // into a path.
  dir_ = freshDir(QString::fromLatin1(info->test_suite_name()) + "-" + QString::fromLatin1(info->name()).replace('/', '-'));
  accounts_ = std::make_unique<AccountStore>(dir_ + "/accounts.json");
  store_ = std::make_unique<MailStore>(dir_ + "/mail.sqlite");
  prefs_.setWritingInstructions(QString());
  choose(AIProvider::ollama);
  client_ = std::make_unique<AIClient>(prefs_, *accounts_, *store_);
}

void AIFixture::TearDown() { client_.reset(); }

void AIFixture::choose(AIProvider provider, const QString &model, const QString &base) {
  prefs_.setAiProvider(provider);
  prefs_.setAiModel(model);
  prefs_.setAiBaseURL(base);
}

void AIFixture::addAccount(const QString &displayName) {
  QList<Account> list = accounts_->accounts();
  Account a;
  a.id = QStringLiteral("acct-%1").arg(list.size() + 1);
  a.email = QStringLiteral("user%1@example.com").arg(list.size() + 1);
  a.displayName = displayName;
  list.append(a);
  accounts_->setAccounts(list);
}

MailMessage mailMessage(const QString &id, const QString &subject, const QString &body, const QDateTime &date,
                        FolderRole role) {
  MailMessage m;
  m.id = id;
  m.account = QStringLiteral("acct-1");
  m.folder = role == FolderRole::sent ? QStringLiteral("Sent") : QStringLiteral("INBOX");
  m.folderRole = role;
  // The digits after the last dash: "m-12" gives 12, and an id without a number there gives 0.
  m.uid = id.mid(id.lastIndexOf('-') + 1).toLongLong();
  m.messageID = "<" + id + "@example.com>";
  m.threadID = id;
  m.subject = subject;
  m.from = Address{QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com")};
  m.to = {Address{std::nullopt, QStringLiteral("me@example.com")}};
  m.date = date;
  m.snippet = body.left(80);
  m.bodyText = body;
  m.bodyLoaded = true;
  return m;
}

} // namespace quirn::test
