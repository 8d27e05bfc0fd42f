#pragma once
// The Accounts tab: one row per account of the list, in its stored order,
// with its synchronisation state, and the edits of its detail section. Each
// edit changes a copy of the account and hands it to the AccountStore: at
// once for a switch, a colour or an alias; for a typed field the file is
// written when the keys pause or the field is left (`finishTyping`). Rows
// change in place, so a field being typed in keeps its focus while its
// account is stored. GUI thread.

#include "model/account.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class AccountStore;
class MailEngine;

class AccountsSettingsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // Why the last change of the list could not be written; empty when it was.
  Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
 public:
  enum Role {
    IDRole = Qt::UserRole + 1,
    EmailRole,
    DotColorRole,
    EnabledRole,
    StatusRole,
    StatusIsErrorRole,
    NicknameRole,
    ColorHexRole,
    SignatureTextRole,
    SignatureHTMLRole,
    ReplyTextRole,
    AliasesRole,  // [{id, text}]
    AliasHintRole,
  };

  // Over the application's list and engine.
  explicit AccountsSettingsModel(QObject *parent = nullptr);
  AccountsSettingsModel(AccountStore &accounts, MailEngine &engine, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  QString saveError() const { return saveError_; }

  // "Turned off", "—", "Syncing…", "Up to date · TIME" or the error itself.
  QString statusText(const Account &account) const;

  // Stores the switch, stops the account's synchronisation and, when on,
  // starts it afresh with the stored account.
  Q_INVOKABLE void setEnabled(const QString &id, bool on);
  // The account at `from` goes before the one that stood at `to` (the end
  // when `to` is the count); synchronisation is not touched.
  Q_INVOKABLE void move(int from, int to);
  // Stops its synchronisation, then drops it with its secrets and mail.
  Q_INVOKABLE void remove(const QString &id);

  Q_INVOKABLE void setNickname(const QString &id, const QString &text);
  Q_INVOKABLE void setColor(const QString &id, const QColor &color);
  Q_INVOKABLE void saveSignatureText(const QString &id, const QString &text);
  Q_INVOKABLE void saveSignatureHTML(const QString &id, const QString &html);
  Q_INVOKABLE void saveReplySignatureText(const QString &id, const QString &text);
  // Writes what the typed fields hold back, when one loses its focus.
  Q_INVOKABLE void finishTyping();
  Q_INVOKABLE void addAlias(const QString &id, const QString &name, const QString &email);
  Q_INVOKABLE void removeAlias(const QString &id, const QString &aliasID);

  // Plain text as signature HTML: & < > " escaped, line feeds as <br>.
  static QString escapeSignature(const QString &text);

 signals:
  void countChanged();
  void saveErrorChanged();

 private:
  void reload();
  void statusesChanged();
  enum class Typed { no, yes };
  template <typename F> void edit(const QString &id, F change, Typed typed = Typed::no);

  AccountStore &accounts_;
  MailEngine &engine_;
  QStringList ids_;
  // The accounts as the rows last showed them.
  QList<Account> shown_;
  QString saveError_;
};

}  // namespace quirn
