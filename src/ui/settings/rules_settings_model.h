#pragma once
// The rules tab: the stored rules with a switch each, and the blocked
// senders with Unblock and a field to block an address or a domain. Both
// lists are read once, then again whenever stored data changes; `changed`
// comes only when what they hold differs.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MailEngine;

class RulesSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // id, enabled, title and summary of each stored rule, in stored order.
  Q_PROPERTY(QVariantList rules READ rules NOTIFY changed)
  // email, name (empty when none) and hasName of each entry, newest first.
  Q_PROPERTY(QVariantList blocked READ blocked NOTIFY changed)
  // Their lengths, for bindings that need no more (reading a list property
  // copies the whole list into the script).
  Q_PROPERTY(int ruleCount READ ruleCount NOTIFY changed)
  Q_PROPERTY(int blockedCount READ blockedCount NOTIFY changed)

 public:
  explicit RulesSettingsModel(QObject *parent = nullptr);
  explicit RulesSettingsModel(MailEngine &engine, QObject *parent = nullptr);

  const QVariantList &rules() const { return rules_; }
  const QVariantList &blocked() const { return blocked_; }
  int ruleCount() const { return static_cast<int>(rules_.size()); }
  int blockedCount() const { return static_cast<int>(blocked_.size()); }

  Q_INVOKABLE void setEnabled(const QString &ruleID, bool enabled);
  Q_INVOKABLE void unblock(const QString &address);
  // The Block button: only with an "@" in the text as typed.
  Q_INVOKABLE static bool canBlock(const QString &text) { return text.contains(QLatin1Char('@')); }
  // Stores the entry trimmed and lower-cased, with no name.
  Q_INVOKABLE void block(const QString &text);

 signals:
  void changed();

 private:
  void reload();

  MailEngine &engine_;
  QVariantList rules_;
  QVariantList blocked_;
};

}  // namespace quirn
