#pragma once
// What the thread view's parts share: the conversation's messages, the
// bodies parsed so far, the user's own addresses, and the one AI feedback
// line (`aiError`) with the busy flag the quick reply and the translation
// share. The view that loads the conversation fills it; the quick reply,
// the chat, the summary and the translation read it. GUI thread only.

#include "model/mail_records.h"
#include "protocols/mime_parser.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MailEngine;

class ThreadContent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Setting it reads the conversation from the application's engine, and
  // again at each of its revisions.
  Q_PROPERTY(QString threadID READ threadID WRITE setThreadID NOTIFY threadIDChanged)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool aiBusy READ aiBusy NOTIFY aiChanged)
  // Empty when there is nothing to say.
  Q_PROPERTY(QString aiError READ aiError NOTIFY aiChanged)

public:
  explicit ThreadContent(QObject *parent = nullptr);

  QString threadID() const { return threadID_; }
  void setThreadID(const QString &threadID);
  // Reads from this engine instead of the application's (tests).
  void setEngine(MailEngine *engine) { engine_ = engine; }

  // Oldest first; the last is the conversation's newest.
  const QList<MailMessage> &messages() const { return messages_; }
  void setMessages(const QList<MailMessage> &messages);
  int count() const { return int(messages_.size()); }
  // The newest message; `fallback` (the row the view was opened for) when
  // the conversation is empty.
  MailMessage latestMessage() const;
  void setFallback(const MailMessage &row) { fallback_ = row; }
  // The message the view was opened for as stored now (its flags change
  // while the view is open), else the newest.
  MailMessage row() const;

  const QHash<QString, ParsedMessage> &parsed() const { return parsed_; }
  void setParsed(const QString &messageID, const ParsedMessage &parsed);
  std::optional<ParsedMessage> parsedFor(const QString &messageID) const;
  // Why a body could not be loaded; "" when it was not tried or did load.
  void setLoadError(const QString &messageID, const QString &error);
  QString loadErrorFor(const QString &messageID) const { return loadErrors_.value(messageID); }
  // Forgets every parsed body and load error (another conversation).
  void clearBodies();

  // Lower-cased, of every account and alias.
  const QSet<QString> &ownAddresses() const { return own_; }
  void setOwnAddresses(const QSet<QString> &own);
  bool isOwn(const QString &email) const { return own_.contains(email.toLower()); }

  // Every message with its best plain body: the parsed text, else the parsed
  // HTML as text, else the stored body.
  QList<MailMessage> aiMessages() const;
  // Every message with the parsed text as body where there is one.
  QList<MailMessage> messagesWithParsedText() const;

  bool aiBusy() const { return aiBusy_; }
  void setAIBusy(bool busy);
  QString aiError() const { return aiError_.value_or(QString()); }
  void setAIError(const std::optional<QString> &error);

signals:
  void threadIDChanged();
  void changed();
  // A parsed body or a load error of one message arrived.
  void bodyChanged(const QString &messageID);
  void aiChanged();

private:
  void reread();

  MailEngine *engine_ = nullptr;
  QString threadID_;
  QList<MailMessage> messages_;
  std::optional<MailMessage> fallback_;
  QHash<QString, ParsedMessage> parsed_;
  QHash<QString, QString> loadErrors_;
  QSet<QString> own_;
  bool aiBusy_ = false;
  std::optional<QString> aiError_;
  QMetaObject::Connection revision_;
};

} // namespace quirn
