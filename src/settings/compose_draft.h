#pragma once

#include "model/mail_records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quirn {

// A message being written. Whoever opens a compose window builds one; the
// window owns it from then on.
struct ComposeDraft {
  QUuid id;
  QString accountID;
  std::optional<QString> fromEmail;
  QList<Address> to;
  QList<Address> cc;
  // Never hidden: the compose window shows its Bcc field whenever this is not
  // empty, so recipients that came with a link are always in view.
  QList<Address> bcc;
  QString subject;
  QString html;
  QString plain;
  std::optional<QString> inReplyTo;
  QStringList references;
  QList<Attachment> attachments;
  std::optional<QString> replyToMessageID;
  std::optional<QString> quotedHTML;
  std::optional<QString> quotedText;
  bool isForward = false;
  std::optional<MailMessage> draftToReplace;

  bool operator==(const ComposeDraft &) const = default;
};

// Opens a compose window for a draft: the compose part installs the handler
// at start-up; until then a draft handed here goes nowhere. GUI thread.
namespace ComposeHooks {
void setOpenComposeWindow(std::function<void(const ComposeDraft &)> handler);
void openComposeWindow(const ComposeDraft &draft);
} // namespace ComposeHooks

} // namespace quirn
