// Raw messages and bodies: the file cache, the body columns and full-text
// row, on-demand fetches and the background download after each pass.

#include "sync/account_sync.h"

#include "protocols/mail_net_error.h"
#include "protocols/mime_parser.h"
#include "protocols/text_utils.h"
#include "store/mail_store.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace quirn {

namespace {
constexpr int kSnippetCharacters = 220;
constexpr qsizetype kIndexedBodyCharacters = 20000;
constexpr int kBodyBatch = 20;
// A background body pass looks at the newest inbox and sent rows below this size.
constexpr qint64 kLoadedBodyBelow = 600000;
constexpr int kBodyCandidates = 120;
// What an early fetch may hold in memory before the download takes it.
constexpr qint64 kEarlyBodyBytes = 16 * 1024 * 1024;
// What the download's fetched batches may hold in memory while they wait for
// the store, beyond the two batches always allowed.
constexpr qint64 kQueuedBodyBytes = 16 * 1024 * 1024;
} // namespace

QString AccountSync::rawMessageURL(const QString &messageID) const { return cache_.path(messageID); }

QList<bool> AccountSync::cacheRaw(const QList<std::pair<QString, QByteArray>> &files,
                                  const std::vector<RawMessageCache::StagedFile> &staged) {
  const QList<bool> written = cache_.write(files, staged);
  if (!written.contains(false)) {
    if (!written.isEmpty()) cacheFailing_ = false;
  } else if (!cacheFailing_.exchange(true)) {
    logLine(QStringLiteral("sync: the message cache could not be written; the bodies are fetched again later"));
  }
  return written;
}

bool AccountSync::cacheRaw(const QString &messageID, const QByteArray &raw) {
  return cacheRaw({{messageID, raw}}).value(0, false);
}

namespace {

// What a raw message gives its row: the text, the snippet, the names of its
// attachments and the full-text body.
struct PreparedBody {
  MailStore::LoadedBody body;
  QList<Attachment> attachments;
  bool named = false;  // it has attachments that are not inline
};

PreparedBody prepareBody(const QByteArray &raw) {
  ParsedMessage parsed = MIMEParser::read(raw);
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

  PreparedBody p;
  MailStore::LoadedBody &body = p.body;
  body.text = text;
  body.html = parsed.html;
  body.hasAttachments = !names.isEmpty();
  body.invite = parsed.invite;
  body.snippet = snippet;
  if (!names.isEmpty()) body.attachNames = names.join('\n');
  body.fullText = text.left(kIndexedBodyCharacters) + QLatin1Char('\n') + names.join(' ') + QLatin1Char('\n');
  p.named = !names.isEmpty();
  p.attachments = std::move(parsed.attachments);
  return p;
}

} // namespace

void AccountSync::storeBody(const MailMessage &message, const QByteArray &raw, bool mayWait) {
  const PreparedBody p = prepareBody(raw);
  if (!store_->storeLoadedBody(message.id, p.body)) {
    logLine(QStringLiteral("sync: a body was not stored"));
    return;
  }
  if (p.named && attachmentText_) attachmentText_->add(message.id, p.body.fullText, p.attachments, mayWait);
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
  // The reader gets the message either way; without its file the row waits
  // for a later download.
  if (cacheRaw(message.id, *raw)) storeBody(message, *raw);
  return *raw;
}

void AccountSync::fetchEarlyBodies(EarlyBodies &early) {
  // The rows the download will pick once they are stored: the newest below
  // the size limit. A guess only; the download still picks from the store.
  QList<EarlyBodies::Seen> seen;
  {
    std::lock_guard g(early.mutex);
    seen = early.seen;
  }
  std::stable_sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.date > b.date; });
  QList<QPair<QString, QList<EarlyBodies::Seen>>> byFolder;
  qint64 bytes = 0;
  int taken = 0;
  for (const EarlyBodies::Seen &s : std::as_const(seen)) {
    if (s.size >= kLoadedBodyBelow) continue;
    if (taken == kBodyCandidates || bytes + s.size > kEarlyBodyBytes) break;
    ++taken;
    bytes += s.size;
    auto it = std::find_if(byFolder.begin(), byFolder.end(), [&](const auto &f) { return f.first == s.folder; });
    if (it == byFolder.end()) it = byFolder.insert(byFolder.end(), {s.folder, {}});
    it->second << s;
  }
  // Each batch's files are written and flushed while the next is fetched,
  // unnamed until the download names them after their rows are stored: a
  // crash, or a guess the download does not take, leaves no file behind.
  std::vector<std::future<void>> staging;
  struct WaitForStaging {
    std::vector<std::future<void>> &staging;
    ~WaitForStaging() {
      for (std::future<void> &f : staging) f.wait();
    }
  } waitForStaging{staging};
  const auto stageFiles = [this, &early](QList<std::pair<QString, QByteArray>> files) {
    const std::vector<RawMessageCache::StagedFile> staged = cache_.stageUnnamed(files);
    std::lock_guard g(early.mutex);
    for (qsizetype i = 0; i < files.size(); ++i)
      if (staged[size_t(i)]) early.files.insert(files[i].first, staged[size_t(i)]);
  };
  for (const auto &[folder, rows] : std::as_const(byFolder)) {
    for (qsizetype from = 0; from < rows.size(); from += kBodyBatch) {
      if (handshake_.isStopped() || handshake_.pendingPoke()) return;
      QHash<qint64, QString> ids;
      QList<qint64> uids;
      for (const EarlyBodies::Seen &s : rows.mid(from, kBodyBatch)) {
        ids.insert(s.uid, s.id);
        uids << s.uid;
      }
      QMap<qint64, QByteArray> got;
      try {
        withClient(Connection::reader, [&](IMAPSession &s) {
          selectUnlessSelected(s, folder);
          got = s.fetchBodies(uids);
        });
      } catch (...) {
        return;  // the download fetches what is missing its own way
      }
      QList<std::pair<QString, QByteArray>> files;
      {
        std::lock_guard g(early.mutex);
        for (auto it = got.cbegin(); it != got.cend(); ++it) {
          if (const auto id = ids.constFind(it.key()); id != ids.cend()) {
            early.bodies.insert(*id, it.value());
            files.push_back({*id, it.value()});
          }
        }
      }
      try {
        staging.push_back(std::async(std::launch::async, stageFiles, std::move(files)));
      } catch (const std::system_error &) {
        // No thread to be had: the download writes these files itself.
      }
    }
  }
}

void AccountSync::loadBody() {
  // Bodies an early fetch brought for this pass's rows, if any.
  std::shared_ptr<EarlyBodies> early;
  {
    std::lock_guard g(stateMutex_);
    early = std::exchange(earlyBodies_, nullptr);
  }
  const QStringList candidates = store_->bodiesToLoad(account_.id, kLoadedBodyBelow, kBodyCandidates);
  int stored = 0;
  const auto counted = [&] {
    ++stored;
    if (stored % kBodyBatch == 0) host_->scheduleChange();
  };
  const auto keep = [&](const MailMessage &row, const QByteArray &raw, bool fetched) {
    // A fetched body's file is written before this.
    if (fetched || !row.bodyLoaded) storeBody(row, raw, true);
    counted();
  };
  // A requested pass goes first; the rest wait for the next pass.
  const auto yielding = [&] { return handshake_.isStopped() || handshake_.pendingPoke(); };

  // The rows in one read: while the pass still writes its other folders,
  // each read waits its turn at the store.
  QHash<QString, MailMessage> rows;
  for (MailMessage &m : store_->messagesWithIDs(candidates)) rows.insert(m.id, std::move(m));
  // Rows to fetch by folder, newest first within each, so that one command
  // brings a batch: one round trip each and no SELECT between them, where a
  // message at a time made a first sync wait on the server over a hundred
  // times.
  QList<QPair<QString, QList<MailMessage>>> byFolder;
  for (const QString &id : candidates) {
    {
      std::lock_guard g(stateMutex_);
      if (failedBodies_.contains(id)) continue;
    }
    if (yielding()) break;
    const auto row = rows.constFind(id);
    if (row == rows.cend()) continue;
    if (const std::optional<QByteArray> cached = cache_.read(id)) {
      keep(*row, *cached, false);
      continue;
    }
    auto it = std::find_if(byFolder.begin(), byFolder.end(), [&](const auto &f) { return f.first == row->folder; });
    if (it == byFolder.end()) it = byFolder.insert(byFolder.end(), {row->folder, {}});
    it->second << *row;
  }

  struct Batch {
    QString folder;
    QList<MailMessage> rows;
  };
  QList<Batch> batches;
  for (const auto &[folder, rows] : byFolder)
    for (qsizetype from = 0; from < rows.size(); from += kBodyBatch)
      batches.push_back({folder, rows.mid(from, kBodyBatch)});
  // The next batch is on its way from the server while the last one is
  // written, so the disk's flushes and the server's answer overlap.
  struct Got {
    QMap<qint64, QByteArray> bodies;
    QHash<qint64, RawMessageCache::StagedFile> files;  // staged by the early fetch
  };
  const auto fetch = [this, &early](const Batch &b) {
    return std::async(std::launch::async, [this, &b, &early] {
      Got result;
      QMap<qint64, QByteArray> &got = result.bodies;
      QList<qint64> uids;
      std::shared_future<void> fetched;
      if (early) {
        std::lock_guard g(early->mutex);
        fetched = early->fetched;
      }
      if (fetched.valid()) fetched.wait();
      for (const MailMessage &m : b.rows) {
        if (early) {
          std::lock_guard g(early->mutex);
          if (const auto it = early->bodies.find(m.id); it != early->bodies.end()) {
            got.insert(m.uid, std::move(*it));
            early->bodies.erase(it);
            if (const auto file = early->files.find(m.id); file != early->files.end()) {
              result.files.insert(m.uid, std::move(*file));
              early->files.erase(file);
            }
            continue;
          }
        }
        uids << m.uid;
      }
      if (uids.isEmpty()) return result;
      try {
        QMap<qint64, QByteArray> more;
        withClient(Connection::reader, [&](IMAPSession &s) {
          selectUnlessSelected(s, b.folder);
          more = s.fetchBodies(uids);
        });
        got.insert(more);
      } catch (...) {
        // What came early is kept; the rest is tried one by one.
      }
      return result;
    });
  };
  // Two stages: a thread of its own takes each batch as it arrives and
  // writes its files (the disk's flushes), while this one parses the batches
  // before it and commits their rows. A row says its body is loaded only
  // once its file is named. Batches that queued up while a commit ran go in
  // one commit together; at most two batches, or 16 MB, wait in memory.
  struct Written {
    QList<std::pair<QString, QByteArray>> files;
    QList<MailMessage> fetched, missing;
    qint64 bytes = 0;
  };
  constexpr qsizetype kBatchesAhead = 2;
  std::mutex readyMutex;
  std::condition_variable readyChanged;
  std::deque<Written> ready;
  qint64 readyBytes = 0;
  bool writing = true;
  bool abandoned = false;  // this stage left early (a failure): the writer stops
  std::thread writer([&] {
    std::future<Got> next;
    if (!batches.isEmpty() && !yielding()) next = fetch(batches.first());
    for (qsizetype b = 0; b < batches.size() && next.valid(); ++b) {
      const Got result = next.get();
      const QMap<qint64, QByteArray> &got = result.bodies;
      {
        std::lock_guard g(readyMutex);
        if (abandoned) break;
      }
      if (b + 1 < batches.size() && !yielding()) next = fetch(batches[b + 1]);
      Written w;
      std::vector<RawMessageCache::StagedFile> staged;
      for (const MailMessage &row : batches[b].rows) {
        if (const auto hit = got.constFind(row.uid); hit != got.cend()) {
          w.files.push_back({row.id, *hit});
          staged.push_back(result.files.value(row.uid));
          w.fetched << row;
        } else {
          w.missing << row;
        }
      }
      // The batch's files reach the disk together. A row whose file failed
      // is left for a later pass; when none could be written the disk or
      // folder is failing, and the batches after it are not fetched.
      const QList<bool> written = cacheRaw(w.files, staged);
      const bool noneWritten = !w.files.isEmpty() && !written.contains(true);
      for (qsizetype i = written.size() - 1; i >= 0; --i) {
        if (written[i]) continue;
        w.files.removeAt(i);
        w.fetched.removeAt(i);
      }
      if (noneWritten) {
        // The batch may have had missing rows to fetch one at a time; they
        // wait too.
        w.missing.clear();
        next = {};
      }
      for (const auto &file : std::as_const(w.files)) w.bytes += file.second.size();
      std::unique_lock lock(readyMutex);
      readyChanged.wait(lock, [&] {
        return ready.size() < kBatchesAhead || readyBytes + w.bytes <= kQueuedBodyBytes || abandoned;
      });
      if (abandoned) break;
      readyBytes += w.bytes;
      ready.push_back(std::move(w));
      readyChanged.notify_all();
    }
    std::lock_guard g(readyMutex);
    writing = false;
    readyChanged.notify_all();
  });
  struct JoinWriter {
    std::thread &writer;
    std::mutex &mutex;
    std::condition_variable &changed;
    bool &abandoned;
    ~JoinWriter() {
      {
        std::lock_guard g(mutex);
        abandoned = true;
      }
      changed.notify_all();
      writer.join();
    }
  } joinWriter{writer, readyMutex, readyChanged, abandoned};
  for (;;) {
    Written w;
    {
      std::unique_lock lock(readyMutex);
      readyChanged.wait(lock, [&] { return !ready.empty() || !writing; });
      if (ready.empty()) break;
      w = std::move(ready.front());
      ready.pop_front();
      for (; !ready.empty(); ready.pop_front()) {
        Written &more = ready.front();
        w.files += std::move(more.files);
        w.fetched += std::move(more.fetched);
        w.missing += std::move(more.missing);
      }
      readyBytes = 0;
      readyChanged.notify_all();
    }
    const QList<MailMessage> &fetched = w.fetched;
    // The batches' rows go in one commit, parsed before it so that the store
    // is held only for the writes. Attachment text is queued after it: the
    // queue may wait for its worker, which writes to the store.
    QList<PreparedBody> prepared;
    prepared.reserve(fetched.size());
    for (const auto &file : std::as_const(w.files)) prepared << prepareBody(file.second);
    QList<std::pair<QString, const MailStore::LoadedBody *>> bodies;
    bodies.reserve(fetched.size());
    for (qsizetype i = 0; i < fetched.size(); ++i) bodies.push_back({fetched[i].id, &prepared[i].body});
    const QList<bool> written = store_->storeLoadedBodies(bodies);
    for (qsizetype i = 0; i < fetched.size(); ++i) {
      if (!written[i]) {
        logLine(QStringLiteral("sync: a body was not stored"));
      } else if (prepared[i].named && attachmentText_) {
        attachmentText_->add(fetched[i].id, prepared[i].body.fullText, prepared[i].attachments, true);
      }
      counted();
    }
    for (const MailMessage &row : std::as_const(w.missing)) {
      if (handshake_.isStopped()) break;
      // One at a time as before: the connection may first need to catch
      // up with mail that arrived after its SELECT.
      std::optional<QByteArray> raw;
      try {
        withClient(Connection::reader, [&](IMAPSession &s) { raw = fetchBodyJob(s, row); });
      } catch (...) {
        raw.reset();
      }
      if (raw) {
        if (cacheRaw(row.id, *raw)) keep(row, *raw, true);
      } else {
        std::lock_guard g(stateMutex_);
        failedBodies_.insert(row.id);
      }
    }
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
