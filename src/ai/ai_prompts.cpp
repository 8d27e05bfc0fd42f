// The writing prompts and the forms of mail inside them.
#include "ai/ai_client.h"

#include "ai/ai_text.h"
#include "protocols/text_utils.h"

#include <QLocale>
#include <QStringList>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace quirn {

namespace {

// Both sides hold UTF-16, so the units are copied unchanged. The length is passed because ICU's
// buffer need not end in a null.
QString fromICU(const icu::UnicodeString &s) {
  return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// The snippet stands in only when there is no body at all; a body that is present but empty stays
// empty.
QString bodyOf(const MailMessage &m) { return m.bodyText.value_or(m.snippet); }

} // namespace

QString AIClient::dateForm(const QDateTime &date) {
  // ICU hands over ownership and returns null when it can't build the format, hence the unique_ptr
  // and the fallback to Qt's own short form.
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
  if (!format) return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
  icu::UnicodeString out;
  // UDate counts milliseconds since 1970 in UTC, the same as Qt's value, so no conversion to local
  // time is needed first.
  format->format(UDate(date.toMSecsSinceEpoch()), out);
  return fromICU(out);
}

QString AIClient::languageName(const QString &languageCode) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(languageCode.toStdString(), status);
  const QString language = QString::fromLatin1(locale.getLanguage());
  // A malformed tag comes back unchanged instead of failing.
  if (U_FAILURE(status) || locale.isBogus() || language.isEmpty()) return languageCode;
  icu::UnicodeString name;
  locale.getDisplayLanguage(icu::Locale::getDefault(), name);
  // ICU echoes a code it has no name for.
  if (fromICU(name).isEmpty() || fromICU(name) == language) return languageCode;
  name.remove();
  // The first lookup only tests whether ICU knows the language. This one adds the region: in an
  // English locale "pt-BR" gives "Portuguese (Brazil)", not just "Portuguese".
  locale.getDisplayName(icu::Locale::getDefault(), name);
  return fromICU(name);
}

// Lines starting with ">" are dropped one by one, so an answer written between or below quotes
// survives. An attribution or a forwarding header ends the walk, and everything after it is lost.
QString AIClient::stripQuotedText(const QString &body) {
  QStringList kept;
  const QStringList lines = body.split(QLatin1Char('\n'));
  for (const QString &line : lines) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('>'))) continue;
    if (t.startsWith(QLatin1String("On ")) && t.endsWith(QLatin1String("wrote:"))) break;
    if (t.startsWith(QLatin1String("-----Original Message-----")) ||
        t.startsWith(QLatin1String("________________________________")))
      break;
    // "From:" can also open an ordinary sentence, so it counts as a header only below two lines
    // that are blank or start with "--". After "Hi", "" and "--" it stops the walk; as the body's
    // first line it is kept. The size test also keeps both index reads in range.
    if (t.startsWith(QLatin1String("From:")) && kept.size() >= 3) {
      auto blankOrRule = [](const QString &l) {
        const QString s = l.trimmed();
        return s.isEmpty() || s.startsWith(QLatin1String("--"));
      };
      if (blankOrRule(kept[kept.size() - 1]) && blankOrRule(kept[kept.size() - 2])) break;
    }
    kept.append(line);
  }
  return kept.join(QLatin1Char('\n')).trimmed();
}

QString AIClient::conversationTranscript(const QList<MailMessage> &messages, int budget) {
  QString out;
  // With 10 messages the loop starts at index 2; with 3 the signed difference is -5 and is raised
  // to 0.
  for (qsizetype i = std::max<qsizetype>(0, messages.size() - 8); i < messages.size(); ++i) {
    const MailMessage &m = messages[i];
    // Quotes go first because stripQuotedText needs the original line breaks, and so that quoted
    // history doesn't use up the 3000 characters.
    const QString body = leadingCharacters(collapseWhitespace(stripQuotedText(bodyOf(m))), 3000);
    out += QStringLiteral("From: ") + m.from.formatted() + QStringLiteral("\nDate: ") + dateForm(m.date) +
           QStringLiteral("\nSubject: ") + m.subject + QStringLiteral("\n\n") + body + QStringLiteral("\n\n---\n");
  }
  // Cutting from the front gives up the oldest text first. Eight full bodies come to 24000
  // characters, so a budget of 12000 may begin in the middle of a message.
  return trailingCharacters(out, std::max(0, budget));
}

AIPrompt AIClient::draftReplyPrompt(const QString &request, const QList<MailMessage> &conversation,
                                    const QString &draft) {
  QString text;
  if (!conversation.isEmpty())
    text += QStringLiteral("The conversation so far:\n") + conversationTranscript(conversation, 12000) +
            QStringLiteral("\n\n");
  // The draft is trimmed only to test for emptiness; it is sent with its own spacing.
  if (!draft.trimmed().isEmpty()) text += QStringLiteral("What the user has written so far:\n") + draft + QStringLiteral("\n\n");
  text += QStringLiteral("What to write: ") + request;
  return {QStringLiteral("Write the body of an email in the user's voice. Return only the email body: no subject "
                         "line, no explanations, no placeholders in brackets unless information is truly missing. "
                         "Match the language of the conversation. Sign off with the user's first name."),
          text, 900};
}

AIPrompt AIClient::briefingPrompt(const QList<MailMessage> &unread) {
  QStringList lines;
  // Takes the first 40 in the caller's order, without sorting.
  for (qsizetype i = 0; i < std::min<qsizetype>(40, unread.size()); ++i) {
    const MailMessage &m = unread[i];
    const QString sender = m.from.name && !m.from.name->isEmpty() ? *m.from.name : m.from.email;
    lines.append(QStringLiteral("- ") + sender + QStringLiteral(": ") + m.subject + QStringLiteral(" — ") +
                 leadingCharacters(collapseWhitespace(m.snippet), 200));
  }
  return {QStringLiteral("Give a short briefing of these unread emails: group related ones, put anything that needs "
                         "action first, one line each, starting with \"• \". Skip newsletters unless notable."),
          lines.join(QLatin1Char('\n')), 600};
}

AIPrompt AIClient::suggestRepliesPrompt(const QList<MailMessage> &conversation) {
  // The "###" asked for here is the separator splitReplies cuts at, so the two must change
  // together.
  return {QStringLiteral("Suggest three different short replies the user could send to the last email, in the "
                         "user's voice and the conversation's language. Each must be a complete reply of 1–3 "
                         "sentences. Return them separated by a line containing only ###, nothing else."),
          conversationTranscript(conversation, 12000), 500};
}

AIPrompt AIClient::translatePrompt(const QString &text, const QString &languageCode) {
  return {QStringLiteral("Translate the email into ") + languageName(languageCode) +
              QStringLiteral(". Keep the formatting. Return only the translation."),
          leadingCharacters(text, 12000), 900};
}

QStringList AIClient::splitReplies(const QString &answer) {
  QStringList out;
  for (const QString &piece : answer.split(QStringLiteral("###"))) {
    const QString t = piece.trimmed();
    // Empty pieces don't count towards the three: "###A###B" gives A and B. An answer without any
    // separator becomes a single reply.
    if (t.isEmpty()) continue;
    out.append(t);
    if (out.size() == 3) break;
  }
  return out;
}

QFuture<QString> AIClient::draftReply(const QString &request, const QList<MailMessage> &conversation,
                                      const QString &draft) {
  return complete(draftReplyPrompt(request, conversation, draft));
}

QFuture<QString> AIClient::briefing(const QList<MailMessage> &unread) { return complete(briefingPrompt(unread)); }

QFuture<QStringList> AIClient::suggestReplies(const QList<MailMessage> &conversation) {
  // A failed request skips the lambda and its exception passes on to the returned future. The
  // lambda captures nothing, so it doesn't depend on the client still existing.
  return complete(suggestRepliesPrompt(conversation)).then([](const QString &answer) { return splitReplies(answer); });
}

QFuture<QString> AIClient::translate(const QString &text, const QString &languageCode) {
  return complete(translatePrompt(text, languageCode));
}

} // namespace quirn
