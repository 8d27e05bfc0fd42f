/*
 * Carries out the menu's commands by passing them on to the app state, the engine and the
 * preferences. Commands on mail ask the app state for its target messages at the moment they run.
 * Some then act through the engine at once; others only set a target or a draft in the app state.
 * The object also caches the account titles and whether the user is typing, so that its signals go
 * out only on a real change.
 */
#include "ui/list/mail_commands.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "integration/update_checker.h"
#include "platform/status_bar.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "ui/list/list_logic.h"

#include <QGuiApplication>

#include <algorithm>

namespace quirn {

// Keeps references to the app state, engine and preferences without owning them, so they must
// outlive this object. The update check and quit are held as callables, which their commands test
// before calling.
MailCommands::MailCommands(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent)
    : QObject(parent), app_(app), engine_(engine), prefs_(prefs),
      checkForUpdates_([] { UpdateChecker::shared().check(true); }),
      quit_([] { emit StatusBar::shared().quitRequested(); }) {
  // The menu is built again only for a change of its titles, not for each
  // key typed in a signature.
  titles_ = accountTitles();
  connect(&AccountStore::shared(), &AccountStore::accountsChanged, this, [this] {
    QStringList titles = accountTitles();
    if (titles == titles_) return;
    titles_ = std::move(titles);
    emit accountsChanged();
  });
  connect(&prefs_, &Prefs::layoutChanged, this, &MailCommands::layoutChanged);
  // Focus often moves between objects that are alike in this respect, so the signal goes out only
  // when the typing state flips.
  connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, [this] {
    const bool now = KeyboardShortcuts::isTyping();
    if (now == typing_) return;
    typing_ = now;
    emit typingChanged();
  });
}

// Goes through the accounts in stored order and stops at kAccountItems, so a title's position is
// the index showAccount() expects. An empty nickname counts as none and gives way to the address.
QStringList MailCommands::accountTitles() const {
  QStringList out;
  for (const Account &a : AccountStore::shared().accounts()) {
    if (out.size() == kAccountItems) break;
    out << (a.nickname && !a.nickname->isEmpty() ? *a.nickname : a.email);
  }
  return out;
}

int MailCommands::layout() const { return int(prefs_.layout()); }

void MailCommands::setLayout(int layout) {
  // The range is checked before the cast, so a number outside the enum never reaches the
  // preferences.
  if (layout < int(MailLayout::panels) || layout > int(MailLayout::today)) return;
  prefs_.setLayout(MailLayout(layout));
}

void MailCommands::checkForUpdates() {
  if (checkForUpdates_) checkForUpdates_();
}

void MailCommands::openSettings() {
  // The first call fetches the handler to test that it is set, the second fetches it again and
  // runs it.
  if (app_.openSettings()) app_.openSettings()();
}

void MailCommands::quit() {
  if (quit_) quit_();
}

void MailCommands::newMessage() { app_.compose(); }
void MailCommands::showPalette() { app_.setShowPalette(true); }
void MailCommands::openAsk() { app_.openAsk(); }

void MailCommands::addAccount() {
  app_.setShowAddAccount(true);
  app_.showMainWindow();
}

void MailCommands::getNewMail() { engine_.refresh(true); }

void MailCommands::reply() { app_.requestReply(AppState::ReplyKind::reply); }
void MailCommands::replyAll() { app_.requestReply(AppState::ReplyKind::replyAll); }
void MailCommands::forward() { app_.requestReply(AppState::ReplyKind::forward); }

void MailCommands::openInNewWindow() {
  const auto m = app_.currentMessage();
  // Needs both a current message and a handler; lacking either, the command does nothing.
  if (m && app_.openThreadWindow()) app_.openThreadWindow()(m->threadID);
}

void MailCommands::blockSender() { engine_.blockSenders(app_.targetMessages()); }

void MailCommands::createRule() {
  const QList<MailMessage> targets = app_.targetMessages();
  // Only fills in a draft from the first target; no rule is stored here.
  if (!targets.isEmpty()) app_.setRuleDraft(ListLogic::ruleForSender(targets.first()));
}

void MailCommands::archive() {
  // The targets are read once and held, because selectNext() moves the selection on and a later
  // read could give other messages. The selection moves before the engine takes the messages away.
  // trash() and markAsSpam() keep the same order.
  const QList<MailMessage> targets = app_.targetMessages();
  if (targets.isEmpty()) return;
  app_.selectNext(targets);
  engine_.archive(targets);
}

void MailCommands::trash() {
  const QList<MailMessage> targets = app_.targetMessages();
  if (targets.isEmpty()) return;
  app_.selectNext(targets);
  engine_.trash(targets);
}

void MailCommands::markAsSpam() {
  const QList<MailMessage> targets = app_.targetMessages();
  if (targets.isEmpty()) return;
  app_.selectNext(targets);
  // The destination is given by role, not by path, together with the notice text and a symbol
  // name.
  engine_.move(targets, FolderRole::spam, std::nullopt, QStringLiteral("Marked as spam"),
               QStringLiteral("xmark.octagon"));
}

void MailCommands::moveTo() {
  const QList<MailMessage> targets = app_.targetMessages();
  // Nothing moves yet: this hands the targets to the app state, and without targets it leaves the
  // state alone. label() and snooze() work the same way.
  if (!targets.isEmpty()) app_.setMoveTarget(targets);
}

void MailCommands::label() {
  const QList<MailMessage> targets = app_.targetMessages();
  if (!targets.isEmpty()) app_.setLabelTarget(targets);
}

void MailCommands::toggleRead() { engine_.toggleRead(app_.targetMessages()); }

void MailCommands::star() {
  const QList<MailMessage> targets = app_.targetMessages();
  const bool anyStarred = std::any_of(targets.begin(), targets.end(), [](const MailMessage &m) { return m.flagged; });
  // All targets end up alike: if one of three is starred, all three are unstarred, and only with
  // none starred are they all starred.
  engine_.setFlagged(targets, !anyStarred);
}

void MailCommands::snooze() {
  const QList<MailMessage> targets = app_.targetMessages();
  if (!targets.isEmpty()) app_.setSnoozeTarget(targets);
}

void MailCommands::summarize() { app_.setShowSummary(true); }
void MailCommands::markAllAsRead() { engine_.markRead(app_.mailbox()); }

void MailCommands::showInbox() {
  const Mailbox inbox = prefs_.smartInbox() ? Mailbox::important() : Mailbox::allInboxes();
  // Setting the mailbox is skipped when it is already shown, so repeating the command changes
  // nothing.
  if (!(app_.mailbox() == inbox)) app_.setMailbox(inbox);
}

void MailCommands::showAllInboxes() {
  // Clears the account filter, then leaves the mailbox to showInbox(): with the smart inbox on,
  // that is Important across all accounts, not the All Inboxes view.
  app_.setAccountFilter(std::nullopt);
  showInbox();
}

void MailCommands::showAccount(int index) {
  const QList<Account> &accounts = AccountStore::shared().accounts();
  // The limit is the smaller of kAccountItems and the number of accounts, so an index from a menu
  // built before an account was removed cannot run past the list.
  if (index < 0 || index >= std::min<int>(kAccountItems, int(accounts.size()))) return;
  app_.setAccountFilter(accounts[index].id);
  showInbox();
}

}  // namespace quirn
