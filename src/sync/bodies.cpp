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

QString AccountSync::rawMessageURL(const QString &messageID) const { return cache_.path(messageID); }

void AccountSync::storeBody(const MailMessage &message, const QByteArray &raw, bool mayWait) {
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

  MailStore::LoadedBody body;
  body.text = text;
  body.html = parsed.html;
  body.hasAttachments = !names.isEmpty();
  body.invite = parsed.invite;
  body.snippet = snippet;
  if (!names.isEmpty()) body.attachNames = names.join('\n');
  body.fullText = text.left(kIndexedBodyCharacters) + QLatin1Char('\n') + names.join(' ') + QLatin1Char('\n');
  if (!store_->storeLoadedBody(message.id, body)) {
    logLine(QStringLiteral("sync: a body was not stored"));
    return;
  }
  if (!names.isEmpty() && attachmentText_) attachmentText_->add(message.id, body.fullText, parsed.attachments, mayWait);
}

void AccountSync::finishAttachmentText() {
  if (attachmentText_) attachmentText_->finish();
}

std::optional<QByteArray> AccountSync::fetchBodyJob(IMAPSession &s, const MailMessage &message) {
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
  if (const std::optional<QByteArray> cached = cache_.read(message.id)) {
    if (!message.bodyLoaded) storeBody(message, *cached);
    return *cached;
  }
  std::optional<QByteArray> raw;
  withClient(Connection::reader, [&](IMAPSession &s) { raw = fetchBodyJob(s, message); });
  if (!raw) throw MailNetError::server(QStringLiteral("This message is no longer on the server."));
  cache_.write(message.id, *raw);
  storeBody(message, *raw);
  return *raw;
}

void AccountSync::loadBody() {
  const QStringList candidates = store_->bodiesToLoad(account_.id, kLoadedBodyBelow, kBodyCandidates);
  int stored = 0;
  for (const QString &id : candidates) {
    {
      std::lock_guard g(stateMutex_);
      if (failedBodies_.contains(id)) continue;
    }
    // A requested pass goes first; the rest wait for the next pass.
    if (handshake_.isStopped() || handshake_.pendingPoke()) break;
    const std::optional<MailMessage> row = store_->message(id);
    if (!row) continue;
    if (const std::optional<QByteArray> cached = cache_.read(id)) {
      if (!row->bodyLoaded) storeBody(*row, *cached, true);
    } else {
      std::optional<QByteArray> raw;
      try {
        withClient(Connection::reader, [&](IMAPSession &s) { raw = fetchBodyJob(s, *row); });
      } catch (...) {
        raw.reset();
      }
      if (!raw) {
        std::lock_guard g(stateMutex_);
        failedBodies_.insert(id);
        continue;
      }
      cache_.write(id, *raw);
      storeBody(*row, *raw, true);
    }
    ++stored;
    if (stored % kBodyBatch == 0) host_->scheduleChange();
  }
  if (stored > 0) host_->scheduleChange();
}

void AccountSync::reindexCachedBodies(const QStringList &ids) {
  for (const QString &id : ids) {
    if (handshake_.isStopped()) return;
    const std::optional<MailMessage> row = store_->message(id);
    if (!row) continue;
    if (const std::optional<QByteArray> cached = cache_.read(id)) storeBody(*row, *cached, true);
  }
}

} // namespace quirn
