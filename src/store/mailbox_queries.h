#pragma once
// The SQL of every list and count. Every text that comes from outside (account
// ids, folder paths, label names, addresses) is a bound value; only constants
// of this file, folder-role names, tab numbers and times are spliced.

#include "model/mailbox.h"
#include "store/mail_store.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quirn {

struct SQLFilter {
  QString sql;
  QList<MailStore::Value> values;

  SQLFilter &operator+=(const SQLFilter &o) {
    sql += o.sql;
    values += o.values;
    return *this;
  }
  SQLFilter &operator+=(const QString &text) {
    sql += text;
    return *this;
  }
};

struct MailboxQueryContext {
  QStringList enabledAccounts;  // the account filter, in stored order
  QStringList ownAddresses;     // lower-cased addresses and aliases of every account
  double now = 0;               // Unix seconds
  bool hideSome = false;        // the hidden-id table holds ids
};

namespace MailboxQueries {

// How far back Needs Reply looks: three weeks.
inline constexpr double kNeedsReplySeconds = 1814400;
// How far back Waiting On looks: thirty days.
inline constexpr double kWaitingOnSeconds = 2592000;

// The temporary table of ids hidden while their move is held back.
inline constexpr const char *kHiddenTable = "hidden_ids";
QString hiddenClause();

// "account IN (?,..)" over the enabled accounts, "account=?" for one named
// account, "1=0" with no enabled account.
SQLFilter accountFilter(const std::optional<QString> &account, const QStringList &enabled);
// The inbox views' snooze condition, `now` bound.
SQLFilter snoozeFilter(double now);
// Label match on whole names; `%` and `_` in a name match only themselves.
SQLFilter labelCondition(const QString &label);

// WHERE fragment of a list (hidden filter included); nullopt for the views
// that run no query here.
std::optional<SQLFilter> listFilter(const Mailbox &mailbox, const std::optional<QString> &account,
                                    const MailboxQueryContext &ctx);
// Sent and drafts list single messages; every other view lists conversations.
bool listsMessages(const Mailbox &mailbox);

enum class CountMethod { threads, viaList, snoozedMessages, scheduled, none };
CountMethod countMethod(const Mailbox &mailbox);
// The whole COUNT statement for CountMethod::threads and snoozedMessages.
std::optional<SQLFilter> countStatement(const Mailbox &mailbox, bool unreadOnly, const std::optional<QString> &account,
                                        const MailboxQueryContext &ctx);

// The two statements of a page of conversations: the rows newest first
// (thread ids, `window` of them), then the chosen conversations grouped;
// its first bound value is the JSON array of their thread ids,
// `withNullThread` adds the one group of rows that have no thread id; the
// grouping reads the schema's thread index.
QString pageScanSQL(const SQLFilter &filter, qint64 window);
QString pageGroupSQL(const SQLFilter &filter, int limit, bool withNullThread = false);

// The newest `limit` conversations matching the filter, newest first, read
// through the two statements above.
QList<MailMessage> threadPage(MailStore &store, const SQLFilter &filter, int limit);
// The page rows of the named conversations alone, grouped as threadPage
// groups them, newest first; `withNullThread` adds the rows without a thread
// id (and those with an empty one).
QList<MailMessage> threadPageOf(MailStore &store, const SQLFilter &filter, const QStringList &threads,
                                bool withNullThread);
// Whether a list's rows are picked by their own columns alone, and by the
// time only through snoozes (so a conversation whose rows stay the same stays
// in or out of the list until a snooze of it ends).
bool listPicksByOwnRows(const Mailbox &mailbox);
// The conversations with a row of one of `accounts` whose snooze ends after
// `from` and by `to`; nullopt when that cannot be read cheaply.
struct ThreadSet {
  QStringList threads;
  bool nullThread = false;
};
std::optional<ThreadSet> snoozesEndingBetween(MailStore &store, const QStringList &accounts, double from,
                                              double to);
// Whether a row matches: whether `threadPage` would give anything.
bool hasRow(MailStore &store, const Mailbox &mailbox, const SQLFilter &filter);
// How many conversations `threadPage` would give, without reading them.
qint64 threadPageSize(MailStore &store, const SQLFilter &filter, int limit);
// For each filter, how many conversations of threadPage(filter, limit) have
// an unseen newest row, without reading the pages: the scans of all filters
// in one statement (a grouping only where newest rows tie).
QList<qint64> unreadPageHeads(MailStore &store, const QList<SQLFilter> &filters, int limit);
// The unread conversations of each label (the label count of countStatement)
// from one read of the unread labelled rows.
QList<qint64> unreadLabelCounts(MailStore &store, const QStringList &names, const std::optional<QString> &account,
                                const MailboxQueryContext &ctx);
// One unread conversation count of an inbox view, as countStatement gives it.
struct InboxUnreadCount {
  Mailbox mailbox;  // allInboxes, important, other, a tab or an account's inbox
  std::optional<QString> account;
};
// Whether a view's unread count is one inboxUnreadCounts can give.
bool isInboxUnreadCount(const Mailbox &mailbox);
// Each view's unread count, all from one read of the unread inbox rows.
QList<qint64> inboxUnreadCounts(MailStore &store, const QList<InboxUnreadCount> &counts,
                                const MailboxQueryContext &ctx);
// The same size for Needs Reply (at most `limit`), without its probe per row.
qint64 needsReplyCount(MailStore &store, const std::optional<QString> &account, const MailboxQueryContext &ctx,
                       int limit);

// The same size for Waiting On (at most `limit`), without its probe per row.
qint64 waitingOnCount(MailStore &store, const std::optional<QString> &account, const MailboxQueryContext &ctx,
                      int limit);

// A JSON array of the texts (for json_each), written directly: a page's
// hundreds of thread ids go through no JSON document.
QString jsonArray(const QStringList &texts);

// Every column of `messages` but the bodies, which no list or action needs
// and which make up most of a row's bytes.
QString listColumns();

// The receipts view's subject words.
const QStringList &receiptWords();

// Stored invitations outside Trash and Spam of the enabled (or the one) account.
SQLFilter invitationsFilter(const std::optional<QString> &account, const QStringList &enabled);
// The filter narrowed to mail dated at or after `since` (Unix seconds).
SQLFilter datedSince(SQLFilter filter, double since);
// Mail of any folder and account that carries an invitation and is dated
// after `since` (Unix seconds).
SQLFilter recentInvitesFilter(double since);
// Inbox mail of the enabled accounts; from one of these lower-cased senders
// when `senders` is given.
SQLFilter inboxFilter(const QStringList &enabled, const std::optional<QStringList> &senders = std::nullopt);
// Inbox mail of one sender in any account, any letter case.
SQLFilter senderInboxFilter(const QString &address);
// The sender's newest message with unsubscribe data among the enabled
// accounts' mail outside trash and spam: a list header in junk may be the
// spammer's, and a disabled account's mail is not the user's to act on.
std::optional<MailMessage> newestListMessage(MailStore &store, const QString &address, const QStringList &enabled);

// The MCP server's inbox conditions: unread conversations (important only
// unless asked otherwise) and every inbox conversation.
QString inboxCondition(bool unreadOnly, bool importantOnly);
// Important inbox mail newer than `since` that neither the user answered nor
// any own address sent, with every value bound.
SQLFilter needsReplyFilter(double since, const QStringList &ownAddresses);

}  // namespace MailboxQueries
}  // namespace quirn
