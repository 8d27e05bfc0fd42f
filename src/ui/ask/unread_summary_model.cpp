#include "ui/ask/unread_summary_model.h"

#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "engine/mail_engine.h"
#include "model/mailbox.h"

#include <QFuture>
#include <QPointer>

namespace quirn {

UnreadSummaryModel::UnreadSummaryModel(QObject *parent) : QObject(parent) {}

QList<MailMessage> UnreadSummaryModel::unreadOf(const QList<MailMessage> &listed) {
  QList<MailMessage> unread;
  for (const MailMessage &m : listed)
    if (m.threadUnread > 0) unread << m;
  return unread;
}

void UnreadSummaryModel::load() {
  if (loaded_) return;
  loaded_ = true;
  AIClient &ai = AIClient::shared();
  if (!ai.isReady()) {
    error_ = ai.setupHint();
    emit changed();
    return;
  }
  const QList<MailMessage> unread =
      unreadOf(MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, kListed));
  if (unread.isEmpty()) {
    text_ = QStringLiteral("No unread mail. Nice.");
    emit changed();
    return;
  }
  // The sheet may close first; the guard drops the late answer (see
  // AskHomeModel::submit for why the context is the client).
  ai.briefing(unread).then(&ai, [this, guard = QPointer<UnreadSummaryModel>(this)](QFuture<QString> done) {
    if (!guard) return;
    try {
      done.waitForFinished();
      if (done.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
      text_ = done.result();
    } catch (...) {
      error_ = describeAIFailure(std::current_exception());
    }
    emit changed();
  });
}

} // namespace quirn
