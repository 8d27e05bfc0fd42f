#pragma once
// What the tray popover shows: the unread conversations among the 40 newest
// of the inbox view (important with the smart inbox, all inboxes without),
// the pinned people with their unread counts, and the one quick reply being
// typed. The lists are asked again on each change of stored mail, but only
// while the popover shows; a hidden one catches up when it opens. The reply
// and its target outlive closing the popover.

#include "app/menu_bar_pins.h"
#include "model/mail_records.h"
#include "model/mailbox.h"
#include "ui/compose/compose_context.h"
#include "ui/theme/keyed_rows.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QString>

namespace quirn {

class AppState;
class MailEngine;
class MailStore;
class Prefs;

class MenuBarModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The tray popover's model is made by the application.")
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
  Q_PROPERTY(QVariantList pins READ pins NOTIFY pinsChanged)
  Q_PROPERTY(quirn::MenuBarPins *pinRows READ pinRows CONSTANT)
  Q_PROPERTY(QString replyingTo READ replyingTo NOTIFY replyChanged)
  Q_PROPERTY(QString reply READ reply WRITE setReply NOTIFY replyChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY replyChanged)
  Q_PROPERTY(QString replyFailure READ replyFailure NOTIFY replyChanged)
  Q_PROPERTY(int rebuilds READ rebuilds NOTIFY rebuilt)

 public:
  static constexpr int kListLimit = 40;
  static constexpr int kPinLimit = 50;

  enum Role {
    MessageIDRole = Qt::UserRole + 1,
    SenderRole,
    SenderAddressRole,
    DateLabelRole,
    SubjectRole,
    SnippetRole,
    ReplyPlaceholderRole,
  };

  MenuBarModel(MailEngine &engine, MailStore &store, Prefs &prefs, AppState &app, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool shown() const { return shown_; }
  void setShown(bool shown);
  // {name, address, shortName, unread} per pin, in the pins' order.
  QVariantList pins() const { return pins_; }
  // The same pins as rows, for the popover's strip.
  MenuBarPins *pinRows() { return &pinRows_; }
  QString replyingTo() const { return replyingTo_; }
  QString reply() const { return reply_; }
  void setReply(const QString &text);
  bool canSend() const { return !reply_.trimmed().isEmpty(); }
  QString replyFailure() const { return replyFailure_; }
  int rebuilds() const { return rebuilds_; }
  const QList<MailMessage> &entries() const { return entries_; }

  // Where a quick reply finds its account and engine (the application's by
  // default).
  void setComposeContext(ComposeContext context) { context_ = std::move(context); }

  // The inbox view the list and "Mark All as Read" use.
  Mailbox inboxView() const;

  Q_INVOKABLE void startReply(const QString &messageID);
  // Queues the reply (undo send applies) and marks the message read; on a
  // failure the text stays, the message stays unread and the reason shows.
  Q_INVOKABLE void sendReply();
  Q_INVOKABLE void archive(const QString &messageID);
  Q_INVOKABLE void markRead(const QString &messageID);
  Q_INVOKABLE void markAllRead();
  Q_INVOKABLE void openMessage(const QString &messageID);
  Q_INVOKABLE void openPin(const QString &address);
  Q_INVOKABLE void newMessage();
  Q_INVOKABLE void openMainWindow();
  // Asks the lists again now.
  void rebuild();

 signals:
  void shownChanged();
  void pinsChanged();
  void replyChanged();
  void rebuilt();
  // An action that leaves the popover.
  void closeRequested();

 private:
  std::optional<MailMessage> entry(const QString &messageID) const;
  template <typename Model, typename Row, typename Key>
  friend void replaceKeyedRows(Model &, QList<Row> &, const QList<Row> &, Key);

  MailEngine &engine_;
  MailStore &store_;
  Prefs &prefs_;
  AppState &app_;
  std::optional<ComposeContext> context_;
  bool shown_ = false;
  bool stale_ = true;
  QList<MailMessage> entries_;
  QVariantList pins_;
  MenuBarPins pinRows_;
  QString replyingTo_;
  QString reply_;
  QString replyFailure_;
  int rebuilds_ = 0;
};

}  // namespace quirn
