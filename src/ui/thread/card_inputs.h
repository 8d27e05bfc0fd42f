#pragma once
// What a host hands a message card: the message as stored and, once loaded,
// its parsed body. Both are fixed for their life; a new body is a new object.

#include "model/mail_records.h"
#include "protocols/mime_parser.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace quirn {

class CardMessage : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A card's message comes from its host.")
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString senderEmail READ senderEmail CONSTANT)

 public:
  explicit CardMessage(MailMessage message, QObject *parent = nullptr)
      : QObject(parent), message_(std::move(message)) {}

  const MailMessage &message() const { return message_; }
  QString id() const { return message_.id; }
  QString senderEmail() const { return message_.from.email; }

 private:
  MailMessage message_;
};

class CardBody : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A card's body comes from its host.")

 public:
  explicit CardBody(ParsedMessage parsed, QObject *parent = nullptr)
      : QObject(parent), parsed_(std::move(parsed)) {}

  const ParsedMessage &parsed() const { return parsed_; }

  // The raw message parsed on a pool thread; the GUI thread only waits for
  // the result.
  static QFuture<ParsedMessage> parseLater(QByteArray raw);

 private:
  ParsedMessage parsed_;
};

}  // namespace quirn
