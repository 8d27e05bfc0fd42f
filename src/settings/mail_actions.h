#pragma once

#include "model/mail_records.h"

#include <QList>
#include <QString>

#include <variant>

namespace quirn {

// A folder by its role on each message's account, or one folder by path.
using FolderTarget = std::variant<FolderRole, QString>;

// The message actions of the mail engine that single keys trigger. The engine
// implements it; each action is applied locally at once, with undo and a
// toast, and reaches the server behind. GUI thread.
class MailActions {
public:
  virtual ~MailActions() = default;

  // Reverts the latest undoable action; a beep when there is none.
  virtual void undo() = 0;
  // Repeats the latest undone action.
  virtual void redo() = 0;
  virtual void archive(const QList<MailMessage> &messages) = 0;
  // Messages already in Trash are deleted for good.
  virtual void trash(const QList<MailMessage> &messages) = 0;
  // Stars all when none is starred, otherwise unstars them.
  virtual void toggleFlagged(const QList<MailMessage> &messages) = 0;
  // Read when any is unread, otherwise unread.
  virtual void toggleRead(const QList<MailMessage> &messages) = 0;
  // `flag`: also queue the seen flag for the server.
  virtual void setSeen(const QList<MailMessage> &messages, bool seen, bool flag) = 0;
  // Hides the messages at once and moves them on the server unless undone.
  virtual void move(const QList<MailMessage> &messages, const FolderTarget &target, const QString &toastText,
                    const QString &toastSymbol) = 0;
};

} // namespace quirn
