/*
 * Turns stored messages into reply and forward drafts, and drafts into messages ready for the
 * engine. Both kinds of draft start from the account lookup and startDraft, then get their subject
 * and their quote. buildMessage later joins that quote to the body and fills the builder, but does
 * not check it, which is left to the caller. sendQuickReply runs the whole chain without a window.
 * Nothing is kept between calls; accounts, cache and engine come from the context. An empty result
 * means failure from the builders but success from sendQuickReply.
 */
#include "ui/compose/draft_builders.h"

#include "engine/mail_engine.h"
#include "protocols/text_utils.h"
#include "sync/raw_message_cache.h"
#include "ui/compose/body_helpers.h"
#include "ui/theme/date_styles.h"

#include <QRegularExpression>
#include <QSet>

namespace quirn {

namespace {

// The limit counts the answered message's own identifier too.
constexpr qsizetype kMaxReferences = 20;

std::optional<Account> lookUp(const ComposeContext &context, const QString &accountID) {
  // A context without a lookup function is treated like an unknown account, so callers have one
  // case to handle.
  return context.account ? context.account(accountID) : std::nullopt;
}

// Whether the builder takes the identifier in In-Reply-To or References; a
// hostile message's own Message-ID must not make the reply unsendable.
bool usableIdentifier(const QString &identifier) {
  // The sender and Message-ID are fixed, so the identifier is the only part that varies between
  // probes. check() returns the reason for a refusal, and an empty result means the identifier is
  // accepted.
  MessageBuilder probe;
  probe.from = Address{std::nullopt, QStringLiteral("probe@quirn.local")};
  probe.messageID = QStringLiteral("<probe@quirn.local>");
  probe.references = {identifier};
  return !identifier.isEmpty() && !probe.check();
}

ComposeDraft startDraft(const MailMessage &message, const Account &account) {
  ComposeDraft draft;
  draft.id = QUuid::createUuid();
  draft.accountID = account.id;
  draft.fromEmail = replyFromAddress(message, account);
  return draft;
}

}  // namespace

std::optional<ComposeDraft> replyDraft(const MailMessage &message, bool replyAll,
                                       const std::optional<ParsedMessage> &parsed, const ComposeContext &context) {
  const std::optional<Account> account = lookUp(context, message.account);
  if (!account) return std::nullopt;
  ComposeDraft draft = startDraft(message, *account);
  // The tests below lower-case the message's addresses but not these, so they match only what
  // allAddresses() gives in lower case.
  const QStringList ownList = account->allAddresses();
  const QSet<QString> own(ownList.begin(), ownList.end());

  // Answering one's own message continues to the people it went to, even when it has a Reply-To.
  // Otherwise Reply-To wins over From.
  if (own.contains(message.from.email.toLower()))
    draft.to = message.to;
  else if (!message.replyTo.isEmpty())
    draft.to = message.replyTo;
  else
    draft.to = {message.from};

  // Cc takes the original To and Cc without the user's own addresses and those already in To. For
  // a message from Ann to me and Bob with Cy in Cc, the reply goes to Ann with Bob and Cy in Cc.
  if (replyAll) {
    QSet<QString> inTo;
    for (const Address &a : draft.to) inTo.insert(a.email.toLower());
    for (const QList<Address> *list : {&message.to, &message.cc})
      for (const Address &a : *list) {
        const QString key = a.email.toLower();
        if (!own.contains(key) && !inTo.contains(key)) draft.cc.append(a);
      }
  }

  const QString &subject = message.subject;
  // The prefix is matched in any case, so "RE: Plan" stays as it is and "Plan" becomes "Re: Plan";
  // repeated replies don't stack it.
  draft.subject = subject.toLower().startsWith(QLatin1String("re:")) ? subject : QStringLiteral("Re: ") + subject;

  if (usableIdentifier(message.messageID)) draft.inReplyTo = message.messageID;
  QStringList references;
  // The answered message's identifier goes last, after its ancestors. Filtering comes before the
  // cut below, so refused identifiers take up no places.
  for (const QString &r : message.references + QStringList{message.messageID})
    if (usableIdentifier(r)) references.append(r);
  // Drops the oldest from the front: 25 references plus the message's own make 26, and the first 6
  // go.
  if (references.size() > kMaxReferences) references = references.mid(references.size() - kMaxReferences);
  draft.references = references;
  draft.replyToMessageID = message.id;

  const QString attribution = QStringLiteral("On ") +
                              formatDateTime(message.date, DateStyle::abbreviated, DateStyle::shortened) +
                              QStringLiteral(", ") + message.from.formatted() + QStringLiteral(" wrote:");
  quotedOriginalHTML(message, parsed, draft, attribution, QuoteStyle::reply);
  // A reply carries none of the message's parts, so its pictures by
  // Content-ID would point at nothing in the sent message.
  static const QRegularExpression cidImage(QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*[\"']?cid:[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
  // Has to follow quotedOriginalHTML, which sets the quote. The whole tag goes, as with <img
  // alt="x" src="cid:logo">, while pictures with other sources stay.
  if (draft.quotedHTML) draft.quotedHTML->remove(cidImage);
  return draft;
}

std::optional<ComposeDraft> forwardDraft(const MailMessage &message, const std::optional<ParsedMessage> &parsed,
                                         const ComposeContext &context) {
  const std::optional<Account> account = lookUp(context, message.account);
  if (!account) return std::nullopt;
  // No recipients, In-Reply-To or References are set from here on, so the user picks the
  // recipients and the forward is not tied to the original's thread by these headers.
  ComposeDraft draft = startDraft(message, *account);
  const QString &subject = message.subject;
  // Only "fwd:" counts as the prefix, in any case: "Fw: Plan" becomes "Fwd: Fw: Plan".
  draft.subject = subject.toLower().startsWith(QLatin1String("fwd:")) ? subject : QStringLiteral("Fwd: ") + subject;
  draft.isForward = true;
  if (parsed) draft.attachments = parsed->attachments;

  QStringList to;
  for (const Address &a : message.to) to.append(a.formatted());
  const QStringList header{
      QStringLiteral("---------- Forwarded message ---------"),
      QStringLiteral("From: ") + message.from.formatted(),
      QStringLiteral("Date: ") + formatDateTime(message.date, DateStyle::long_, DateStyle::shortened),
      QStringLiteral("Subject: ") + subject,
      QStringLiteral("To: ") + to.join(QStringLiteral(", ")),
  };
  quotedOriginalHTML(message, parsed, draft, header.join(QLatin1Char('\n')), QuoteStyle::forward);
  return draft;
}

std::optional<OutgoingMessage> buildMessage(const ComposeDraft &draft, const QString &bodyHTML, const QString &plain,
                                            const QList<Attachment> &inlineAttachments,
                                            const ComposeContext &context) {
  const std::optional<Account> account = lookUp(context, draft.accountID);
  if (!account) return std::nullopt;
  // Without a chosen sender the account's own address is used. An address that matches no alias
  // keeps the account's display name.
  const QString fromEmail = draft.fromEmail.value_or(account->email);
  QString fromName = account->displayName;
  for (const Alias &alias : account->aliases)
    if (alias.email.compare(fromEmail, Qt::CaseInsensitive) == 0) {
      fromName = alias.name;
      break;
    }

  // The body goes in as it is, so callers must pass HTML that is already escaped. The quote is
  // added after the div closes and so does not inherit its font.
  QString html = QStringLiteral(
                     "<html><head><meta charset=\"utf-8\"></head><body><div "
                     "style=\"font-family:system-ui,Helvetica,Arial,sans-serif;font-size:14px\">") +
                 bodyHTML + QStringLiteral("</div>");
  if (draft.quotedHTML) html += QStringLiteral("<br>") + *draft.quotedHTML;
  html += QStringLiteral("</body></html>");

  QString text = plain;
  // The plain alternative carries the quote as well, so readers without HTML see the same
  // conversation.
  if (draft.quotedText) text += QStringLiteral("\n\n") + *draft.quotedText;

  const QStringList parts = fromEmail.split(QLatin1Char('@'), Qt::SkipEmptyParts);
  const QString domain = parts.isEmpty() ? QString::fromLatin1(kFallbackMessageIDDomain) : parts.last();

  OutgoingMessage out{*account, {}};
  MessageBuilder &b = out.builder;
  b.from = Address{fromName, fromEmail};
  b.to = draft.to;
  b.cc = draft.cc;
  b.bcc = draft.bcc;
  b.subject = draft.subject;
  b.inReplyTo = draft.inReplyTo;
  b.references = draft.references;
  b.text = text;
  b.html = html;
  b.attachments = draft.attachments + inlineAttachments;
  // Made anew on each call, so building the same draft twice gives two messages with different
  // identifiers.
  b.messageID = QStringLiteral("<") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() +
                QStringLiteral("@") + domain + QStringLiteral(">");
  b.date = QDateTime::currentDateTimeUtc();
  return out;
}

std::optional<QString> sendQuickReply(const MailMessage &message, const QString &text, bool replyAll,
                                      const ComposeContext &context) {
  // This first draft quotes the stored body and stays in use when there is no cache or the cache
  // has no raw copy of the message.
  std::optional<ComposeDraft> draft = replyDraft(message, replyAll, std::nullopt, context);
  const std::optional<Account> account = lookUp(context, message.account);
  if (!draft || !account) return QStringLiteral("The account of this message is no longer set up.");
  if (context.rawCache)
    if (const std::optional<QByteArray> raw = context.rawCache->read(message.id))
      if (std::optional<ComposeDraft> quoted = replyDraft(message, replyAll, MIMEParser::read(*raw), context))
        draft = std::move(quoted);
  // The user's own message that went only to Bcc recipients has no one to
  // answer; the outbox would refuse it later with no word to the caller.
  if (draft->to.isEmpty() && draft->cc.isEmpty() && draft->bcc.isEmpty())
    return QStringLiteral("This message has no recipient to reply to.");

  const QString signature = signatureFor(*account, draft->fromEmail, true);
  // The typed text is escaped because buildMessage inserts it unchanged; the signature is already
  // HTML and is added afterwards without escaping.
  QString html = escapeHTMLText(text);
  QString plain = text;
  if (!signature.isEmpty()) {
    html += QStringLiteral("<br><br>") + signature;
    plain += QStringLiteral("\n\n") + htmlToPlainText(signature);
  }
  std::optional<OutgoingMessage> out = buildMessage(*draft, html, plain, {}, context);
  if (!out) return QStringLiteral("The account of this message is no longer set up.");
  // The builder is checked before the engine is called, so a refusal reaches the caller as text
  // and nothing is queued.
  if (std::optional<QString> refused = out->builder.check()) return refused;
  if (!context.engine) return QStringLiteral("Mail can't be sent right now.");
  context.engine->send(out->account, out->builder, std::nullopt, false, message);
  return std::nullopt;
}

}  // namespace quirn
