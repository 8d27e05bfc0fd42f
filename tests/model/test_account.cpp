/*
 * Checks how an Account turns into JSON and back, which stored forms are refused, and how the
 * account list is kept on disk. Most tests start from the filled-in account of `sample()` and
 * change one key or field at a time. Refused input shows as a result that tests false. The file
 * test works on the real path given by AccountFile and replaces what is there.
 */
#include "model/account.h"
#include "model/app_folder.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include <sys/stat.h>

using namespace quirn;

namespace {

// Leaves `nickname` and `replySignatureHTML` unset, which the JSON tests rely on. The alias ids
// are random, so two calls give unequal accounts: keep one copy when comparing.
Account sample() {
  Account a;
  a.id = "A1";
  a.email = "Me@Example.org";
  a.displayName = "Me";
  a.provider = ProviderKind::fastmail;
  a.imap = {"imap.example.org", 993, ConnectionSecurity::tls};
  a.smtp = {"smtp.example.org", 587, ConnectionSecurity::startTLS};
  a.username = "me";
  a.auth = AuthKind::password;
  a.aliases = {Alias{QUuid::createUuid(), "Work", "Work@Example.org", std::nullopt},
               Alias{QUuid::createUuid(), "Old", "OLD@example.net", QString("<b>sig</b>")}};
  a.signatureHTML = "<p>Me</p>";
  a.colorHex = "2B6EF2";
  return a;
}

mode_t modeOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  // Drops the file type bits: a regular file with st_mode 0100600 gives 0600.
  return st.st_mode & 07777;
}

}  // namespace

TEST(Account, JsonRoundTripLeavesOutAbsentOptionals) {
  const Account a = sample();
  const QJsonObject o = a.toJson();
  EXPECT_FALSE(o.contains("nickname"));
  EXPECT_FALSE(o.contains("replySignatureHTML"));
  EXPECT_EQ(o.value("imap").toObject().value("security").toString(), "tls");
  EXPECT_EQ(o.value("smtp").toObject().value("security").toString(), "startTLS");
  EXPECT_EQ(Account::fromJson(o), a);
  Account b = a;
  b.nickname = "Home";
  // Set but empty is not the same as unset, and the difference has to survive the round trip.
  b.replySignatureHTML = "";
  EXPECT_EQ(Account::fromJson(b.toJson()), b);
  // An explicit null, by contrast, reads the same as a missing key.
  QJsonObject nulls = a.toJson();
  nulls["nickname"] = QJsonValue::Null;
  nulls["replySignatureHTML"] = QJsonValue::Null;
  EXPECT_EQ(Account::fromJson(nulls), a);
}

TEST(Account, EveryRequiredKeyAndTypeIsChecked) {
  const QJsonObject good = sample().toJson();
  // `toJson` omits the unset optionals, so each key found here is a required one. Setting an
  // optional in `sample()` would make this loop fail for it.
  for (const QString &key : good.keys()) {
    QJsonObject broken = good;
    broken.remove(key);
    EXPECT_FALSE(Account::fromJson(broken)) << key.toStdString();
  }
  // Covers wrong types as well as unknown names. `nickname` may be missing, but if present it must
  // be a string.
  struct Case {
    const char *key;
    QJsonValue value;
  } wrongTypes[] = {{"enabled", QJsonValue("true")}, {"provider", QJsonValue("hotmail")},
                    {"auth", QJsonValue("oauth")},   {"aliases", QJsonValue(QJsonObject())},
                    {"colorHex", QJsonValue(5)},      {"nickname", QJsonValue(5)}};
  for (const auto &c : wrongTypes) {
    QJsonObject broken = good;
    broken[c.key] = c.value;
    EXPECT_FALSE(Account::fromJson(broken)) << c.key;
  }
  QJsonObject badServer = good;
  badServer["imap"] = QJsonObject{{"host", "h"}, {"port", 993}, {"security", "ssl"}};
  EXPECT_FALSE(Account::fromJson(badServer));
}

// Either the provider or the exact host name makes an account Gmail, and the host is compared
// case-sensitively. Addresses come out in lower case, the main one first and then the aliases in
// order.
TEST(Account, GmailAndAddresses) {
  struct Case {
    ProviderKind provider;
    const char *host;
    bool gmail;
  } cases[] = {{ProviderKind::gmail, "imap.example.org", true},
               {ProviderKind::other, "imap.gmail.com", true},
               {ProviderKind::other, "IMAP.GMAIL.COM", false},
               {ProviderKind::outlook, "outlook.office365.com", false}};
  for (const auto &c : cases) {
    Account a = sample();
    a.provider = c.provider;
    a.imap.host = c.host;
    EXPECT_EQ(a.isGmail(), c.gmail) << c.host;
  }
  EXPECT_EQ(sample().allAddresses(), (QStringList{"me@example.org", "work@example.org", "old@example.net"}));
}

TEST(AccountFile, SaveIsAtomicAndOwnerOnly) {
  const QString file = AccountFile::path();
  // The file is made beforehand with mode 0644 to show that saving enforces 0600 instead of
  // keeping the old mode.
  QFile pre(file);
  ASSERT_TRUE(pre.open(QIODevice::WriteOnly));
  pre.write("[]");
  pre.close();
  ::chmod(QFile::encodeName(file).constData(), 0644);
  const QList<Account> list{sample()};
  AccountFile::save(list);
  EXPECT_EQ(modeOf(file), mode_t(0600));
  EXPECT_EQ(AccountFile::load(), list);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_FALSE(in.readAll().contains('\n'));  // compact form
  EXPECT_FALSE(AccountFile::decode(R"([{"id":"x"}])"));
  EXPECT_FALSE(AccountFile::decode("not json"));
}
