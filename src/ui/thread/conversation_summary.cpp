/*
 * Requests a digest from the AI and keeps the answer in an optional, whose presence decides
 * whether there is a summary to show. summarize() raises the busy flag, sends one prompt and
 * leaves the rest to a continuation, which stores the text or passes the error to the thread's
 * content and lowers the flag in both cases. close() only forgets the text; it does not stop a
 * request under way.
 */
#include "ui/thread/conversation_summary.h"

#include "ai/ai_error.h"

namespace quirn {

namespace {
constexpr int kBudget = 12000;
constexpr int kTokens = 400;
} // namespace

ConversationSummary::ConversationSummary(QObject *parent) : QObject(parent) {}

void ConversationSummary::setContent(ThreadContent *content) {
  if (content == content_) return;
  content_ = content;
  emit contentChanged();
}

const QString &ConversationSummary::instruction() {
  static const QString text = QStringLiteral(
      "Summarise this email conversation in 2\u20134 short bullet points starting with \"\u2022 \". Lead with what "
      "the user needs to do or decide, if anything. No preamble.");
  return text;
}

AIPrompt ConversationSummary::prompt(const QList<MailMessage> &messages) {
  return {instruction(), AIClient::conversationTranscript(messages, kBudget), kTokens};
}

void ConversationSummary::summarize() {
  if (!content_) return;
  AIClient &client = ai();
  // Checked before the busy flag is raised, so a client that is not set up leaves only its hint on
  // the error line.
  if (!client.isReady()) {
    content_->setAIError(client.setupHint());
    return;
  }
  summarizing_ = true;
  emit changed();
  // An answer for a view that is gone lands nowhere; the client is the
  // continuation's context, as Qt 6.4 asserts when a context dies first.
  client.complete(prompt(content_->aiMessages()))
      .then(&client, [this, guard = QPointer<ConversationSummary>(this)](QFuture<QString> f) {
        if (!guard) return;
        try {
          f.waitForFinished();
          // A cancelled future can finish with neither a result nor an exception; this turns that
          // case into an ordinary failure before result() is read.
          if (f.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
          summary_ = f.result();
        } catch (...) {
          if (content_) content_->setAIError(describeAIFailure(std::current_exception()));
        }
        summarizing_ = false;
        emit changed();
      });
}

void ConversationSummary::close() {
  if (!summary_) return;
  summary_.reset();
  emit changed();
}

} // namespace quirn
