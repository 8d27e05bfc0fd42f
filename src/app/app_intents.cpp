/*
 * Carries out named requests with string arguments and answers each through the reply that came
 * with it. The dispatcher checks the argument count for the three methods that take arguments, and
 * they index the list relying on that check. Counts, searches and sends go through the shared mail
 * engine, while a new message goes to the app state as a draft. Replies are given before the
 * method returns, except an AI briefing, which is answered when its future finishes.
 */
#include "app/app_intents.h"

#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/theme/view_helpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFutureWatcher>
#include <QUuid>

namespace quirn {

namespace {

// A subject is one header line: breaks and other control characters become spaces.
QString oneLine(QString text) {
  for (QChar &c : text)
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  return text;
}

}  // namespace

// A name that is present but empty also falls back to the email, so the text is blank only when
// both are.
QString AppIntents::displayText(const Address &address) {
  return address.name && !address.name->isEmpty() ? *address.name : address.email;
}

QString AppIntents::htmlBody(const QString &body) {
  QString html = body;
  // The ampersand goes first: done later, it would escape the entities made by the other steps,
  // turning "<" into "&amp;lt;" instead of "&lt;".
  html.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"))
      .replace(QLatin1Char('"'), QLatin1String("&quot;"))
      .replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return QStringLiteral("<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px\">") + html +
         QStringLiteral("</div>");
}

void AppIntents::handle(const IntentsAdaptor::Request &request, const IntentsAdaptor::Reply &reply) {
  // Who asked, never what: the arguments are the user's mail.
  log(QStringLiteral("intent ") + request.intent + QStringLiteral(" from ") + request.caller);
  const QStringList &a = request.arguments;
  // The first two intents ignore any arguments; for the others a wrong count falls through to the
  // same failure as an unknown name.
  if (request.intent == QLatin1String("UnreadCount")) unreadCount(reply);
  else if (request.intent == QLatin1String("SummarizeUnread")) summarizeUnread(reply);
  else if (request.intent == QLatin1String("SearchMail") && a.size() == 1) searchMail(a[0], reply);
  else if (request.intent == QLatin1String("NewMessage") && a.size() == 3) newMessage(a, reply);
  else if (request.intent == QLatin1String("SendEmail") && a.size() == 4) sendEmail(a, reply);
  else reply.fail(QStringLiteral("Unknown intent."));
}

void AppIntents::unreadCount(const IntentsAdaptor::Reply &reply) {
  const Mailbox mailbox = Prefs::shared().smartInbox() ? Mailbox::important() : Mailbox::allInboxes();
  const qint64 count = MailEngine::shared().count(mailbox, true);
  reply.answer({QVariant::fromValue<qlonglong>(count), QString::number(count) + QStringLiteral(" unread.")});
}

void AppIntents::summarizeUnread(const IntentsAdaptor::Reply &reply) {
  QList<MailMessage> unread;
  // The limit applies before the filter, so the total is of unread entries among those fetched. A
  // message already seen still counts while its thread has unread mail.
  for (const MailMessage &m : MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, kSummaryMessages))
    if (m.threadUnread > 0 || !m.seen) unread << m;
  if (unread.isEmpty()) {
    const QString none = QStringLiteral("No unread mail.");
    reply.answer({none, none});
    return;
  }
  AIClient &ai = AIClient::shared();
  // Without a ready AI the answer is a plain list: with 8 unread it starts "8 unread. " and names
  // the first 5, joined by semicolons.
  if (!ai.isReady()) {
    QStringList parts;
    for (int i = 0; i < std::min<qsizetype>(5, unread.size()); ++i)
      parts << displayText(unread[i].from) + QStringLiteral(": ") + unread[i].subject;
    const QString text = QString::number(unread.size()) + QStringLiteral(" unread. ") + parts.join(QStringLiteral("; "));
    reply.answer({text, text});
    return;
  }
  // The application owns the watcher, so it outlives this call; the lambda keeps its own copy of
  // the reply for the later answer.
  auto *watcher = new QFutureWatcher<QString>(QCoreApplication::instance());
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, reply] {
    watcher->deleteLater();
    const QFuture<QString> future = watcher->future();
    try {
      // A failed briefing rethrows its exception here, so the read has to stay inside the try.
      const QString text = future.result();
      reply.answer({text, text});
    } catch (...) {
      // The AI's own failure, not the fallback: the caller shows its text.
      reply.fail(describeAIFailure(std::current_exception()));
    }
  });
  // Set only after the connection is made, so a future that has already finished is still
  // reported.
  watcher->setFuture(ai.briefing(unread));
}

void AppIntents::searchMail(const QString &query, const IntentsAdaptor::Reply &reply) {
  const QList<MailMessage> hits = MailEngine::shared().search(query);
  QStringList lines;
  for (int i = 0; i < std::min<qsizetype>(kSearchLines, hits.size()); ++i) {
    const MailMessage &m = hits[i];
    lines << displayText(m.from) + QStringLiteral(": ") + m.subject + QStringLiteral(" (") + relativeDayLabel(m.date) +
                 QStringLiteral(")");
  }
  // The number is of the lines returned, so it never exceeds kSearchLines even when the search had
  // more hits.
  const QString dialog = lines.isEmpty()
                             ? QStringLiteral("No mail matches “") + query + QStringLiteral("”.")
                             : QStringLiteral("Found %1 emails.").arg(lines.size());
  reply.answer({lines, dialog});
}

void AppIntents::newMessage(const QStringList &arguments, const IntentsAdaptor::Reply &reply) {
  AppState::shared().compose(MIMEParser::parseAddressList(arguments[0]), oneLine(arguments[1]), arguments[2]);
  reply.answer({});
}

// Only enabled accounts are considered, and none gives nullopt. The lowercased address is looked
// up in each account's list, but the caller's own spelling is returned. An empty or unmatched
// address falls back to the first enabled account and its email.
std::optional<std::pair<Account, QString>> AppIntents::sender(const QList<Account> &accounts, const QString &from) {
  QList<Account> enabled;
  for (const Account &account : accounts)
    if (account.enabled) enabled << account;
  if (enabled.isEmpty()) return std::nullopt;
  const QString key = from.toLower();
  if (!from.isEmpty())
    for (const Account &candidate : enabled)
      if (candidate.allAddresses().contains(key)) return std::pair{candidate, from};
  return std::pair{enabled.front(), enabled.front().email};
}

void AppIntents::sendEmail(const QStringList &arguments, const IntentsAdaptor::Reply &reply) {
  const QString &toText = arguments[0], &subject = arguments[1], &body = arguments[2], &from = arguments[3];
  const auto chosen = sender(AccountStore::shared().accounts(), from);
  if (!chosen) {
    reply.answer({QStringLiteral("Add an account in Quirn first.")});
    return;
  }
  // These names refer into `chosen`, which must live as long as they are used.
  const auto &[account, sendingAddress] = *chosen;

  // A line break in the To text must not reach a header of its own: an
  // address that holds one, or that no header could carry, counts as none.
  QList<Address> to;
  for (const Address &address : MIMEParser::parseAddressList(toText))
    if (MessageBuilder::isUsableAddress(address.email)) to << address;
  // A break anywhere in the text refuses the whole request, even if usable addresses were parsed.
  // Otherwise unusable ones are dropped: with one good and one bad, the mail goes to the good one
  // alone.
  if (to.isEmpty() || toText.contains(QLatin1Char('\r')) || toText.contains(QLatin1Char('\n'))) {
    reply.answer({QStringLiteral("Who should it go to?")});
    return;
  }

  MessageBuilder builder;
  builder.from = Address{account.displayName, sendingAddress};
  builder.to = to;
  builder.subject = oneLine(subject);
  builder.text = body;
  builder.html = htmlBody(body);
  builder.messageID = QStringLiteral("<") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() +
                      QStringLiteral("@quirn.local>");
  builder.date = QDateTime::currentDateTimeUtc();
  MailEngine::shared().send(account, builder, std::nullopt, false, std::nullopt);

  // Built from the filtered list, so the reply names just the recipients the message was given.
  QStringList names;
  for (const Address &address : to) names << displayText(address);
  reply.answer({QStringLiteral("Sending to ") + names.join(QStringLiteral(", ")) + QStringLiteral(".")});
}

}  // namespace quirn
