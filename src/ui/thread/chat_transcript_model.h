#pragma once
// The conversation as a chat: one row per message, the user's own on the
// right, each holding only the message's new text. Rebuilt whenever the
// conversation or a parsed body changes. GUI thread only.

#include "model/mail_records.h"
#include "protocols/mime_parser.h"
#include "ui/thread/thread_content.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

// The text a chat bubble shows: the parsed plain text, else the parsed HTML
// as text, else the stored body or snippet, without quoted history; the
// snippet when nothing new is left.
QString chatBubbleText(const MailMessage &message, const std::optional<ParsedMessage> &parsed);

class ChatTranscriptModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ThreadContent *content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
  enum Role {
    MessageIDRole = Qt::UserRole + 1,
    MineRole,
    BubbleTextRole,
    // The sender's short name (first word of the name, else the local part).
    SenderNameRole,
    SenderFullNameRole,
    SenderEmailRole,
    DateTextRole,
  };

  explicit ChatTranscriptModel(QObject *parent = nullptr);

  ThreadContent *content() const { return content_; }
  void setContent(ThreadContent *content);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

signals:
  void contentChanged();
  void countChanged();

private:
  void rebuild();

  struct Row {
    QString id;
    bool mine = false;
    QString text;
    QString shortName;
    QString fullName;
    QString email;
    QString date;
  };
  QPointer<ThreadContent> content_;
  QList<Row> rows_;
};

} // namespace quirn
