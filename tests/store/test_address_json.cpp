/*
 * Checks that two ways of reading a stored address list agree. parseCompactAddresses accepts a
 * narrow form of JSON and returns no value for the rest, while viaJsonDocument reads the text
 * through QJsonDocument and serves as the reference. MailStore::decodeAddresses must match the
 * reference whether or not the quick reader accepts the text. The second test starts from
 * MailStore::encodeAddresses, so it covers texts the store writes itself.
 */
#include "store/address_json.h"
#include "store/mail_store.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace quirn;

namespace {

// The general decoding of a stored address list, which the quick reader must
// always agree with.
QList<Address> viaJsonDocument(const QString &json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
  // Text that does not parse and a top level that is no array both become an empty list, as does
  // an array that addressesFromJSON refuses, so the reference does not tell a failed reading from
  // a stored [].
  if (!doc.isArray()) return {};
  return addressesFromJSON(doc.array()).value_or(QList<Address>());
}

struct Case {
  const char *label;
  QString json;
  // False does not mean that the JSON is invalid: the "whitespace" row is a proper list that
  // decodeAddresses still has to read.
  bool quick;  // read without the JSON document
};

// Builds text from single UTF-16 units, so that half of a surrogate pair, such as 0xD83D alone,
// can be put into a string; valid UTF-8 has no form for it.
QString fromUtf16(std::initializer_list<char16_t> units) {
  QString s;
  for (char16_t u : units) s.append(QChar(u));
  return s;
}

}  // namespace

TEST(AddressJSON, QuickReaderAgreesWithTheJsonDocument) {
  // The rows marked true are the empty list and lists whose entries have an email and at most a
  // name, in either order, with no escapes and no white space between the tokens.
  const QList<Case> cases = {
      {"empty list", R"([])", true},
      {"address only", R"([{"email":"a@x"}])", true},
      {"name and address", R"([{"email":"a@x","name":"Ann Lee"}])", true},
      {"several", R"([{"email":"a@x","name":"Ann"},{"email":"b@y"},{"email":"c@z","name":""}])", true},
      {"keys in the other order", R"([{"name":"Ann","email":"a@x"}])", true},
      {"null name", R"([{"email":"a@x","name":null}])", true},
      {"empty address", R"([{"email":""}])", true},
      {"non-ASCII", QString::fromUtf8(R"([{"email":"zoë@x","name":"Zoë Åström 山田"}])"), true},
      {"astral character", QString::fromUtf8(R"([{"email":"a@x","name":"😀 Party"}])"), true},
      {"noncharacters", QString::fromUtf8("[{\"email\":\"a@x\",\"name\":\"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\"}]"),
       true},
      {"replacement character", QString::fromUtf8("[{\"email\":\"a@x\",\"name\":\"\xEF\xBF\xBD\"}]"), true},
      {"quote escape", R"([{"email":"a@x","name":"O\"Brien"}])", false},
      {"backslash and solidus escapes", R"([{"email":"a@x","name":"a\\b\/c"}])", false},
      {"control escapes", R"([{"email":"a@x","name":"a\tb\nc\u0001"}])", false},
      {"unicode escape", R"([{"email":"a@x","name":"Zo\u00ebe"}])", false},
      {"surrogate pair escape", R"([{"email":"a@x","name":"\ud83d\ude00"}])", false},
      {"lone surrogate escape", R"([{"email":"a@x","name":"\ud83d x"}])", false},
      {"raw control character", QString::fromUtf8("[{\"email\":\"a@x\",\"name\":\"a\tb\"}]"), false},
      {"lone high surrogate", QStringLiteral("[{\"email\":\"a@x\",\"name\":\"") + fromUtf16({0xD83D, u'x'}) + "\"}]",
       false},
      {"lone low surrogate", QStringLiteral("[{\"email\":\"a@x\",\"name\":\"") + fromUtf16({0xDE00}) + "\"}]", false},
      {"missing name key is fine, missing email is not", R"([{"name":"Ann"}])", false},
      {"one bad entry spoils the list", R"([{"email":"a@x"},{"name":"Ann"}])", false},
      {"name not a string", R"([{"email":"a@x","name":5}])", false},
      {"email not a string", R"([{"email":null}])", false},
      {"extra key", R"([{"email":"a@x","name":"Ann","group":"x"}])", false},
      {"repeated key", R"([{"email":"a@x","email":"b@y"}])", false},
      {"repeated name", R"([{"email":"a@x","name":"A","name":"B"}])", false},
      {"whitespace", R"( [ { "email" : "a@x" , "name" : "Ann" } ] )", false},
      {"newline inside", "[{\"email\":\"a@x\"},\n{\"email\":\"b@y\"}]", false},
      {"entry not an object", R"(["a@x"])", false},
      {"nested array", R"([[{"email":"a@x"}]])", false},
      {"object at the top", R"({"email":"a@x"})", false},
      {"string at the top", R"("a@x")", false},
      {"empty text", "", false},
      {"trailing comma", R"([{"email":"a@x"},])", false},
      {"trailing garbage", R"([{"email":"a@x"}]x)", false},
      {"unterminated", R"([{"email":"a@x"})", false},
      {"unterminated string", R"([{"email":"a@x)", false},
      {"null spelled short", R"([{"email":"a@x","name":nul}])", false},
      {"null run on", R"([{"email":"a@x","name":nullx}])", false},
      {"bare null", "null", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QList<Address> expected = viaJsonDocument(c.json);
    const std::optional<QList<Address>> quick = parseCompactAddresses(c.json);
    // Checked in both directions: a quick reader that starts to accept more texts fails here even
    // if it reads them correctly, until the row is changed.
    EXPECT_EQ(quick.has_value(), c.quick);
    // Besides equality, the presence of each name is compared. The "several" row has "Ann", no
    // name and an empty name, and the last two must stay as distinct as the reference makes them.
    if (quick) {
      EXPECT_EQ(*quick, expected);
      for (qsizetype i = 0; i < quick->size(); ++i)
        EXPECT_EQ((*quick)[i].name.has_value(), expected[i].name.has_value()) << i;
    }
    // Runs for the declined rows too, where the result still has to be the reference's, whether
    // that is addresses or an empty list.
    EXPECT_EQ(MailStore::decodeAddresses(c.json), expected);
  }
  // No stored text at all also reads as an empty list.
  EXPECT_TRUE(MailStore::decodeAddresses(std::nullopt).isEmpty());
}

TEST(AddressJSON, WhatTheStoreWritesReadsBack) {
  // The order matters: the loop at the end expects the quick reader to accept the first four
  // lists, so one that needs escapes belongs after them. The fifth has a quote, a backslash and
  // control characters, the sixth a line separator and a DEL character.
  const QList<QList<Address>> lists = {
      {},
      {Address{std::nullopt, "a@x"}},
      {Address{QString("Ann Lee"), "ann@x"}, Address{std::nullopt, "b@y"}, Address{QString(""), "c@z"}},
      {Address{QString::fromUtf8("Zoë 山田 😀"), QString::fromUtf8("zoë@x")}},
      {Address{QString("O\"Brien \\ / ") + QChar(0x01) + "\t\n", "q@x"}},
      {Address{QString::fromUtf8("\xE2\x80\xA8 line sep \x7F"), "u@x"}},
  };
  for (const QList<Address> &list : lists) {
    const QString stored = MailStore::encodeAddresses(list);
    SCOPED_TRACE(stored.toStdString());
    EXPECT_EQ(MailStore::decodeAddresses(stored), list);
    // Reads the same text by the reference as well, so what the store writes is shown to be
    // ordinary JSON and not merely something its own decoder understands.
    EXPECT_EQ(MailStore::decodeAddresses(stored), viaJsonDocument(stored));
  }
  // The plain ones never need the JSON document.
  for (qsizetype i = 0; i < 4; ++i)
    EXPECT_TRUE(parseCompactAddresses(MailStore::encodeAddresses(lists[i])).has_value()) << i;
}
