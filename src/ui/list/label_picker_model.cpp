/*
 * Runs the label picker: stored labels first, then label paths from the Gmail folders of the
 * targets' accounts, each checked against the target conversations. The picker counts as shown
 * while the app state holds a label target. Check marks are computed from a cached copy of the
 * conversations, so that copy must be read before the rows are rebuilt whenever mail may have
 * changed. Toggling only hands the change to the engine and the marks follow on its next revision,
 * while adding and deleting a label rebuild the rows at once.
 */
#include "ui/list/label_picker_model.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"
#include "ui/theme/color.h"
#include "ui/theme/theme.h"

namespace quirn {

LabelPickerModel::LabelPickerModel(QObject *parent) : QAbstractListModel(parent), newColor_(Theme::violet()) {}

void LabelPickerModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    // Opening or closing only announces the change; the rows stay as they were until prepare() or
    // a new engine revision while shown.
    watch_ << connect(&state_->app(), &AppState::labelTargetChanged, this, &LabelPickerModel::shownChanged);
    // The engine tells of a label change a moment after it stored it: the
    // check marks follow then.
    watch_ << connect(&state_->engine(), &MailEngine::revisionChanged, this, [this] {
      // Mail changes often, and a hidden picker need not query the store for each change.
      if (!shown()) return;
      readConversations();
      rebuild();
    });
  }
  emit shownChanged();
}

bool LabelPickerModel::shown() const { return state_ && state_->app().labelTarget().has_value(); }

void LabelPickerModel::setNewName(const QString &name) {
  if (name == newName_) return;
  newName_ = name;
  emit newNameChanged();
}

void LabelPickerModel::setNewColor(const QColor &color) {
  if (color == newColor_) return;
  newColor_ = color;
  emit newColorChanged();
}

int LabelPickerModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> LabelPickerModel::roleNames() const {
  return {{NameRole, "name"}, {TintRole, "tint"}, {CheckedRole, "checked"}, {StoredRole, "stored"}};
}

QVariant LabelPickerModel::data(const QModelIndex &index, int role) const {
  // QML may ask with an old index around a reset, so an out-of-range row yields an empty value.
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  const Row &r = rows_[index.row()];
  switch (role) {
    case NameRole: return r.name;
    case TintRole: return r.tint;
    case CheckedRole: return r.checked;
    case StoredRole: return r.stored;
  }
  return {};
}

QList<MailMessage> LabelPickerModel::targets() const {
  return state_ && state_->app().labelTarget() ? *state_->app().labelTarget() : QList<MailMessage>();
}

void LabelPickerModel::readConversations() {
  conversations_.clear();
  if (!state_) return;
  MailStore &store = state_->engine().store();
  // Each target stands for its conversation within its own folder and account, up to 500 messages;
  // copies in other folders are not read here.
  for (const MailMessage &m : targets()) conversations_ << store.threadInFolder(m.threadID, m.account, m.folder, 500);
}

// Uses the conversations already cached and does not read them again. Labels and folders, in
// contrast, come fresh from the stores each time.
void LabelPickerModel::rebuild() {
  const int before = count();
  beginResetModel();
  rows_.clear();
  if (state_) {
    MailStore &store = state_->engine().store();
    const QList<MailLabel> labels = store.labels();
    for (const MailLabel &l : labels) {
      const std::optional<QColor> c = Color::fromHex(l.colorHex);
      // A stored colour that does not parse falls back to violet, so the row still has a usable
      // tint.
      rows_ << Row{l.name, c ? *c : Theme::violet(), true, false};
    }
    QStringList accounts;
    QList<MailFolder> gmailFolders;
    for (const MailMessage &m : targets()) {
      // Ten targets from one account add its folders once; without this check they would be added
      // ten times.
      if (accounts.contains(m.account)) continue;
      accounts << m.account;
      const std::optional<Account> account = AccountStore::shared().account(m.account);
      if (account && account->isGmail()) gmailFolders += store.folders(m.account);
    }
    for (const QString &path : ListLogic::gmailLabelPaths(gmailFolders, labels))
      rows_ << Row{path, QColor(), false, false};
    // Done after both kinds of row are in place, so stored labels and Gmail paths go through the
    // same test.
    for (Row &r : rows_) r.checked = ListLogic::labelPresent(conversations_, r.name);
  }
  endResetModel();
  // The reset already refreshes the rows; the count is announced only when it differs, so going
  // from 5 rows to 5 stays silent.
  if (count() != before) emit countChanged();
}

// Must run when the picker opens, since a new target does not refresh the cached conversations or
// the check marks by itself.
void LabelPickerModel::prepare() {
  readConversations();
  rebuild();
}

void LabelPickerModel::toggle(int row) {
  if (!shown() || row < 0 || row >= rows_.size()) return;
  // The row's own mark is left alone here, so it shows what was stored and not what was clicked.
  state_->engine().setLabel(targets(), rows_[row].name);
}

void LabelPickerModel::addLabel() {
  // Surrounding spaces are dropped first, so "  Work " is stored as "Work" and a name of spaces
  // alone does nothing.
  const QString name = newName_.trimmed();
  if (!state_ || name.isEmpty()) return;
  MailEngine &engine = state_->engine();
  // A name the engine would refuse to put on mail is not stored either.
  if (const std::optional<QString> problem = MailEngine::labelNameProblem(name)) {
    engine.showToast(*problem, QStringLiteral("exclamationmark.triangle"), false, 3);
    return;
  }
  // The label is stored even if the picker has no target; only putting it on mail needs one.
  engine.store().putLabel(name, Color::hexString(newColor_));
  readConversations();
  // Adding only adds: a label every target carried already stays on, where
  // the toggle would take it off.
  QList<MailMessage> messages;
  // Flattens the conversations into one list, so the label goes to the messages read for each
  // thread and not just to the targets.
  for (const QList<MailMessage> &c : std::as_const(conversations_)) messages += c;
  if (shown()) engine.addLabelWhereMissing(messages, name);
  rebuild();
  // Cleared only after success: a refused name stays in the field to be corrected.
  setNewName(QString());
}

void LabelPickerModel::deleteLabel(int row) {
  if (!state_ || row < 0 || row >= rows_.size()) return;
  // Only stored labels can be deleted; on a Gmail path the call merely rebuilds the rows. The name
  // is used before the rebuild, which clears the row it comes from.
  if (rows_[row].stored) state_->engine().store().deleteLabel(rows_[row].name);
  rebuild();
}

void LabelPickerModel::closed() {
  // Dropping the target is what hides the picker; when it is already hidden nothing is written.
  if (shown()) state_->app().setLabelTarget(std::nullopt);
}

}  // namespace quirn
