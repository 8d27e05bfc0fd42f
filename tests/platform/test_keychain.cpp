#include "platform/keychain.h"

#include <gtest/gtest.h>

using quirn::Keychain;

// These run on the in-memory backend that the test main selects; the same
// operations against a real Secret Service run in keychain_secret_service.
TEST(Keychain, SaveReadDelete) {
  EXPECT_EQ(Keychain::read("never-written"), std::nullopt);
  Keychain::remove("never-written"); // silent

  Keychain::save("first", "acct-1");
  Keychain::save("second", "acct-1");
  EXPECT_EQ(Keychain::read("acct-1"), QStringLiteral("second"));

  Keychain::save(QString(), "acct-empty");
  const auto empty = Keychain::read("acct-empty");
  ASSERT_TRUE(empty.has_value()); // an empty secret is a value, not "none"
  EXPECT_TRUE(empty->isEmpty());

  Keychain::save(QString::fromUtf8("pässwörd \xF0\x9F\x94\x91"), "acct-utf8");
  EXPECT_EQ(Keychain::read("acct-utf8"), QString::fromUtf8("pässwörd \xF0\x9F\x94\x91"));

  Keychain::remove("acct-1");
  EXPECT_EQ(Keychain::read("acct-1"), std::nullopt);
}

TEST(Keychain, ItemThatIsNotUtf8ReadsAsNone) {
  Keychain::backend().write("binary", QByteArray("\xff\xfe\x80", 3));
  EXPECT_EQ(Keychain::read("binary"), std::nullopt);
}
