/*
 * Feeds the list's top row from the window state and passes its actions on to the app state and
 * the engine. The title and visibility are worked out on each read, while the badge is cached
 * because it needs a count from the engine. Changes of the mailbox, account filter or setting
 * always emit changed(); a store revision does so only if the badge text differs. Without a state,
 * the getters give empty values and the actions do nothing.
 */
#include "ui/list/list_toolbar_model.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"

namespace quirn {

ListToolbarModel::ListToolbarModel(QObject *parent) : QObject(parent) {}

// Drops the old state's connections before taking the new one, or its signals would still reach
// this model. Null is allowed: the closing inputsChanged() then clears the badge and tells the
// view.
void ListToolbarModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    watch_ << connect(&state_->app(), &AppState::mailboxChanged, this, &ListToolbarModel::inputsChanged)
           << connect(&state_->app(), &AppState::accountFilterChanged, this, &ListToolbarModel::inputsChanged)
           << connect(&state_->engine(), &MailEngine::revisionChanged, this, &ListToolbarModel::onRevision)
           << connect(&state_->prefs(), &Prefs::smartInboxChanged, this, &ListToolbarModel::inputsChanged);
  }
  inputsChanged();
}

void ListToolbarModel::inputsChanged() {
  badge_ = readBadge();
  // Emitted even when the badge is the same, since the title or visibility may have changed.
  emit changed();
}

void ListToolbarModel::onRevision() {
  QString badge = readBadge();
  if (badge == badge_) return;
  badge_ = std::move(badge);
  emit changed();
}

bool ListToolbarModel::filterShown() const {
  return state_ && ListLogic::inboxFilterApplies(state_->app().mailbox(), state_->prefs().smartInbox());
}

QString ListToolbarModel::filterTitle() const {
  return state_ ? ListLogic::inboxFilterTitle(state_->app().mailbox()) : QString();
}

// Leaves before counting when the filter is hidden or the mailbox has no badge, so no count is
// made for nothing.
QString ListToolbarModel::readBadge() const {
  if (!filterShown()) return {};
  const std::optional<Mailbox> counted = ListLogic::inboxFilterBadgeMailbox(state_->app().mailbox());
  if (!counted) return {};
  return ListLogic::inboxFilterBadgeText(state_->engine().count(*counted, true, state_->app().accountFilter()));
}

QVariantList ListToolbarModel::filterItems() const {
  QVariantList out;
  if (!state_) return out;
  const Mailbox current = state_->app().mailbox();
  const QList<ListLogic::InboxFilterItem> items = ListLogic::inboxFilterItems();
  for (qsizetype i = 0; i < items.size(); ++i) {
    const qint64 n = state_->engine().count(items[i].mailbox, true, state_->app().accountFilter());
    out << QVariantMap{{QStringLiteral("text"), ListLogic::inboxFilterItemText(items[i].title, n)},
                       {QStringLiteral("checked"), items[i].mailbox == current},
                       {QStringLiteral("item"), int(i)},
                       {QStringLiteral("divider"), false}};
    // Dividers are entries of their own, so list rows and item numbers part after the first one:
    // "Promotions" is entry 3 but carries item 2.
    if (i == 1 || i == 5) out << QVariantMap{{QStringLiteral("divider"), true}};
  }
  return out;
}

// Takes the "item" value of an entry, not its row among the dividers. Numbers out of range are
// ignored.
void ListToolbarModel::chooseFilter(int item) {
  const QList<ListLogic::InboxFilterItem> items = ListLogic::inboxFilterItems();
  if (!state_ || item < 0 || item >= items.size()) return;
  state_->app().setMailbox(items[item].mailbox);
}

void ListToolbarModel::markAllRead() {
  // Kept as designed: the whole mailbox, whatever account is filtered.
  if (state_) state_->engine().markRead(state_->app().mailbox());
}

void ListToolbarModel::summarize() {
  if (state_) state_->app().setShowSummary(true);
}

void ListToolbarModel::compose() {
  if (state_) state_->app().compose();
}

}  // namespace quirn
