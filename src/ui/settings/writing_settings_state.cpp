/*
 * Turns the stored sending preferences into values a form can bind to, and runs the editing of one
 * mail template at a time. The setters write to the shared Prefs and emit nothing themselves; the
 * notice comes back through the connections made in the constructor, so a change made elsewhere
 * arrives the same way. An edit starts with newTemplate() or edit(), lives in editing_, and ends
 * with save() or closeEditor().
 */
#include "ui/settings/writing_settings_state.h"

#include "settings/prefs.h"

#include <QVariantMap>

namespace quirn {

namespace {
// Seconds, in the order of undoSendTitles(): index 2 is 10 here and "10 seconds" there. A change
// to one list needs the same change in the other.
constexpr int kUndoSendChoices[] = {0, 5, 10, 20, 30};
}  // namespace

WritingSettingsState::WritingSettingsState(QObject *parent) : QObject(parent) {
  Prefs &prefs = Prefs::shared();
  connect(&prefs, &Prefs::undoSendSecondsChanged, this, &WritingSettingsState::undoSendChanged);
  connect(&prefs, &Prefs::reminderDaysChanged, this, &WritingSettingsState::reminderDaysChanged);
  connect(&prefs, &Prefs::templatesChanged, this, &WritingSettingsState::templatesChanged);
}

QStringList WritingSettingsState::undoSendTitles() {
  return {QStringLiteral("Off"), QStringLiteral("5 seconds"), QStringLiteral("10 seconds"),
          QStringLiteral("20 seconds"), QStringLiteral("30 seconds")};
}

int WritingSettingsState::undoSendIndex() const {
  const qint64 seconds = Prefs::shared().undoSendSeconds();
  for (int i = 0; i < int(std::size(kUndoSendChoices)); ++i)
    if (kUndoSendChoices[i] == seconds) return i;
  return -1;  // a value set elsewhere: no choice is marked
}

void WritingSettingsState::setUndoSendIndex(int index) {
  // The -1 that undoSendIndex() gives for an unlisted value is turned away here, so writing it
  // back cannot replace that value.
  if (index < 0 || index >= int(std::size(kUndoSendChoices))) return;
  Prefs::shared().setUndoSendSeconds(kUndoSendChoices[index]);
}

int WritingSettingsState::reminderDays() const { return int(Prefs::shared().reminderDays()); }

void WritingSettingsState::setReminderDays(int days) {
  // A number out of range is dropped, not clamped: 31 leaves the stored days as they were.
  if (days < 1 || days > 30) return;
  Prefs::shared().setReminderDays(days);
}

QVariantList WritingSettingsState::templates() const {
  QVariantList out;
  for (const MailTemplate &t : Prefs::shared().templates())
    out << QVariantMap{{QStringLiteral("id"), t.id.toString(QUuid::WithoutBraces)}, {QStringLiteral("name"), t.name}};
  return out;
}

void WritingSettingsState::newTemplate() {
  editing_ = Draft{QUuid::createUuid(), QStringLiteral("New template"), QString(), QStringLiteral("Hi {first_name},\n\n")};
  emit editorChanged();
}

void WritingSettingsState::edit(const QString &id) {
  const QUuid key = QUuid::fromString(id);
  for (const MailTemplate &t : Prefs::shared().templates()) {
    // An id that matches no stored template leaves the editor as it was, without a signal.
    if (t.id != key) continue;
    editing_ = Draft{t.id, t.name, t.subject, t.body};
    emit editorChanged();
    return;
  }
}

void WritingSettingsState::remove(const QString &id) {
  const QUuid key = QUuid::fromString(id);
  QList<MailTemplate> list = Prefs::shared().templates();
  if (list.removeIf([&](const MailTemplate &t) { return t.id == key; }) > 0) Prefs::shared().setTemplates(list);
}

void WritingSettingsState::save(const QString &name, const QString &subject, const QString &body) {
  if (!editing_) return;
  MailTemplate copy;
  copy.id = editing_->id;
  copy.name = name;
  copy.subject = subject;
  copy.body = body;
  QList<MailTemplate> list = Prefs::shared().templates();
  auto it = std::find_if(list.begin(), list.end(), [&](const MailTemplate &t) { return t.id == copy.id; });
  // A template removed while it was being edited is not found here, so saving appends it again
  // under its old id.
  if (it != list.end()) *it = copy;
  else list << copy;
  Prefs::shared().setTemplates(list);
  closeEditor();
}

void WritingSettingsState::closeEditor() {
  if (!editing_) return;
  editing_.reset();
  emit editorChanged();
}

}  // namespace quirn
