// Synced mail stored in 150-message chunks into a 100,000-message store, as
// the header pipeline writes it: the upsert alone, and the upsert with the
// conversation join in the same transaction. A third of each chunk names
// nothing, a third answers a stored message with full References, a third
// answers one naming only it (the shape that splits a conversation). Time
// per chunk; the difference is what the join costs.

#include "bench/store_fixture/fixture_gen.h"
#include "model/thread_key.h"
#include "store/mail_store.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace quirn;

struct Stored {
  QString id, thread;
};

MailStore &store() {
  static std::unique_ptr<MailStore> s = [] {
    fixture::Options o;
    o.messages = 100000;
    o.accounts = 3;
    const QString db = fixture::cachedFixtureCopy("conversations-100k", "conversations-100k-work", o);
    // The indexes the application's lists add to the same file.
    MailStore::makeListIndexes(db);
    return std::make_unique<MailStore>(db);
  }();
  return *s;
}

QList<Stored> storedMessages() {
  QList<Stored> out;
  store().queryRows("SELECT message_id, thread_id FROM messages ORDER BY rowid LIMIT 5000", {},
                    [&](const MailStore::Row &r) {
                      out << Stored{r.stringAt(0).value_or(QString()), r.stringAt(1).value_or(QString())};
                    });
  return out;
}

void BM_StoreChunk(benchmark::State &state) {
  const bool join = state.range(0) != 0;
  MailStore &s = store();
  static const QList<Stored> known = storedMessages();
  static qint64 uid = 0;
  qint64 stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<MailMessage> chunk;
    for (int i = 0; i < 150; ++i) {
      MailMessage m;
      m.account = "bench";
      m.folder = "INBOX";
      m.uid = ++uid;
      m.id = "bench|INBOX|" + QString::number(uid);
      m.messageID = QString("<c%1@bench.example>").arg(uid);
      m.subject = QString("Chunk message %1").arg(uid);
      m.from = Address{QString("Sender"), "sender@bench.example"};
      m.date = fromUnixSeconds(1.9e9 + double(uid));
      m.folderRole = FolderRole::inbox;
      const Stored &parent = known[int(uid % known.size())];
      if (i % 3 == 1) {
        m.inReplyTo = parent.id;
        m.references = {parent.thread, parent.id};
      } else if (i % 3 == 2) {
        m.inReplyTo = parent.id;
      }
      m.threadID = headerThreadKey(m);
      chunk << m;
    }
    // Encoded before the write, as the header pipeline's build stage does.
    MailStore::EncodedMessages rows(chunk);
    state.ResumeTiming();
    MailStore::Transaction t(s);
    if (join) s.joinConversations(chunk, &rows);
    s.upsertMessages(rows);
    t.commit();
    stored += chunk.size();
  }
  state.SetItemsProcessed(stored);
}

}  // namespace

BENCHMARK(BM_StoreChunk)->ArgName("join")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
