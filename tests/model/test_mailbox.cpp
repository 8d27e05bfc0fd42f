/*
 * Checks how a mailbox selection is titled, compared, hashed and written as JSON. One helper
 * builds a sample of each kind for the round trip; another parses literal text for the cases about
 * accepted and refused input. The JSON form is an object whose single recognised key names the
 * kind and whose value holds the arguments.
 */
#include "model/mailbox.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

using namespace quirn;

namespace {

// Text that is not a JSON object arrives as an empty object and so fails for having no key.
std::optional<Mailbox> read(const char *json, QString *error = nullptr) {
  return Mailbox::fromJson(QJsonDocument::fromJson(json).object(), error);
}

QList<Mailbox> everyCase() {
  QList<Mailbox> all;
  // The bound is the number of kinds, so it has to grow with the enumeration. A kind that carries
  // arguments also needs its own branch, since the default builds one from the kind alone.
  for (int k = 0; k < 20; ++k) {
    switch (Mailbox::Kind(k)) {
      case Mailbox::Kind::role: all << Mailbox::role(FolderRole::flagged); break;
      case Mailbox::Kind::folder: all << Mailbox::folder("a1", "INBOX/Projects/2024"); break;
      case Mailbox::Kind::accountInbox: all << Mailbox::accountInbox("a1"); break;
      case Mailbox::Kind::label: all << Mailbox::label("Work"); break;
      case Mailbox::Kind::person: all << Mailbox::person("ann@x.org"); break;
      case Mailbox::Kind::tab: all << Mailbox::tab(MailTab::none); break;
      default: all << Mailbox::plain(Mailbox::Kind(k));
    }
  }
  return all;
}

}  // namespace

// A folder shows its last part after "/", so "INBOX/Projects/2024" gives "2024". A dot does not
// split, and "/" alone stays as it is. The starred view and the flagged role are different
// mailboxes with different titles.
TEST(Mailbox, Titles) {
  struct Case {
    Mailbox box;
    const char *title;
  } cases[] = {
      {Mailbox::allInboxes(), "All Inboxes"},
      {Mailbox::flagged(), "Starred"},
      {Mailbox::role(FolderRole::flagged), "Flagged"},
      {Mailbox::role(FolderRole::inbox), "Inbox"},
      {Mailbox::folder("a", "INBOX/Projects/2024"), "2024"},
      {Mailbox::folder("a", "Work"), "Work"},
      {Mailbox::folder("a", "/"), "/"},
      {Mailbox::folder("a", "INBOX.Sub"), "INBOX.Sub"},
      {Mailbox::accountInbox("a"), "Inbox"},
      {Mailbox::tab(MailTab::none), "Primary"},
      {Mailbox::tab(MailTab::forums), "Forums"},
      {Mailbox::cleanup(), "Clean Up"},
      {Mailbox::brief(), "Today"},
      {Mailbox::person("ann@x.org"), "ann@x.org"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.box.title(), c.title);
}

TEST(Mailbox, JsonRoundTripOfEveryCase) {
  const QList<Mailbox> all = everyCase();
  QSet<size_t> hashes;
  for (const Mailbox &m : all) {
    const auto back = Mailbox::fromJson(m.toJson());
    ASSERT_TRUE(back) << Mailbox::caseName(m.kind()).toStdString();
    EXPECT_EQ(*back, m);
    EXPECT_EQ(qHash(*back), qHash(m));
    hashes.insert(qHash(m));
  }
  // Equal sizes mean that no two samples share a hash, so the kind itself has to enter it.
  EXPECT_EQ(hashes.size(), all.size());
  EXPECT_EQ(QJsonDocument(Mailbox::role(FolderRole::inbox).toJson()).toJson(QJsonDocument::Compact),
            R"({"role":{"_0":"inbox"}})");
  EXPECT_EQ(QJsonDocument(Mailbox::tab(MailTab::promotions).toJson()).toJson(QJsonDocument::Compact),
            R"({"tab":{"_0":1}})");
  EXPECT_NE(Mailbox::folder("a", "x"), Mailbox::folder("b", "x"));
}

// Unknown keys are ignored, but exactly one known key must remain: "extra" beside "allInboxes"
// does no harm, while "nothing" alone leaves none. The value must be an object even for a kind
// without arguments, so null, 3 and "x" are refused.
TEST(Mailbox, Reading) {
  struct Case {
    const char *json;
    std::optional<Mailbox> expected;
    bool keyCountError;
  } cases[] = {
      {R"({"allInboxes":{}})", Mailbox::allInboxes(), false},
      {R"({"allInboxes":{},"extra":1})", Mailbox::allInboxes(), false},
      {R"({"allInboxes":{"junk":1}})", Mailbox::allInboxes(), false},
      {R"({"allInboxes":{},"other":{}})", std::nullopt, true},
      {R"({})", std::nullopt, true},
      {R"({"nothing":{}})", std::nullopt, true},
      {R"({"allInboxes":null})", std::nullopt, false},
      {R"({"allInboxes":3})", std::nullopt, false},
      {R"({"allInboxes":"x"})", std::nullopt, false},
      {R"({"role":{"_0":"inbox","x":1}})", Mailbox::role(FolderRole::inbox), false},
      {R"({"role":{"_0":"Inbox"}})", std::nullopt, false},
      {R"({"role":{}})", std::nullopt, false},
      {R"({"folder":{"account":"a","path":"p"}})", Mailbox::folder("a", "p"), false},
      {R"({"folder":{"account":"a"}})", std::nullopt, false},
      {R"({"tab":{"_0":4}})", Mailbox::tab(MailTab::forums), false},
      {R"({"tab":{"_0":5}})", std::nullopt, false},
      {R"({"label":{"_0":"Work"}})", Mailbox::label("Work"), false},
      {R"({"person":{"_0":7}})", std::nullopt, false},
  };
  for (const auto &c : cases) {
    QString error;
    const auto got = read(c.json, &error);
    EXPECT_EQ(got, c.expected) << c.json;
    // The message is compared only in rows that fail on the number of keys; the other refusals are
    // checked by their empty result.
    if (c.keyCountError) EXPECT_EQ(error, "Invalid number of keys found, expected one.") << c.json;
  }
}
