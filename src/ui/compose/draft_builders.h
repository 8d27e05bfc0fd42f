#pragma once
// Drafts built from stored messages, the outgoing message built from a
// draft, and the quick reply that sends without a window. GUI thread.

#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"
#include "settings/compose_draft.h"
#include "ui/compose/compose_context.h"

#include <QList>
#include <QString>

#include <optional>

namespace quirn {

// The Message-ID domain of a message whose From address is empty.
inline constexpr char kFallbackMessageIDDomain[] = "quirn.local";

// The sending account and the message, ready for MailEngine::send or
// MailEngine::saveDraft.
struct OutgoingMessage {
  Account account;
  MessageBuilder builder;
};

// A reply (to everyone with replyAll) to a stored message, quoting `parsed`
// when given, else the stored body. Nothing when the message's account is
// gone. Identifiers the builder would refuse are left out of In-Reply-To and
// References, so a hostile message still gets a reply that can be sent.
std::optional<ComposeDraft> replyDraft(const MailMessage &message, bool replyAll,
                                       const std::optional<ParsedMessage> &parsed,
                                       const ComposeContext &context = ComposeContext::shared());

// A forward of a stored message with `parsed`'s attachments (none without).
std::optional<ComposeDraft> forwardDraft(const MailMessage &message, const std::optional<ParsedMessage> &parsed,
                                         const ComposeContext &context = ComposeContext::shared());

// The outgoing message: `bodyHTML` is the editor's fragment (no document
// shell), wrapped with the quote; `plain` gets the quoted text;
// `inlineAttachments` (the editor's images) follow the draft's attachments.
// A fresh Message-ID and the current date. Nothing when the account is gone.
std::optional<OutgoingMessage> buildMessage(const ComposeDraft &draft, const QString &bodyHTML, const QString &plain,
                                            const QList<Attachment> &inlineAttachments,
                                            const ComposeContext &context = ComposeContext::shared());

// Answers a message with typed plain text (escaped into HTML) and the reply
// signature, quoting the cached raw message when there is one, and queues it
// through the engine's outbox with undo send. Nothing (success) or the reason
// nothing was queued: the account is gone, the reply has no recipient, or the
// builder refuses the message. The caller trims and marks the message read.
std::optional<QString> sendQuickReply(const MailMessage &message, const QString &text, bool replyAll,
                                      const ComposeContext &context = ComposeContext::shared());

}  // namespace quirn
