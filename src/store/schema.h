#pragma once
// The schema statements of mail.sqlite, in the order they run. Between the two
// lists the store adds the columns `attach_names` and `tab` to `messages` when
// they are missing.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quirn {

const QStringList &schemaStatementsBeforeColumns();
const QStringList &schemaStatementsAfterColumns();

// The indexes of the application's lists and counts. They are not made when
// a store opens (on a large file that takes seconds) but by
// MailStore::makeListIndexes, once the application is on screen; until then
// the lists use the indexes above.
const QStringList &listIndexStatements();
// The list indexes' page index, whose leading columns are those of the
// schema's role index: where it exists the role index is dropped.
inline constexpr const char *kPageIndexName = "idx_engine_page_from";
// The schema's role index, made while the page index is missing.
const QString &roleIndexStatement();
// Earlier forms of those indexes, dropped by MailStore::makeListIndexes.
const QStringList &retiredIndexNames();
// The index a statement of listIndexStatements makes.
QString listIndexName(const QString &statement);

// kv marker: every fts row shares its rowid with its messages row.
inline constexpr const char *kFullTextLinkKey = "ftsRowid1";

// kv marker: message rowids (and so full-text rowids) follow the messages'
// dates, so the full-text index reads matches newest first. "inexact" once a
// row could not be given such a rowid.
inline constexpr const char *kRowsByDateKey = "rowsByDate1";

// The statement that makes the full-text table.
const QString &fullTextTableStatement();

// Message rowids: kDateRowidSpan rows per millisecond of date, from 1900 on;
// rows without a date below every dated row. The base of a date's range, and
// whether the date lies inside the range this covers.
inline constexpr qint64 kDateRowidSpan = qint64(1) << 19;
inline constexpr qint64 kUndatedRowidBase = qint64(1) << 40;
std::pair<qint64, bool> dateRowidBase(std::optional<double> date);

}  // namespace quirn
