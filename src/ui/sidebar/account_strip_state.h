#pragma once
// The account strip's view state: its nav buttons' badge and selection and
// one button per account (All Inboxes first when there are two or more).
// The sidebar rebuilds it with its own rebuild (on each change of the
// accounts, the filter, the mailbox or the engine's revision), sharing the
// counts both show; a change of the accounts' status alone marks the error
// buttons without counting again.

#include "model/account.h"
#include "model/mailbox.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quirn {

class AccountStore;
class AppState;
class MailEngine;
class Prefs;

struct AccountButton {
  std::optional<Account> account;  // none: All Inboxes
  bool selected = false;
  qint64 count = 0;
  bool error = false;
  bool operator==(const AccountButton &) const = default;
};

class AccountButtonModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The strip makes its own buttons.")
 public:
  enum Role {
    AllRole = Qt::UserRole + 1,
    AccountIDRole,
    TooltipRole,
    InitialsRole,
    AccountColorRole,
    ProviderSymbolRole,
    ProviderColorRole,
    SelectedRole,
    CountRole,
    ErrorRole,
  };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void setButtons(const QList<AccountButton> &buttons);
  const QList<AccountButton> &buttons() const { return buttons_; }

 private:
  QList<AccountButton> buttons_;
};

class AccountStripState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sidebar makes the strip's state.")
  Q_PROPERTY(quirn::AccountButtonModel *buttons READ buttons CONSTANT)
  Q_PROPERTY(double needsReplyCount READ needsReplyCount NOTIFY changed)
  // The nav button lit: "today", "needsReply", "snoozed", "calendar" or "".
  Q_PROPERTY(QString currentNav READ currentNav NOTIFY changed)

 public:
  AccountStripState(AppState &app, MailEngine &engine, Prefs &prefs, AccountStore &accounts,
                    QObject *parent = nullptr);
  AccountButtonModel *buttons() { return &model_; }
  double needsReplyCount() const { return double(needsReply_); }
  QString currentNav() const;

  Q_INVOKABLE void selectNav(const QString &name);
  Q_INVOKABLE void choose(int row);
  Q_INVOKABLE void getNewMail(int row);
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void addAccount();
  Q_INVOKABLE void rebuild();
  // (mailbox, unread only, account) -> count, as MailEngine::count.
  using Count = std::function<qint64(const Mailbox &, bool, const std::optional<QString> &)>;
  void rebuild(const Count &count);

  // The buttons for these inputs; `count` is the unread inbox count of an
  // account id (none: all).
  static QList<AccountButton> buttonsFor(const QList<Account> &accounts, const std::optional<QString> &filter,
                                         const Mailbox &mailbox, const QSet<QString> &inError,
                                         const std::function<qint64(const std::optional<QString> &)> &count);

 signals:
  void changed();

 private:
  AppState &app_;
  MailEngine &engine_;
  Prefs &prefs_;
  AccountStore &accounts_;
  QSet<QString> accountsInError() const;
  void markErrors();

  AccountButtonModel model_;
  qint64 needsReply_ = 0;
  QString nav_;
};

}  // namespace quirn
