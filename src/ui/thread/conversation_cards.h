#pragma once
// The cards of one conversation for the reader pane: its messages as the
// engine lists them, the newest expanded, and each expanded message's body
// fetched from the engine and parsed off the GUI thread.

#include "ui/thread/card_inputs.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>

namespace quirn {

class MailEngine;

class ConversationCards : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString threadID READ threadID WRITE setThreadID NOTIFY threadIDChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // The roles are the card's inputs, by the same names.
  enum Role {
    MessageRole = Qt::UserRole + 1,
    BodyRole,
    LoadErrorRole,
    ExpandedRole,
    TranslatedRole,
    SummarizingRole,
  };

  explicit ConversationCards(QObject *parent = nullptr);
  ConversationCards(MailEngine &engine, QObject *parent = nullptr);
  ~ConversationCards() override;

  QString threadID() const { return threadID_; }
  void setThreadID(const QString &threadID);
  int count() const { return int(rows_.size()); }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Expands or collapses one card; an expanded card's body is fetched once.
  Q_INVOKABLE void toggle(int row);

 signals:
  void threadIDChanged();
  void countChanged();

 private:
  struct Row {
    CardMessage *message = nullptr;
    QPointer<CardBody> body;
    QString loadError;
    bool expanded = false;
    bool fetching = false;
  };
  void reload();
  void fetch(int row);
  int rowOf(const QString &messageID) const;

  MailEngine &engine_;
  QString threadID_;
  QList<Row> rows_;
  // Bumped on every new conversation: late bodies of an earlier one are dropped.
  quint64 generation_ = 0;
};

}  // namespace quirn
