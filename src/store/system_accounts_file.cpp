/*
 * Opens the SQLite file at the given path, runs one query and copies each result into a `Row`;
 * connection and statement last only for that call.
 */
#include "store/system_accounts_file.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace quirn::SystemAccountsFile {

namespace {

std::optional<QString> columnText(sqlite3_stmt *stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
  // Fetch the text before its size: the byte count then describes the UTF-8 form this pointer
  // refers to.
  const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

}  // namespace

std::optional<QList<Row>> read(const QString &path) {
  // The path goes into a URI: escape it, so that a "?" or "#" in a folder
  // name cannot end the path or add parameters.
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?immutable=1";
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle that must be released; closing null does
    // nothing.
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_stmt *stmt = nullptr;
  // The LEFT JOIN keeps accounts without a matching type; their NULL identifier becomes an empty
  // `type` below.
  const char *sql = "SELECT a.ZUSERNAME, a.ZACCOUNTDESCRIPTION, t.ZIDENTIFIER FROM ZACCOUNT a\n"
                    "LEFT JOIN ZACCOUNTTYPE t ON a.ZACCOUNTTYPE = t.Z_PK\n"
                    "WHERE a.ZUSERNAME LIKE '%@%'";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return std::nullopt;
  }
  QList<Row> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    rows.append(Row{columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2).value_or(QString())});
  // Finalize first: sqlite3_close refuses while a statement is outstanding.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

}  // namespace quirn::SystemAccountsFile
