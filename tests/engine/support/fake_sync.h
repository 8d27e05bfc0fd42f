#pragma once
// A stand-in for an account's synchronisation actor that records every call
// and answers as the test tells it: at once, with a failure, or never (a
// server that accepts the command and goes silent).

#include "engine/account_sync_handle.h"
#include "model/mail_records.h"
#include "protocols/mail_net_error.h"

#include <QPromise>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace quirn {
class MailStore;
}

namespace quirn::test {

class FakeSync : public AccountSyncHandle {
 public:
  enum class Reply { ok, fail, never };

  struct Call {
    QString op;  // move, flag, label, delete, search, raw
    QStringList ids;
    std::optional<FolderRole> role;
    std::optional<QString> path;
    QString flag;  // flag or label name
    bool add = false;
  };

  explicit FakeSync(MailStore *store = nullptr) : store_(store) {}

  Reply reply = Reply::ok;
  MailNetError failure = MailNetError::server("The server said no.");
  // On a successful move, re-key the rows into a folder named after the role
  // (as the real actor does when the server reports new UIDs).
  bool applyMoves = true;
  QStringList searchResult;
  // Runs with each server change as it is asked for (before it answers).
  std::function<void(const Call &)> onCall;

  std::vector<Call> calls;
  int starts = 0, stops = 0, pokes = 0;
  QStringList synced;  // folders syncNow was asked for, in order

  std::vector<Call> callsOf(const QString &op) const;

  void start() override { ++starts; }
  void stop() override { ++stops; }
  void poke() override { ++pokes; }
  void syncNow(const QString &path) override { synced << path; }
  QFuture<void> moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                           std::optional<QString> path) override;
  QFuture<void> setServerFlag(const QList<MailMessage> &messages, const QString &flag, bool add) override;
  QFuture<void> setServerLabel(const QList<MailMessage> &messages, const QString &label, bool add) override;
  QFuture<void> deleteMessages(const QList<MailMessage> &messages) override;
  QFuture<QStringList> serverSearch(const QString &query, int limit) override;
  QFuture<QByteArray> fetchRawMessage(const MailMessage &message) override;
  QFuture<void> appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags) override;
  // What appendMessage was given, in order.
  struct Appended {
    QByteArray raw;
    FolderRole role;
    QStringList flags;
  };
  std::vector<Appended> appended;

 private:
  QFuture<void> answer(std::function<void()> effect = {});
  MailStore *store_;
  std::vector<std::shared_ptr<QPromise<void>>> silent_;
};

}  // namespace quirn::test
