#pragma once
// The conversation summary: a short AI digest of the whole conversation,
// asked for from any message card and shown as a card above the messages
// until closed. Failures go to the thread's one AI error line; an earlier
// summary stays. GUI thread only.

#include "ai/ai_client.h"
#include "ui/thread/thread_content.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class ConversationSummary : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ThreadContent *content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(bool summarizing READ summarizing NOTIFY changed)

public:
  explicit ConversationSummary(QObject *parent = nullptr);

  ThreadContent *content() const { return content_; }
  void setContent(ThreadContent *content);
  void setAIClient(AIClient *ai) { ai_ = ai; }

  bool hasSummary() const { return summary_.has_value(); }
  QString summary() const { return summary_.value_or(QString()); }
  bool summarizing() const { return summarizing_; }

  // Asks the AI about every message of the conversation.
  Q_INVOKABLE void summarize();
  // Hides the card; a later request makes a new one.
  Q_INVOKABLE void close();

  // What summarize sends for these messages: the transcript of the last
  // eight, at most 12,000 characters, and 400 tokens.
  static AIPrompt prompt(const QList<MailMessage> &messages);
  static const QString &instruction();

signals:
  void contentChanged();
  void changed();

private:
  AIClient &ai() const { return ai_ ? *ai_ : AIClient::shared(); }

  QPointer<ThreadContent> content_;
  AIClient *ai_ = nullptr;
  std::optional<QString> summary_;
  bool summarizing_ = false;
};

} // namespace quirn
