/*
 * Passes each shortcut action straight to the engine, holding no state of its own; only move() has
 * to translate its arguments, from one target into the engine's separate role and path.
 */
#include "engine/engine_mail_actions.h"

#include "engine/mail_engine.h"

namespace quirn {

void EngineMailActions::undo() { engine_.undo(); }
void EngineMailActions::redo() { engine_.redo(); }
void EngineMailActions::archive(const QList<MailMessage> &messages) { engine_.archive(messages); }
void EngineMailActions::trash(const QList<MailMessage> &messages) { engine_.trash(messages); }
void EngineMailActions::toggleFlagged(const QList<MailMessage> &messages) { engine_.toggleFlagged(messages); }
void EngineMailActions::toggleRead(const QList<MailMessage> &messages) { engine_.toggleRead(messages); }

void EngineMailActions::setSeen(const QList<MailMessage> &messages, bool seen, bool flag) {
  engine_.setSeen(messages, seen, flag);
}

void EngineMailActions::move(const QList<MailMessage> &messages, const FolderTarget &target, const QString &toastText,
                             const QString &toastSymbol) {
  // Exactly one of the two is filled in: a target holding the path "Work/Bills" goes on as no role
  // plus that path.
  if (const FolderRole *role = std::get_if<FolderRole>(&target))
    engine_.move(messages, *role, std::nullopt, toastText, toastSymbol);
  else
    engine_.move(messages, std::nullopt, std::get<QString>(target), toastText, toastSymbol);
}

}  // namespace quirn
