#pragma once
// The engine as the single-key shortcuts see it.

#include "settings/mail_actions.h"

namespace quirn {

class MailEngine;

class EngineMailActions : public MailActions {
 public:
  explicit EngineMailActions(MailEngine &engine) : engine_(engine) {}

  void undo() override;
  void redo() override;
  void archive(const QList<MailMessage> &messages) override;
  void trash(const QList<MailMessage> &messages) override;
  void toggleFlagged(const QList<MailMessage> &messages) override;
  void toggleRead(const QList<MailMessage> &messages) override;
  // `flag` is the engine's undoable: an undoable change is also the one that
  // the shortcuts mean to send to the server (every change is).
  void setSeen(const QList<MailMessage> &messages, bool seen, bool flag) override;
  void move(const QList<MailMessage> &messages, const FolderTarget &target, const QString &toastText,
            const QString &toastSymbol) override;

 private:
  MailEngine &engine_;
};

}  // namespace quirn
