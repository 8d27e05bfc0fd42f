#pragma once

// The twelve tools behind "tools/call": seven that read the store and five
// that queue a change in mcp_requests for the application to apply.

#include "mcp_server/rpc_dispatcher.h"
#include "model/account.h"
#include "store/mail_store.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace quirn {

inline constexpr int kDefaultLimit = 20;
inline constexpr int kMaxLimit = 100;
inline constexpr int kSearchHits = 200;
inline constexpr double kNeedsReplyWindowSeconds = 1814400; // 21 days

// `arguments.limit` when it is a whole number, else 20; clamped to 0..100 so
// that neither a negative value ("no limit" to SQLite) nor a huge one passes.
int readLimit(const QJsonObject &arguments);

// The failure answers of the change tools.
QString labelRefusal();
QString queueFailure();

class MCPTools {
 public:
  using Clock = std::function<double()>; // Unix seconds with fraction

  MCPTools(MailStore &store, QList<Account> accounts, Clock now = {});

  // Runs the tool of that exact name; an unknown name is a failure answer.
  ToolAnswer callTool(const QString &name, const QJsonObject &arguments);

  // The condition and bound values of needs_reply at time `now`.
  struct Condition {
    QString sql;
    QList<MailStore::Value> values;
  };
  Condition needsReplyCondition(double now) const;

 private:
  ToolAnswer searchMail(const QJsonObject &args);
  ToolAnswer listUnread(const QJsonObject &args);
  ToolAnswer listRecent(const QJsonObject &args);
  ToolAnswer needsReply(const QJsonObject &args);
  ToolAnswer readMessage(const QJsonObject &args);
  ToolAnswer readThread(const QJsonObject &args);
  ToolAnswer listAccounts(const QJsonObject &args);
  ToolAnswer draftReply(const QJsonObject &args);
  ToolAnswer draftEmail(const QJsonObject &args);
  ToolAnswer messageRequest(const QString &kind, const QJsonObject &args);

  ToolAnswer summaries(const QList<MailMessage> &messages) const;
  ToolAnswer queued(const QString &kind, const QMap<QString, QString> &payload, bool draft);
  QStringList ownAddresses(const QString &accountID) const;

  MailStore &store_;
  QList<Account> accounts_;
  Clock now_;
};

} // namespace quirn
