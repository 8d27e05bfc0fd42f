/*
 * Makes the palette's command list, narrows it by what is typed, and picks the mail hits that go
 * with it. commands() builds the list from the state of the moment: general commands, then those
 * for the target messages if there are any, then places, accounts and settings. filtered() keeps
 * that order and cuts the list short, so a command's position decides whether it is seen. The mail
 * side is separate: localResults() asks the engine, and serverOnlyResults() keeps the server's
 * hits from threads not yet shown.
 */
#include "ui/sidebar/command_palette.h"

#include "engine/mail_engine.h"
#include "engine/unsubscriber.h"
#include "model/mailbox.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "ui/theme/view_helpers.h"

#include <QSet>

namespace quirn {

namespace {

PaletteCommand make(const QString &title, const QString &symbol, std::optional<QString> shortcut,
                    std::function<void()> run) {
  // The id is random, so the same command gets a different one each time the list is built and
  // cannot be found again by id in a later list.
  return {QUuid::createUuid(), title, symbol, std::move(shortcut), std::move(run)};
}

}  // namespace

QList<PaletteCommand> CommandPalette::commands(const Context &context) {
  // The closures below hold app and engine by reference, so both must outlive the commands. The
  // context itself is read just while the list is built.
  AppState &app = context.app;
  MailEngine &engine = context.engine;
  QList<PaletteCommand> out;

  out << make(QStringLiteral("New Message"), QStringLiteral("square.and.pencil"), QStringLiteral("Ctrl+N"),
              [&app] { app.compose(); })
      << make(QStringLiteral("Ask Quirn"), QStringLiteral("sparkles"), QStringLiteral("Ctrl+J"),
              [&app] { app.openAsk(); })
      << make(QStringLiteral("Summarize Unread Mail"), QStringLiteral("text.append"), QStringLiteral("Ctrl+Alt+U"),
              [&app] { if (!app.showSummary()) app.setShowSummary(true); })
      << make(QStringLiteral("Mark All as Read"), QStringLiteral("checkmark.circle"), std::nullopt,
              [&app, &engine] { engine.markRead(app.mailbox()); })
      << make(QStringLiteral("Get New Mail"), QStringLiteral("arrow.clockwise"), std::nullopt,
              [&engine] { engine.refresh(true); })
      << make(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), QStringLiteral("Ctrl+Z"),
              [&engine] { engine.undo(); });

  // These targets decide which commands exist; without any, the message commands are left out.
  const QList<MailMessage> targets = app.targetMessages();
  if (!targets.isEmpty()) {
    using Action = KeyboardShortcuts::Action;
    // The shortcut text is read while building, so a changed key shows when the list is next made.
    const auto key = [&context](Action action) { return KeyboardShortcuts::key(action, context.prefs); };
    // Each action reads the targets again when it runs: the selection may
    // have moved on since the list was built.
    const auto onTargets = [&app](std::function<void(const QList<MailMessage> &)> act, bool skipEmpty) {
      // act is moved into the returned closure because the parameter itself ends with this call.
      return [&app, act = std::move(act), skipEmpty] {
        const QList<MailMessage> now = app.targetMessages();
        // Commands made with skipEmpty false pass even an empty list on to the engine.
        if (skipEmpty && now.isEmpty()) return;
        act(now);
      };
    };
    // Archive and Delete call selectNext() before the engine takes the messages, so the selection
    // moves on while they are still in place. Mark as Spam keeps the same order.
    out << make(QStringLiteral("Archive"), QStringLiteral("archivebox"), key(Action::archive),
                onTargets([&app, &engine](const QList<MailMessage> &m) { app.selectNext(m); engine.archive(m); }, true))
        << make(QStringLiteral("Delete"), QStringLiteral("trash"), QStringLiteral("Delete"),
                onTargets([&app, &engine](const QList<MailMessage> &m) { app.selectNext(m); engine.trash(m); }, true))
        << make(QStringLiteral("Snooze\u2026"), QStringLiteral("clock"), key(Action::snooze),
                onTargets([&app](const QList<MailMessage> &m) { app.setSnoozeTarget(m); }, true))
        << make(QStringLiteral("Move To\u2026"), QStringLiteral("folder"), key(Action::move),
                onTargets([&app](const QList<MailMessage> &m) { app.setMoveTarget(m); }, true))
        << make(QStringLiteral("Label\u2026"), QStringLiteral("tag"), key(Action::label),
                onTargets([&app](const QList<MailMessage> &m) { app.setLabelTarget(m); }, true))
        << make(QStringLiteral("Mark as Read / Unread"), QStringLiteral("envelope.open"), std::nullopt,
                onTargets([&engine](const QList<MailMessage> &m) { engine.toggleRead(m); }, false))
        << make(QStringLiteral("Star"), QStringLiteral("star"), std::nullopt,
                onTargets([&engine](const QList<MailMessage> &m) {
                  // One star is enough to make this an unstar: with one of three messages flagged,
                  // the flag is cleared on all three; with none flagged, it is set on all.
                  const bool anyFlagged = std::any_of(m.begin(), m.end(), [](const MailMessage &x) { return x.flagged; });
                  engine.setFlagged(m, !anyFlagged);
                }, false))
        << make(QStringLiteral("Reply"), QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("Ctrl+R"),
                [&app] { app.requestReply(AppState::ReplyKind::reply); })
        << make(QStringLiteral("Reply All"), QStringLiteral("arrowshape.turn.up.left.2"), QStringLiteral("Ctrl+Shift+R"),
                [&app] { app.requestReply(AppState::ReplyKind::replyAll); })
        << make(QStringLiteral("Forward"), QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("Ctrl+Shift+F"),
                [&app] { app.requestReply(AppState::ReplyKind::forward); })
        << make(QStringLiteral("Mark as Spam"), QStringLiteral("xmark.octagon"), std::nullopt,
                onTargets([&app, &engine](const QList<MailMessage> &m) {
                  app.selectNext(m);
                  engine.move(m, FolderRole::spam, std::nullopt, QStringLiteral("Marked as spam"),
                              QStringLiteral("xmark.octagon"));
                }, true))
        << make(QStringLiteral("Move Sender to Other"), QStringLiteral("tray.2"), std::nullopt,
                onTargets([&engine](const QList<MailMessage> &m) { engine.setSenderCategory(m, MailCategory::other); },
                          false))
        << make(QStringLiteral("Move Sender to Important"), QStringLiteral("person"), std::nullopt,
                onTargets([&engine](const QList<MailMessage> &m) {
                  engine.setSenderCategory(m, MailCategory::important);
                }, false));

    const MailMessage &first = targets.first();
    if (first.listUnsubscribe) {
      const QString who = first.from.name && !first.from.name->isEmpty() ? *first.from.name : first.from.email;
      // The message is copied into the closure, as first refers into a list that ends with this
      // function. Unlike the commands above, this one keeps to the message its title was made
      // from, even when the selection has moved on.
      out << make(QStringLiteral("Unsubscribe from ") + who, QStringLiteral("hand.raised"), std::nullopt,
                  [&engine, first] { Unsubscriber::perform(engine, first); });
    }
  }

  const QList<Mailbox> places = {
      Mailbox::brief(),       Mailbox::important(),         Mailbox::other(),
      Mailbox::allInboxes(),  Mailbox::needsReply(),        Mailbox::waitingOn(),
      Mailbox::snoozed(),     Mailbox::scheduled(),         Mailbox::flagged(),
      Mailbox::newsletters(), Mailbox::receipts(),          Mailbox::attachments(),
      Mailbox::cleanup(),     Mailbox::role(FolderRole::sent), Mailbox::role(FolderRole::drafts),
      Mailbox::role(FolderRole::archive), Mailbox::role(FolderRole::spam), Mailbox::role(FolderRole::trash)};
  for (const Mailbox &place : places)
    out << make(QStringLiteral("Go to ") + place.title(), mailboxSymbol(place), std::nullopt, [&app, place] {
      // A filter left from an earlier choice would narrow the place to one account, so it is
      // cleared before the mailbox is set.
      app.setAccountFilter(std::nullopt);
      app.setMailbox(place);
    });

  for (const Account &account : context.accounts) {
    // A nickname that is set but empty counts as none, as in AccountStrip::tooltip().
    const QString name = account.nickname && !account.nickname->isEmpty() ? *account.nickname : account.email;
    out << make(QStringLiteral("Go to ") + name, QStringLiteral("tray"), std::nullopt,
                [&app, id = account.id] { app.setMailbox(Mailbox::accountInbox(id)); });
  }

  out << make(QStringLiteral("Settings"), QStringLiteral("gearshape"), QStringLiteral("Ctrl+,"),
              [&app] { if (app.openSettings()) app.openSettings()(); })
      << make(QStringLiteral("Add Account"), QStringLiteral("person.crop.circle.badge.plus"), std::nullopt,
              [&app] { if (!app.showAddAccount()) app.setShowAddAccount(true); });
  return out;
}

// True when the title contains the query, or holds its characters in the same order with gaps
// between, whatever the case. "gnm" fits "Get New Mail" at positions 0, 4 and 8; "mng" does not,
// since no "n" follows the "m".
bool CommandPalette::matches(const QString &title, const QString &query) {
  const QString t = title.toLower();
  const QString q = query.toLower();
  if (t.contains(q)) return true;
  qsizetype from = 0;
  for (const QChar c : q) {
    // Spaces in the query need no partner, so "new msg" finds "New Message".
    if (c == u' ') continue;
    const qsizetype at = t.indexOf(c, from);
    if (at < 0) return false;
    // The search goes on after the hit, so one character cannot serve twice: "tt" does not fit
    // "Star".
    from = at + 1;
  }
  return true;
}

QList<PaletteCommand> CommandPalette::filtered(const QList<PaletteCommand> &all, const QString &query) {
  // Before anything is typed the first eight are shown: the six general commands, then Archive and
  // Delete when there are targets, else the first two places.
  if (query.isEmpty()) return all.mid(0, 8);
  QList<PaletteCommand> out;
  for (const PaletteCommand &c : all) {
    if (!matches(c.title, query)) continue;
    out.push_back(c);
    // The first six matches in list order are kept, without ranking; a closer match further down
    // is not reached.
    if (out.size() == 6) break;
  }
  return out;
}

QList<MailMessage> CommandPalette::localResults(MailEngine &engine, const QString &query) {
  // The length is tested without outer spaces, but the query goes to the engine as typed.
  if (query.trimmed().size() < 2) return {};
  return engine.search(query, 30);
}

QList<MailMessage> CommandPalette::serverOnlyResults(const QList<MailMessage> &server,
                                                     const QList<MailMessage> &local) {
  QSet<QString> shown;
  // Compared by thread, not by message: a server hit in a thread already shown is left out even if
  // that very message is not among the local ones. Two server hits from one new thread both stay.
  for (const MailMessage &m : local) shown.insert(m.threadID);
  QList<MailMessage> out;
  for (const MailMessage &m : server)
    if (!shown.contains(m.threadID)) out.push_back(m);
  return out;
}

}  // namespace quirn
