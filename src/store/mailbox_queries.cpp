#include "store/mailbox_queries.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace quirn::MailboxQueries {

namespace {

// A text column's bytes as SQLite holds them; nothing for NULL. The counts
// below compare and hash thread ids and addresses as bytes, which is how the
// SQL of the lists compares them, without making a QString of every row.
std::optional<QByteArray> textBytes(const MailStore::Row &r, int i) {
  sqlite3_stmt *st = r.statement();
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
  const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
  return QByteArray(text, sqlite3_column_bytes(st, i));
}

QString placeholders(int n) {
  QStringList q;
  for (int i = 0; i < n; ++i) q << QStringLiteral("?");
  return q.join(QLatin1Char(','));
}

SQLFilter ownAddressClause(const QStringList &own) {
  SQLFilter f;
  if (own.isEmpty()) return f;
  f.sql = QStringLiteral(" AND lower(from_addr) NOT IN (") + placeholders(int(own.size())) + QStringLiteral(")");
  for (const QString &a : own) f.values << MailStore::Value(a);
  return f;
}

QString receiptsCondition() {
  QStringList parts;
  for (const QString &w : receiptWords()) parts << QStringLiteral("lower(subject) LIKE '%") + w + QStringLiteral("%'");
  return QStringLiteral(" AND folder_role IN ('inbox','archive') AND (") + parts.join(QStringLiteral(" OR ")) +
         QStringLiteral(")");
}

// Needs Reply's rows before the test for a reply of ours: received in the
// last three weeks, important, neither bulk nor answered, not snoozed.
SQLFilter needsReplyCandidates(const SQLFilter &accounts, const MailboxQueryContext &ctx, bool withOwnAddresses) {
  SQLFilter f = accounts;
  f += SQLFilter{QStringLiteral(" AND folder_role='inbox' AND category=0 AND is_bulk=0 AND answered=0 AND date > ?"),
                 {MailStore::Value::real(ctx.now - kNeedsReplySeconds)}};
  f += snoozeFilter(ctx.now);
  if (withOwnAddresses) f += ownAddressClause(ctx.ownAddresses);
  return f;
}

}  // namespace

QString hiddenClause() { return QStringLiteral(" AND id NOT IN (SELECT id FROM temp.hidden_ids)"); }

const QStringList &receiptWords() {
  static const QStringList words{"receipt", "invoice",      "order",   "payment",  "paid",    "bill",
                                 "statement", "subscription", "renewal", "purchase", "booking", "confirmation"};
  return words;
}

SQLFilter accountFilter(const std::optional<QString> &account, const QStringList &enabled) {
  SQLFilter f;
  if (account) {
    f.sql = QStringLiteral("account=?");
    f.values << MailStore::Value(*account);
    return f;
  }
  if (enabled.isEmpty()) {
    f.sql = QStringLiteral("1=0");
    return f;
  }
  f.sql = QStringLiteral("account IN (") + placeholders(int(enabled.size())) + QStringLiteral(")");
  for (const QString &id : enabled) f.values << MailStore::Value(id);
  return f;
}

SQLFilter snoozeFilter(double now) {
  return SQLFilter{QStringLiteral(" AND (snooze_until IS NULL OR snooze_until <= ?)"), {MailStore::Value::real(now)}};
}

SQLFilter labelCondition(const QString &label) {
  SQLFilter f;
  // "labels != ''" changes no answer (an empty list holds no name) and lets
  // the partial index of labelled mail carry the match.
  f.sql = QStringLiteral(" AND labels != '' AND (',' || labels || ',') LIKE ? ESCAPE '\\'");
  f.values << MailStore::Value(QStringLiteral("%,") + MailStore::escapeLike(label) + QStringLiteral(",%"));
  return f;
}

bool listsMessages(const Mailbox &m) {
  return m.kind() == Mailbox::Kind::role &&
         (m.folderRole() == FolderRole::sent || m.folderRole() == FolderRole::drafts);
}

std::optional<SQLFilter> listFilter(const Mailbox &m, const std::optional<QString> &account,
                                    const MailboxQueryContext &ctx) {
  using K = Mailbox::Kind;
  const SQLFilter A = accountFilter(account, ctx.enabledAccounts);
  const SQLFilter S = snoozeFilter(ctx.now);
  SQLFilter f;
  switch (m.kind()) {
    case K::role:
      f = A;
      f += QStringLiteral(" AND folder_role='") + toRaw(m.folderRole()) + QStringLiteral("'");
      if (m.folderRole() == FolderRole::archive)
        f += QStringLiteral(
            " AND message_id NOT IN (SELECT message_id FROM messages WHERE folder_role IN "
            "('inbox','sent','drafts','trash','spam'))");
      break;
    case K::folder:
      f.sql = QStringLiteral("account=? AND folder=?");
      f.values << MailStore::Value(m.account()) << MailStore::Value(m.path());
      break;
    case K::accountInbox:
      f.sql = QStringLiteral("account=? AND folder_role='inbox'");
      f.values << MailStore::Value(m.text());
      f += S;
      break;
    case K::label:
      f = A;
      f += labelCondition(m.text());
      break;
    case K::person:
      f = A;
      f += QStringLiteral(" AND lower(from_addr)=lower(?) AND folder_role NOT IN ('trash','spam')");
      f.values << MailStore::Value(m.text());
      break;
    case K::tab:
      f = A;
      f += QStringLiteral(" AND folder_role='inbox' AND category=1 AND tab=") + QString::number(toRaw(m.mailTab()));
      f += S;
      break;
    case K::allInboxes:
      f = A;
      f += QStringLiteral(" AND folder_role='inbox'");
      f += S;
      break;
    case K::important:
      f = A;
      f += QStringLiteral(" AND folder_role='inbox' AND category=0");
      f += S;
      break;
    case K::other:
      f = A;
      f += QStringLiteral(" AND folder_role='inbox' AND category=1");
      f += S;
      break;
    case K::needsReply:
      // The unary + keeps the planner on the thread index for the sent-reply
      // probe (the role index would read every newer sent message per row).
      f = needsReplyCandidates(A, ctx, false);
      f += QStringLiteral(
          "\nAND NOT EXISTS (SELECT 1 FROM messages s WHERE s.thread_id = messages.thread_id AND "
          "+s.folder_role='sent' AND s.date >= messages.date)");
      f += ownAddressClause(ctx.ownAddresses);
      break;
    case K::snoozed:
      f = A;
      f += SQLFilter{QStringLiteral(" AND snooze_until > ?"), {MailStore::Value::real(ctx.now)}};
      break;
    case K::flagged:
      f = A;
      f += QStringLiteral(" AND flagged=1 AND folder_role NOT IN ('trash','spam')");
      break;
    case K::waitingOn:
      f = A;
      f += SQLFilter{QStringLiteral(" AND folder_role='sent' AND date > ? AND date < ?"),
                     {MailStore::Value::real(ctx.now - kWaitingOnSeconds), MailStore::Value::real(ctx.now - 3600)}};
      f += QStringLiteral(
               "\nAND NOT EXISTS (SELECT 1 FROM messages r WHERE r.thread_id = messages.thread_id AND "
               "r.folder_role IN ('inbox','archive','other')\n"
               "                AND r.date > messages.date AND lower(r.from_addr) != lower(messages.from_addr))");
      break;
    case K::receipts:
      f = A;
      f += receiptsCondition();
      break;
    case K::newsletters:
      f = A;
      f += QStringLiteral(" AND folder_role IN ('inbox','archive') AND is_bulk=1 AND list_unsub IS NOT NULL");
      f += S;
      break;
    case K::attachments:
      f = A;
      f += QStringLiteral(" AND has_attachments=1 AND folder_role NOT IN ('trash','spam')");
      break;
    case K::scheduled:
    case K::cleanup:
    case K::brief:
    case K::calendar:
      return std::nullopt;
  }
  if (ctx.hideSome) f += hiddenClause();
  return f;
}

QString jsonArray(const QStringList &texts) {
  QString out;
  qsizetype size = 2;
  for (const QString &t : texts) size += t.size() + 3;
  out.reserve(size);
  out += QLatin1Char('[');
  for (const QString &t : texts) {
    if (out.size() > 1) out += QLatin1Char(',');
    out += QLatin1Char('"');
    for (const QChar c : t) {
      if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
        out += QLatin1Char('\\');
        out += c;
      } else if (c.unicode() < 0x20) {
        out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
      } else {
        out += c;
      }
    }
    out += QLatin1Char('"');
  }
  out += QLatin1Char(']');
  return out;
}

QString listColumns() {
  return QStringLiteral(
      "id, account, folder, uid, message_id, in_reply_to, refs, thread_id, subject, from_name, from_addr, to_json, "
      "cc_json, reply_to_json, date, snippet, seen, flagged, answered, has_attachments, category, is_bulk, list_unsub, "
      "list_unsub_post, body_loaded, snooze_until, labels, size, folder_role, invite, attach_names, tab");
}

QString pageScanSQL(const SQLFilter &filter, qint64 window) {
  return QStringLiteral("SELECT thread_id AS t FROM messages WHERE ") + filter.sql +
         QStringLiteral(" ORDER BY date DESC LIMIT ") + QString::number(window);
}

QString pageGroupSQL(const SQLFilter &filter, int limit, bool withNullThread) {
  // The aggregate reads only the thread index (its columns carry the filters
  // of the inbox views and the aggregate), so rows of other folders and the
  // older rows of a conversation are never read from the table; the page is
  // ordered and cut there, on four small columns, and only then is the
  // newest row of each conversation read, by its rowid, in that order.
  QString match = QStringLiteral("thread_id IN (SELECT value FROM json_each(?))");
  if (withNullThread) match = QLatin1Char('(') + match + QStringLiteral(" OR thread_id IS NULL)");
  return QStringLiteral("SELECT ") + listColumns() +
         QStringLiteral(
             ", g.maxdate AS maxdate, g.tcount AS tcount, g.tunread AS tunread\n"
             "FROM (SELECT rowid AS newest, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread "
             "FROM messages INDEXED BY idx_msg_thread\nWHERE ") +
         match + QStringLiteral(" AND ") + filter.sql +
         QStringLiteral(" GROUP BY thread_id ORDER BY maxdate DESC LIMIT ") + QString::number(limit) +
         QStringLiteral(") AS g\nCROSS JOIN messages ON messages.rowid = g.newest");
}

CountMethod countMethod(const Mailbox &m) {
  using K = Mailbox::Kind;
  switch (m.kind()) {
    case K::role:
    case K::folder:
    case K::accountInbox:
    case K::label:
    case K::tab:
    case K::allInboxes:
    case K::important:
    case K::other:
    case K::flagged:
    case K::newsletters:
      return CountMethod::threads;
    case K::needsReply:
    case K::waitingOn:
      return CountMethod::viaList;
    case K::snoozed:
      return CountMethod::snoozedMessages;
    case K::scheduled:
      return CountMethod::scheduled;
    default:
      return CountMethod::none;
  }
}

std::optional<SQLFilter> countStatement(const Mailbox &m, bool unreadOnly, const std::optional<QString> &account,
                                        const MailboxQueryContext &ctx) {
  using K = Mailbox::Kind;
  const SQLFilter A = accountFilter(account, ctx.enabledAccounts);
  const SQLFilter S = snoozeFilter(ctx.now);
  const CountMethod method = countMethod(m);
  if (method == CountMethod::snoozedMessages) {
    SQLFilter f{QStringLiteral("SELECT COUNT(*) FROM messages WHERE "), {}};
    f += A;
    f += SQLFilter{QStringLiteral(" AND snooze_until > ?"), {MailStore::Value::real(ctx.now)}};
    return f;
  }
  if (method != CountMethod::threads) return std::nullopt;
  SQLFilter w;
  switch (m.kind()) {
    case K::role:
      w = A;
      w += QStringLiteral(" AND folder_role='") + toRaw(m.folderRole()) + QStringLiteral("'");
      break;
    case K::folder:
      w.sql = QStringLiteral("account=? AND folder=?");
      w.values << MailStore::Value(m.account()) << MailStore::Value(m.path());
      break;
    case K::accountInbox:
      w.sql = QStringLiteral("account=? AND folder_role='inbox'");
      w.values << MailStore::Value(m.text());
      w += S;
      break;
    case K::label:
      w = A;
      w += labelCondition(m.text());
      break;
    case K::tab:
      w = A;
      w += QStringLiteral(" AND folder_role='inbox' AND category=1 AND tab=") + QString::number(toRaw(m.mailTab()));
      w += S;
      break;
    case K::allInboxes:
      w = A;
      w += QStringLiteral(" AND folder_role='inbox'");
      w += S;
      break;
    case K::important:
      w = A;
      w += QStringLiteral(" AND folder_role='inbox' AND category=0");
      w += S;
      break;
    case K::other:
      w = A;
      w += QStringLiteral(" AND folder_role='inbox' AND category=1");
      w += S;
      break;
    case K::flagged:
      w = A;
      w += QStringLiteral(" AND flagged=1 AND folder_role NOT IN ('trash','spam')");
      break;
    case K::newsletters:
      w = A;
      w += QStringLiteral(" AND folder_role='inbox' AND is_bulk=1 AND list_unsub IS NOT NULL");
      w += S;
      break;
    default:
      return std::nullopt;
  }
  SQLFilter f{QStringLiteral("SELECT COUNT(DISTINCT thread_id) FROM messages WHERE "), {}};
  f += w;
  if (unreadOnly) f += QStringLiteral(" AND seen=0");
  if (ctx.hideSome) f += hiddenClause();
  return f;
}

// Grouping every row of a large inbox to keep a page of it costs a scan of
// the whole folder role; instead the rows are read newest first until
// `limit` conversations have shown up (the order of first appearance is the
// order of their newest message), and only those conversations are grouped,
// through the thread index. Rows without a thread id form one conversation,
// as in a plain GROUP BY.
namespace {

struct PageThreads {
  QStringList threads;
  bool nullThread = false;
};

// The conversations of a page, newest first, from the rows alone.
PageThreads pageThreads(MailStore &store, const SQLFilter &f, int limit) {
  PageThreads out;
  for (qint64 window = std::max(limit * 2, 64);; window *= 4) {
    QSet<QString> seen;
    out = {};
    qint64 rows = 0;
    store.queryRowsWhile(pageScanSQL(f, window), f.values, [&](const MailStore::Row &r) {
      ++rows;
      const std::optional<QString> t = r.stringAt(0);
      if (!t) {
        out.nullThread = true;
      } else if (!seen.contains(*t)) {
        seen.insert(*t);
        out.threads << *t;
      }
      return out.threads.size() + (out.nullThread ? 1 : 0) < limit;
    });
    if (out.threads.size() + (out.nullThread ? 1 : 0) >= limit || rows < window) break;
  }
  return out;
}

}  // namespace

QList<MailMessage> threadPage(MailStore &store, const SQLFilter &f, int limit) {
  if (limit <= 0) return {};
  const PageThreads p = pageThreads(store, f, limit);
  if (p.threads.isEmpty() && !p.nullThread) return {};
  QList<MailStore::Value> values{jsonArray(p.threads)};
  values += f.values;
  QList<MailMessage> page = store.messagesForSQL(pageGroupSQL(f, limit, p.nullThread), values);
  // The join hands the rows over in the page's order; should a later SQLite
  // plan it otherwise, the order is restored here.
  const auto newerFirst = [](const MailMessage &a, const MailMessage &b) { return a.date > b.date; };
  if (!std::is_sorted(page.begin(), page.end(), newerFirst)) std::stable_sort(page.begin(), page.end(), newerFirst);
  return page;
}

QList<MailMessage> threadPageOf(MailStore &store, const SQLFilter &f, const QStringList &threads,
                                bool withNullThread) {
  if (threads.isEmpty() && !withNullThread) return {};
  QStringList named = threads;
  if (withNullThread) named << QString(QLatin1String(""));
  QList<MailStore::Value> values{jsonArray(named)};
  values += f.values;
  QList<MailMessage> page =
      store.messagesForSQL(pageGroupSQL(f, int(named.size()) + 1, withNullThread), values);
  const auto newerFirst = [](const MailMessage &a, const MailMessage &b) { return a.date > b.date; };
  if (!std::is_sorted(page.begin(), page.end(), newerFirst)) std::stable_sort(page.begin(), page.end(), newerFirst);
  return page;
}

bool listPicksByOwnRows(const Mailbox &m) {
  using K = Mailbox::Kind;
  switch (m.kind()) {
    case K::role:
      // Archive leaves out messages also held in other folders.
      return m.folderRole() != FolderRole::archive && !listsMessages(m);
    case K::folder:
    case K::accountInbox:
    case K::label:
    case K::person:
    case K::tab:
    case K::allInboxes:
    case K::important:
    case K::other:
    case K::snoozed:
    case K::flagged:
    case K::receipts:
    case K::newsletters:
    case K::attachments:
      return true;
    default:
      // Needs Reply and Waiting On look at other rows and at windows of time.
      return false;
  }
}

std::optional<ThreadSet> snoozesEndingBetween(MailStore &store, const QStringList &accounts, double from,
                                              double to) {
  ThreadSet out;
  if (to <= from || accounts.isEmpty()) return out;
  // Only the partial index of snoozed rows keeps this to the few rows it can
  // match; without it (before the list indexes are made) the caller reads
  // its list in full instead.
  if (store.queryInt64s(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND "
                                       "name='idx_engine_snoozed'"))
          .value(0) == 0)
    return std::nullopt;
  QList<MailStore::Value> values;
  for (const QString &a : accounts) values << MailStore::Value(a);
  values << MailStore::Value::real(from) << MailStore::Value::real(to);
  QSet<QString> seen;
  const bool ok = store.queryRows(
      QStringLiteral("SELECT thread_id FROM messages INDEXED BY idx_engine_snoozed WHERE account IN (") +
          placeholders(int(accounts.size())) +
          QStringLiteral(") AND snooze_until IS NOT NULL AND snooze_until > ? AND snooze_until <= ?"),
      values, [&](const MailStore::Row &r) {
        const std::optional<QString> t = r.stringAt(0);
        if (!t || t->isEmpty())
          out.nullThread = true;
        else if (!seen.contains(*t)) {
          seen.insert(*t);
          out.threads << *t;
        }
      });
  if (!ok) return std::nullopt;
  return out;
}

namespace {

// Arms of one compound statement (SQLite allows 500).
constexpr qsizetype kArmsPerStatement = 100;

}  // namespace

// The scan of threadPage, one arm per filter in one statement: a
// conversation's first row in it is its newest, the row the page shows, so
// the scan alone tells whether that row is seen. A filter whose window held
// too few conversations is scanned again with a larger one. Only where rows
// of one conversation share the newest date and disagree (or such a run may
// go on past the window) is it the grouping's row that counts: those
// filters are grouped as the page groups them (the same index and
// aggregate), keeping only the seen flag.
QList<qint64> unreadPageHeads(MailStore &store, const QList<SQLFilter> &filters, int limit) {
  QList<qint64> out(filters.size(), 0);
  if (limit <= 0 || filters.isEmpty()) return out;
  struct Head {
    double date;
    bool seen;
  };
  QList<PageThreads> pages(filters.size());
  QList<qsizetype> grouped;  // filters whose newest rows tie
  QList<qsizetype> pending;
  for (qsizetype i = 0; i < filters.size(); ++i) pending << i;
  for (qint64 window = std::max(limit * 2, 64); !pending.isEmpty(); window *= 4) {
    QList<qsizetype> again;
    for (qsizetype from = 0; from < pending.size(); from += kArmsPerStatement) {
      const QList<qsizetype> arms = pending.mid(from, kArmsPerStatement);
      QStringList sql;
      QList<MailStore::Value> values;
      for (const qsizetype i : arms) {
        sql << QStringLiteral("SELECT ") + QString::number(i) +
                   QStringLiteral(" AS k, t, d, s FROM (SELECT thread_id AS t, date AS d, seen AS s FROM messages "
                                  "WHERE ") +
                   filters[i].sql + QStringLiteral(" ORDER BY date DESC LIMIT ") + QString::number(window) +
                   QLatin1Char(')');
        values += filters[i].values;
      }
      struct Scanned {
        std::optional<QString> thread;
        double date;
        bool seen;
      };
      QHash<qsizetype, QList<Scanned>> rows;
      store.queryRowsWhile(sql.join(QStringLiteral("\nUNION ALL\n")), values, [&](const MailStore::Row &r) {
        rows[qsizetype(r.int64At(0))] << Scanned{r.stringAt(1), r.realAt(2).value_or(0), r.int64At(3) != 0};
        return true;
      });
      for (const qsizetype i : arms) {
        QList<Scanned> &scanned = rows[i];
        // Each arm hands its rows over newest first; should a later SQLite
        // not keep that order through the compound, it is restored here.
        const auto newerFirst = [](const Scanned &a, const Scanned &b) { return a.date > b.date; };
        if (!std::is_sorted(scanned.begin(), scanned.end(), newerFirst))
          std::stable_sort(scanned.begin(), scanned.end(), newerFirst);
        PageThreads &p = pages[i];
        p = {};
        QHash<QString, Head> heads;
        std::optional<Head> nullHead;
        bool tied = false;
        for (const Scanned &s : scanned) {
          Head *head = nullptr;
          if (!s.thread) {
            if (!nullHead && p.threads.size() + (p.nullThread ? 1 : 0) < limit) {
              p.nullThread = true;
              nullHead = Head{s.date, s.seen};
              continue;
            }
            head = nullHead ? &*nullHead : nullptr;
          } else if (auto it = heads.find(*s.thread); it != heads.end()) {
            head = &it.value();
          } else if (p.threads.size() + (p.nullThread ? 1 : 0) < limit) {
            p.threads << *s.thread;
            heads.insert(*s.thread, Head{s.date, s.seen});
            continue;
          }
          if (head && head->date == s.date && head->seen != s.seen) tied = true;
        }
        const bool full = scanned.size() >= window;
        if (p.threads.size() + (p.nullThread ? 1 : 0) < limit && full) {
          again << i;
          continue;
        }
        // A run of the last date may go on past the window.
        if (full && !scanned.isEmpty()) {
          const double last = scanned.last().date;
          tied = tied || (nullHead && nullHead->date == last) ||
                 std::any_of(heads.cbegin(), heads.cend(), [last](const Head &h) { return h.date == last; });
        }
        if (tied) {
          grouped << i;
          continue;
        }
        qint64 unseen = nullHead && !nullHead->seen ? 1 : 0;
        for (const Head &h : heads)
          if (!h.seen) ++unseen;
        out[i] = unseen;
      }
    }
    pending = again;
  }

  for (qsizetype from = 0; from < grouped.size(); from += kArmsPerStatement) {
    QStringList sql;
    QList<MailStore::Value> values;
    for (const qsizetype i : grouped.mid(from, kArmsPerStatement)) {
      QString match = QStringLiteral("thread_id IN (SELECT value FROM json_each(?))");
      if (pages[i].nullThread) match = QLatin1Char('(') + match + QStringLiteral(" OR thread_id IS NULL)");
      sql << QStringLiteral("SELECT ") + QString::number(i) +
                 QStringLiteral(" AS k, SUM(seen = 0) FROM (SELECT seen, MAX(date) FROM messages INDEXED BY "
                                "idx_msg_thread WHERE ") +
                 match + QStringLiteral(" AND ") + filters[i].sql + QStringLiteral(" GROUP BY thread_id)");
      values << MailStore::Value(jsonArray(pages[i].threads));
      values += filters[i].values;
    }
    store.queryRowsWhile(sql.join(QStringLiteral("\nUNION ALL\n")), values, [&](const MailStore::Row &r) {
      const qint64 i = r.int64At(0);
      if (i >= 0 && i < out.size()) out[i] = r.int64At(1);
      return true;
    });
  }
  return out;
}

// Any row of the filter puts its conversation on the page, so no order is
// needed. A tab names its index: the planner would rather walk the covering
// page index through the whole inbox, which for an empty tab (the common
// case for forums) reads every inbox row.
bool hasRow(MailStore &store, const Mailbox &mailbox, const SQLFilter &f) {
  const QString from = mailbox.kind() == Mailbox::Kind::tab
                           ? QStringLiteral("SELECT 1 FROM messages INDEXED BY idx_msg_tab WHERE ")
                           : QStringLiteral("SELECT 1 FROM messages WHERE ");
  return !store.queryInt64s(from + f.sql + QStringLiteral(" LIMIT 1"), f.values).isEmpty();
}

namespace {

// LIKE's own folding: ASCII letters only.
QByteArray foldASCII(QByteArray text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return text;
}

}  // namespace

// The rows labelCondition picks are those whose comma-joined list holds
// ",name," as LIKE matches it (ASCII letters in either case), so each read
// row is tested for every name in the same way, on the UTF-8 bytes as LIKE
// reads them.
QList<qint64> unreadLabelCounts(MailStore &store, const QStringList &names, const std::optional<QString> &account,
                                const MailboxQueryContext &ctx) {
  QList<qint64> out(names.size(), 0);
  if (names.isEmpty()) return out;
  QList<QByteArray> needles;
  for (const QString &n : names) needles << ',' + foldASCII(n.toUtf8()) + ',';
  QList<QSet<QByteArray>> threads(names.size());
  SQLFilter f = accountFilter(account, ctx.enabledAccounts);
  f += QStringLiteral(" AND labels != '' AND seen=0");
  if (ctx.hideSome) f += hiddenClause();
  store.queryRowsWhile(QStringLiteral("SELECT labels, thread_id FROM messages WHERE ") + f.sql, f.values,
                       [&](const MailStore::Row &r) {
                         const std::optional<QByteArray> t = textBytes(r, 1);
                         if (!t) return true;  // COUNT(DISTINCT) leaves out a missing thread id
                         const QByteArray list = ',' + foldASCII(textBytes(r, 0).value_or(QByteArray())) + ',';
                         for (qsizetype i = 0; i < needles.size(); ++i)
                           if (list.contains(needles[i])) threads[i].insert(*t);
                         return true;
                       });
  for (qsizetype i = 0; i < names.size(); ++i) out[i] = threads[i].size();
  return out;
}

bool isInboxUnreadCount(const Mailbox &m) {
  using K = Mailbox::Kind;
  const K k = m.kind();
  return k == K::allInboxes || k == K::important || k == K::other || k == K::tab || k == K::accountInbox;
}

// One read of the unread inbox rows of every named account, in the unread
// index's conversation order (so no sort, and a conversation's rows come
// together): each view counts a conversation once, at its first row that
// meets the view's account and category, as COUNT(DISTINCT thread_id) of
// countStatement does. The row's texts are compared as SQLite's bytes, and
// the conditions are tested here: the same tests as SQL expressions per row
// cost several times the read.
QList<qint64> inboxUnreadCounts(MailStore &store, const QList<InboxUnreadCount> &counts,
                                const MailboxQueryContext &ctx) {
  using K = Mailbox::Kind;
  QList<qint64> out(counts.size(), 0);
  QList<QByteArray> accounts;
  struct View {
    QList<bool> account;  // by the index in `accounts`
    int category = -1;    // -1: any
    int tab = -1;
  };
  QList<View> views(counts.size());
  for (qsizetype i = 0; i < counts.size(); ++i) {
    const Mailbox &m = counts[i].mailbox;
    QStringList ids;  // none for a view of another kind, which counts 0 here
    if (isInboxUnreadCount(m)) {
      if (m.kind() == K::accountInbox) ids = {m.text()};
      else if (counts[i].account) ids = {*counts[i].account};
      else ids = ctx.enabledAccounts;
    }
    for (const QString &id : ids) {
      const QByteArray utf8 = id.toUtf8();
      qsizetype at = accounts.indexOf(utf8);
      if (at < 0) {
        at = accounts.size();
        accounts << utf8;
      }
      views[i].account.resize(accounts.size(), false);
      views[i].account[at] = true;
    }
    if (m.kind() == K::important) views[i].category = 0;
    if (m.kind() == K::other) views[i].category = 1;
    if (m.kind() == K::tab) {
      views[i].category = 1;
      views[i].tab = toRaw(m.mailTab());
    }
  }
  if (accounts.isEmpty()) return out;
  QStringList ids;
  for (const QByteArray &a : std::as_const(accounts)) ids << QString::fromUtf8(a);
  SQLFilter f = accountFilter(std::nullopt, ids);
  f += QStringLiteral(" AND folder_role='inbox' AND seen=0 AND thread_id IS NOT NULL");
  f += snoozeFilter(ctx.now);
  if (ctx.hideSome) f += hiddenClause();
  // The views a row counts for depend only on its account, category and tab,
  // so they are found once for each such kind of row; a view counts a
  // conversation once, at the first of its rows it takes.
  QHash<std::pair<qsizetype, std::pair<qint64, qint64>>, QList<qsizetype>> viewsOfKind;
  const auto viewsFor = [&](qsizetype at, qint64 category, qint64 tab) -> const QList<qsizetype> & {
    const std::pair kind{at, std::pair{category, tab}};
    auto it = viewsOfKind.find(kind);
    if (it != viewsOfKind.end()) return *it;
    QList<qsizetype> matching;
    for (qsizetype i = 0; i < views.size(); ++i) {
      const View &v = views[i];
      if (at < 0 || at >= v.account.size() || !v.account[at]) continue;
      if ((v.category >= 0 && category != v.category) || (v.tab >= 0 && tab != v.tab)) continue;
      matching << i;
    }
    return *viewsOfKind.insert(kind, matching);
  };
  QByteArray thread;
  qint64 threadNumber = 0;
  QList<qint64> takenIn(counts.size(), 0);  // the number of the conversation a view last counted
  store.queryRowsWhile(QStringLiteral("SELECT thread_id, account, coalesce(category, -1), coalesce(tab, -1) "
                                      "FROM messages WHERE ") +
                           f.sql + QStringLiteral(" ORDER BY thread_id"),
                       f.values, [&](const MailStore::Row &r) {
                         sqlite3_stmt *st = r.statement();
                         const QByteArrayView t(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                                sqlite3_column_bytes(st, 0));
                         if (threadNumber == 0 || t != thread) {
                           thread = t.toByteArray();
                           ++threadNumber;
                         }
                         const QByteArrayView a(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                                sqlite3_column_bytes(st, 1));
                         for (const qsizetype i :
                              viewsFor(accounts.indexOf(a), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3))) {
                           if (takenIn[i] == threadNumber) continue;
                           takenIn[i] = threadNumber;
                           ++out[i];
                         }
                         return true;
                       });
  return out;
}

// The count of Needs Reply without a probe per row: a reply of ours newer
// than a row is in the window too, so the sent rows of the window are read
// once (thread and newest date, from the page index alone) and each candidate
// is checked against them while the candidates are read newest first, as
// the page's scan reads them.
qint64 needsReplyCount(MailStore &store, const std::optional<QString> &account, const MailboxQueryContext &ctx,
                       int limit) {
  if (limit <= 0) return 0;
  const double since = ctx.now - kNeedsReplySeconds;
  QHash<QByteArray, double> newestReply;
  bool read = store.queryRowsWhile(
      QStringLiteral("SELECT thread_id, date FROM messages WHERE folder_role='sent' AND date > ? AND thread_id IS NOT NULL"),
      {MailStore::Value::real(since)}, [&](const MailStore::Row &r) {
        const std::optional<QByteArray> t = textBytes(r, 0);
        const double d = r.realAt(1).value_or(0);
        if (t) {
          auto it = newestReply.find(*t);
          if (it == newestReply.end()) newestReply.insert(*t, d);
          else if (d > *it) *it = d;
        }
        return true;
      });
  if (!read) return 0;
  SQLFilter f = needsReplyCandidates(accountFilter(account, ctx.enabledAccounts), ctx, true);
  if (ctx.hideSome) f += hiddenClause();
  QSet<QByteArray> threads;
  bool nullThread = false;
  store.queryRowsWhile(QStringLiteral("SELECT thread_id, date FROM messages WHERE ") + f.sql +
                           QStringLiteral(" ORDER BY date DESC"),
                       f.values, [&](const MailStore::Row &r) {
                         const std::optional<QByteArray> t = textBytes(r, 0);
                         if (!t) {
                           nullThread = true;  // no probe matches a missing thread id
                         } else if (!threads.contains(*t)) {
                           const auto reply = newestReply.constFind(*t);
                           if (reply == newestReply.cend() || *reply < r.realAt(1).value_or(0)) threads.insert(*t);
                         }
                         return threads.size() + (nullThread ? 1 : 0) < limit;
                       });
  return std::min<qint64>(limit, threads.size() + (nullThread ? 1 : 0));
}

// Waiting On's count without a probe per sent row. The sent rows of the
// window and the mail that could answer them (of every account, as the
// list's probe reads them) come in one statement, newest first, each arm
// from the page index alone, merged. Rows of one date are taken together:
// their sent rows first, as only later mail answers them. So when a sent row
// is decided, every possible answer has been read, and its conversation waits
// unless one of them is from another sender; two distinct senders in a
// conversation mean one differs from any sent row's.
qint64 waitingOnCount(MailStore &store, const std::optional<QString> &account, const MailboxQueryContext &ctx,
                      int limit) {
  if (limit <= 0) return 0;
  const MailStore::Value since = MailStore::Value::real(ctx.now - kWaitingOnSeconds);
  SQLFilter f{QStringLiteral("SELECT 0, thread_id, date, lower(from_addr) FROM messages WHERE "), {}};
  f += accountFilter(account, ctx.enabledAccounts);
  f += SQLFilter{QStringLiteral(" AND folder_role='sent' AND date > ? AND date < ?"),
                 {since, MailStore::Value::real(ctx.now - 3600)}};
  if (ctx.hideSome) f += hiddenClause();
  for (const char *role : {"inbox", "archive", "other"})
    f += SQLFilter{QStringLiteral("\nUNION ALL SELECT 1, thread_id, date, lower(from_addr) FROM messages WHERE folder_role='") +
                       QLatin1String(role) +
                       QStringLiteral("' AND date > ? AND thread_id IS NOT NULL AND from_addr IS NOT NULL"),
                   {since}};
  f += QStringLiteral("\nORDER BY 3 DESC");
  struct Senders {
    QByteArray first;
    bool several = false;
  };
  struct Row {
    bool sent;
    std::optional<QByteArray> thread;
    std::optional<QByteArray> from;
  };
  QHash<QByteArray, Senders> answers;
  QSet<QByteArray> threads;
  bool nullThread = false;
  QList<Row> group;  // the rows of one date
  std::optional<double> groupDate;
  const auto full = [&] { return threads.size() + (nullThread ? 1 : 0) >= limit; };
  const auto flush = [&] {
    for (const Row &r : std::as_const(group)) {
      if (!r.sent || full()) continue;
      if (!r.thread) {
        nullThread = true;  // no answer matches a missing thread id
        continue;
      }
      if (threads.contains(*r.thread)) continue;
      const auto it = answers.constFind(*r.thread);
      // A missing sender compares with no one, so nothing answers it.
      if (it == answers.cend() || !r.from || (!it->several && it->first == *r.from)) threads.insert(*r.thread);
    }
    for (const Row &r : std::as_const(group)) {
      if (r.sent) continue;
      auto it = answers.find(*r.thread);
      if (it == answers.end()) answers.insert(*r.thread, {*r.from, false});
      else if (!it->several && it->first != *r.from) it->several = true;
    }
    group.clear();
  };
  store.queryRowsWhile(f.sql, f.values, [&](const MailStore::Row &r) {
    const std::optional<double> date = r.realAt(2);
    if (date != groupDate) {
      flush();
      groupDate = date;
    }
    group.push_back({r.int64At(0) == 0, textBytes(r, 1), textBytes(r, 3)});
    return !full();
  });
  flush();
  return std::min<qint64>(limit, threads.size() + (nullThread ? 1 : 0));
}

// Each conversation the scan finds holds a row of the filter, so the page
// would have exactly these; counting them needs no page.
qint64 threadPageSize(MailStore &store, const SQLFilter &f, int limit) {
  if (limit <= 0) return 0;
  const PageThreads p = pageThreads(store, f, limit);
  return std::min<qint64>(limit, p.threads.size() + (p.nullThread ? 1 : 0));
}

SQLFilter invitationsFilter(const std::optional<QString> &account, const QStringList &enabled) {
  // The unary plus keeps SQLite off the account index, which would read every
  // row of the accounts and sort them: the newest rows come from the small
  // index of messages with an invitation instead.
  SQLFilter f{QStringLiteral("+"), {}};
  f += accountFilter(account, enabled);
  f += QStringLiteral(" AND invite IS NOT NULL AND folder_role NOT IN ('trash','spam')");
  return f;
}

SQLFilter datedSince(SQLFilter filter, double since) {
  filter.sql += QStringLiteral(" AND date >= ?");
  filter.values << since;
  return filter;
}

SQLFilter recentInvitesFilter(double since) {
  return SQLFilter{QStringLiteral("invite IS NOT NULL AND date > ?"), {since}};
}

SQLFilter inboxFilter(const QStringList &enabled, const std::optional<QStringList> &senders) {
  SQLFilter f = accountFilter(std::nullopt, enabled);
  f += QStringLiteral(" AND folder_role='inbox'");
  if (senders) {
    f += QStringLiteral(" AND lower(from_addr) IN (") + placeholders(int(senders->size())) + QStringLiteral(")");
    for (const QString &a : *senders) f.values << MailStore::Value(a);
  }
  return f;
}

SQLFilter senderInboxFilter(const QString &address) {
  return SQLFilter{QStringLiteral("lower(from_addr)=lower(?) AND folder_role='inbox'"), {address}};
}

std::optional<MailMessage> newestListMessage(MailStore &store, const QString &address, const QStringList &enabled) {
  SQLFilter f = accountFilter(std::nullopt, enabled);
  f += QStringLiteral(" AND lower(from_addr)=lower(?) AND list_unsub IS NOT NULL AND folder_role NOT IN ('trash','spam')");
  f.values << MailStore::Value(address);
  const QList<MailMessage> rows =
      store.messagesForSQL(QStringLiteral("SELECT * FROM messages WHERE ") + f.sql +
                               QStringLiteral(" ORDER BY date DESC LIMIT 1"),
                           f.values);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

QString inboxCondition(bool unreadOnly, bool importantOnly) {
  QString condition = QStringLiteral("folder_role='inbox'");
  if (unreadOnly) condition += QStringLiteral(" AND seen=0");
  if (importantOnly) condition += QStringLiteral(" AND category=0");
  return condition;
}

SQLFilter needsReplyFilter(double since, const QStringList &ownAddresses) {
  SQLFilter f;
  f.sql = QStringLiteral(
      "folder_role='inbox' AND category=0 AND is_bulk=0 AND answered=0 AND date > ?\n"
      "AND NOT EXISTS (SELECT 1 FROM messages s WHERE s.thread_id = messages.thread_id AND "
      "s.folder_role='sent' AND s.date >= messages.date)\n");
  f.values.append(MailStore::Value::real(since));
  if (!ownAddresses.isEmpty()) {
    f.sql += QStringLiteral("AND lower(from_addr) NOT IN (") + placeholders(int(ownAddresses.size())) + u')';
    for (const QString &address : ownAddresses) f.values.append(MailStore::Value::text(address));
  }
  return f;
}

}  // namespace quirn::MailboxQueries
