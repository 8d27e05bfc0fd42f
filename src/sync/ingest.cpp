/*
 * Builds a MailMessage from the headers and attributes of one IMAP fetch. The raw header is parsed
 * once, and the result feeds the IDs, the addresses, the date and the bulk verdict, which for
 * inbox mail then decides category and tab. Nothing is stored here: what is known about a sender
 * comes in through the SenderFacts callbacks.
 */
#include "sync/ingest.h"

#include "model/classification.h"
#include "model/thread_key.h"
#include "protocols/mime_headers.h"
#include "protocols/mime_parser.h"

#include <QRegularExpression>

namespace quirn {

// Account a1, path INBOX and UID 42 give a1|INBOX|42. The folder is part of the key, so a copy in
// another folder is a separate row.
QString messageKey(const QString &accountID, const QString &path, qint64 uid) {
  return accountID + QLatin1Char('|') + path + QLatin1Char('|') + QString::number(uid);
}

QStringList messageIDs(const std::optional<QString> &text) {
  QStringList out;
  if (!text) return out;
  // Compiled once and reused. Text outside the brackets is ignored, and a token with a space
  // inside does not match: "<a@b> x <c d>" yields only <a@b>.
  static const QRegularExpression re(QStringLiteral("<[^<>\\s]+>"));
  auto it = re.globalMatch(*text);
  while (it.hasNext()) out << it.next().captured(0);
  return out;
}

// For most of these headers being present is enough; Precedence and Auto-Submitted are judged by
// their value. The sender address is the last resort.
bool isBulkMail(const MIMEHeaders &headers, const QString &senderAddress) {
  if (headers.value(u"List-Unsubscribe")) return true;
  if (headers.value(u"List-ID")) return true;
  if (headers.value(u"Feedback-ID")) return true;
  if (auto p = headers.value(u"Precedence")) {
    const QString v = p->toLower();
    if (v == QLatin1String("bulk") || v == QLatin1String("list") || v == QLatin1String("junk")) return true;
  }
  if (auto a = headers.value(u"Auto-Submitted")) {
    // The value "no" marks mail sent by a person; any other value, such as auto-replied, counts as
    // automatic.
    if (a->toLower() != QLatin1String("no")) return true;
  }
  if (headers.value(u"X-Auto-Response-Suppress")) return true;
  return isNoReplyAddress(senderAddress);
}

MailMessage makeMessage(const IMAPFetched &fetched, const QString &accountID, const QString &path,
                        FolderRole role, bool isGmail, const SenderFacts &facts, const QDateTime &now,
                        const std::function<QString(const QString &)> &decodeMailboxName) {
  const MIMEHeaders headers = MIMEHeaders::parse(fetched.header);
  MailMessage m;
  m.id = messageKey(accountID, path, fetched.uid);
  m.account = accountID;
  m.folder = path;
  m.uid = fetched.uid;

  const QStringList own = messageIDs(headers.value(u"Message-ID"));
  // The substitute is built from account, path and UID, for example <a1-INBOX-42@quirn>, so
  // fetching the same message again gives the same ID.
  m.messageID = own.isEmpty() ? QStringLiteral("<") + accountID + QLatin1Char('-') + path + QLatin1Char('-') +
                                    QString::number(fetched.uid) + QLatin1Char('@') +
                                    QLatin1String(kMessageIDDomain) + QLatin1Char('>')
                              : own.first();
  const QStringList replyTo = messageIDs(headers.value(u"In-Reply-To"));
  if (!replyTo.isEmpty()) m.inReplyTo = replyTo.first();
  m.references = messageIDs(headers.value(u"References"));
  // Gmail's own thread ID wins. Otherwise the key is derived from m as filled so far, so the IDs
  // and references must be set above this point; subject, sender and date are not set yet.
  if (fetched.gmailThreadID && !fetched.gmailThreadID->isEmpty())
    m.threadID = QStringLiteral("gm:") + *fetched.gmailThreadID;
  else
    m.threadID = headerThreadKey(m);

  if (auto s = headers.value(u"Subject")) m.subject = MIMEParser::decodeEncodedWords(*s);
  const QList<Address> from = headers.addresses(u"From");
  m.from = from.isEmpty() ? Address{std::nullopt, QStringLiteral("unknown")} : from.first();
  m.to = headers.addresses(u"To");
  m.cc = headers.addresses(u"Cc");
  m.replyTo = headers.addresses(u"Reply-To");

  std::optional<QDateTime> date = MIMEParser::parseDate(headers.value(u"Date"));
  // A Date header may run up to one day (86400 s) ahead of now. One three days ahead gives way to
  // the server's internal date, but stands if there is none.
  if (date && fetched.internalDate && *date > now.addSecs(86400)) date = fetched.internalDate;
  if (!date) date = fetched.internalDate;
  m.date = (date ? *date : now).toUTC();

  QSet<QString> flags;
  // IMAP flags are case-insensitive, so they are compared in lower case.
  for (const QString &f : fetched.flags) flags.insert(f.toLower());
  m.seen = flags.contains(QStringLiteral("\\seen"));
  m.flagged = flags.contains(QStringLiteral("\\flagged"));
  m.answered = flags.contains(QStringLiteral("\\answered"));
  // The search is case-sensitive and includes the quotes, so a file named "attachment.pdf" does
  // not match.
  m.hasAttachments = fetched.structure.contains(QStringLiteral("\"ATTACHMENT\""));

  m.isBulk = isBulkMail(headers, m.from.email);
  m.listUnsubscribe = headers.value(u"List-Unsubscribe");
  if (auto post = headers.value(u"List-Unsubscribe-Post"))
    m.listUnsubscribePost = post->toLower().contains(QStringLiteral("one-click"));

  if (role == FolderRole::inbox) {
    // A sender rule decides first. Without one, bulk mail is other unless the user has written to
    // the sender, and the rest is important. Either callback may be empty, which counts as no rule
    // or never written to.
    const std::optional<MailCategory> rule =
        facts.senderCategory ? facts.senderCategory(m.from.email) : std::nullopt;
    if (rule)
      m.category = *rule;
    else if (m.isBulk && !(facts.userWroteTo && facts.userWroteTo(m.from.email)))
      m.category = MailCategory::other;
    else
      m.category = MailCategory::important;
    // The tab does not depend on the category: bulk mail that a rule made important gets one too.
    if (m.isBulk)
      m.tab = isListDomain(m.from.email, m.subject, headers.value(u"List-ID"), m.listUnsubscribe.has_value());
  }

  if (isGmail) {
    // Labels that start with a backslash are Gmail's system labels, such as \Inbox, not the user's
    // own.
    for (const QString &label : fetched.gmailLabels)
      if (!label.startsWith(QLatin1Char('\\')))
        m.labels << (decodeMailboxName ? decodeMailboxName(label) : label);
  }
  m.size = fetched.size;
  m.folderRole = role;
  return m;
}

} // namespace quirn
