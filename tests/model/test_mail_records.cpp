/*
 * Pins the plain mail records: how addresses and names are shown, which raw numbers and words are
 * accepted, when a rule matches, and how records are compared. Two small helpers build the JSON
 * values and addresses that the cases feed in. The JSON cases write a record, read it back and
 * compare it, then remove or spoil one key to see the reading fail. No files or other shared state
 * are involved, so the cases may run in any order.
 */
#include "model/mail_records.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quirn;

namespace {

// The brackets let a bare value be parsed as part of an array, since a document is expected to
// have an array or object at its root. Text that doesn't parse gives an undefined value.
QJsonValue parse(const char *json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0); }

// A null name leaves the field absent, while "" sets a present, empty name; several cases depend
// on this difference.
Address addr(const char *name, const char *email) {
  Address a;
  if (name) a.name = QString::fromUtf8(name);
  a.email = QString::fromUtf8(email);
  return a;
}

}  // namespace

// A comma, quote, @ or parenthesis puts the name in quotes, and quotes within it are removed, so
// The "Boss" becomes "The Boss". Blanks at the ends neither cause quoting nor get trimmed, and
// accented letters stay unencoded. An empty name is treated like an absent one.
TEST(Address, FormattedHeaderForm) {
  struct Case {
    const char *name;
    const char *email;
    const char *expected;
  } cases[] = {
      {nullptr, "a@x.org", "a@x.org"},
      {"", "a@x.org", "a@x.org"},
      {"Ann Lee", "a@x.org", "Ann Lee <a@x.org>"},
      {"Lee, Ann", "a@x.org", "\"Lee, Ann\" <a@x.org>"},
      {"The \"Boss\"", "b@x.org", "\"The Boss\" <b@x.org>"},
      {"x@y", "c@x.org", "\"x@y\" <c@x.org>"},
      {"Zoë (home)", "z@x.org", "\"Zoë (home)\" <z@x.org>"},
      {"  padded ", "p@x.org", "  padded  <p@x.org>"},
  };
  for (const auto &c : cases) EXPECT_EQ(addr(c.name, c.email).formatted(), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(Address, JsonFormAndIdentity) {
  const Address named = addr("Ann", "Ann@X.org");
  // Identity is the lower-cased address without the name, while the JSON form below keeps the
  // original case.
  EXPECT_EQ(named.identity(), "ann@x.org");
  EXPECT_EQ(Address::fromJson(named.toJson()), named);
  const Address bare = addr(nullptr, "b@x.org");
  EXPECT_FALSE(bare.toJson().contains("name"));
  EXPECT_EQ(Address::fromJson(bare.toJson()), bare);
  // An explicit null name reads the same as a missing one.
  EXPECT_EQ(Address::fromJson(parse(R"({"name":null,"email":"b@x.org"})")), bare);
  EXPECT_FALSE(Address::fromJson(parse(R"({"name":"N"})")));
  EXPECT_FALSE(Address::fromJson(parse(R"({"email":5})")));
  // One unusable entry rejects the whole list instead of being skipped.
  EXPECT_FALSE(addressesFromJSON(parse(R"([{"email":"a@b"},{"name":"x"}])")));
}

// Leading blanks are skipped before the first word is taken. A name of blanks only has no word and
// comes back unchanged, without a fallback to the address. An empty part before the @ is skipped,
// so "@x.org" gives "x.org", and "@" alone gives itself.
TEST(ShortName, FirstWordOrLocalPart) {
  struct Case {
    const char *name;
    const char *email;
    const char *expected;
  } cases[] = {
      {"  Ann Lee", "a@x.org", "Ann"}, {"Ann", "a@x.org", "Ann"},          {nullptr, "ann.lee@x.org", "ann.lee"},
      {"", "bob@x.org", "bob"},        {"   ", "c@x.org", "   "},          {nullptr, "@", "@"},
      {nullptr, "@x.org", "x.org"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(shortName(c.name ? std::optional<QString>(c.name) : std::nullopt, c.email), c.expected) << c.expected;
}

TEST(Enumerations, RawValues) {
  EXPECT_EQ(allFolderRoles().size(), 10);
  // Each role has to survive the way to its raw word and back, so two roles can't share a word.
  for (FolderRole r : allFolderRoles()) EXPECT_EQ(folderRoleFromRaw(toRaw(r)), r);
  EXPECT_EQ(toRaw(FolderRole::important), "important");
  EXPECT_FALSE(folderRoleFromRaw("Inbox"));
  // -1 and 5 lie just outside the accepted range of 0 to 4.
  struct TabCase {
    qint64 raw;
    std::optional<MailTab> tab;
  } tabs[] = {{-1, std::nullopt}, {0, MailTab::none}, {4, MailTab::forums}, {5, std::nullopt}};
  for (const auto &c : tabs) EXPECT_EQ(mailTabFromRaw(c.raw), c.tab) << c.raw;
  EXPECT_EQ(mailCategoryFromRaw(1), MailCategory::other);
  EXPECT_FALSE(mailCategoryFromRaw(2));
  // A JSON number has to be whole: 1.5 is refused and not rounded, and the text "1" is not
  // converted.
  EXPECT_FALSE(mailTabFromJSON(QJsonValue(1.5)));
  EXPECT_FALSE(mailTabFromJSON(QJsonValue("1")));
  EXPECT_EQ(mailTabFromJSON(QJsonValue(2)), MailTab::social);
  // The order counts here, and MailTab::none is not among the category tabs.
  EXPECT_EQ(categoryTabs(), (QList<MailTab>{MailTab::promotions, MailTab::social, MailTab::updates, MailTab::forums}));
  EXPECT_EQ(ruleFieldFromRaw("any"), MailRule::Field::any);
  EXPECT_FALSE(ruleFieldFromRaw("cc"));
}

// The search text is trimmed and compared without regard to case. One of blanks only matches
// nothing; otherwise it would be found in every message. A disabled rule does not match even where
// its text does.
TEST(MailRule, Matches) {
  MailMessage m;
  m.from = addr("Ann Lee", "ann@shop.example");
  m.to = {addr(nullptr, "me@home.example")};
  // "carol" appears only among the copied recipients, so the row with field to shows that those
  // are searched too.
  m.cc = {addr("Carol", "carol@cc.example")};
  m.subject = "Your Invoice";
  // "payment" appears only here, which separates the subject field from any.
  m.snippet = "payment received";
  struct Case {
    MailRule::Field field;
    const char *contains;
    bool enabled;
    bool expected;
  } cases[] = {
      {MailRule::Field::from, "ANN LEE", true, true},
      {MailRule::Field::from, "shop.example", true, true},
      {MailRule::Field::from, "shop.example", false, false},
      {MailRule::Field::from, "   ", true, false},
      {MailRule::Field::to, "carol", true, true},
      {MailRule::Field::to, " me@home ", true, true},
      {MailRule::Field::subject, "invoice", true, true},
      {MailRule::Field::subject, "payment", true, false},
      {MailRule::Field::any, "payment", true, true},
      {MailRule::Field::any, "invoice", true, true},
      {MailRule::Field::any, "carol", true, false},  // recipients are not searched by any
  };
  for (const auto &c : cases) {
    MailRule r;
    r.field = c.field;
    r.contains = c.contains;
    r.enabled = c.enabled;
    EXPECT_EQ(r.matches(m), c.expected) << toRaw(c.field).toStdString() << " " << c.contains;
  }
}

TEST(MailRule, Summary) {
  MailRule none;
  EXPECT_EQ(none.summary(), "does nothing yet");
  MailRule r;
  r.label = "News";
  r.category = 1;
  r.archive = true;
  EXPECT_EQ(r.summary(), QString::fromUtf8("label \u201CNews\u201D, Other, archive"));
  // The order of the parts is fixed: label, category, then the actions. Category 0 reads
  // "Important" and 1 reads "Other", so 0 must not be taken for unset.
  MailRule all;
  all.category = 0;
  all.markRead = all.star = all.archive = all.trash = true;
  EXPECT_EQ(all.summary(), "Important, mark read, star, archive, delete");
}

TEST(MailRule, JsonForm) {
  MailRule r;
  r.id = QUuid::createUuid();
  r.name = "News";
  r.field = MailRule::Field::subject;
  r.contains = "digest";
  r.star = true;
  const QJsonObject o = r.toJson();
  // An unset label or category is left out of the JSON altogether, so these two keys are missing
  // from the list of required ones below.
  EXPECT_FALSE(o.contains("label"));
  EXPECT_FALSE(o.contains("category"));
  EXPECT_EQ(o.value("field").toString(), "subject");
  EXPECT_EQ(QUuid::fromString(o.value("id").toString()), r.id);
  EXPECT_EQ(MailRule::fromJson(o), r);
  r.label = "L";
  r.category = 1;
  EXPECT_EQ(MailRule::fromJson(r.toJson()), r);
  for (const char *key : {"id", "name", "field", "contains", "markRead", "star", "archive", "trash", "enabled"}) {
    // Starts from a complete object in each round, so exactly one key is missing.
    QJsonObject broken = r.toJson();
    broken.remove(key);
    EXPECT_FALSE(MailRule::fromJson(broken)) << key;
  }
  QJsonObject badField = r.toJson();
  // The key is present but its word is unknown, which rejects the rule as a missing key does.
  badField["field"] = "cc";
  EXPECT_FALSE(MailRule::fromJson(badField));
}

TEST(MailFolder, JsonFormAndIdentity) {
  MailFolder f{"acc", "INBOX/Work", "Work", FolderRole::other, QString("/"), 7, 99, 3, false};
  // Account and path together identify a folder, so equal paths in two accounts stay apart.
  EXPECT_EQ(f.identity(), "acc|INBOX/Work");
  EXPECT_EQ(MailFolder::fromJson(f.toJson()), f);
  // The delimiter is the optional part: absent, it is not written, and the folder still reads back
  // equal.
  f.delimiter.reset();
  EXPECT_FALSE(f.toJson().contains("delimiter"));
  EXPECT_EQ(MailFolder::fromJson(f.toJson()), f);
  for (const char *key : {"account", "path", "name", "role", "uidValidity", "highestUID", "unread", "noSelect"}) {
    QJsonObject broken = f.toJson();
    broken.remove(key);
    EXPECT_FALSE(MailFolder::fromJson(broken)) << key;
  }
  EXPECT_EQ(MailLabel::fromJson(MailLabel{"Work", "FF0000"}.toJson()), (MailLabel{"Work", "FF0000"}));
  EXPECT_FALSE(MailLabel::fromJson(parse(R"({"name":"Work"})")));
}

// Changing only the participants or only the snooze time has to make two messages unequal. Equal
// messages need equal hashes, or a lookup in a hash container would miss them.
TEST(Records, EqualityAndHashFollowEveryField) {
  MailMessage a;
  a.id = "x|INBOX|1";
  a.date = fromUnixSeconds(1700000000.5);
  MailMessage b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.participants = {"Ann"};
  EXPECT_NE(a, b);
  b = a;
  b.snoozeUntil = a.date;
  EXPECT_NE(a, b);
  Attachment at{2, "report.pdf", "application/pdf", 10, std::nullopt, false, "x"};
  EXPECT_EQ(at.identity(), "2-report.pdf");
  // A quarter second is exact both in binary and as 250 milliseconds, so this checks that
  // fractions survive the conversion.
  EXPECT_DOUBLE_EQ(toUnixSeconds(fromUnixSeconds(1700000000.25)), 1700000000.25);
}
