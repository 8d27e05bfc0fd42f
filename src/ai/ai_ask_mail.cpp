// Ask your mail: questions answered from the stored mail, with the messages
// sent numbered so that the answer can cite them.
#include "ai/ai_client.h"

#include "protocols/text_utils.h"
#include "store/mail_store.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quirn {

namespace {

const QSet<QString> &stopWords() {
  static const QSet<QString> words{
      "the",  "a",    "an",   "is",    "was",  "what",  "when",  "where", "who",  "did", "does",
      "do",   "my",   "me",   "i",     "to",   "from",  "of",    "in",    "on",   "for", "about",
      "any",  "with", "and",  "or",    "have", "has",   "last",  "email", "emails", "mail", "tell",
      "find", "show", "which", "how",  "much", "many",  "it",    "that",  "this"};
  return words;
}

bool isWordCharacter(const QString &cluster) {
  const char32_t c = cluster.toUcs4().value(0);
  return QChar::isLetter(c) || QChar::isNumber(c);
}

} // namespace

QStringList AIClient::searchTerms(const QString &question) {
  // Word characters are judged per user-perceived character, so a letter
  // with a combining accent stays one letter of its word.
  const QString lower = question.toLower();
  QStringList terms;
  QString word;
  int length = 0;
  auto flush = [&] {
    if (length >= 3 && !stopWords().contains(word)) terms.append(word);
    word.clear();
    length = 0;
  };
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
    const QString cluster = lower.mid(start, end - start);
    start = end;
    if (isWordCharacter(cluster)) {
      word += cluster;
      ++length;
    } else {
      flush();
    }
  }
  flush();
  return terms;
}

MailStore &AIClient::askReader() {
  if (!askReaderTried_) {
    askReaderTried_ = true;
    std::unique_ptr<MailStore> reader = store_.openReader();
    // About twice what one question's searches read.
    if (reader && reader->exec(QStringLiteral("PRAGMA cache_size=-1024"))) askReader_ = std::move(reader);
  }
  return askReader_ ? *askReader_ : store_;
}

QList<MailMessage> AIClient::askMailCandidates(const QString &question) {
  // The searches find up to 90 matches of which 25 are kept. They read only
  // ids and dates, and the kept rows are read whole after: the others'
  // bodies are neither read nor decoded.
  MailStore &store = askReader();
  QList<MailStore::SearchHit> found;
  QSet<QString> seen;
  const QStringList terms = searchTerms(question);
  for (qsizetype i = 0; i < std::min<qsizetype>(6, terms.size()); ++i)
    for (MailStore::SearchHit &hit : store.searchHits(terms[i], 15))
      if (!seen.contains(hit.id)) {
        seen.insert(hit.id);
        found.append(std::move(hit));
      }
  auto newestFirst = [](const auto &a, const auto &b) { return a.date > b.date; };
  if (found.isEmpty()) {
    QList<MailMessage> newest = store.newestInboxAndSent(25);
    std::stable_sort(newest.begin(), newest.end(), newestFirst);
    return newest;
  }
  std::stable_sort(found.begin(), found.end(), newestFirst);
  if (found.size() > 25) found.resize(25);

  QStringList ids;
  for (const MailStore::SearchHit &hit : found) ids << hit.id;
  QHash<QString, MailMessage> rows;
  for (MailMessage &m : store.messagesWithIDs(ids)) rows.insert(m.id, std::move(m));
  // A row deleted between the two reads is left out.
  QList<MailMessage> out;
  out.reserve(found.size());
  for (const MailStore::SearchHit &hit : found)
    if (auto row = rows.find(hit.id); row != rows.end()) out.append(std::move(*row));
  return out;
}

AIPrompt AIClient::askMailPrompt(const QString &question, const QList<MailMessage> &candidates) {
  QString text = QStringLiteral("Emails:\n");
  int n = 0;
  for (const MailMessage &m : candidates) {
    QStringList to;
    for (const Address &a : m.to) to.append(a.email);
    const QString body =
        leadingCharacters(collapseWhitespace(stripQuotedText(m.bodyText.value_or(m.snippet))), 900);
    text += QLatin1Char('[') + QString::number(++n) + QStringLiteral("] From: ") + m.from.formatted() +
            QStringLiteral(" To: ") + to.join(QStringLiteral(", ")) + QStringLiteral("\nDate: ") + dateForm(m.date) +
            QStringLiteral("\nSubject: ") + m.subject + QLatin1Char('\n') + body + QStringLiteral("\n\n");
  }
  text += QStringLiteral("\nQuestion: ") + question;
  return {QStringLiteral("Answer the user's question using only the emails below. Be brief and specific (dates, "
                         "amounts, names). Cite emails like [2]. If the answer isn't there, say so."),
          text, 700};
}

QFuture<AskAnswer> AIClient::askMail(const QString &question) {
  QList<MailMessage> sources = askMailCandidates(question);
  const AIPrompt prompt = askMailPrompt(question, sources);
  return complete(prompt).then([sources = std::move(sources)](const QString &answer) {
    return AskAnswer{answer, sources};
  });
}

} // namespace quirn
