#pragma once
// The message cards of one conversation, oldest first: each card's message
// as stored now, its parsed body or load error once the view's load has
// them, whether it is expanded (the newest always is), its translation and
// whether a summary is being made. A view of the thread's content: it loads
// nothing itself. GUI thread only.

#include "ui/thread/card_inputs.h"
#include "ui/thread/thread_content.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>

namespace quirn {

class ConversationCards : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The cards come from a thread view's state.")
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

  explicit ConversationCards(ThreadContent &content, QObject *parent = nullptr);
  ~ConversationCards() override;

  int count() const { return int(rows_.size()); }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The cards opened besides the newest; replaces the set.
  void setExpanded(const QSet<QString> &messageIDs);
  const QSet<QString> &expandedIDs() const { return expanded_; }
  bool isExpanded(int row) const;
  // Message id to translated text.
  void setTranslated(const QHash<QString, QString> &translated);
  void setSummarizing(bool summarizing);

  // Adds the card's message to the expanded set, or takes it out.
  Q_INVOKABLE void toggle(int row);
  Q_INVOKABLE void toggleMessage(const QString &messageID);
  Q_INVOKABLE int rowOf(const QString &messageID) const;

 signals:
  void countChanged();

 private:
  // Follows the content's messages: a changed list is a new set of rows, a
  // changed message a new card message in its row.
  void follow();
  void bodyArrived(const QString &messageID);
  CardBody *bodyFor(const QString &messageID) const;

  ThreadContent &content_;
  QList<CardMessage *> rows_;
  // One body object per parsed message, for the view's life.
  mutable QHash<QString, QPointer<CardBody>> bodies_;
  QSet<QString> expanded_;
  QHash<QString, QString> translated_;
  bool summarizing_ = false;
};

}  // namespace quirn
