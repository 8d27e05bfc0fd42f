/*
 * Edits one mail rule on a private copy and hands it to the engine on save. The label and category
 * live beside rule_ because the form needs a plain value for "none" (empty text, -1) where the
 * rule has an optional; setRule splits them out and save folds them back in. The setters signal
 * only a real difference, so a binding that writes back the same value ends there.
 */
#include "ui/settings/rule_editor_form.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "store/mail_store.h"

#include <QDateTime>

namespace quirn {

namespace {
const QString kNewLabelColor = QStringLiteral("#8E5CF7");
}

QString RuleEditorForm::fieldTitle(MailRule::Field field) {
  switch (field) {
    case MailRule::Field::from: return QStringLiteral("Sender");
    case MailRule::Field::to: return QStringLiteral("Recipient");
    case MailRule::Field::subject: return QStringLiteral("Subject");
    // The break shares the return below, which also covers a value outside the enum.
    case MailRule::Field::any: break;
  }
  return QStringLiteral("Sender, subject or preview");
}

MailRule RuleEditorForm::blankRule() {
  MailRule r;
  // The fresh id is what makes a new rule count as not stored, since isStored compares ids alone.
  r.id = QUuid::createUuid();
  r.field = MailRule::Field::from;
  r.enabled = true;
  return r;
}

RuleEditorForm::RuleEditorForm(QObject *parent) : RuleEditorForm(MailEngine::shared(), parent) {}

RuleEditorForm::RuleEditorForm(MailEngine &engine, QObject *parent) : QObject(parent), engine_(engine) {
  // Delete Rule follows the stored list.
  connect(&engine_, &MailEngine::revisionChanged, this, &RuleEditorForm::storedChanged);
}

void RuleEditorForm::setRule(const MailRule &rule) {
  rule_ = rule;
  labelText_ = rule.label.value_or(QString());
  categoryChoice_ = rule.category.value_or(-1);
  runNow_ = true;
  error_.clear();
  emit changed();
  // The rule's id may now be another one, so isStored can change its answer although the stored
  // list did not.
  emit storedChanged();
}

void RuleEditorForm::loadDraft() { setRule(AppState::shared().ruleDraft().value_or(blankRule())); }

void RuleEditorForm::loadStored(const QString &id) {
  for (const MailRule &r : engine_.store().rules())
    if (r.id == QUuid::fromString(id)) return setRule(r);
  // An id that matches no stored rule ends here, so the form always has a rule to edit.
  setRule(blankRule());
}

void RuleEditorForm::setName(const QString &v) {
  if (rule_.name == v) return;
  rule_.name = v;
  emit changed();
}
void RuleEditorForm::setField(int v) {
  if (v < 0 || v > static_cast<int>(MailRule::Field::any) || v == field()) return;
  rule_.field = static_cast<MailRule::Field>(v);
  emit changed();
}
void RuleEditorForm::setContains(const QString &v) {
  if (rule_.contains == v) return;
  rule_.contains = v;
  emit changed();
}
void RuleEditorForm::setLabelText(const QString &v) {
  if (labelText_ == v) return;
  labelText_ = v;
  // A refusal belongs to the text that was tried, so editing the label withdraws it.
  error_.clear();
  emit changed();
}
void RuleEditorForm::setCategoryChoice(int v) {
  if (v < -1 || v > 1 || v == categoryChoice_) return;
  categoryChoice_ = v;
  emit changed();
}
// Writes the same compare, assign and signal setter for each on/off action of the rule; a new flag
// needs one more line below and its declaration in the class.
#define QUIRN_RULE_FLAG(Setter, member)  \
  void RuleEditorForm::Setter(bool v) {  \
    if (rule_.member == v) return;       \
    rule_.member = v;                    \
    emit changed();                      \
  }
QUIRN_RULE_FLAG(setMarkRead, markRead)
QUIRN_RULE_FLAG(setStar, star)
QUIRN_RULE_FLAG(setArchive, archive)
QUIRN_RULE_FLAG(setTrash, trash)
#undef QUIRN_RULE_FLAG
void RuleEditorForm::setRunNow(bool v) {
  if (runNow_ == v) return;
  runNow_ = v;
  emit changed();
}

bool RuleEditorForm::isStored() const {
  for (const MailRule &r : engine_.store().rules())
    if (r.id == rule_.id) return true;
  return false;
}

QStringList RuleEditorForm::fieldTitles() const {
  return {fieldTitle(MailRule::Field::from), fieldTitle(MailRule::Field::to), fieldTitle(MailRule::Field::subject),
          fieldTitle(MailRule::Field::any)};
}

void RuleEditorForm::save() {
  if (!canSave()) return;
  // The work is done on another copy, so a refused label leaves rule_ as the user had it.
  MailRule r = rule_;
  const QString label = labelText_.trimmed();
  if (!label.isEmpty()) {
    // The same refusal the engine gives when labelling by hand: a rule with
    // such a label could never be carried out.
    if (const std::optional<QString> problem = MailEngine::labelNameProblem(label)) {
      error_ = *problem;
      emit changed();
      return;
    }
    r.label = label;
  } else {
    r.label.reset();
  }
  if (categoryChoice_ >= 0)
    r.category = categoryChoice_;
  else
    r.category.reset();
  // A blank name falls back to the tested text: with "invoice" as the text and no name, the rule
  // is stored as "invoice".
  if (r.name.trimmed().isEmpty()) r.name = r.contains;
  // The label is added before the rule that names it is saved and applied.
  if (r.label) engine_.store().addLabelIfMissing(*r.label, kNewLabelColor);
  engine_.saveRule(r);
  // The form takes over the values as stored, such as the trimmed label and the filled-in name.
  rule_ = r;
  if (runNow_) {
    const int n = engine_.applyRules(r);
    MailEngine::Toast t;
    // When nothing matched, the toast reports the save alone; 12 matches give "Rule saved and
    // applied to 12 emails".
    t.text = n < 1 ? QStringLiteral("Rule saved") : QStringLiteral("Rule saved and applied to %1 emails").arg(n);
    t.symbol = QStringLiteral("checkmark.circle");
    t.expires = engine_.clock().now().addSecs(3);
    // A rule that moved mail replaces the move's own toast: its Undo stays,
    // for as long as the move's would have.
    if (n > 0 && (r.trash || r.archive) && engine_.canUndo()) {
      t.undoable = true;
      t.expires = engine_.clock().now().addSecs(6);
    }
    engine_.setToast(t);
  }
  emit closed();
}

void RuleEditorForm::remove() {
  engine_.deleteRule(rule_.id);
  emit closed();
}

void RuleEditorForm::cancel() { emit closed(); }

}  // namespace quirn
