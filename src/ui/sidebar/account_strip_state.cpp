/*
 * Builds the account buttons and the lit nav entry from the accounts, the app state and the
 * engine's counts, and carries presses back to them. rebuild() gathers the inputs, buttonsFor()
 * makes a plain list from them, and setButtons() brings the model to that list. Between rebuilds
 * markErrors() copies the shown buttons and changes just their error flags. Row numbers from
 * presses are looked up in the model's present list.
 */
#include "ui/sidebar/account_strip_state.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/sidebar/account_strip.h"
#include "ui/theme/color.h"
#include "ui/theme/theme.h"

namespace quirn {

int AccountButtonModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(buttons_.size());
}

QVariant AccountButtonModel::data(const QModelIndex &index, int role) const {
  if (index.parent().isValid() || index.row() < 0 || index.row() >= buttons_.size()) return {};
  const AccountButton &b = buttons_[index.row()];
  // Null for All Inboxes; the roles that describe an account then give a fixed or an empty value.
  const Account *a = b.account ? &*b.account : nullptr;
  switch (role) {
    case AllRole: return !a;
    case AccountIDRole: return a ? a->id : QString();
    case TooltipRole: return a ? AccountStrip::tooltip(*a) : QStringLiteral("All Inboxes");
    case InitialsRole: return a ? AccountStrip::avatarInitials(*a) : QString();
    case AccountColorRole: return a ? Color::fromHex(a->colorHex).value_or(Theme::accent()) : Theme::accent();
    case ProviderSymbolRole: return a ? AccountStrip::providerSymbol(a->provider) : QString();
    case ProviderColorRole: {
      const QColor c = a ? AccountStrip::providerColor(a->provider) : QColor();
      // providerColor() is invalid for a provider without a colour of its own, and All Inboxes has
      // no provider; both get this grey.
      return c.isValid() ? c : QColor(142, 142, 147);
    }
    case SelectedRole: return b.selected;
    // QML numbers are doubles, which hold whole counts exactly up to 2^53.
    case CountRole: return double(b.count);
    case ErrorRole: return b.error;
    default: return {};
  }
}

QHash<int, QByteArray> AccountButtonModel::roleNames() const {
  return {{AllRole, "all"},
          {AccountIDRole, "accountID"},
          {TooltipRole, "tooltip"},
          {InitialsRole, "initials"},
          {AccountColorRole, "accountColor"},
          {ProviderSymbolRole, "providerSymbol"},
          {ProviderColorRole, "providerColor"},
          {SelectedRole, "selected"},
          {CountRole, "count"},
          {ErrorRole, "error"}};
}

// Compares the ids in order first. The same ids mean the same rows, so just the rows that differ
// are announced and their delegates can stay; an account added, removed or moved resets the whole
// model.
void AccountButtonModel::setButtons(const QList<AccountButton> &buttons) {
  bool same = buttons.size() == buttons_.size();
  // All Inboxes stands as an empty id. Unequal sizes keep the loop from starting, so no index runs
  // past the shorter list.
  for (qsizetype i = 0; same && i < buttons.size(); ++i)
    same = (buttons[i].account ? buttons[i].account->id : QString()) ==
           (buttons_[i].account ? buttons_[i].account->id : QString());
  if (!same) {
    beginResetModel();
    buttons_ = buttons;
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == buttons_[i]) continue;
    buttons_[i] = buttons[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

AccountStripState::AccountStripState(AppState &app, MailEngine &engine, Prefs &prefs, AccountStore &accounts,
                                     QObject *parent)
    : QObject(parent), app_(app), engine_(engine), prefs_(prefs), accounts_(accounts) {
  // A sync changes the status often; the counts follow the revision.
  connect(&engine_, &MailEngine::statusChanged, this, &AccountStripState::markErrors);
  // Fills the model at once, so the objects behind the references must be ready for use when this
  // is constructed.
  rebuild();
}

QList<AccountButton> AccountStripState::buttonsFor(const QList<Account> &accounts,
                                                   const std::optional<QString> &filter, const Mailbox &mailbox,
                                                   const QSet<QString> &inError,
                                                   const std::function<qint64(const std::optional<QString> &)> &count) {
  QList<AccountButton> out;
  // One account gives one button, two give three: All Inboxes would repeat a single account's own
  // button.
  if (accounts.size() >= 2)
    out.push_back({std::nullopt, AccountStrip::isSelected(std::nullopt, filter, mailbox), count(std::nullopt), false});
  for (const Account &a : accounts)
    out.push_back({a, AccountStrip::isSelected(a.id, filter, mailbox), count(a.id), inError.contains(a.id)});
  return out;
}

QSet<QString> AccountStripState::accountsInError() const {
  QSet<QString> inError;
  for (auto it = engine_.status().cbegin(); it != engine_.status().cend(); ++it)
    if (it->kind == AccountSyncState::Kind::error) inError.insert(it.key());
  return inError;
}

void AccountStripState::markErrors() {
  const QSet<QString> inError = accountsInError();
  QList<AccountButton> buttons = model_.buttons();
  // All Inboxes has no account and so shows no error, even while one of the accounts does.
  for (AccountButton &b : buttons) b.error = b.account && inError.contains(b.account->id);
  // The ids are unchanged here, so this leads to row changes and not to a reset.
  model_.setButtons(buttons);
}

void AccountStripState::rebuild() {
  rebuild([this](const Mailbox &m, bool unread, const std::optional<QString> &account) {
    return engine_.count(m, unread, account);
  });
}

// The caller may pass a function that reuses counts it already has. It is called before this
// returns and is not kept.
void AccountStripState::rebuild(const Count &count) {
  const Mailbox inbox = prefs_.smartInbox() ? Mailbox::important() : Mailbox::allInboxes();
  // Each button counts its own account whatever the filter is, while the needs-reply count below
  // follows the filter.
  model_.setButtons(buttonsFor(accounts_.accounts(), app_.accountFilter(), app_.mailbox(), accountsInError(),
                               [&](const std::optional<QString> &id) { return count(inbox, true, id); }));
  const qint64 needsReply = count(Mailbox::needsReply(), true, app_.accountFilter());
  QString nav;
  switch (app_.mailbox().kind()) {
    case Mailbox::Kind::brief: nav = QStringLiteral("today"); break;
    case Mailbox::Kind::needsReply: nav = QStringLiteral("needsReply"); break;
    case Mailbox::Kind::snoozed: nav = QStringLiteral("snoozed"); break;
    case Mailbox::Kind::calendar: nav = QStringLiteral("calendar"); break;
    default: break;
  }
  // The model has announced the buttons' changes by now; changed() is for these two values alone.
  if (needsReply == needsReply_ && nav == nav_) return;
  needsReply_ = needsReply;
  nav_ = nav;
  emit changed();
}

QString AccountStripState::currentNav() const { return nav_; }

// A name outside these four is ignored. nav_ is not set here; it follows the mailbox at the next
// rebuild.
void AccountStripState::selectNav(const QString &name) {
  if (name == QLatin1String("today")) app_.setMailbox(Mailbox::brief());
  else if (name == QLatin1String("needsReply")) app_.setMailbox(Mailbox::needsReply());
  else if (name == QLatin1String("snoozed")) app_.setMailbox(Mailbox::snoozed());
  else if (name == QLatin1String("calendar")) app_.setMailbox(Mailbox::calendar());
}

void AccountStripState::choose(int row) {
  if (row < 0 || row >= model_.buttons().size()) return;
  // A copy, since choosing changes the filter and may lead to a rebuild that replaces this row.
  const std::optional<Account> account = model_.buttons()[row].account;
  AccountStrip::choose(app_, prefs_.smartInbox(), account ? std::optional(account->id) : std::nullopt);
}

void AccountStripState::getNewMail(int row) {
  if (row < 0 || row >= model_.buttons().size() || !model_.buttons()[row].account) return;
  // The stored account, which may have been turned off since the button was made.
  const std::optional<Account> current = accounts_.account(model_.buttons()[row].account->id);
  // An account deleted since the last rebuild gives no value, and the press then does nothing.
  if (current) AccountStrip::restartSync(engine_, *current);
}

void AccountStripState::openSettings() {
  // openSettings() returns a callable that may be unset; the second pair of parentheses calls it.
  if (app_.openSettings()) app_.openSettings()();
}

void AccountStripState::addAccount() { app_.setShowAddAccount(true); }

}  // namespace quirn
