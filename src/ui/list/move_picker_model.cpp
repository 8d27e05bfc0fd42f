/*
 * Feeds the picker from two lists: folders_, read from the store when prepare() runs, and
 * shownFolders_, which filter() derives from it by the query and the targets. Row numbers in
 * data() and choose() index shownFolders_, so that list may change only inside model
 * notifications. The app state's move target decides visibility: shown() reads it, choose() and
 * closed() clear it, and moveTargetChanged carries the change to the view. prepare() has to run
 * once the target is set, since the folders come from the targets' accounts.
 */
#include "ui/list/move_picker_model.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "protocols/imap_client.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"
#include "ui/theme/color.h"
#include "ui/theme/keyed_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/view_helpers.h"

namespace quirn {

MovePickerModel::MovePickerModel(QObject *parent) : QAbstractListModel(parent) {}

void MovePickerModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  // On the first call the handle is empty and disconnect just returns false; later it stops the
  // previous window's target changes from emitting shownChanged here.
  disconnect(watch_);
  state_ = state;
  if (state_) watch_ = connect(&state_->app(), &AppState::moveTargetChanged, this, &MovePickerModel::shownChanged);
  emit shownChanged();
}

bool MovePickerModel::shown() const { return state_ && state_->app().moveTarget().has_value(); }

void MovePickerModel::setQuery(const QString &query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
  filter();
}

int MovePickerModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(shownFolders_.size());
}

QHash<int, QByteArray> MovePickerModel::roleNames() const {
  return {{PathRole, "path"}, {GlyphRole, "glyph"}, {TintRole, "tint"}, {AccountTextRole, "accountText"}};
}

QVariant MovePickerModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= shownFolders_.size()) return {};
  const MailFolder &f = shownFolders_[index.row()];
  const AccountStore &accounts = AccountStore::shared();
  // May be empty: the tint then falls back to the theme's accent and the account text to an empty
  // string.
  const std::optional<Account> account = accounts.account(f.account);
  switch (role) {
    case PathRole: return IMAPClient::decodeMailboxName(f.path);
    case GlyphRole:
      return symbolGlyph(mailboxSymbol(f.role != FolderRole::other ? Mailbox::role(f.role)
                                                                    : Mailbox::folder(f.account, f.path)));
    case TintRole: {
      const auto c = account ? Color::fromHex(account->colorHex) : std::nullopt;
      return c ? *c : Theme::accent();
    }
    case AccountTextRole:
      if (accounts.accounts().size() < 2 || !account) return QString();
      return account->nickname && !account->nickname->isEmpty() ? *account->nickname : account->email;
  }
  return {};
}

void MovePickerModel::prepare() {
  folders_.clear();
  if (state_ && state_->app().moveTarget()) {
    // Loads each account's folders once, in the order the accounts first appear: targets from
    // accounts A, A and B read two folder lists, A's first.
    QStringList seen;
    for (const MailMessage &m : *state_->app().moveTarget())
      if (!seen.contains(m.account)) {
        seen << m.account;
        folders_ += state_->engine().store().folders(m.account);
      }
  }
  // Cleared directly, since setQuery() would return early on an already empty query and would
  // otherwise filter by rows instead of with a reset.
  query_.clear();
  emit queryChanged();
  // A fresh list on opening, shown from its top.
  filter(true);
}

void MovePickerModel::filter(bool reset) {
  // Taken before either branch changes shownFolders_, because count() reads that list.
  const int before = count();
  const QList<MailMessage> targets = state_ && state_->app().moveTarget() ? *state_->app().moveTarget() : QList<MailMessage>();
  QList<MailFolder> shown = ListLogic::moveFolders(folders_, targets, query_);
  if (reset) {
    beginResetModel();
    shownFolders_ = std::move(shown);
    endResetModel();
  } else {
    // By rows: a keystroke keeps the delegates of the folders still shown.
    replaceKeyedRows(*this, shownFolders_, shown, [](const MailFolder &f) { return f.identity(); });
  }
  if (count() != before) emit countChanged();
}

void MovePickerModel::choose(int row) {
  if (!state_ || row < 0 || row >= shownFolders_.size() || !state_->app().moveTarget()) return;
  const MailFolder folder = shownFolders_[row];
  const QList<MailMessage> targets = *state_->app().moveTarget();
  state_->app().selectNext(targets);
  // A folder path belongs to one account. With targets from A, A and B and a folder of A, the two
  // messages of A move and B's stays, although selectNext() was given all three.
  QList<MailMessage> kept;
  for (const MailMessage &m : targets)
    if (m.account == folder.account) kept << m;
  state_->engine().move(kept, std::nullopt, folder.path, QStringLiteral("Moved to ") + folder.name,
                        QStringLiteral("folder"));
  // Cleared last: this is what turns shown() false, and closed() then finds no target left to
  // clear.
  state_->app().setMoveTarget(std::nullopt);
}

void MovePickerModel::closed() {
  if (state_ && state_->app().moveTarget()) state_->app().setMoveTarget(std::nullopt);
}

}  // namespace quirn
