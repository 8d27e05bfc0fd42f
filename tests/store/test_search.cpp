/*
 * Checks the store's search in three ways: against a small mailbox with known answers, against a
 * full sort of thousands of generated messages, and on files whose rows lie in another order. The
 * two fixtures build their store once and share it through static pointers, so a test that writes
 * to it changes what later tests of the suite read. The statement from searchSQL, which sorts by
 * date, serves as the reference for the pages that search reads in index order. One table of page
 * cases runs through most of the large-store and layout tests, so a new case has to hold on 6,000
 * and on 1,500 messages. The layout tests write a store, renumber its rows through a raw
 * connection and open it again, because rows are moved on opening.
 */
#include "store/mail_store.h"

#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>
#include <tuple>
#include <utility>

using namespace quirn;
using namespace quirn::test;

namespace {

// A small mailbox in several languages, folders and states.
class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store = new MailStore(freshDatabasePath("search"));
    // Uids 4 to 7 are dated back from now, for the age terms, and 1 to 3 lie at fixed days of
    // 2024. Newest first that gives 6, 7, 4, 5, 2, 3, 1, the order which the expected lists below
    // follow.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // The last argument is called on the finished message just before it is stored, to set what
    // only some messages need.
    auto add = [&](qint64 uid, const char *subject, const char *fromName, const char *fromAddr, const char *to,
                   FolderRole role, double date, auto &&more) {
      MailMessage m = makeMessage("a1", role == FolderRole::inbox ? "INBOX" : toRaw(role), uid, QString::fromUtf8(subject), role);
      // A null name leaves the display name unset instead of storing an empty one.
      m.from = Address{fromName ? std::optional<QString>(QString::fromUtf8(fromName)) : std::nullopt, fromAddr};
      m.to = {Address{std::nullopt, to}};
      m.date = fromUnixSeconds(date);
      more(m);
      EXPECT_TRUE(store->upsertMessages(m));
    };
    auto none = [](MailMessage &) {};
    add(1, "Quarterly report 2024", "Jane Doe", "jane@corp.example", "me@x.org", FolderRole::inbox,
        dateOf(2024, 3, 5), none);
    add(2, "Café meeting über alles", "Jürgen Müller", "juergen@firma.example", "me@x.org", FolderRole::inbox,
        dateOf(2024, 6, 1), [](MailMessage &m) { m.seen = true; });
    add(3, "Re: quarterly numbers", nullptr, "bob@corp.example", "jane@corp.example", FolderRole::sent,
        dateOf(2024, 3, 6), [](MailMessage &m) { m.seen = true; });
    add(4, "50% off everything", "Shop", "deals@shop.example", "me@x.org", FolderRole::spam, now - 3 * 86400,
        [](MailMessage &m) { m.flagged = true; });
    add(5, "Invoice with attachment", "Billing", "billing@util.example", "me@x.org", FolderRole::archive,
        now - 40 * 86400, [](MailMessage &m) {
          m.hasAttachments = true;
          m.labels = {"Finance", "Tax_2024"};
        });
    add(6, "日本語のテスト", "Tanaka", "tanaka@jp.example", "me@x.org", FolderRole::inbox, now - 3600, none);
    add(7, "Draft about the report", nullptr, "me@x.org", "jane@corp.example", FolderRole::drafts, now - 7200, none);
    // These columns are written directly, after the messages exist. The names of attachments are
    // separated by a newline, and the filename cases look for both of them.
    store->run("UPDATE messages SET attach_names=? WHERE uid=5", {"invoice_march.pdf\nterms.txt"});
    store->run("UPDATE messages SET snooze_until=? WHERE uid=1", {now + 86400});
    // The address holds a percent sign, which LIKE would take as a wildcard if the search did not
    // escape it.
    store->run("UPDATE messages SET cc_json=? WHERE uid=6", {R"([{"name":"Percy","email":"100%real@x.org"}])"});
  }
  static void TearDownTestSuite() {
    delete store;
    store = nullptr;
  }
  // Noon lies after the midnight a search date stands for, so after: with the same day includes
  // the message and before: leaves it out.
  static double dateOf(int y, int m, int d) {
    return double(QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
  }
  static QStringList uids(const QString &query) {
    QStringList out;
    // The limit of 50 is above the seven messages stored, so a missing uid is a failed match and
    // not a cut page.
    for (const auto &m : store->search(query, 50)) out << QString::number(m.uid);
    return out;
  }
  static MailStore *store;
};

MailStore *SearchTest::store = nullptr;

}  // namespace

// query -> uids of the matches, newest first
TEST_F(SearchTest, QueryLanguage) {
  struct Case {
    const char *query;
    QStringList uids;
  } cases[] = {
      {"quarterly", {"3", "1"}},
      {"QUART", {"3", "1"}},                       // prefix, case-folded
      {"cafe", {"2"}},                             // diacritics removed
      {"uber", {"2"}},
      {"juergen", {"2"}},                          // sender column
      {"muller", {"2"}},
      {"日本語のテスト", {"6"}},
      {"quarterly report", {"1"}},                 // every word must match
      {"\"quarterly report\"", {"1"}},              // a quoted phrase is one term
      {"from:jane", {"1"}},
      {"from:\"jane doe\" quarterly", {"1"}},
      {"from:JANE@CORP", {"1"}},
      {"to:jane@corp", {"7", "3"}},
      {"to:100%real", {"6"}},                      // cc, with a literal %
      {"to:100%", {"6"}},
      {"subject:off", {"4"}},
      {"subject:50%", {"4"}},
      {"subject:5_%", {}},                          // _ and % are literal
      {"label:finance", {"5"}},
      {"label:tax_2024", {"5"}},
      {"label:tax", {}},                           // whole label names only
      {"filename:invoice_march", {"5"}},
      {"filename:terms", {"5"}},
      {"has:attachment", {"5"}},
      {"is:unread in:inbox", {"6", "1"}},
      {"is:read", {"2", "3"}},
      {"is:starred", {"4"}},
      {"is:snoozed", {"1"}},
      {"in:junk", {"4"}},
      {"in:draft", {"7"}},
      {"in:all", {"5"}},                          // all maps to the archive role
      {"in:sent quarterly", {"3"}},
      {"before:2024-03-06", {"1"}},
      {"after:2024/06/01", {"6", "7", "4", "5", "2"}},
      {"after:01-06-2024 before:02/06/2024", {"2"}},
      {"after:2024-06", {"6", "7", "4", "5", "2"}},
      {"newer_than:2d", {"6", "7"}},
      {"older_than:1m in:archive", {"5"}},
      {"older_than:2m", {"2", "3", "1"}},
      {"", {}},
      {"   ", {}},
      {"\"\"", {}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(uids(c.query), c.uids) << c.query;
  }
}

TEST(SearchSQL, TermsBecomeBoundConditions) {
  // The time is passed in, so the numbers in the statement are the same on each run.
  const auto s = MailStore::searchSQL("from:\"Jane Doe\" Report", 25, 1700000000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sql,
            "SELECT m.* FROM fts JOIN messages m ON m.rowid = fts.rowid WHERE fts MATCH ? AND (lower(m.from_addr) LIKE ? "
            "ESCAPE '\\' OR lower(m.from_name) LIKE ? ESCAPE '\\') ORDER BY m.date DESC LIMIT 25");
  // The values stand in the order of the question marks: the full-text expression first, then the
  // sender's text twice, once for the address and once for the name. The sender's text is put in
  // lower case to meet lower() in the SQL.
  ASSERT_EQ(s->values.size(), 3);
  EXPECT_EQ(s->values[0].asText(), QString("\"Report\"*"));
  EXPECT_EQ(s->values[1].asText(), QString("%jane doe%"));
  EXPECT_EQ(s->values[2].asText(), QString("%jane doe%"));

  const auto noWords = MailStore::searchSQL("is:snoozed older_than:2m", 5, 1700000000);
  ASSERT_TRUE(noWords);
  // 2m counts as 60 days: 1700000000 - 60 * 86400 = 1694816000. Times go into the statement as
  // numbers, so nothing is left to bind, and 1=1 gives the first AND something to follow.
  EXPECT_EQ(noWords->sql, "SELECT m.* FROM messages m WHERE 1=1 AND m.snooze_until > 1700000000 AND m.date < 1694816000 "
                          "ORDER BY m.date DESC LIMIT 5");
  EXPECT_TRUE(noWords->values.isEmpty());

  // Words keep their case, lose their quotes, and never leave the phrase.
  const auto hostile = MailStore::searchSQL("x\"OR\"y before:2024-13-01 newer_than:3q", 5, 0);
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->values[0].asText(), QString("\"xORy\"* \"before:2024-13-01\"* \"newer_than:3q\"*"));
  // Blanks alone give no statement at all, not one that matches everything.
  EXPECT_FALSE(MailStore::searchSQL("  ", 5, 0));
}

TEST(SearchSQL, DatesAgesAndKeys) {
  // Months are 30 days and years 365. No value means the text is refused: a unit without a number,
  // an unknown unit, a negative number or nothing at all.
  struct Age {
    const char *text;
    std::optional<double> seconds;
  } ages[] = {{"2m", 60 * 86400.0}, {"1h", 3600.0}, {"3w", 21 * 86400.0}, {"1y", 365 * 86400.0},
              {"1.5d", 1.5 * 86400}, {"d", std::nullopt}, {"3q", std::nullopt}, {"", std::nullopt},
              {"-2d", std::nullopt}};
  for (const auto &a : ages) EXPECT_EQ(MailStore::parseRelativeAge(a.text), a.seconds) << a.text;
  // With the year last, the day comes first: 05-03-2024 is the 5th of March. A month without a day
  // means its first day.
  struct Date {
    const char *text;
    QDate date;
  } dates[] = {{"2024-03-05", QDate(2024, 3, 5)}, {"2024/03/05", QDate(2024, 3, 5)},
               {"05-03-2024", QDate(2024, 3, 5)}, {"05/03/2024", QDate(2024, 3, 5)},
               {"2024-03", QDate(2024, 3, 1)},    {"2024-13-01", QDate()},
               {"yesterday", QDate()}};
  for (const auto &d : dates) {
    const auto got = MailStore::parseSearchDate(d.text);
    // A refused text is compared as a null QDate, which equals the QDate() in the table.
    EXPECT_EQ(got ? got->date() : QDate(), d.date) << d.text;
    if (got) EXPECT_EQ(got->time(), QTime(0, 0));
  }
  // These ask whether a text holds a search key. Keys count in upper case too, while an unknown
  // key such as re: or words inside quotes do not.
  EXPECT_TRUE(MailStore::parseSearchTerms("hello FROM:bob"));
  EXPECT_TRUE(MailStore::parseSearchTerms("older_than:3d"));
  EXPECT_FALSE(MailStore::parseSearchTerms("hello re:bob"));
  EXPECT_FALSE(MailStore::parseSearchTerms("\"from bob\""));
  // Blanks inside quotes do not split a term, even when the quotes open in the middle of it. The
  // quotes stay in the term, and a double blank makes no empty one.
  EXPECT_EQ(MailStore::splitSearchTerms("a  \"b c\" d\"e f\"g"), (QStringList{"a", "\"b c\"", "d\"e f\"g"}));
}

namespace {

// Messages stored in an order unrelated to their dates (every date distinct,
// so "newest first" names one order); at a few thousand a common word has
// thousands of matches.
void fill(MailStore &store, int count) {
  const char *const words[] = {"budget", "meeting", "lunch", "review", "travel", "invoice", "garden", "piano"};
  const FolderRole roles[] = {FolderRole::inbox, FolderRole::sent, FolderRole::archive};
  QList<int> order;
  for (int i = 0; i < count; ++i) order << i;
  // The fixed seed gives the same store on each run. Every draw depends on those before it, so one
  // draw more or less changes the order or the words of the messages that follow, and with them
  // the number of matches.
  quint32 seed = 7;
  // Moves the seed on, then returns 16 of its middle bits, since the lowest bits of such a
  // generator repeat after a few steps. The unsigned product may wrap.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
  // Shuffles from the end down, swapping each place with one at or before it.
  for (int i = count - 1; i > 0; --i) std::swap(order[i], order[int(next() % quint32(i + 1))]);
  QList<MailMessage> chunk;
  for (int n : std::as_const(order)) {
    QStringList subject;
    // n fixes how often a word occurs: of 6,000 messages 3,000 get "common", 2,000 "committee" and
    // 29 "zephyr".
    if (n % 2 == 0) subject << "common";
    subject << words[next() % 8] << words[next() % 8];
    if (n % 3 == 0) subject << "committee";
    if (n % 211 == 0) subject << "zephyr";
    // Words beyond ASCII, each beside a longer one it begins.
    if (n % 7 == 0) subject << (n % 2 ? "Änderung" : "änderungen");
    if (n % 11 == 0) subject << (n % 3 ? "привет" : "приветствие");
    if (n % 13 == 0) subject << (n % 2 ? "東京駅" : "東京都");
    // The role follows n % 3, as "committee" does, so that word occurs in the inbox only.
    const FolderRole role = roles[n % 3];
    MailMessage m = makeMessage("a1", toRaw(role), n + 1, subject.join(' '), role);
    m.from = Address{QString("Sender %1").arg(n % 17), QString("sender%1@x.org").arg(n % 17)};
    // The number in the snippet is what the digit queries of the page cases find.
    m.snippet = QString("note %1 about the %2").arg(n).arg(words[n % 8]);
    // Dates rise with n, 61 seconds a step, so a higher n is a newer message whatever the storing
    // order.
    m.date = fromUnixSeconds(1.6e9 + n * 61.0);
    m.threadID = QString("t%1").arg(n % 1000);  // six messages a conversation, far apart
    chunk << m;
    if (chunk.size() == 500) {
      EXPECT_TRUE(store.upsertMessages(chunk));
      chunk.clear();
    }
  }
  // Stores what is left over. For a count that divides by 500, such as 6,000 or 1,500, the list is
  // empty here, and storing an empty list must succeed.
  EXPECT_TRUE(store.upsertMessages(chunk));
}

class LargeSearchTest : public ::testing::Test {
 protected:
  static constexpr int kMessages = 6000;
  static void SetUpTestSuite() {
    // The path is kept beside the store because a test opens the same file a second time.
    path = new QString(freshDatabasePath("search-large"));
    store = new MailStore(*path);
    fill(*store, kMessages);
  }
  static void TearDownTestSuite() {
    delete store;
    store = nullptr;
    delete path;
    path = nullptr;
  }
  // The reference: every match read and sorted by date, then cut.
  static QStringList fullSortIDs(const QString &query, int limit, qsizetype *matches = nullptr) {
    // Twice the number of messages can never cut the result, so the count handed out is that of
    // all matches. The time is fixed, which is harmless as no page case asks for an age or a
    // snooze.
    const auto s = MailStore::searchSQL(query, kMessages * 2, 1.7e9);
    if (!s) return {};
    const QList<MailMessage> all = store->messagesForSQL(s->sql, s->values);
    if (matches) *matches = all.size();
    QStringList ids;
    for (const auto &m : all.mid(0, limit)) ids << m.id;
    return ids;
  }
  static QStringList searchIDs(const QString &query, int limit) {
    QStringList ids;
    for (const auto &m : store->search(query, limit)) ids << m.id;
    return ids;
  }
  static QString *path;
  static MailStore *store;
};

QString *LargeSearchTest::path = nullptr;
MailStore *LargeSearchTest::store = nullptr;

struct PageCase {
  const char *name;
  const char *query;
  // The floors are for the store of 6,000 messages. Without them a case that matched nothing would
  // compare two empty lists and pass.
  qsizetype minMatches;  // the case shows what it is meant to
};
// An example of a floor: "comm" finds the 3,000 with "common" and the 2,000 with "committee", less
// the 1,000 that have both, which makes 4,000 against a floor of 3,500.
const PageCase kPageCases[] = {
    {"common word", "common", 2500},
    {"rare word", "zephyr", 20},
    {"from: plus word", "from:sender3 common", 100},
    {"phrase", "\"common budget\"", 100},
    {"prefix", "comm", 3500},
    {"two words", "committee piano", 100},
    {"no match", "quixotic", 0},
    {"capitals", "COMMON Budget", 300},
    {"prefix of many terms", "12", 100},  // 12, 120..129, 1200..1299, 12xx of dates: the prefix stays
    // Prefixes that stay phrases, answered from the newest rows: in most of
    // them, in the newest (5xxx), and only past the rows read first.
    {"prefix of many terms in most rows", "1", 1500},
    {"prefix of many terms in the newest rows", "5", 1000},
    {"prefix of many terms in old rows only", "10", 100},
    {"whole number", "5999", 1},
    {"letters beyond ASCII", "zéphyr", 20},
    {"capitals and diacritics beyond ASCII", "ÄNDERUNG", 800},
    {"Cyrillic prefix", "прив", 500},
    {"CJK prefix", "東京", 450},
    {"folder-scoped", "in:sent common", 500},
    {"conditions only", "in:inbox from:sender5", 100},
};

}  // namespace

TEST_F(LargeSearchTest, FirstPageIsTheFullSortsFirstPage) {
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    qsizetype matches = 0;
    const QStringList want = fullSortIDs(c.query, 50, &matches);
    EXPECT_GE(matches, c.minMatches);
    EXPECT_EQ(searchIDs(c.query, 50), want);
    // A smaller limit may stop the reading at another point, yet it must give the start of the
    // same page.
    EXPECT_EQ(searchIDs(c.query, 7), want.mid(0, 7));
  }
}

// The first conversations of a search read only as far as they need, and
// are those of the whole page.
TEST_F(LargeSearchTest, FirstConversationsAreThoseOfTheFullSort) {
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    const auto s = MailStore::searchSQL(c.query, kMessages * 2, 1.7e9);
    ASSERT_TRUE(s);
    QStringList want, threads;
    // Keeps the newest message of each of the first seven conversations, looking no further than
    // the 50 newest matches.
    for (const MailMessage &m : store->messagesForSQL(s->sql, s->values).mid(0, 50)) {
      if (threads.contains(m.threadID)) continue;
      threads << m.threadID;
      if (want.size() < 7) want << m.id;
    }
    QStringList got, seen;
    // The result is reduced in the same way before comparing, so it may hold further messages of a
    // conversation or more conversations than asked. Only the first seven and their order are
    // fixed.
    for (const MailMessage &m : store->searchConversations(c.query, 50, 7)) {
      if (seen.contains(m.threadID)) continue;
      seen << m.threadID;
      if (got.size() < 7) got << m.id;
    }
    EXPECT_EQ(got, want);
  }
}

// The page is read newest first from the full-text index and cut at the
// limit, never sorted whole.
TEST_F(LargeSearchTest, PageIsReadInOrderWithoutASort) {
  auto plan = [](const MailStore::SearchSQL &s) {
    return store->queryColumn("EXPLAIN QUERY PLAN " + s.sql, s.values, "detail").join(" | ");
  };
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    const auto page = store->searchStatement(c.query, 50, 1.7e9);
    ASSERT_TRUE(page);
    if (QString(c.query) == "in:inbox from:sender5") continue;  // no free word: the date index serves
    const QString p = plan(*page);
    // SQLite names a temporary b-tree in the plan when it has to sort.
    EXPECT_FALSE(p.contains("TEMP B-TREE")) << p.toStdString();
    // SQLite reports a read of a virtual table as SCAN even when MATCH drives it. Standing first
    // in the plan, the full-text table sets the order of the rows, so reading can stop at the
    // limit.
    EXPECT_TRUE(p.startsWith("SCAN fts")) << p.toStdString();
    // The plain form either sorts every match or probes the index row by row.
    const QString plain = plan(*MailStore::searchSQL(c.query, 50, 1.7e9));
    EXPECT_TRUE(plain.contains("TEMP B-TREE FOR ORDER BY") || !plain.startsWith("SCAN fts")) << plain.toStdString();
  }
}

// A word of letters and digits is matched as the terms of the index that
// begin with it, in the form the index holds them, which the index reads
// newest first; a word with many such terms, or with other characters, stays
// a prefix phrase.
TEST_F(LargeSearchTest, WordsBecomeTheTermsTheyBegin) {
  // Each word becomes a group in brackets and the groups are joined by AND. The word itself is
  // listed even when no message has it, as "comm" here, and only once when it is a term of its
  // own, as "common". A quoted phrase is never expanded.
  const struct {
    const char *query;
    const char *expression;
  } cases[] = {
      {"comm", R"(("comm" OR "committee" OR "common"))"},
      {"COMMON budget", R"(("common") AND ("budget"))"},
      {"12", R"("12"*)"},
      {"zéphyr", R"(("zephyr"))"},
      {"ÄNDERUNG", R"(("anderung" OR "anderungen"))"},
      {"прив", R"(("прив" OR "привет" OR "приветствие"))"},
      {"東京", R"(("東京" OR "東京都" OR "東京駅"))"},
      {"e\u0301", "\"e\u0301\"*"},  // a combining mark is no letter: the prefix stays
      {"\"common budget\"", R"("common budget"*)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    const auto s = store->searchStatement(c.query, 50, 1.7e9);
    ASSERT_TRUE(s);
    // The full-text expression is the first value bound, and reading it needs a list that is not
    // empty.
    ASSERT_FALSE(s->values.isEmpty());
    EXPECT_EQ(s->values.first().asText(), QString::fromUtf8(c.expression));
  }
}

// A file whose message rowids count up in storing order opens, moves its rows
// into date order in place and searches as before.
// A file of the earlier layout (rowids in storing order, full-text rows under
// them) holding 1,500 messages; `pages` gets each page case's first 50 ids.
void writeOldLayoutStore(const QString &path, QHash<QString, QStringList> &pages, qint64 &messages,
                         qint64 &fullText) {
  {
    // The store is closed at the end of this block, before the raw connection renumbers its rows.
    MailStore store(path);
    fill(store, 1500);
    for (const PageCase &c : kPageCases)
      for (const auto &m : store.search(c.query, 50)) pages[c.name] << m.id;
  }
  RawDb raw(path);
  // Table o pairs each rowid with a number from 1 up in the order of the ids, which has nothing to
  // do with dates. Table f takes the full-text rows under their new numbers and must be filled
  // before they are deleted. Without the key in kv the next opening takes the file for one not yet
  // in date order.
  ASSERT_TRUE(raw.exec("CREATE TEMP TABLE o AS SELECT rowid AS r, ROW_NUMBER() OVER (ORDER BY id) AS n FROM messages;"
                       "UPDATE messages SET rowid = (SELECT n FROM o WHERE r = messages.rowid);"
                       "CREATE TEMP TABLE f AS SELECT o.n AS n, id, subject, sender, body FROM fts JOIN o ON "
                       "o.r = fts.rowid;"
                       "DELETE FROM fts;"
                       "INSERT INTO fts(rowid, id, subject, sender, body) SELECT n, id, subject, sender, body FROM f;"
                       "DELETE FROM kv WHERE key='rowsByDate1';"));
  // Counts the rows older than the row before them. Were there hardly any, the tests of the move
  // would pass with nothing to move.
  ASSERT_GT(raw.integer("SELECT COUNT(*) FROM (SELECT date, LAG(date) OVER (ORDER BY rowid) AS prev FROM messages) "
                        "WHERE prev > date"),
            100);
  // The counts leave through references because the ASSERT macros need a function that returns
  // void.
  messages = raw.integer("SELECT COUNT(*) FROM messages");
  fullText = raw.integer("SELECT COUNT(*) FROM fts");
  ASSERT_EQ(messages, 1500);
}

// A file too large to move while it opens keeps its rows; its searches sort
// by date and give the same pages, also for mail stored afterwards.
TEST(SearchLayout, ALargeOldFileKeepsItsOrderAndSearchesTheSame) {
  const QString path = freshDatabasePath("search-old-order-large");
  QHash<QString, QStringList> pages;
  qint64 messages = 0, fullText = 0;
  writeOldLayoutStore(path, pages, messages, fullText);
  // The limit must be set before the store opens, since the constructor decides on the move: 1,500
  // messages are above 1,000, so they stay.
  MailStore::setDateOrderOnOpenLimit(1000);
  const qsizetype mark = logMark();
  {
    MailStore store(path);
    // The limit is shared by the whole process, so it is raised again at once. Other tests need a
    // file of 1,500 messages to be moved.
    MailStore::setDateOrderOnOpenLimit(10000);
    EXPECT_TRUE(logSince(mark).contains("store: 1500 messages keep their order")) << logSince(mark).toStdString();
    EXPECT_NE(store.kvValue("rowsByDate1"), QString("done"));
    for (const PageCase &c : kPageCases) {
      SCOPED_TRACE(c.name);
      QStringList got;
      for (const auto &m : store.search(c.query, 50)) got << m.id;
      EXPECT_EQ(got, pages[c.name]);
    }
    MailMessage late = makeMessage("a1", "INBOX", 99999, "zephyr late");
    // This date lies halfway between messages 700 and 701, so among the matches the new one
    // belongs between 844 and 633, the neighbouring multiples of 211. A row simply added at the
    // end would show.
    late.date = fromUnixSeconds(1.6e9 + 700.5 * 61.0);
    ASSERT_TRUE(store.upsertMessages(late));
    QStringList want;
    // The one value is bound by hand as the plain prefix phrase, so the reference does not depend
    // on how search expands a word.
    for (const auto &m : store.messagesForSQL(MailStore::searchSQL("zephyr", 50, 0)->sql, {"\"zephyr\"*"}))
      want << m.id;
    QStringList got;
    for (const auto &m : store.search("zephyr", 50)) got << m.id;
    EXPECT_EQ(got, want);
    EXPECT_TRUE(want.contains(late.id));
  }
  RawDb raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM messages"), messages + 1);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts JOIN messages m ON m.rowid = fts.rowid AND m.id = fts.id"),
            fullText + 1);
}

TEST(SearchLayout, OldRowOrderIsMigratedInPlace) {
  const QString path = freshDatabasePath("search-old-order");
  QHash<QString, QStringList> pages;
  qint64 messages = 0, fullText = 0;
  writeOldLayoutStore(path, pages, messages, fullText);
  // Marked before the store opens, because the move is logged by the constructor.
  const qsizetype mark = logMark();
  MailStore store(path);
  EXPECT_TRUE(logSince(mark).contains("store: 1500 messages put in date order")) << logSince(mark).toStdString();
  EXPECT_EQ(store.kvValue("rowsByDate1"), QString("done"));
  RawDb raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM messages"), messages);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts"), fullText);
  // Searches join the two tables by rowid, so the full-text rows have to move together with their
  // messages.
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts JOIN messages m ON m.rowid = fts.rowid AND m.id = fts.id"), fullText);
  // Here no row may be older than the one before it. The first row has none before it, and its
  // comparison with NULL is not counted.
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM (SELECT date, LAG(date) OVER (ORDER BY rowid) AS prev FROM messages) "
                        "WHERE prev > date"),
            0);
  EXPECT_EQ(raw.column("PRAGMA integrity_check"), QStringList{"ok"});
  EXPECT_TRUE(raw.exec("INSERT INTO fts(fts) VALUES('integrity-check')"));
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    QStringList ids;
    for (const auto &m : store.search(c.query, 50)) ids << m.id;
    // A case without matches has no entry in the hash, and value() then gives the empty list
    // expected.
    EXPECT_EQ(ids, pages.value(c.name));
  }
  // Stored after the move, a message takes its place by date.
  MailMessage late = makeMessage("a1", "INBOX", 99999, "zephyr late");
  late.date = fromUnixSeconds(1.6e9 + 700.5 * 61.0);
  ASSERT_TRUE(store.upsertMessages(late));
  QStringList want;
  for (const auto &m : store.messagesForSQL(MailStore::searchSQL("zephyr", 50, 0)->sql, {"\"zephyr\"*"})) want << m.id;
  QStringList got;
  for (const auto &m : store.search("zephyr", 50)) got << m.id;
  EXPECT_EQ(got, want);
  EXPECT_TRUE(want.contains(late.id));
}

// Dates outside what rowids can order: the message is stored, and searches
// go back to sorting every match by date.
TEST(SearchLayout, DatesBeyondTheRowidRangeFallBackToTheSort) {
  MailStore store(freshDatabasePath("search-far-dates"));
  struct Dated {
    qint64 uid;
    double date;
  } rows[] = {{1, 1.7e9}, {2, -5.0e9 /* 1811 */}, {3, 7.0e9 /* 2191 */}, {4, 1.6e9}};
  for (const Dated &d : rows) {
    MailMessage m = makeMessage("a1", "INBOX", d.uid, "faraway");
    m.date = fromUnixSeconds(d.date);
    ASSERT_TRUE(store.upsertMessages(m));
  }
  // The mark is one for the store: two far dates among four are enough to set it.
  EXPECT_EQ(store.kvValue("rowsByDate1"), QString("inexact"));
  QStringList uids;
  for (const auto &m : store.search("faraway", 10)) uids << QString::number(m.uid);
  // By date these are 2191, 2023, 2020 and 1811, so the order is still newest first.
  EXPECT_EQ(uids, (QStringList{"3", "1", "4", "2"}));
}

TEST(SearchLayout, MessagesOfOneMillisecondEachGoInInDateOrder) {
  // Rows of one date share that millisecond's rowids: each must still go in
  // whole, with its full-text row, and the rows stay in date order.
  const double shared = 1.65e9 + 0.25;
  // A case writes through the counter it is given, so its uids go on from one write to the next
  // and do not meet by accident.
  struct Case {
    const char *name;
    std::function<bool(MailStore &, qint64 &)> write;
    qint64 rows;  // message rows after the writes
  };
  const auto dated = [](qint64 uid, std::optional<double> date) {
    MailMessage m = makeMessage("a1", "INBOX", uid, "tied");
    // Without a date the message gets a null QDateTime.
    m.date = date ? fromUnixSeconds(*date) : QDateTime();
    return m;
  };
  const auto chunk = [&](qint64 &uid, int n, std::optional<double> date) {
    QList<MailMessage> c;
    for (int i = 0; i < n; ++i) c << dated(++uid, date);
    return c;
  };
  const Case cases[] = {
      {"one chunk of a date", [&](MailStore &s, qint64 &uid) { return s.upsertMessages(chunk(uid, 5, shared)); }, 5},
      {"one by one",
       [&](MailStore &s, qint64 &uid) {
         bool ok = true;
         // The call stands before "&& ok", so the remaining messages are written even after one
         // has failed.
         for (int i = 0; i < 4; ++i) ok = s.upsertMessages(dated(++uid, shared)) && ok;
         return ok;
       },
       4},
      {"the same chunk stored again",
       [&](MailStore &s, qint64 &uid) {
         // The second write carries the same ids and has to replace the rows, so three remain and
         // not six.
         const QList<MailMessage> c = chunk(uid, 3, shared);
         return s.upsertMessages(c) && s.upsertMessages(c);
       },
       3},
      {"the first of the date deleted, then another of it",
       [&](MailStore &s, qint64 &uid) {
         // Uids 1 to 3 go in, 1 is deleted, 4 and 5 follow: 3 - 1 + 2 = 4 rows.
         const QList<MailMessage> c = chunk(uid, 3, shared);
         return s.upsertMessages(c) && s.deleteMessage(c.first().id) && s.upsertMessages(chunk(uid, 2, shared));
       },
       4},
      {"undated messages", [&](MailStore &s, qint64 &uid) { return s.upsertMessages(chunk(uid, 3, std::nullopt)); },
       3},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a file of its own, so its row count starts from nothing.
    const QString path = freshDatabasePath(QStringLiteral("search-one-millisecond-%1").arg(++n));
    MailStore store(path);
    // Neighbours a second either side, so that order shows.
    ASSERT_TRUE(store.upsertMessages(QList<MailMessage>{dated(1000, shared - 1), dated(1001, shared + 1)}));
    const qsizetype mark = logMark();
    qint64 uid = 0;
    EXPECT_TRUE(c.write(store, uid));
    // A statement that fails is logged with these words, so this also catches a failure that the
    // return value does not show.
    EXPECT_FALSE(logSince(mark).contains("store: step")) << logSince(mark).toStdString();
    // Equal dates must not make the store give up its row order and fall back to sorting.
    EXPECT_NE(store.kvValue("rowsByDate1"), QString("inexact"));
    RawDb raw(path);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM messages"), c.rows + 2);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts JOIN messages m ON m.rowid = fts.rowid AND m.id = fts.id"),
              c.rows + 2);
    // Counts the pairs in which the lower rowid has the later date. Undated rows count as older
    // than every date; left as NULL they would drop out of the comparison and a misplaced one
    // would go unseen.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM messages a JOIN messages b ON a.rowid < b.rowid AND "
                          "coalesce(a.date, -1e300) > coalesce(b.date, -1e300)"),
              0);
    EXPECT_EQ(store.search("tied", 50).size(), c.rows + 2);
  }
}

// A result list's reading: the same messages and listed fields, no bodies.
TEST_F(LargeSearchTest, SummariesCarryTheListedFieldsWithoutBodies) {
  // Gives some messages a body, or the check for missing bodies would pass for want of any. The
  // store is shared, so the bodies stay for the tests that follow.
  ASSERT_TRUE(store->run("UPDATE messages SET body_text='a long body', body_html='<p>a long body</p>' "
                         "WHERE subject LIKE '%zephyr%'"));
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    const QList<MailMessage> full = store->search(c.query, 50);
    const QList<MailMessage> brief = store->searchSummaries(c.query, 50);
    // The sizes must agree first, since the loop reads both lists by one index.
    ASSERT_EQ(brief.size(), full.size());
    for (qsizetype i = 0; i < full.size(); ++i) {
      const MailMessage &f = full[i], &b = brief[i];
      EXPECT_EQ(b.id, f.id);
      EXPECT_EQ(std::tie(b.account, b.threadID, b.subject, b.snippet, b.labels, b.date),
                std::tie(f.account, f.threadID, f.subject, f.snippet, f.labels, f.date));
      EXPECT_EQ(std::tie(b.seen, b.flagged, b.category, b.folderRole), std::tie(f.seen, f.flagged, f.category, f.folderRole));
      EXPECT_EQ(b.from.formatted(), f.from.formatted());
      EXPECT_EQ(b.to.size(), f.to.size());
      EXPECT_FALSE(b.bodyText || b.bodyHTML);
    }
  }
  // The full search does return the body just stored. With no result, value(0) gives a default
  // message and the check fails without reading past the end.
  EXPECT_TRUE(store->search("zephyr", 1).value(0).bodyText);
}

// A store opened only for reading searches the same way.
TEST_F(LargeSearchTest, ReadOnlyStoreFindsTheSamePage) {
  // The second argument opens the file for reading only, while the suite's own store still has it
  // open for writing.
  MailStore reader(*path, true);
  ASSERT_TRUE(reader.isOpen());
  const qsizetype mark = logMark();
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    QStringList got;
    for (const auto &m : reader.search(c.query, 50)) got << m.id;
    EXPECT_EQ(got, searchIDs(c.query, 50));
  }
  // An attempt to write would fail on this store and leave a line in the log.
  EXPECT_EQ(logSince(mark), "");
}
