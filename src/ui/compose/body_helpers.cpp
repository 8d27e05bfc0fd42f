#include "ui/compose/body_helpers.h"

#include <QSet>

namespace quirn {

QString escapeHTMLText(const QString &text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

QString signatureFor(const Account &account, const std::optional<QString> &fromEmail, bool isReply) {
  if (fromEmail) {
    const QString wanted = fromEmail->toLower();
    for (const Alias &alias : account.aliases) {
      if (alias.email.toLower() != wanted) continue;
      if (alias.signatureHTML && !alias.signatureHTML->isEmpty()) return *alias.signatureHTML;
      break;
    }
  }
  if (isReply && account.replySignatureHTML) return *account.replySignatureHTML;
  return account.signatureHTML;
}

QString replyFromAddress(const MailMessage &message, const Account &account) {
  const QStringList own = account.allAddresses();
  const QSet<QString> ownSet(own.begin(), own.end());
  for (const QList<Address> *list : {&message.to, &message.cc})
    for (const Address &a : *list)
      if (ownSet.contains(a.email.toLower())) return a.email;
  return account.email;
}

QStringView htmlBodyContentView(QStringView html) {
  const qsizetype start = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
  if (start < 0) return html;
  const qsizetype close = html.indexOf(QLatin1Char('>'), start);
  if (close < 0) return html;
  const QStringView rest = html.mid(close + 1);
  const qsizetype end = rest.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
  return end < 0 ? rest : rest.left(end);
}

QString htmlBodyContent(const QString &html) {
  const QStringView inside = htmlBodyContentView(html);
  return inside.size() == html.size() ? html : inside.toString();
}

void quotedOriginalHTML(const MailMessage &message, const std::optional<ParsedMessage> &parsed, ComposeDraft &draft,
                        const QString &header, QuoteStyle style) {
  std::optional<QString> htmlSource = parsed && parsed->html ? parsed->html : message.bodyHTML;
  const QString textSource = parsed && parsed->text ? *parsed->text : message.bodyText.value_or(message.snippet);
  const QString body = htmlSource ? htmlBodyContent(*htmlSource) : escapeHTMLText(textSource);
  const QString escapedHeader = escapeHTMLText(header);
  if (style == QuoteStyle::reply) {
    draft.quotedHTML = QStringLiteral("<div class=\"mr-quote\">") + escapedHeader +
                       QStringLiteral("<br><blockquote style=\"margin:0 0 0 .8ex;border-left:1px solid "
                                      "#ccc;padding-left:1ex\">") +
                       body + QStringLiteral("</blockquote></div>");
    QStringList lines = textSource.split(QLatin1Char('\n'));
    for (QString &line : lines) line.prepend(QStringLiteral("> "));
    draft.quotedText = header + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
  } else {
    draft.quotedHTML =
        QStringLiteral("<div class=\"mr-quote\">") + escapedHeader + QStringLiteral("<br><br>") + body + QStringLiteral("</div>");
    draft.quotedText = header + QLatin1Char('\n') + textSource;
  }
}

QString expandTemplatePlaceholders(const QString &text, const std::optional<Address> &recipient,
                                   const std::optional<Account> &account) {
  QString out = text;
  const QString firstName = recipient ? shortName(recipient->name, recipient->email) : QString();
  const QString name =
      recipient ? (recipient->name && !recipient->name->isEmpty() ? *recipient->name : recipient->email) : QString();
  QString myName, myFullName;
  if (account) {
    myFullName = account->displayName;
    const QStringList words = account->displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty()) myName = words.first();
  }
  out.replace(QLatin1String("{first_name}"), firstName);
  out.replace(QLatin1String("{name}"), name);
  out.replace(QLatin1String("{my_name}"), myName);
  out.replace(QLatin1String("{my_full_name}"), myFullName);
  return out;
}

}  // namespace quirn
