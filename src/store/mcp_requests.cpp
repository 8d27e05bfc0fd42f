// Requests the MCP server queues for the application (table mcp_requests).

#include "store/mail_store.h"

#include <sqlite3.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace quirn {

std::optional<qint64> MailStore::enqueueRequest(const QString &kind, const QMap<QString, QString> &payload) {
  QJsonObject object;
  for (auto it = payload.begin(); it != payload.end(); ++it) object.insert(it.key(), it.value());
  QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
  if (json.isEmpty()) json = QByteArrayLiteral("{}");
  // Microseconds, so that requests queued one after another keep their order.
  const double created =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The lock spans the insert and the rowid read, so no other statement of
  // this process can come between them; rows other processes insert at the
  // same moment do not change this connection's last rowid.
  std::lock_guard g(lock_);
  if (!run(QStringLiteral("INSERT INTO mcp_requests(kind, payload, created) VALUES(?,?,?)"),
           {kind, QString::fromUtf8(json), created}))
    return std::nullopt;
  return qint64(sqlite3_last_insert_rowid(db_));
}

bool MailStore::claimMCPRequest(qint64 id) {
  const QList<qint64> taken = queryInt64s(
      QStringLiteral("UPDATE mcp_requests SET status='applying' WHERE id=? AND status='pending' RETURNING id"), {id});
  return !taken.isEmpty();
}

bool MailStore::finishMCPRequest(qint64 id, const QString &status, const QString &result) {
  return run(QStringLiteral("UPDATE mcp_requests SET status=?, result=? WHERE id=?"), {status, result, id});
}

bool MailStore::failInterruptedMCPRequests(const QString &result) {
  return run(QStringLiteral("UPDATE mcp_requests SET status='failed', result=? WHERE status='applying'"), {result});
}

QList<MCPRequest> MailStore::pendingMCPRequests() {
  return queryMCPRequests(QStringLiteral("SELECT * FROM mcp_requests WHERE status='pending' ORDER BY id"));
}

}  // namespace quirn
