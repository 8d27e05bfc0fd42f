/*
 * Turns the mail engine, settings, app state and accounts into the sidebar's rows, header and
 * status line, and carries user actions back to them. Change signals lead to two separate paths:
 * rebuildAs for rows, strip and header, and refreshStatus for the error and status lines. A
 * rebuild hands SidebarList::build a set of callbacks that read the store lazily and remember the
 * answers in read_. Those answers are dropped on each fresh rebuild and reused when accounts
 * merely look different.
 */
#include "ui/sidebar/sidebar_state.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/sidebar/sidebar_entry.h"

#include <QElapsedTimer>

namespace quirn {

namespace {
// What the sidebar shows of the accounts: no signature or alias, so typing
// one rebuilds nothing.
QList<Account> shownPart(QList<Account> accounts) {
  // The list was passed by value, so clearing fields here leaves the caller's accounts as they
  // were.
  for (Account &a : accounts) {
    a.signatureHTML.clear();
    a.replySignatureHTML.reset();
    a.aliases.clear();
  }
  return accounts;
}

// The same accounts in the same order, each on or off as before: what the
// store's counts depend on.
bool sameMail(const QList<Account> &a, const QList<Account> &b) {
  // Must come first: the loop below indexes both lists by the size of a.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].enabled != b[i].enabled) return false;
  return true;
}
}  // namespace

SidebarState::SidebarState(AppState &app, MailEngine &engine, Prefs &prefs, AccountStore &accounts, QObject *parent)
    : QObject(parent), app_(app), engine_(engine), prefs_(prefs), accounts_(accounts),
      strip_(app, engine, prefs, accounts), topBar_(app, engine),
      palette_(app, engine, prefs, accounts),
      clock_([] { return QDateTime::currentDateTimeUtc(); }) {
  // The plain reaction to a change: forget the stored answers and read again.
  const auto again = [this] { rebuild(); };
  connect(&engine_, &MailEngine::revisionChanged, this, again);
  connect(&app_, &AppState::mailboxChanged, this, again);
  connect(&app_, &AppState::accountFilterChanged, this, again);
  connect(&accounts_, &AccountStore::accountsChanged, this, [this] {
    const QList<Account> shown = shownPart(accounts_.accounts());
    // shownAccounts_ was set by the last rebuild, so an edit to a signature or alias compares
    // equal and stops here.
    if (shown == shownAccounts_) return;
    // Names and colours alone: the same mail, so the last counts still hold.
    rebuildAs(sameMail(shown, shownAccounts_) ? Reads::kept : Reads::fresh);
  });
  connect(&prefs_, &Prefs::smartInboxChanged, this, again);
  connect(&prefs_, &Prefs::sidebarOrderChanged, this, again);
  connect(&prefs_, &Prefs::hiddenMailboxesChanged, this, again);
  connect(&engine_, &MailEngine::statusChanged, this, &SidebarState::refreshStatus);
  connect(&engine_, &MailEngine::sendingCountChanged, this, &SidebarState::refreshStatus);
  connect(&engine_, &MailEngine::refreshingChanged, this, &SidebarState::refreshStatus);
  // A second handler for the same signal: error lines carry account names, so they must follow a
  // rename even though the handler above deals with the rows.
  connect(&accounts_, &AccountStore::accountsChanged, this, &SidebarState::refreshStatus);
  // No signal has arrived yet, so both paths run once by hand to fill the first view.
  rebuild();
  refreshStatus();
}

QString SidebarState::headerName() const {
  // Empty while no single account is in focus; otherwise the display name, with the list's account
  // name as the fallback.
  if (!header_.focused) return {};
  return header_.focused->displayName.isEmpty() ? SidebarList::accountName(*header_.focused)
                                                : header_.focused->displayName;
}

QStringList SidebarState::errorLines() const {
  QStringList out;
  for (const auto &e : errors_) out.push_back(e.text);
  return out;
}

QString SidebarState::statusKind() const {
  switch (status_.kind) {
    case SyncStatusLine::Kind::sending: return QStringLiteral("sending");
    case SyncStatusLine::Kind::checking: return QStringLiteral("checking");
    case SyncStatusLine::Kind::downloading: return QStringLiteral("downloading");
    case SyncStatusLine::Kind::updated: return QStringLiteral("updated");
    case SyncStatusLine::Kind::none: break;
  }
  return QStringLiteral("none");
}

void SidebarState::rebuild() { rebuildAs(Reads::fresh); }

void SidebarState::rebuildAs(Reads reads) {
  QElapsedTimer timer;
  timer.start();
  // Must happen before any callback runs. The entries in read_.any, pins, labels and folders do
  // not record the account filter, so they hold just for the view they were read under.
  if (reads == Reads::fresh) read_ = {};
  const std::optional<QString> filter = app_.accountFilter();
  SidebarInputs in;
  in.visible = SidebarSettings::visibleEntries(prefs_);
  in.smartInbox = prefs_.smartInbox();
  in.current = app_.mailbox();
  in.accountFilter = filter;
  in.accounts = accounts_.accounts();
  // Kept for the accountsChanged handler, which compares the next account list with this one.
  shownAccounts_ = shownPart(in.accounts);
  // The strip shows some of the same counts (the inbox, Needs Reply): each
  // is read once per rebuild, and kept for a rebuild over the same mail.
  QList<Counted> &counted = read_.counted;
  if (reads == Reads::fresh) {
    // The unread counts of the inbox, its tabs and the strip's accounts come
    // from one read of the unread inbox rows.
    const Mailbox inbox = in.smartInbox ? Mailbox::important() : Mailbox::allInboxes();
    // With the smart inbox on and two accounts, this grows to eight views: the inbox, four tabs,
    // the inbox over all accounts, and one inbox per account.
    QList<std::pair<Mailbox, std::optional<QString>>> inboxViews{{inbox, filter}};
    if (in.smartInbox)
      for (MailTab t : {MailTab::promotions, MailTab::social, MailTab::updates, MailTab::forums})
        inboxViews.push_back({Mailbox::tab(t), filter});
    // The total over all accounts is asked for separately because the first view may be narrowed
    // by the filter.
    if (in.accounts.size() >= 2) inboxViews.push_back({inbox, std::nullopt});
    for (const Account &a : in.accounts) inboxViews.push_back({inbox, a.id});
    // Counts come back by position, so the order of inboxViews must stay as it is until the loop
    // below has paired them. A missing position reads as 0.
    const QList<qint64> inboxCounts = engine_.inboxUnreadCounts(inboxViews);
    for (qsizetype i = 0; i < inboxViews.size(); ++i)
      counted.push_back({inboxViews[i].first, true, inboxViews[i].second, inboxCounts.value(i)});
  }
  // Looks in the remembered counts first and asks the engine on a miss. Mailbox, unread flag and
  // account must all match, so one mailbox can be held several times, once per account. In a kept
  // rebuild the inbox counts are found here without a new read.
  const auto count = [this, &counted](const Mailbox &m, bool unread, const std::optional<QString> &account) {
    for (const Counted &c : counted)
      if (c.unread == unread && c.account == account && c.mailbox == m) return c.n;
    const qint64 n = engine_.count(m, unread, account);
    counted.push_back({m, unread, account, n});
    return n;
  };
  // Binds the current filter, so the list builder need not know about accounts. The lambda refers
  // to the local count and must not outlive this call.
  in.count = [&count, filter](const Mailbox &m, bool unread) { return count(m, unread, filter); };
  // A view with unread mail has rows.
  in.any = [this, &counted, filter](const Mailbox &m) {
    // An unread count of 0 proves nothing, as the view may hold read mail; then the remembered
    // answers and finally the store decide.
    for (const Counted &c : counted)
      if (c.unread && c.account == filter && c.mailbox == m && c.n > 0) return true;
    for (const auto &[mailbox, any] : std::as_const(read_.any))
      if (mailbox == m) return any;
    const bool any = engine_.hasMessages(m, filter);
    read_.any.push_back({m, any});
    return any;
  };
  in.pins = [this] {
    // The optional tells "not read yet" from "read and empty", so an empty list of pins is not
    // read again.
    if (!read_.pins) read_.pins = engine_.store().pins();
    return *read_.pins;
  };
  in.labels = [this] {
    if (!read_.labels) read_.labels = engine_.store().labels();
    return *read_.labels;
  };
  in.labelUnread = [this, filter](const QStringList &names) {
    // One list of names is remembered at a time. The counts belong to the names by position, so
    // another set or order of names forces a new read.
    if (!read_.labelUnread || read_.labelUnread->first != names)
      read_.labelUnread = {names, engine_.unreadLabelCounts(names, filter)};
    return read_.labelUnread->second;
  };
  in.folders = [this](const QString &account) {
    // Looked up with constFind rather than value(), so an account with no folders counts as read.
    const auto it = read_.folders.constFind(account);
    if (it != read_.folders.constEnd()) return *it;
    return *read_.folders.insert(account, engine_.store().folders(account));
  };
  model_.setItems(SidebarList::build(in));
  // Shares the count callback with the rows, so a number already read for them is not queried
  // twice.
  strip_.rebuild(count);
  const SidebarHeader header = SidebarList::header(in.accounts, filter);
  // Compared before header_ is replaced, and the signal is sent after, so QML reads the new values
  // when it reacts.
  const bool headerDiffers = header.title != header_.title || header.subtitle != header_.subtitle ||
                             header.focused != header_.focused;
  header_ = header;
  if (headerDiffers) emit headerChanged();
  // Nanoseconds to milliseconds: 2,500,000 becomes 2.5.
  lastRebuildMs_ = double(timer.nsecsElapsed()) / 1e6;
}

void SidebarState::refreshStatus() {
  const auto &status = engine_.status();
  const QList<SyncStatusLine::ErrorLine> errors = SyncStatusLine::errorLines(accounts_.accounts(), status);
  bool syncing = false;
  for (const auto &s : status) syncing = syncing || s.kind == AccountSyncState::Kind::syncing;
  // Only asked while an account syncs: the one rule that needs the store.
  const bool inboxesEmpty = syncing && engine_.messages(Mailbox::allInboxes(), std::nullopt, 1).isEmpty();
  const SyncStatusLine::Line line =
      SyncStatusLine::line(engine_.sendingCount(), engine_.refreshing(), status, inboxesEmpty, clock_());
  // Progress signals may come often; QML hears of it only when the visible text or kind differs.
  if (errors == errors_ && line == status_) return;
  errors_ = errors;
  status_ = line;
  emit statusChanged();
}

void SidebarState::activate(int row) {
  const SidebarItem *item = model_.at(row);
  // Headers and rows without a mailbox ignore the click.
  if (!item || !item->mailbox) return;
  // Copied: setting the mailbox rebuilds the rows under the pointer.
  const SidebarItem chosen = *item;
  app_.setMailbox(*chosen.mailbox);
  if (chosen.rowKind == SidebarItem::RowKind::folder) engine_.syncAccountNow(chosen.accountID, chosen.path);
}

void SidebarState::unpin(int row) {
  const SidebarItem *item = model_.at(row);
  if (item && item->rowKind == SidebarItem::RowKind::person) unpinAddress(item->address);
}

void SidebarState::unpinAddress(const QString &address) {
  engine_.store().unpin(address);
  engine_.scheduleChange();
}

bool SidebarState::dropOnRow(int row, const QString &ids) {
  const SidebarItem *item = model_.at(row);
  if (!item || !item->dropTarget) return false;
  // Copied out of the row, because moving messages may lead to a rebuild that replaces it.
  const Mailbox target = *item->dropTarget;
  // Blank lines are dropped, so "a\n\nb" gives the two ids a and b.
  return dropMessage(ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts), target);
}

bool SidebarState::dropMessage(const QStringList &ids, const Mailbox &target) {
  enum class Action { inbox, star, spam, trash, archive };
  std::optional<Action> action;
  if (target == Mailbox::allInboxes()) action = Action::inbox;
  else if (target == Mailbox::flagged()) action = Action::star;
  else if (target == Mailbox::role(FolderRole::spam)) action = Action::spam;
  else if (target == Mailbox::role(FolderRole::trash)) action = Action::trash;
  else if (target == Mailbox::role(FolderRole::archive)) action = Action::archive;
  // Targets outside these five refuse the drop before the store is asked for anything.
  if (!action) return false;
  QList<MailMessage> messages;
  // Ids the store does not know are skipped; the drop fails only if none is found.
  for (const QString &id : ids)
    if (auto m = engine_.store().message(id.trimmed())) messages.push_back(*m);
  if (messages.isEmpty()) return false;
  switch (*action) {
    case Action::inbox:
      engine_.move(messages, FolderRole::inbox, std::nullopt, QStringLiteral("Moved to Inbox"), QStringLiteral("tray"));
      break;
    case Action::star: engine_.setFlagged(messages, true); break;
    case Action::spam:
      engine_.move(messages, FolderRole::spam, std::nullopt, QStringLiteral("Marked as spam"),
                   QStringLiteral("xmark.octagon"));
      break;
    case Action::trash: engine_.trash(messages); break;
    case Action::archive: engine_.archive(messages); break;
  }
  // Says that the action was handed to the engine, not that it has finished.
  return true;
}

void SidebarState::compose() { app_.compose(); }
void SidebarState::ask() { app_.openAsk(); }

void SidebarState::openSettings() {
  // The getter returns a callable that may be unset, hence the test before the second pair of
  // parentheses runs it.
  if (app_.openSettings()) app_.openSettings()();
}

}  // namespace quirn
