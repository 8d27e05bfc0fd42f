/*
 * Turns stored mail records and accounts into the JSON objects that tool answers are made of. The
 * full message form starts from the summary form and adds to it, so a change to the summary shows
 * in both. Nothing here keeps state; the account list is passed in to turn an account id into an
 * address.
 */
#include "mcp_server/message_form.h"

#include "mcp_server/text_form.h"

#include <QStringList>

namespace quirn {

namespace {

QString joinFormatted(const QList<Address> &list) {
  QStringList parts;
  parts.reserve(list.size());
  for (const Address &a : list) parts << a.formatted();
  return parts.join(QStringLiteral(", "));
}

// The first account with that id wins; without a match the id itself comes back, so the member is
// still filled.
QString accountEmail(const QString &accountID, const QList<Account> &accounts) {
  for (const Account &a : accounts)
    if (a.id == accountID) return a.email;
  return accountID;
}

} // namespace

QString isoDateSecond(const QDateTime &date) {
  // The Z is plain text, so the conversion to UTC has to come first: 10:05:00 at +01:00 becomes
  // 09:05:00Z.
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

QJsonObject messageJSON(const MailMessage &m, const QList<Account> &accounts) {
  return QJsonObject{
      {QStringLiteral("id"), m.id},
      {QStringLiteral("thread_id"), m.threadID},
      {QStringLiteral("account"), accountEmail(m.account, accounts)},
      {QStringLiteral("folder"), toRaw(m.folderRole)},
      {QStringLiteral("from"), m.from.formatted()},
      {QStringLiteral("to"), joinFormatted(m.to)},
      {QStringLiteral("subject"), m.subject},
      {QStringLiteral("date"), isoDateSecond(m.date)},
      {QStringLiteral("unread"), !m.seen},
      {QStringLiteral("starred"), m.flagged},
      {QStringLiteral("category"), m.category == MailCategory::important
                                       ? QStringLiteral("important")
                                       : QStringLiteral("other")},
      {QStringLiteral("snippet"), cutToCharacters(m.snippet, kSnippetCharacters)},
      {QStringLiteral("labels"), QJsonArray::fromStringList(m.labels)},
  };
}

QString messageBodyText(const MailMessage &m) {
  QString text;
  // An empty plain body counts as missing, so a message that has "" and an HTML part shows the
  // HTML.
  if (m.bodyText && !m.bodyText->isEmpty())
    text = *m.bodyText;
  else if (m.bodyHTML)
    text = htmlToText(*m.bodyHTML);
  else
    text = m.snippet;
  // Cut last, after the conversion, so that markup does not use up the limit.
  return cutToCharacters(text, kBodyCharacters);
}

QJsonObject messageWithBody(const MailMessage &m, const QList<Account> &accounts) {
  QJsonObject o = messageJSON(m, accounts);
  o.insert(QStringLiteral("cc"), joinFormatted(m.cc));
  o.insert(QStringLiteral("body"), messageBodyText(m));
  // Depends on bodyLoaded alone, not on which text was picked for the body.
  if (!m.bodyLoaded)
    o.insert(QStringLiteral("note"),
             QStringLiteral("Only a preview is stored on this Mac yet. Open the message in Quirn "
                            "to download the full text."));
  return o;
}

QJsonArray accountsJSON(const QList<Account> &accounts) {
  QJsonArray out;
  for (const Account &a : accounts) {
    QStringList aliases;
    for (const Alias &alias : a.aliases) aliases << alias.email;
    out.append(QJsonObject{
        {QStringLiteral("email"), a.email},
        {QStringLiteral("name"), a.displayName},
        {QStringLiteral("provider"), providerDisplayName(a.provider)},
        {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)},
    });
  }
  return out;
}

} // namespace quirn
