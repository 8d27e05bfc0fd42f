// Raw messages and bodies: the file cache, the body columns and full-text
// row, on-demand fetches and the background download after each pass.

#include "sync/account_sync.h"

#include "protocols/mail_net_error.h"
#include "protocols/mime_parser.h"
#include "protocols/text_utils.h"
#include "store/mail_store.h"

namespace quirn {

namespace {
constexpr int kSnippetCharacters = 220;
constexpr qsizetype kIndexedBodyCharacters = 20000;
constexpr int kBodyBatch = 20;
// A background body pass looks at the newest inbox and sent rows below this size.
constexpr qint64 kLoadedBodyBelow = 600000;
constexpr int kBodyCandidates = 120;
} // namespace

QString AccountSync::rawMessageURL(const QString &messageID) const { return m_cache.path(messageID); }

void AccountSync::storeBody(const MailMessage &message, const QByteArray &raw) {
  const ParsedMessage parsed = MIMEParser::read(raw);
  QString text;
  if (parsed.text)
    text = *parsed.text;
  else if (parsed.html)
    text = htmlToPlainText(*parsed.html);
  // A "plain" part that really holds HTML.
  if (looksLikeHTML(text)) text = htmlToPlainText(text);
  const QString snippet = leadingCharacters(collapseWhitespace(text), kSnippetCharacters);

  QStringList names;
  for (const Attachment &a : parsed.attachments)
    if (!a.inline_) names << a.filename;
  const QString attachmentText = !names.isEmpty() && m_attachmentText ? m_attachmentText(parsed.attachments) : QString();

  MailStore::LoadedBody body;
  body.text = text;
  body.html = parsed.html;
  body.hasAttachments = !names.isEmpty();
  body.invite = parsed.invite;
  body.snippet = snippet;
  if (!names.isEmpty()) body.attachNames = names.join('\n');
  body.fullText = text.left(kIndexedBodyCharacters) + QLatin1Char('\n') + names.join(' ') + QLatin1Char('\n') +
                  attachmentText;
  if (!m_store->storeLoadedBody(message.id, body)) logLine(QStringLiteral("sync: a body was not stored"));
}

std::optional<QByteArray> AccountSync::fetchBodyJob(ImapSession &s, const MailMessage &message) {
  const bool wasSelected = s.selected() == message.folder;
  if (!wasSelected) s.select(message.folder, false);
  std::optional<QByteArray> raw = s.fetchBody(message.uid);
  // A folder selected a while ago may not know mail that arrived since (the
  // server answers a UID it has not announced with nothing): let the server
  // catch the connection up, then ask once more.
  if (!raw && wasSelected) {
    s.noop();
    raw = s.fetchBody(message.uid);
  }
  return raw;
}

QByteArray AccountSync::fetchRawMessage(const MailMessage &message) {
  if (const std::optional<QByteArray> cached = m_cache.read(message.id)) {
    if (!message.bodyLoaded) storeBody(message, *cached);
    return *cached;
  }
  std::optional<QByteArray> raw;
  withClient(Connection::reader, [&](ImapSession &s) { raw = fetchBodyJob(s, message); });
  if (!raw) throw MailNetError::server(QStringLiteral("This message is no longer on the server."));
  m_cache.write(message.id, *raw);
  storeBody(message, *raw);
  return *raw;
}

void AccountSync::loadBody() {
  const QStringList candidates = m_store->bodiesToLoad(m_account.id, kLoadedBodyBelow, kBodyCandidates);
  int stored = 0;
  for (const QString &id : candidates) {
    {
      std::lock_guard g(m_stateMutex);
      if (m_failedBodies.contains(id)) continue;
    }
    // A requested pass goes first; the rest wait for the next pass.
    if (m_handshake.isStopped() || m_handshake.pendingPoke()) break;
    const std::optional<MailMessage> row = m_store->message(id);
    if (!row) continue;
    if (const std::optional<QByteArray> cached = m_cache.read(id)) {
      if (!row->bodyLoaded) storeBody(*row, *cached);
    } else {
      std::optional<QByteArray> raw;
      try {
        withClient(Connection::reader, [&](ImapSession &s) { raw = fetchBodyJob(s, *row); });
      } catch (...) {
        raw.reset();
      }
      if (!raw) {
        std::lock_guard g(m_stateMutex);
        m_failedBodies.insert(id);
        continue;
      }
      m_cache.write(id, *raw);
      storeBody(*row, *raw);
    }
    ++stored;
    if (stored % kBodyBatch == 0) m_host->scheduleChange();
  }
  if (stored > 0) m_host->scheduleChange();
}

void AccountSync::reindexCachedBodies(const QStringList &ids) {
  for (const QString &id : ids) {
    if (m_handshake.isStopped()) return;
    const std::optional<MailMessage> row = m_store->message(id);
    if (!row) continue;
    if (const std::optional<QByteArray> cached = m_cache.read(id)) storeBody(*row, *cached);
  }
}

} // namespace quirn
