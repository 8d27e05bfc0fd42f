#pragma once
// The logic of one message card: the texts of its top row and details, the
// body document with inline pictures as data: URLs, the listed attachments
// and which of error, body or loading it shows. The card's QML only lays
// these out.

#include "model/mail_records.h"
#include "protocols/mime_parser.h"
#include "ui/thread/attachment_strip_model.h"
#include "ui/thread/card_inputs.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

namespace quirn {

class Prefs;

namespace message_card {

// The sender's name when present and not empty, else the address.
QString senderText(const Address &from);
// The address in the pill beside a named sender; "" without a name.
QString senderPill(const Address &from);
// "To: " and the bare addresses of To, then Cc, joined with ", ".
QString recipientsLine(const MailMessage &m);
// The top row's date: weekday, day, month, year, hour and minute in the
// locale's own order.
QString dateText(const QDateTime &date);

struct DetailRow {
  QString label;
  QString value;
  bool selectable = false;
};
// From, To, Cc (only with Cc addresses), Date, Folder.
QList<DetailRow> detailRows(const MailMessage &m);

// The HTML (else the text, else "") with each "cid:<id>" of an inline
// picture replaced whole by its data: URL; a longer id wins over a shorter
// one it starts with, and a type outside image/<token> stays a cid: link.
QString bodyDocument(const ParsedMessage &parsed);
// The attachments of the strip and its count: those not shown inline.
QList<Attachment> listedAttachments(const ParsedMessage &parsed);
// "1 Attachment", "3 Attachments"; "" for none.
QString attachmentCountText(int count);

}  // namespace message_card

// In QML MessageCardState: MessageCard is the card's own QML type.
class MessageCard : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MessageCardState)
  Q_PROPERTY(quirn::CardMessage *message READ message WRITE setMessage NOTIFY messageChanged)
  Q_PROPERTY(quirn::CardBody *body READ body WRITE setBody NOTIFY bodyChanged)
  Q_PROPERTY(QString loadError READ loadError WRITE setLoadError NOTIFY bodyChanged)
  // The window's appearance; the body is dark only when the setting agrees.
  Q_PROPERTY(bool windowDark READ windowDark WRITE setWindowDark NOTIFY appearanceChanged)

  Q_PROPERTY(QString senderText READ senderText NOTIFY messageChanged)
  Q_PROPERTY(QString senderPill READ senderPill NOTIFY messageChanged)
  Q_PROPERTY(QString senderName READ senderName NOTIFY messageChanged)
  Q_PROPERTY(QString senderEmail READ senderEmail NOTIFY messageChanged)
  Q_PROPERTY(bool flagged READ flagged NOTIFY messageChanged)
  Q_PROPERTY(QString dateText READ dateText NOTIFY messageChanged)
  Q_PROPERTY(QString snippet READ snippet NOTIFY messageChanged)
  Q_PROPERTY(QString recipientsLine READ recipientsLine NOTIFY messageChanged)
  Q_PROPERTY(QVariantList details READ details NOTIFY messageChanged)

  // "error", "body" or "loading".
  Q_PROPERTY(QString bodyState READ bodyState NOTIFY bodyChanged)
  Q_PROPERTY(QString parsedHTML READ parsedHTML NOTIFY bodyChanged)
  Q_PROPERTY(QString bodyDocument READ bodyDocument NOTIFY bodyChanged)
  Q_PROPERTY(QString attachmentCountText READ attachmentCountText NOTIFY bodyChanged)
  Q_PROPERTY(quirn::AttachmentStripModel *attachments READ attachments CONSTANT)

  Q_PROPERTY(bool darkBody READ darkBody NOTIFY appearanceChanged)
  Q_PROPERTY(double bodyScale READ bodyScale NOTIFY appearanceChanged)
  Q_PROPERTY(QColor translationFill READ translationFill CONSTANT)

 public:
  explicit MessageCard(QObject *parent = nullptr);
  MessageCard(Prefs &prefs, QObject *parent = nullptr);

  CardMessage *message() const { return message_; }
  void setMessage(CardMessage *message);
  CardBody *body() const { return body_; }
  void setBody(CardBody *body);
  QString loadError() const { return loadError_; }
  void setLoadError(const QString &error);
  bool windowDark() const { return windowDark_; }
  void setWindowDark(bool dark);

  QString senderText() const;
  QString senderPill() const;
  QString senderName() const;
  QString senderEmail() const;
  bool flagged() const;
  QString dateText() const;
  QString snippet() const;
  QString recipientsLine() const;
  QVariantList details() const;

  QString bodyState() const;
  QString parsedHTML() const;
  QString bodyDocument() const { return document_; }
  QString attachmentCountText() const;
  AttachmentStripModel *attachments() const { return attachments_; }

  bool darkBody() const;
  double bodyScale() const;
  QColor translationFill() const;

 signals:
  void messageChanged();
  void bodyChanged();
  void appearanceChanged();

 private:
  void rebuildBody();

  Prefs &prefs_;
  QPointer<CardMessage> message_;
  QPointer<CardBody> body_;
  QString loadError_;
  bool windowDark_ = false;
  QString document_;
  AttachmentStripModel *attachments_;
};

}  // namespace quirn
