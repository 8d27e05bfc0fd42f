#pragma once
// The schema statements of mail.sqlite, in the order they run. Between the two
// lists the store adds the columns `attach_names` and `tab` to `messages` when
// they are missing.

#include <QStringList>

namespace quirn {

const QStringList &schemaStatementsBeforeColumns();
const QStringList &schemaStatementsAfterColumns();

// The indexes of the application's lists and counts. They are not made when
// a store opens (on a large file that takes seconds) but by
// MailStore::makeListIndexes, once the application is on screen; until then
// the lists use the indexes above.
const QStringList &listIndexStatements();
// Earlier forms of those indexes, dropped by MailStore::makeListIndexes.
const QStringList &retiredIndexNames();
// The index a statement of listIndexStatements makes.
QString listIndexName(const QString &statement);

// kv marker: every fts row shares its rowid with its messages row.
inline constexpr const char *kFullTextLinkKey = "ftsRowid1";

}  // namespace quirn
