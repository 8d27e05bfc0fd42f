/*
 * Has the AI translate one message of the conversation and keeps the answer under the message's
 * id, where QML reads it. translate() picks the message, marks the content busy and hands
 * sourceText() to the client. The continuation later stores or removes the entry, clears the busy
 * mark and emits translatedChanged().
 */
#include "ui/thread/message_translation.h"

#include "ai/ai_error.h"
#include "protocols/text_utils.h"
#include "settings/prefs.h"

namespace quirn {

MessageTranslation::MessageTranslation(QObject *parent) : QObject(parent) {}

void MessageTranslation::setContent(ThreadContent *content) {
  if (content == content_) return;
  content_ = content;
  emit contentChanged();
}

QVariantMap MessageTranslation::translated() const {
  QVariantMap out;
  for (auto it = translated_.begin(); it != translated_.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

const QString &MessageTranslation::unavailableHint() {
  static const QString hint = QStringLiteral("Translation needs an AI provider in Settings \u203a AI.");
  return hint;
}

QString MessageTranslation::sourceText(const MailMessage &message, const std::optional<ParsedMessage> &parsed) {
  if (parsed && parsed->text) return *parsed->text;
  if (parsed && parsed->html) return htmlToPlainText(*parsed->html);
  return message.snippet;
}

void MessageTranslation::translate(const QString &messageID) {
  if (!content_) return;
  AIClient &ai = AIClient::shared();
  if (!ai.isReady()) {
    content_->setAIError(unavailableHint());
    return;
  }
  MailMessage m = content_->latestMessage();
  // An id that matches no message leaves the newest one chosen.
  for (const MailMessage &candidate : content_->messages())
    if (candidate.id == messageID) m = candidate;
  content_->setAIBusy(true);
  const QString id = m.id;
  // The view may be gone when the answer comes: it then lands nowhere.
  ai.translate(sourceText(m, content_->parsedFor(id)), Prefs::shared().translateTo())
      .then(&ai, [this, guard = QPointer<MessageTranslation>(this), id](QFuture<QString> f) {
        if (!guard) return;
        try {
          // Rethrows an exception stored in the future, so a failed request ends in the catch
          // below.
          f.waitForFinished();
          // A future cancelled before it had a result has nothing for result() to return; the
          // throw sends it down the path of the other failures.
          if (f.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
          translated_.insert(id, f.result());
        } catch (...) {
          // A failed translation takes the earlier one away and says nothing.
          translated_.remove(id);
        }
        if (content_) content_->setAIBusy(false);
        emit translatedChanged();
      });
}

} // namespace quirn
