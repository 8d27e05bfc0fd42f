#pragma once
// The clean-up dashboard's rows: the senders who fill the enabled accounts'
// inboxes over a period, the boxes ticked among them and the actions on one
// sender or on the ticked ones. The rows are read again on every change of
// stored mail and of the period; ticking a box reads nothing.

#include "engine/unsubscriber.h"
#include "store/mail_store.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quirn {

class MailEngine;

class CleanupModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(int count READ count NOTIFY rowsChanged)

 public:
  enum Role {
    EmailRole = Qt::UserRole + 1,
    NameRole,
    TitleRole,
    CountRole,
    UnreadRole,
    BulkRole,
    CanUnsubscribeRole,
    SelectedRole,
    UnreadTextRole,
    MostlyUnreadRole,
    BarFractionRole,
  };

  static constexpr int kLimit = 60;

  // The engine's shared instance unless one is set.
  explicit CleanupModel(QObject *parent = nullptr);
  void setEngine(MailEngine *engine);
  // Certificates and a page opener for the unsubscribe run (tests).
  void setUnsubscribeOptions(const Unsubscriber::Options &options) { unsubscribeOptions_ = options; }

  int days() const { return days_; }
  void setDays(int days);
  int selectedCount() const { return int(selected_.size()); }
  QStringList selected() const;
  bool busy() const { return busy_; }
  int count() const { return int(stats_.size()); }
  const QList<MailStore::SenderStat> &stats() const { return stats_; }
  // How many times the statistics were read (a box tick must not read them).
  int queries() const { return queries_; }

  // "all read", or the truncated percentage followed by "% unread".
  static QString unreadText(int unread, int count);
  // More than half unread.
  static bool mostlyUnread(int unread, int count) { return count < 2 * unread; }
  // The toast of "Move to Other".
  static QString moveToOtherText(int senders);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void setSelected(const QString &email, bool on);
  Q_INVOKABLE void clearSelection();
  // Bulk bar.
  Q_INVOKABLE void unsubscribeSelected();
  Q_INVOKABLE void archiveSelected();
  Q_INVOKABLE void moveSelectedToOther();
  // One row.
  Q_INVOKABLE void unsubscribeRow(int row);
  Q_INVOKABLE void archiveRow(int row);
  Q_INVOKABLE void moveRowToOther(int row);
  Q_INVOKABLE void alwaysImportant(int row);
  Q_INVOKABLE void pinToTop(int row);

  // Reads the statistics again.
  Q_INVOKABLE void reload();

 signals:
  void daysChanged();
  void selectionChanged();
  void busyChanged();
  void rowsChanged();
  // An unsubscribe run ended.
  void unsubscribed();

 private:
  MailEngine &engine() const;
  void moveToOther(const QStringList &addresses);
  void unsubscribe(QList<MailStore::SenderStat> rows);
  void unsubscribeNext(QList<MailStore::SenderStat> rows, int at);
  void setBusy(bool busy);
  bool validRow(int row) const { return row >= 0 && row < stats_.size(); }

  QPointer<MailEngine> engine_;
  QMetaObject::Connection revisionConnection_;
  Unsubscriber::Options unsubscribeOptions_;
  QList<MailStore::SenderStat> stats_;
  QSet<QString> selected_;
  int days_ = 90;
  bool busy_ = false;
  int queries_ = 0;
};

}  // namespace quirn
