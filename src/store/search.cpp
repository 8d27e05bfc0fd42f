// The local search language: free words go to the full-text index as quoted
// prefix phrases; key:value terms become bound SQL conditions.

#include "store/mail_store.h"

#include <QDate>
#include <QLocale>

#include <sqlite3.h>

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

// A prefix phrase makes the full-text index merge the whole match lists of
// every term with that prefix before it hands over the first match, so a
// common word costs as much as it has matches. The same matches come from the
// word itself OR'ed with the other terms of the index that begin with it,
// which the index reads newest first and stops at the page. Only for words of
// ASCII letters and digits, whose form in the index is simply lower case;
// words with many such terms keep the prefix.
std::optional<QString> MailStore::wordAsTerms(const QString &word) {
  constexpr int kMostTerms = 64;
  if (word.size() > 100) return std::nullopt;
  QString lower;
  for (QChar c : word) {
    if (c.unicode() >= 128 || !c.isLetterOrNumber()) return std::nullopt;
    lower += c.toLower();
  }
  if (fullTextTerms_ == TermsTable::unknown)
    fullTextTerms_ =
        exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.fts_terms USING fts5vocab(main, fts, row)"))
            ? TermsTable::ready
            : TermsTable::failed;  // tried once: the prefix phrases serve
  if (fullTextTerms_ != TermsTable::ready) return std::nullopt;
  // Terms strictly longer than the word: from the word and a character below
  // any that a term holds, up to the word with its last character raised.
  QString above = lower;
  above.back() = QChar(above.back().unicode() + 1);
  // Read here rather than through queryRows, which stops quietly at a failed
  // step: a term missed would be a match missed.
  static const QByteArray termsSQL =
      QByteArray("SELECT term FROM temp.fts_terms WHERE term >= ? AND term < ? LIMIT ") +
      QByteArray::number(kMostTerms + 1);
  QStringList longer;
  bool ok = false;
  {
    std::lock_guard g(lock_);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray from = (lower + QChar(1)).toUtf8(), to = above.toUtf8();
    if (open_ && sqlite3_prepare_v2(db_, termsSQL.constData(), -1, &stmt, nullptr) == SQLITE_OK && stmt &&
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
  QStringList terms{phrase(lower)};
  for (const QString &t : longer) terms << phrase(t);
  return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

std::optional<MailStore::SearchSQL> MailStore::searchStatement(const QString &query, int limit, double now) {
  if (!rowsFollowDate()) return searchSQL(query, limit, now, SearchOrder::date);
  return searchSQL(query, limit, now, SearchOrder::fullTextRowid,
                   [this](const QString &word) { return wordAsTerms(word); });
}

QList<MailMessage> MailStore::search(const QString &query, int limit) {
  const auto s = searchStatement(query, limit, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  if (!s) return {};
  return messagesForSQL(s->sql, s->values);
}

QList<MailMessage> MailStore::searchSummaries(const QString &query, int limit) {
  auto s = searchStatement(query, limit, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  if (!s) return {};
  static const QString all = QStringLiteral("SELECT m.* ");
  static const QString summary = QStringLiteral(
      "SELECT m.id, m.account, m.folder, m.uid, m.thread_id, m.message_id, m.folder_role, m.from_name, m.from_addr, "
      "m.to_json, m.subject, m.date, m.seen, m.flagged, m.category, m.snippet, m.labels ");
  if (s->sql.startsWith(all)) s->sql.replace(0, all.size(), summary);
  return messagesForSQL(s->sql, s->values);
}

}  // namespace quirn
