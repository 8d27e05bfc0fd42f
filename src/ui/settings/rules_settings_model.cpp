/*
 * Keeps list snapshots of the stored rules and blocked senders for the view. User actions write to
 * the engine or its store and never touch the snapshots; only reload replaces them, once at
 * construction and then on each revisionChanged.
 */
#include "ui/settings/rules_settings_model.h"

#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "ui/settings/rule_editor_form.h"

#include <QVariantMap>

namespace quirn {

RulesSettingsModel::RulesSettingsModel(QObject *parent) : RulesSettingsModel(MailEngine::shared(), parent) {}

RulesSettingsModel::RulesSettingsModel(MailEngine &engine, QObject *parent) : QObject(parent), engine_(engine) {
  reload();
  connect(&engine_, &MailEngine::revisionChanged, this, &RulesSettingsModel::reload);
}

void RulesSettingsModel::reload() {
  QVariantList rules;
  for (const MailRule &r : engine_.store().rules()) {
    // A rule without a name shows its tested text as title. A subject rule for "invoice" has a
    // summary starting with: Subject contains “invoice” →
    rules << QVariantMap{
        {"id", r.id.toString(QUuid::WithoutBraces)},
        {"enabled", r.enabled},
        {"title", r.name.isEmpty() ? r.contains : r.name},
        {"summary", RuleEditorForm::fieldTitle(r.field) + QStringLiteral(" contains \u201C") + r.contains +
                        QStringLiteral("\u201D \u2192 ") + r.summary()},
    };
  }
  QVariantList blocked;
  for (const auto &[name, address] : engine_.store().blockedSenders())
    blocked << QVariantMap{{"email", address}, {"name", name.value_or(QString())}, {"hasName", name.has_value()}};
  // Any mail change raises the revision: the lists, and the views over them,
  // stay as they are unless a rule or an entry changed.
  if (rules == rules_ && blocked == blocked_) return;
  rules_ = std::move(rules);
  blocked_ = std::move(blocked);
  emit changed();
}

void RulesSettingsModel::setEnabled(const QString &ruleID, bool enabled) {
  // Each r is a copy, so the switch takes effect only through saveRule. Returning right after it
  // avoids walking on through a list the save may have changed.
  for (MailRule r : engine_.store().rules()) {
    if (r.id != QUuid::fromString(ruleID)) continue;
    r.enabled = enabled;
    engine_.saveRule(r);
    return;
  }
}

void RulesSettingsModel::unblock(const QString &address) {
  engine_.store().unblock(address);
  engine_.scheduleChange();
}

void RulesSettingsModel::block(const QString &text) {
  if (!canBlock(text)) return;
  engine_.store().block(text.trimmed().toLower(), std::nullopt);
  engine_.scheduleChange();
}

}  // namespace quirn
