// The local search language: free words go to the full-text index as quoted
// prefix phrases; key:value terms become bound SQL conditions.

#include "store/mail_store.h"

#include <QDate>
#include <QLocale>
#include <QSet>

#include <sqlite3.h>

#include <cstring>

namespace quirn {

namespace {

const char *const kSearchKeys[] = {"from", "to", "subject", "label", "filename", "has", "is",
                                   "in", "before", "after", "older_than", "newer_than"};

QString trimQuotes(QString v) {
  while (v.startsWith(QLatin1Char('"'))) v.remove(0, 1);
  while (v.endsWith(QLatin1Char('"'))) v.chop(1);
  return v;
}

QString folderRoleForName(const QString &v) {
  if (v == QLatin1String("inbox")) return QStringLiteral("inbox");
  if (v == QLatin1String("sent")) return QStringLiteral("sent");
  if (v == QLatin1String("drafts") || v == QLatin1String("draft")) return QStringLiteral("drafts");
  if (v == QLatin1String("archive") || v == QLatin1String("all")) return QStringLiteral("archive");
  if (v == QLatin1String("trash") || v == QLatin1String("bin")) return QStringLiteral("trash");
  if (v == QLatin1String("spam") || v == QLatin1String("junk")) return QStringLiteral("spam");
  return v;
}

QString contains(const QString &v) { return QLatin1Char('%') + MailStore::escapeLike(v) + QLatin1Char('%'); }

}  // namespace

QStringList MailStore::splitSearchTerms(const QString &query) {
  QStringList terms;
  QString cur;
  bool quoted = false;
  for (QChar c : query) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && c.isSpace()) {
      if (!cur.isEmpty()) terms << cur;
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.isEmpty()) terms << cur;
  return terms;
}

bool MailStore::parseSearchTerms(const QString &query) {
  for (const QString &term : splitSearchTerms(query)) {
    const int colon = term.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString key = term.left(colon).toLower();
    for (const char *k : kSearchKeys)
      if (key == QLatin1String(k)) return true;
  }
  return false;
}

std::optional<QDateTime> MailStore::parseSearchDate(const QString &text) {
  for (const char *format : {"yyyy-MM-dd", "yyyy/MM/dd", "dd-MM-yyyy", "dd/MM/yyyy", "yyyy-MM"}) {
    const QDate d = QLocale::c().toDate(text, QLatin1String(format));
    if (d.isValid()) return QDateTime(d, QTime(0, 0), Qt::LocalTime);
  }
  return std::nullopt;
}

std::optional<double> MailStore::parseRelativeAge(const QString &text) {
  if (text.size() < 2) return std::nullopt;
  const QChar unit = text.back();
  double scale = 0;
  switch (unit.unicode()) {
    case 'h': scale = 3600; break;
    case 'd': scale = 86400; break;
    case 'w': scale = 7 * 86400; break;
    case 'm': scale = 30 * 86400; break;
    case 'y': scale = 365 * 86400; break;
    default: return std::nullopt;
  }
  const QString number = text.left(text.size() - 1);
  int dots = 0;
  for (QChar c : number) {
    if (c == QLatin1Char('.'))
      ++dots;
    else if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      return std::nullopt;
  }
  bool ok = false;
  const double n = number.toDouble(&ok);
  if (!ok || dots > 1) return std::nullopt;
  return n * scale;
}

std::optional<MailStore::SearchSQL> MailStore::searchSQL(const QString &query, int limit, double now,
                                                         SearchOrder order, const WordExpression &expand) {
  QStringList conditions, words;
  bool grouped = false;
  QList<Value> values;
  for (const QString &term : splitSearchTerms(query)) {
    const QString t = term.toLower();
    auto value = [&](int keyLength) { return trimQuotes(t.mid(keyLength)); };
    if (t.startsWith(QLatin1String("from:"))) {
      conditions << QStringLiteral(
          "(lower(m.from_addr) LIKE ? ESCAPE '\\' OR lower(m.from_name) LIKE ? ESCAPE '\\')");
      values << contains(value(5)) << contains(value(5));
    } else if (t.startsWith(QLatin1String("to:"))) {
      conditions << QStringLiteral("(lower(m.to_json) LIKE ? ESCAPE '\\' OR lower(m.cc_json) LIKE ? ESCAPE '\\')");
      values << contains(value(3)) << contains(value(3));
    } else if (t.startsWith(QLatin1String("subject:"))) {
      conditions << QStringLiteral("lower(m.subject) LIKE ? ESCAPE '\\'");
      values << contains(value(8));
    } else if (t.startsWith(QLatin1String("label:"))) {
      conditions << QStringLiteral("lower(',' || m.labels || ',') LIKE ? ESCAPE '\\'");
      values << QStringLiteral("%,") + escapeLike(value(6)) + QStringLiteral(",%");
    } else if (t.startsWith(QLatin1String("filename:"))) {
      conditions << QStringLiteral("lower(m.attach_names) LIKE ? ESCAPE '\\'");
      values << contains(value(9));
    } else if (t == QLatin1String("has:attachment") || t == QLatin1String("has:attachments") ||
               t == QLatin1String("has:file")) {
      conditions << QStringLiteral("m.has_attachments=1");
    } else if (t == QLatin1String("is:unread")) {
      conditions << QStringLiteral("m.seen=0");
    } else if (t == QLatin1String("is:read")) {
      conditions << QStringLiteral("m.seen=1");
    } else if (t == QLatin1String("is:starred") || t == QLatin1String("is:flagged")) {
      conditions << QStringLiteral("m.flagged=1");
    } else if (t == QLatin1String("is:snoozed")) {
      conditions << QStringLiteral("m.snooze_until > ") + sqlNumber(now);
    } else if (t.startsWith(QLatin1String("in:"))) {
      conditions << QStringLiteral("m.folder_role=?");
      values << folderRoleForName(value(3));
    } else if (t.startsWith(QLatin1String("before:")) && parseSearchDate(value(7))) {
      conditions << QStringLiteral("m.date < ") + sqlNumber(double(parseSearchDate(value(7))->toSecsSinceEpoch()));
    } else if (t.startsWith(QLatin1String("after:")) && parseSearchDate(value(6))) {
      conditions << QStringLiteral("m.date >= ") + sqlNumber(double(parseSearchDate(value(6))->toSecsSinceEpoch()));
    } else if (t.startsWith(QLatin1String("older_than:")) && parseRelativeAge(value(11))) {
      conditions << QStringLiteral("m.date < ") + sqlNumber(now - *parseRelativeAge(value(11)));
    } else if (t.startsWith(QLatin1String("newer_than:")) && parseRelativeAge(value(11))) {
      conditions << QStringLiteral("m.date > ") + sqlNumber(now - *parseRelativeAge(value(11)));
    } else {
      QString word = term;
      word.remove(QLatin1Char('"'));
      // A term of quotes only would give an empty phrase, which FTS5 rejects.
      if (word.isEmpty()) continue;
      const std::optional<QString> own = expand ? expand(word) : std::nullopt;
      words << own.value_or(QLatin1Char('"') + word + QStringLiteral("\"*"));
      grouped = grouped || own;
    }
  }
  const QString tail = QStringLiteral(" ORDER BY m.date DESC LIMIT ") + QString::number(limit);
  if (!words.isEmpty()) {
    SearchSQL out;
    // Full-text rows share their message's rowid (the store keeps that link),
    // so the join is a rowid lookup rather than a read of each row's id.
    // Newest first by rowid, the index hands matches over in page order and
    // the statement stops at the limit; the cross join keeps the index the
    // outer loop, whatever the conditions.
    const bool byRowid = order == SearchOrder::fullTextRowid;
    out.sql = byRowid ? QStringLiteral("SELECT m.* FROM fts CROSS JOIN messages m ON m.rowid = fts.rowid "
                                       "WHERE fts MATCH ?")
                      : QStringLiteral("SELECT m.* FROM fts JOIN messages m ON m.rowid = fts.rowid WHERE fts MATCH ?");
    if (!conditions.isEmpty()) out.sql += QStringLiteral(" AND ") + conditions.join(QStringLiteral(" AND "));
    out.sql += byRowid ? QStringLiteral(" ORDER BY fts.rowid DESC LIMIT ") + QString::number(limit) : tail;
    out.values << words.join(grouped ? QStringLiteral(" AND ") : QStringLiteral(" "));
    out.values << values;
    return out;
  }
  if (!conditions.isEmpty()) {
    SearchSQL out;
    out.sql = QStringLiteral("SELECT m.* FROM messages m WHERE 1=1 AND ") + conditions.join(QStringLiteral(" AND ")) +
              tail;
    out.values = values;
    return out;
  }
  return std::nullopt;
}

namespace {

// The full-text table's own tokenizer, so that a word is split and folded
// exactly as the index holds it.
struct Tokenizer {
  fts5_tokenizer api{};
  Fts5Tokenizer *tokenizer = nullptr;

  explicit Tokenizer(sqlite3 *db) {
    fts5_api *fts = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return;
    sqlite3_bind_pointer(stmt, 1, &fts, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    void *data = nullptr;
    if (!fts || fts->xFindTokenizer(fts, "unicode61", &data, &api) != SQLITE_OK) return;
    const char *args[] = {"remove_diacritics", "2"};
    if (api.xCreate(data, args, 2, &tokenizer) != SQLITE_OK) tokenizer = nullptr;
  }
  ~Tokenizer() {
    if (tokenizer) api.xDelete(tokenizer);
  }
  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  // Calls `each` with every token until it answers false; false on failure.
  template <typename F>
  bool tokens(int flags, const char *text, int size, F &&each) const {
    struct Call {
      F *each;
      bool stopped = false;
    } call{&each};
    const int rc = api.xTokenize(tokenizer, &call, flags, text, size,
                                 [](void *c, int, const char *token, int n, int, int) {
                                   auto *call = static_cast<Call *>(c);
                                   if ((*call->each)(token, n)) return SQLITE_OK;
                                   call->stopped = true;
                                   return SQLITE_DONE;
                                 });
    return rc == SQLITE_OK || (rc == SQLITE_DONE && call.stopped);
  }

  // The index's form of a word typed as a prefix, when it is one token.
  std::optional<QByteArray> prefixToken(const QString &word) const {
    if (!tokenizer) return std::nullopt;
    const QByteArray text = word.toUtf8();
    QList<QByteArray> found;
    if (!tokens(FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, text.constData(), int(text.size()),
                [&](const char *t, int n) {
                  found << QByteArray(t, n);
                  return true;
                }) ||
        found.size() != 1 || found.first().isEmpty())
      return std::nullopt;
    return found.first();
  }
};

}  // namespace

// A prefix phrase makes the full-text index merge the whole match lists of
// every term with that prefix before it hands over the first match, so a
// common word costs as much as it has matches. The same matches come from the
// word itself OR'ed with the other terms of the index that begin with it,
// which the index reads newest first and stops at the page. Only for words of
// letters and digits; words with many such terms keep the prefix.
std::optional<QString> MailStore::wordAsTerms(const QString &word) {
  constexpr int kMostTerms = 64;
  if (word.size() > 100) return std::nullopt;
  for (QChar c : word)
    if (!c.isLetterOrNumber()) return std::nullopt;
  if (fullTextTerms_ == TermsTable::unknown)
    fullTextTerms_ =
        exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.fts_terms USING fts5vocab(main, fts, row)"))
            ? TermsTable::ready
            : TermsTable::failed;  // tried once: the prefix phrases serve
  if (fullTextTerms_ != TermsTable::ready) return std::nullopt;
  // Read here rather than through queryRows, which stops quietly at a failed
  // step: a term missed would be a match missed.
  static const QByteArray termsSQL =
      QByteArray("SELECT term FROM temp.fts_terms WHERE term >= ? AND term < ? LIMIT ") +
      QByteArray::number(kMostTerms + 1);
  QStringList longer;
  QString form;
  bool ok = false;
  {
    std::lock_guard g(lock_);
    if (!open_) return std::nullopt;
    // The index holds a word as its tokenizer folds it (case, diacritics):
    // the word must come out as one token, which is that form.
    const std::optional<QByteArray> token = Tokenizer(db_).prefixToken(word);
    if (!token) return std::nullopt;
    form = QString::fromUtf8(*token);
    // Terms strictly longer than the word: a longer term's next byte is one
    // of UTF-8's, all between 0x01 and 0xff.
    const QByteArray from = *token + '\x01', to = *token + '\xff';
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_, termsSQL.constData(), -1, &stmt, nullptr) == SQLITE_OK && stmt &&
        sqlite3_bind_text(stmt, 1, from.constData(), int(from.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 2, to.constData(), int(to.size()), SQLITE_STATIC) == SQLITE_OK) {
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        longer << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                    sqlite3_column_bytes(stmt, 0));
      ok = rc == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
  }
  if (!ok || longer.size() > kMostTerms) return std::nullopt;
  auto phrase = [](QString t) { return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
  QStringList terms{phrase(form)};
  for (const QString &t : longer) terms << phrase(t);
  return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

std::optional<MailStore::SearchSQL> MailStore::searchStatement(const QString &query, int limit, double now) {
  if (!rowsFollowDate()) return searchSQL(query, limit, now, SearchOrder::date);
  return searchSQL(query, limit, now, SearchOrder::fullTextRowid,
                   [this](const QString &word) { return wordAsTerms(word); });
}

// A prefix phrase of a short, common word makes the full-text index merge
// thousands of term lists before its first match (tens of milliseconds per
// keystroke); the same word is found in most messages, so the newest ones,
// read in the index's rowid order and tokenized as the index tokenizes them,
// give the same first matches after a few rows: up to `limit` matches, or
// fewer once they show `conversations` conversations (0: no such stop). Rows
// of a rare word would be many to read: past a bound the index answers after
// all. nullopt: not answered here.
std::optional<QList<qint64>> MailStore::newestPrefixMatches(const QString &word, int limit, int conversations) {
  constexpr int kMostRows = 1500;
  constexpr qint64 kMostBytes = 2 << 20;
  std::lock_guard g(lock_);
  if (!open_ || limit <= 0) return std::nullopt;
  const Tokenizer tok(db_);
  const std::optional<QByteArray> prefix = tok.prefixToken(word);
  if (!prefix) return std::nullopt;
  const QByteArray &want = *prefix;
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT fts.rowid, fts.subject, fts.sender, fts.body, m.thread_id FROM fts CROSS JOIN "
                         "messages m ON m.rowid = fts.rowid ORDER BY fts.rowid DESC",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  QList<qint64> found;
  QSet<QByteArray> threads;  // a missing thread id counts as the empty one, as in the list
  int rows = 0;
  qint64 bytes = 0;
  bool failed = false, complete = false;
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
      complete = true;  // every row read
      break;
    }
    if (rc != SQLITE_ROW || ++rows > kMostRows || bytes > kMostBytes) {
      failed = rc != SQLITE_ROW;
      break;
    }
    bool match = false;
    for (int column = 1; column <= 3 && !match; ++column) {
      const char *cell = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      bytes += size;
      if (!cell) continue;
      failed = !tok.tokens(FTS5_TOKENIZE_DOCUMENT, cell, size, [&](const char *t, int n) {
        match = n >= want.size() && std::memcmp(t, want.constData(), size_t(want.size())) == 0;
        return !match;
      });
      if (failed) break;
    }
    if (failed) break;
    if (match) {
      found << sqlite3_column_int64(stmt, 0);
      threads.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 4)),
                                sqlite3_column_bytes(stmt, 4)));
    }
    if (found.size() >= limit || (conversations > 0 && threads.size() >= conversations)) {
      complete = true;
      break;
    }
  }
  sqlite3_finalize(stmt);
  if (failed || !complete) return std::nullopt;
  return found;
}

QList<MailMessage> MailStore::search(const QString &query, int limit) { return searchConversations(query, limit, 0); }

namespace {

// A search statement reads "m.*"; a caller that needs fewer columns reads
// only those, so that the rows' long texts stay unread in their pages.
void selectOnly(MailStore::SearchSQL &s, const QString &columns) {
  static const QString all = QStringLiteral("SELECT m.* ");
  Q_ASSERT(s.sql.startsWith(all));
  if (s.sql.startsWith(all)) s.sql.replace(0, all.size(), QStringLiteral("SELECT ") + columns + QLatin1Char(' '));
}

}  // namespace

std::optional<MailStore::SearchSQL> MailStore::searchConversationsStatement(const QString &query, int limit,
                                                                            int conversations) {
  auto s = searchStatement(query, limit, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  if (!s) return std::nullopt;
  // One word that stays a prefix phrase (over 64 longer terms): see
  // newestPrefixMatches.
  const QStringList terms = splitSearchTerms(query);
  if (terms.size() == 1 && !terms.first().contains(QLatin1Char('"')) && !parseSearchTerms(query) &&
      s->values.size() == 1 && s->values.first().kind() == Value::Kind::text && s->values.first().asText() == QLatin1Char('"') + terms.first() + QStringLiteral("\"*") &&
      s->sql.contains(QLatin1String("fts.rowid DESC"))) {
    if (const std::optional<QList<qint64>> rowids = newestPrefixMatches(terms.first(), limit, conversations)) {
      if (rowids->isEmpty()) return std::nullopt;
      QStringList ids;
      for (qint64 r : *rowids) ids << QString::number(r);
      return SearchSQL{QStringLiteral("SELECT m.* FROM messages m WHERE m.rowid IN (SELECT value FROM "
                                      "json_each(?)) ORDER BY m.rowid DESC"),
                       {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')}};
    }
  }
  return s;
}

QList<MailMessage> MailStore::searchConversations(const QString &query, int limit, int conversations) {
  const auto s = searchConversationsStatement(query, limit, conversations);
  return s ? messagesForSQL(s->sql, s->values) : QList<MailMessage>{};
}

QList<MailStore::SearchHit> MailStore::searchHits(const QString &query, int limit) {
  auto s = searchConversationsStatement(query, limit, 0);
  if (!s) return {};
  selectOnly(*s, QStringLiteral("m.id, m.date"));
  QList<SearchHit> out;
  queryRows(s->sql, s->values, [&](const Row &r) {
    out.push_back({r.stringAt(0).value_or(QString()), fromUnixSeconds(r.realAt(1).value_or(0))});
  });
  return out;
}

QList<MailMessage> MailStore::searchSummaries(const QString &query, int limit) {
  auto s = searchStatement(query, limit, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  if (!s) return {};
  selectOnly(*s, QStringLiteral("m.id, m.account, m.folder, m.uid, m.thread_id, m.message_id, m.folder_role, "
                                "m.from_name, m.from_addr, m.to_json, m.subject, m.date, m.seen, m.flagged, "
                                "m.category, m.snippet, m.labels"));
  return messagesForSQL(s->sql, s->values);
}

}  // namespace quirn
