// The local search language: free words go to the full-text index as quoted
// prefix phrases; key:value terms become bound SQL conditions.

#include "store/mail_store.h"

#include <QDate>
#include <QLocale>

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
                                                         SearchOrder order) {
  QStringList conditions, words;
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
      if (!word.isEmpty()) words << QLatin1Char('"') + word + QStringLiteral("\"*");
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
    out.values << words.join(QLatin1Char(' '));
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

std::optional<MailStore::SearchSQL> MailStore::searchStatement(const QString &query, int limit, double now) {
  return searchSQL(query, limit, now, rowsFollowDate() ? SearchOrder::fullTextRowid : SearchOrder::date);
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
