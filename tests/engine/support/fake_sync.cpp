/*
 * Each server operation is first logged in calls and then answered. Changes go through answer(),
 * which turns the reply setting into a finished, failed or pending future and applies the effect
 * on the store only when the reply is ok. Search and raw fetch skip answer(), so they succeed
 * whatever reply says and don't run onCall.
 */
#include "support/fake_sync.h"

#include "store/mail_store.h"

namespace quirn::test {

namespace {

QStringList ids(const QList<MailMessage> &messages) {
  QStringList out;
  for (const MailMessage &m : messages) out << m.id;
  return out;
}

}  // namespace

std::vector<FakeSync::Call> FakeSync::callsOf(const QString &op) const {
  std::vector<Call> out;
  for (const Call &c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

QFuture<void> FakeSync::answer(std::function<void()> effect) {
  // The caller must have pushed its Call already, as the last entry is what the hook receives. The
  // hook runs before the effect, so it still sees the store as it was.
  if (onCall && !calls.empty()) onCall(calls.back());
  auto p = std::make_shared<QPromise<void>>();
  p->start();
  QFuture<void> f = p->future();
  switch (reply) {
    case Reply::ok:
      if (effect) effect();
      p->finish();
      break;
    case Reply::fail:
      p->setException(std::make_exception_ptr(failure));
      p->finish();
      break;
    case Reply::never:
      // The promise has to be kept: destroying an unfinished QPromise cancels its future, and the
      // engine would see an end instead of silence.
      silent_.push_back(p);
      break;
  }
  return f;
}

QFuture<void> FakeSync::moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                                   std::optional<QString> path) {
  calls.push_back({"move", ids(messages), role, path, {}, false});
  return answer([this, messages, role, path] {
    if (!applyMoves || !store_) return;
    // An explicit path wins over the role's name. Moving uid 2 of acct1 to path "Projects" without
    // a role gives "acct1|Projects|1002" with role other.
    const QString folder = path.value_or(role ? toRaw(*role) : QStringLiteral("Other"));
    for (const MailMessage &m : messages)
      store_->rekeyMessage(m.id, m.account + "|" + folder + "|" + QString::number(m.uid + 1000), folder,
                           m.uid + 1000, role.value_or(FolderRole::other));
  });
}

QFuture<void> FakeSync::setServerFlag(const QList<MailMessage> &messages, const QString &flag, bool add) {
  calls.push_back({"flag", ids(messages), std::nullopt, std::nullopt, flag, add});
  return answer();
}

QFuture<void> FakeSync::setServerLabel(const QList<MailMessage> &messages, const QString &label, bool add) {
  calls.push_back({"label", ids(messages), std::nullopt, std::nullopt, label, add});
  return answer();
}

QFuture<void> FakeSync::deleteMessages(const QList<MailMessage> &messages) {
  calls.push_back({"delete", ids(messages), std::nullopt, std::nullopt, {}, false});
  return answer([this, messages] {
    // Deletion takes effect on the rows even when applyMoves is off; only a missing store prevents
    // it.
    if (!store_) return;
    for (const MailMessage &m : messages) store_->deleteMessage(m.id);
  });
}

QFuture<QStringList> FakeSync::serverSearch(const QString &query, int limit) {
  calls.push_back({"search", {}, std::nullopt, std::nullopt, query, false});
  return QtFuture::makeReadyFuture(searchResult);
}

QFuture<QByteArray> FakeSync::fetchRawMessage(const MailMessage &message) {
  calls.push_back({"raw", {message.id}, std::nullopt, std::nullopt, {}, false});
  return QtFuture::makeReadyFuture(QByteArray("Subject: hi\r\n\r\nbody"));
}

QFuture<void> FakeSync::appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags) {
  calls.push_back({"append", {}, role, std::nullopt, flags.join(' '), true});
  // Logged before the answer, so a failed or silent append is listed too.
  appended.push_back({raw, role, flags});
  return answer();
}

}  // namespace quirn::test
