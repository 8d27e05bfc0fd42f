#include "mcp_server/mcp_tools.h"

#include "mcp_server/message_form.h"
#include "model/label_name.h"
#include "store/mailbox_queries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace quirn {

namespace {

const QString kNoMessage = QStringLiteral("No message with that id.");

double systemNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Answers of the read tools: pretty-printed with keys sorted (QJsonObject keeps
// them sorted); the line breaks stay, the reply framing escapes them.
ToolAnswer jsonAnswer(const QJsonDocument &doc) {
  QByteArray text = doc.toJson(QJsonDocument::Indented);
  if (text.isEmpty()) return {QStringLiteral("{}"), false};
  if (text.endsWith('\n')) text.chop(1);
  return {QString::fromUtf8(text), false};
}

std::optional<QString> stringArg(const QJsonObject &args, const char *name) {
  const QJsonValue v = args.value(QLatin1String(name));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QString joinFormatted(const QList<Address> &list) {
  QStringList parts;
  for (const Address &a : list) parts << a.formatted();
  return parts.join(QStringLiteral(", "));
}

} // namespace

int readLimit(const QJsonObject &arguments) {
  const QJsonValue v = arguments.value(QStringLiteral("limit"));
  if (!v.isDouble()) return kDefaultLimit;
  const double d = v.toDouble();
  // Only whole numbers count; the clamp happens in floating point so that no
  // value overflows on the way to an int.
  if (!std::isfinite(d) || d != std::floor(d)) return kDefaultLimit;
  return int(std::clamp(d, 0.0, double(kMaxLimit)));
}

QString labelRefusal() {
  return labelNameProblem(QStringLiteral(",")).value_or(QString());
}

QString queueFailure() {
  return QStringLiteral("Could not queue the request: Quirn's mail database did not accept it. "
                        "Nothing was changed; try again later.");
}

MCPTools::MCPTools(MailStore &store, QList<Account> accounts, Clock now)
    : store_(store), accounts_(std::move(accounts)), now_(now ? std::move(now) : Clock(systemNow)) {}

ToolAnswer MCPTools::callTool(const QString &name, const QJsonObject &args) {
  using Handler = ToolAnswer (MCPTools::*)(const QJsonObject &);
  static const std::pair<const char *, Handler> tools[] = {
      {"search_mail", &MCPTools::searchMail},     {"list_unread", &MCPTools::listUnread},
      {"list_recent", &MCPTools::listRecent},     {"needs_reply", &MCPTools::needsReply},
      {"read_message", &MCPTools::readMessage},   {"read_thread", &MCPTools::readThread},
      {"list_accounts", &MCPTools::listAccounts}, {"draft_reply", &MCPTools::draftReply},
      {"draft_email", &MCPTools::draftEmail},
  };
  for (const auto &[toolName, handler] : tools)
    if (name == QLatin1String(toolName)) return (this->*handler)(args);
  for (const char *kind : {"archive", "mark_read", "label"})
    if (name == QLatin1String(kind)) return messageRequest(name, args);
  return {QStringLiteral("Unknown tool ") + name + u'.', true};
}

ToolAnswer MCPTools::summaries(const QList<MailMessage> &messages) const {
  QJsonArray out;
  for (const MailMessage &m : messages) out.append(messageJSON(m, accounts_));
  return jsonAnswer(QJsonDocument(out));
}

ToolAnswer MCPTools::searchMail(const QJsonObject &args) {
  const QString query = stringArg(args, "query").value_or(QString());
  const int limit = readLimit(args);
  QList<MailMessage> kept;
  // A page a little longer than the answer usually holds enough
  // conversations; only when it does not are all the hits read, which gives
  // the same answer as reading them at once.
  for (int read : {std::min(kSearchHits, limit + limit / 2 + 8), kSearchHits}) {
    kept.clear();
    QSet<QString> threads;
    const QList<MailMessage> hits = store_.searchSummaries(query, read);
    for (const MailMessage &m : hits) {
      if (kept.size() >= limit) break;
      if (threads.contains(m.threadID)) continue;
      threads.insert(m.threadID);
      kept.append(m);
    }
    if (kept.size() >= limit || hits.size() < read || read == kSearchHits) break;
  }
  return summaries(kept);
}

ToolAnswer MCPTools::listUnread(const QJsonObject &args) {
  const QJsonValue importantOnly = args.value(QStringLiteral("important_only"));
  const bool important = !(importantOnly.isBool() && !importantOnly.toBool());
  return summaries(store_.threads(MailboxQueries::inboxCondition(true, important), {}, readLimit(args)));
}

ToolAnswer MCPTools::listRecent(const QJsonObject &args) {
  return summaries(store_.threads(MailboxQueries::inboxCondition(false, false), {}, readLimit(args)));
}

MCPTools::Condition MCPTools::needsReplyCondition(double now) const {
  // Every value is bound: the addresses come from the account file and the
  // cut-off from the clock, and neither belongs in SQL text.
  QStringList own;
  for (const Account &a : accounts_) own << a.allAddresses();
  const SQLFilter f = MailboxQueries::needsReplyFilter(now - kNeedsReplyWindowSeconds, own);
  return Condition{f.sql, f.values};
}

ToolAnswer MCPTools::needsReply(const QJsonObject &args) {
  const Condition c = needsReplyCondition(now_());
  return summaries(store_.threads(c.sql, c.values, readLimit(args)));
}

ToolAnswer MCPTools::readMessage(const QJsonObject &args) {
  const std::optional<QString> id = stringArg(args, "id");
  if (!id) return {kNoMessage, true};
  const std::optional<MailMessage> m = store_.message(*id);
  if (!m) return {kNoMessage, true};
  return jsonAnswer(QJsonDocument(messageWithBody(*m, accounts_)));
}

ToolAnswer MCPTools::readThread(const QJsonObject &args) {
  const std::optional<QString> id = stringArg(args, "id");
  if (!id) return {QStringLiteral("Missing id."), true};
  // A message id leads to its conversation; anything else is taken as the
  // conversation key itself.
  const std::optional<MailMessage> m = store_.message(*id);
  const QList<MailMessage> conversation = store_.thread(m ? m->threadID : *id);
  if (conversation.isEmpty()) return {QStringLiteral("No conversation with that id."), true};
  QJsonArray out;
  for (const MailMessage &message : conversation) out.append(messageWithBody(message, accounts_));
  return jsonAnswer(QJsonDocument(out));
}

ToolAnswer MCPTools::listAccounts(const QJsonObject &) {
  return jsonAnswer(QJsonDocument(accountsJSON(accounts_)));
}

QStringList MCPTools::ownAddresses(const QString &accountID) const {
  for (const Account &a : accounts_)
    if (a.id == accountID) return a.allAddresses();
  return {};
}

ToolAnswer MCPTools::queued(const QString &kind, const QMap<QString, QString> &payload, bool draft) {
  const std::optional<qint64> number = store_.enqueueRequest(kind, payload);
  // Saying "queued" for a row that was never written would lose the request
  // silently; the client can retry on an error.
  if (!number) return {queueFailure(), true};
  if (draft)
    return {QStringLiteral("Draft queued (#%1). Quirn saves it to Drafts within a minute; the user "
                           "reviews and sends it.")
                .arg(*number),
            false};
  return {QString::fromUtf8("Request queued (#%1). Quirn applies it if the user has allowed AI "
                            "apps to change mail (Settings \u203a AI).")
              .arg(*number),
          false};
}

ToolAnswer MCPTools::draftReply(const QJsonObject &args) {
  const QString need = QStringLiteral("Need id and body.");
  const std::optional<QString> id = stringArg(args, "id");
  const std::optional<QString> body = stringArg(args, "body");
  if (!id || !body) return {need, true};
  const std::optional<MailMessage> m = store_.message(*id);
  if (!m) return {need, true};

  const QStringList own = ownAddresses(m->account);
  QList<Address> recipients = m->replyTo.isEmpty() ? QList<Address>{m->from} : m->replyTo;
  // A reply to the user's own message goes to the people it was sent to.
  if (own.contains(m->from.email.toLower())) recipients = m->to;

  QList<Address> copies;
  const QJsonValue replyAll = args.value(QStringLiteral("reply_all"));
  if (replyAll.isBool() && replyAll.toBool()) {
    for (const Address &a : m->to + m->cc) {
      if (own.contains(a.email.toLower()) || recipients.contains(a)) continue;
      copies.append(a);
    }
  }
  const QString subject = m->subject.toLower().startsWith(QLatin1String("re:"))
                              ? m->subject
                              : QStringLiteral("Re: ") + m->subject;
  return queued(QStringLiteral("draft"),
                {{QStringLiteral("reply_to_id"), m->id},
                 {QStringLiteral("to"), joinFormatted(recipients)},
                 {QStringLiteral("cc"), joinFormatted(copies)},
                 {QStringLiteral("subject"), subject},
                 {QStringLiteral("body"), *body}},
                true);
}

ToolAnswer MCPTools::draftEmail(const QJsonObject &args) {
  QMap<QString, QString> payload;
  for (const char *member : {"to", "cc", "subject", "body", "from"})
    payload.insert(QLatin1String(member), stringArg(args, member).value_or(QString()));
  return queued(QStringLiteral("draft"), payload, true);
}

ToolAnswer MCPTools::messageRequest(const QString &kind, const QJsonObject &args) {
  const std::optional<QString> id = stringArg(args, "id");
  if (!id || !store_.message(*id)) return {kNoMessage, true};
  QMap<QString, QString> payload{{QStringLiteral("id"), *id}};
  if (kind == QLatin1String("label")) {
    if (const std::optional<QString> label = stringArg(args, "label")) {
      // Refused here already, so the AI hears why: a comma would make two
      // labels, a line break would break the stored list and the command the
      // application sends, and a system label would trash or move the mail.
      if (const std::optional<QString> problem = labelNameProblem(*label)) return {*problem, true};
      payload.insert(QStringLiteral("label"), *label);
    }
  }
  return queued(kind, payload, false);
}

} // namespace quirn
