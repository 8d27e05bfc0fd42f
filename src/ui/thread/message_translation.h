#pragma once
// Translation of one message of the conversation by the AI into the
// language of the settings; the card of that message shows the result for
// as long as the view lives. Linux has no system translation panel, so the
// AI is the only road; without a ready provider the thread's error line
// says what is missing. GUI thread only.

#include "ai/ai_client.h"
#include "ui/thread/thread_content.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MessageTranslation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ThreadContent *content READ content WRITE setContent NOTIFY contentChanged)
  // Message id to translated text.
  Q_PROPERTY(QVariantMap translated READ translated NOTIFY translatedChanged)

public:
  explicit MessageTranslation(QObject *parent = nullptr);

  ThreadContent *content() const { return content_; }
  void setContent(ThreadContent *content);

  QVariantMap translated() const;
  const QHash<QString, QString> &translatedTexts() const { return translated_; }
  Q_INVOKABLE QString translatedFor(const QString &messageID) const { return translated_.value(messageID); }

  // Translates the message with that id; an empty id means the newest.
  Q_INVOKABLE void translate(const QString &messageID = QString());

  // The text the AI gets for a message: the parsed text, else the parsed
  // HTML as text, else the snippet.
  static QString sourceText(const MailMessage &message, const std::optional<ParsedMessage> &parsed);
  static const QString &unavailableHint();

signals:
  void contentChanged();
  void translatedChanged();

private:
  QPointer<ThreadContent> content_;
  QHash<QString, QString> translated_;
};

} // namespace quirn
