#pragma once
// The command palette's vocabulary and its search: the everyday actions,
// built afresh from the selection, the mailbox and the accounts each time
// the palette works out its rows, and how typed text picks among them and
// among the mail found locally and on the servers. GUI thread only.

#include "model/account.h"
#include "model/mail_records.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quirn {

class AppState;
class MailEngine;
class Prefs;

struct PaletteCommand {
  QUuid id;  // fresh for every build; tells rows apart, nothing more
  QString title;
  QString symbol;
  std::optional<QString> shortcut;  // shown only; the palette binds no key
  std::function<void()> run;
};

namespace CommandPalette {

struct Context {
  AppState &app;
  MailEngine &engine;
  const Prefs &prefs;
  QList<Account> accounts;  // stored order, enabled or not
};

// The whole list, in its fixed order of groups.
QList<PaletteCommand> commands(const Context &context);
// A case-blind substring, else the query's characters (spaces skipped) in
// order through the title.
bool matches(const QString &title, const QString &query);
// The first 8 for an empty query, else the first 6 that match.
QList<PaletteCommand> filtered(const QList<PaletteCommand> &all, const QString &query);
// The store's answer for two or more characters, at most 30.
QList<MailMessage> localResults(MailEngine &engine, const QString &query);
// Server messages whose conversation the local list does not already show.
QList<MailMessage> serverOnlyResults(const QList<MailMessage> &server, const QList<MailMessage> &local);
// The text a server search waits for: fewer than this trimmed, none starts.
inline constexpr int kServerMinimum = 3;
inline constexpr int kServerPauseMs = 650;

}  // namespace CommandPalette

}  // namespace quirn
