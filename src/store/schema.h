#pragma once
// The schema statements of mail.sqlite, in the order they run. Between the two
// lists the store adds the columns `attach_names` and `tab` to `messages` when
// they are missing.

#include <QStringList>

namespace quirn {

const QStringList &schemaStatementsBeforeColumns();
const QStringList &schemaStatementsAfterColumns();

// kv marker: every fts row shares its rowid with its messages row.
inline constexpr const char *kFullTextLinkKey = "ftsRowid1";

}  // namespace quirn
