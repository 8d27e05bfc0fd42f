/*
 * Works out what an empty list should say: no account yet, mail still arriving, or the mailbox's
 * own text. Nothing is cached, so each property read asks the app state, the account store and the
 * engine afresh. A single signal covers all the properties, and it fires when the mailbox, the
 * engine's revision or status, or the presence of accounts changes.
 */
#include "ui/list/empty_list_model.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"
#include "ui/theme/view_helpers.h"

namespace quirn {

namespace {
// The kind, texts and mascot all come from this one decision, so they agree with each other as
// long as the inputs stay the same between reads.
ListLogic::EmptyState stateOf(const MainWindowState &state, bool fetching) {
  return ListLogic::emptyState(state.app().mailbox(), !AccountStore::shared().accounts().isEmpty(), fetching);
}
}  // namespace

EmptyListModel::EmptyListModel(QObject *parent) : QObject(parent) {}

void EmptyListModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  // Without dropping the old connections, the former state would go on triggering updates here.
  // The account store is shared, so its connection would pile up with every switch.
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    watch_ << connect(&state_->app(), &AppState::mailboxChanged, this, &EmptyListModel::changed)
           << connect(&state_->engine(), &MailEngine::revisionChanged, this, &EmptyListModel::changed)
           << connect(&state_->engine(), &MailEngine::statusChanged, this, &EmptyListModel::changed)
           << connect(&AccountStore::shared(), &AccountStore::accountsChanged, this, [this] {
                // Only having accounts or none tells apart what it shows.
                const bool any = !AccountStore::shared().accounts().isEmpty();
                // Going from one account to two emits nothing, while removing the last one does.
                if (any == hadAccounts_) return;
                hadAccounts_ = any;
                emit changed();
              });
    // Taken when the state is set, so the first account change is compared with the current
    // situation and not with a stale flag.
    hadAccounts_ = !AccountStore::shared().accounts().isEmpty();
  }
  emit changed();
}

bool EmptyListModel::fetching() const {
  if (!state_) return false;
  MailEngine &engine = state_->engine();
  bool syncing = false;
  for (const MailEngine::SyncState &s : engine.status())
    if (s.kind == MailEngine::SyncState::Kind::syncing) syncing = true;
  // One message in the inboxes is enough to end the fetching state, hence the limit of 1. The
  // query runs only while some account is syncing.
  return syncing && engine.messages(Mailbox::allInboxes(), std::nullopt, 1).isEmpty();
}

QString EmptyListModel::kind() const {
  if (!state_) return QStringLiteral("mailbox");
  switch (stateOf(*state_, fetching()).kind) {
    case ListLogic::EmptyState::Kind::noAccount: return QStringLiteral("noAccount");
    case ListLogic::EmptyState::Kind::fetching: return QStringLiteral("fetching");
    case ListLogic::EmptyState::Kind::mailbox: break;
  }
  return QStringLiteral("mailbox");
}

QString EmptyListModel::title() const { return state_ ? stateOf(*state_, fetching()).title : QString(); }
QString EmptyListModel::explanation() const { return state_ ? stateOf(*state_, fetching()).explanation : QString(); }
bool EmptyListModel::mascot() const { return state_ && stateOf(*state_, fetching()).mascot; }

QString EmptyListModel::glyph() const {
  if (!state_) return {};
  // Without an account the mailbox's symbol would mislead, so a fixed tray stands in for it.
  if (kind() == QLatin1String("noAccount")) return symbolGlyph(QStringLiteral("tray"));
  return symbolGlyph(mailboxSymbol(state_->app().mailbox()));
}

QColor EmptyListModel::tint() const {
  if (!state_) return {};
  QColor c = mailboxTint(state_->app().mailbox());
  c.setAlphaF(0.5);
  return c;
}

void EmptyListModel::addAccount() {
  // Does nothing if the add-account view is already asked for, so repeated clicks set the flag
  // once.
  if (state_ && !state_->app().showAddAccount()) state_->app().setShowAddAccount(true);
}

}  // namespace quirn
