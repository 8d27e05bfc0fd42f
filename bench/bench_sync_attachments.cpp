// Attachment text beside synchronisation, against Dovecot on loopback: 500
// inbox messages, half with a PDF. The first pass (headers and the newest
// bodies) with attachment text on and off (target: within 10 %), also taken
// in turn as pairs, and how
// long a message takes to open while the extractor reads a scanned PDF
// (target: under 200 ms).

#include "ai/attachment_text_runner.h"
#include "peers/dovecot_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace quirn;

// Fills a private Dovecot inbox with generated mail, then times the sync engine against it with
// the attachment extractor present or absent. main() sets the environment, starts the shared
// g_server and calls populate() before it runs the benchmarks, which all depend on that inbox.
// Each measured pass builds its own SyncRig from the server's account and sessions, so local state
// does not carry over between passes. The reported times are those handed to SetIterationTime(),
// in seconds.
std::unique_ptr<test::DovecotAccount> g_server;

QByteArray fixture(const char *name) {
  QFile f(QStringLiteral(QUIRN_SOURCE_DIR "/tests/fixtures/attachments/") + name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// An empty attachment gives a single-part text message and leaves attachmentName unused; otherwise
// the PDF becomes the second part of a multipart message. The short boundary is enough because
// base64 has no hyphen, so "--b" cannot occur inside the encoded data. BM_OpenWhileAScanIsRead
// finds its messages by the subject built here.
QByteArray message(int i, const char *attachmentName, const QByteArray &attachment) {
  QByteArray raw = "From: Sender <sender" + QByteArray::number(i % 50) +
                   "@example.net>\r\nTo: alice@example.org\r\nSubject: Message " + QByteArray::number(i) +
                   "\r\nMessage-ID: <m" + QByteArray::number(i) + "@example.net>\r\nMIME-Version: 1.0\r\n";
  if (attachment.isEmpty()) return raw + "Content-Type: text/plain\r\n\r\nBody of message " + QByteArray::number(i) + "\r\n";
  QByteArray encoded = attachment.toBase64();
  QByteArray lines;
  // Wraps the base64 at MIME's limit of 76 characters: 100 characters become lines of 76 and 24.
  // The last line also ends in CRLF, so the closing boundary starts on a line of its own.
  for (qsizetype at = 0; at < encoded.size(); at += 76) lines += encoded.mid(at, 76) + "\r\n";
  return raw + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nBody of message " +
         QByteArray::number(i) + "\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=" +
         attachmentName + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines + "--b--\r\n";
}

bool populate() {
  const QByteArray text = fixture("text.pdf");
  const QByteArray scan = fixture("scan.pdf");
  QJsonArray items;
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  for (int i = 0; i < 500; ++i) {
    QByteArray raw;
    // Message 0 carries the scan, odd numbers the text PDF, and the other even numbers nothing:
    // 251 messages with an attachment and 249 without.
    if (i == 0)
      raw = message(i, "scan.pdf", scan);  // the newest: its scan is read first
    else
      raw = message(i, "minutes.pdf", i % 2 ? text : QByteArray());
    QJsonObject o;
    o["folder"] = "INBOX";
    o["raw"] = QString::fromLatin1(raw);
    o["flags"] = QJsonArray();
    // Messages lie 600 seconds apart going back from now, so a higher number means older mail;
    // number 499 is 299,400 seconds old, about three and a half days.
    o["date"] = double(now - i * 600);
    items.append(o);
  }
  const QString file = QString::fromUtf8(qgetenv("QUIRN_TEST_ROOT")) + "/append.json";
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QJsonDocument(items).toJson());
  // Closing flushes the buffered JSON to disk before peer() is given the path.
  f.close();
  bool ok = false;
  g_server->peer({"append", file}, &ok);
  return ok;
}

// The first pass: headers of every folder and the prefetched newest bodies.
void BM_FirstPass(benchmark::State &state) {
  const bool extraction = state.range(0) != 0;
  for (auto _ : state) {
    test::SyncRig rig(g_server->account(), g_server->sessions(), nullptr,
                      extraction ? AttachmentTextExtractor(AttachmentTextRunner()) : AttachmentTextExtractor());
    // The clock starts once the rig exists and is read before the count and stop(), so neither
    // setup nor teardown is part of the figure.
    const auto t0 = std::chrono::steady_clock::now();
    rig.sync->syncAllFolders();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.counters["messages"] = double(rig.count("SELECT COUNT(*) FROM messages"));
    rig.sync->stop();
  }
}

// Both passes in turn, each first every other time, so that a machine whose
// speed drifts weighs on both alike: the medians and the median of the
// pairs' ratios (target: at most 1.10).
void BM_FirstPassOnAgainstOff(benchmark::State &state) {
  std::vector<double> off, on, ratios;
  const auto pass = [](bool extraction) {
    test::SyncRig rig(g_server->account(), g_server->sessions(), nullptr,
                      extraction ? AttachmentTextExtractor(AttachmentTextRunner()) : AttachmentTextExtractor());
    const auto t0 = std::chrono::steady_clock::now();
    rig.sync->syncAllFolders();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    rig.sync->stop();
    return ms;
  };
  for (auto _ : state) {
    // on.size() is the number of finished pairs: pair 0 runs off first, pair 1 on first, and so
    // on. Over 11 iterations, off goes first six times and on five times.
    const bool onFirst = on.size() % 2 == 1;
    const double first = pass(onFirst);
    const double second = pass(!onFirst);
    // Sorts the two times back by mode, whichever ran first. With off first at 800 ms and on
    // second at 880 ms, the ratio is 1.1.
    on.push_back(onFirst ? first : second);
    off.push_back(onFirst ? second : first);
    ratios.push_back(on.back() / off.back());
    state.SetIterationTime((first + second) / 1000.0);
  }
  // Takes its vector by value, so sorting leaves the caller's order alone. Eleven values give
  // index 5, the true middle; an even count gives the upper of the two middle values.
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["off_median_ms"] = median(off);
  state.counters["on_median_ms"] = median(on);
  state.counters["on_over_off"] = median(ratios);
}

// Opening a message while the extractor reads the scan of the newest one.
void BM_OpenWhileAScanIsRead(benchmark::State &state) {
  std::vector<double> opens;
  for (auto _ : state) {
    state.PauseTiming();
    test::SyncRig rig(g_server->account(), g_server->sessions(), nullptr, AttachmentTextRunner());
    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    const QString scanID = rig.text("SELECT id FROM messages WHERE subject='Message 0'");
    const QString otherID = rig.text("SELECT id FROM messages WHERE subject='Message 7'");
    rig.sync->fetchRawMessage(*rig.store->message(scanID));  // queues the scan
    // Loaded before the clock starts, so the store lookup is not counted as part of opening.
    const std::optional<MailMessage> other = rig.store->message(otherID);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    rig.sync->fetchRawMessage(*other);
    opens.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    state.SetIterationTime(opens.back() / 1000.0);
    state.PauseTiming();
    rig.sync->finishAttachmentText();
    // Counted after finishAttachmentText(), as a check on the run: 0 means that no full-text row
    // contains the word.
    state.counters["scan_indexed"] =
        double(rig.count("SELECT COUNT(*) FROM fts WHERE fts MATCH 'lighthouse'"));
    rig.sync->stop();
    // The benchmark loop stops the timer itself when it ends, so the timer has to be running again
    // by then.
    state.ResumeTiming();
  }
  std::sort(opens.begin(), opens.end());
  state.counters["median_ms"] = opens.empty() ? 0.0 : opens[opens.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir root;
  // Set before the server is created, and needed by populate(), which writes its JSON file under
  // this folder.
  qputenv("QUIRN_TEST_ROOT", root.path().toUtf8());
  qputenv("QUIRN_SOURCE_DIR", QUIRN_SOURCE_DIR);
  qputenv("QUIRN_BINARY_DIR", QUIRN_BINARY_DIR);
  qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
  g_server = std::make_unique<test::DovecotAccount>();
  if (!g_server->isRunning() || !populate()) {
    fprintf(stderr, "bench_sync_attachments: no Dovecot: %s\n", qPrintable(g_server->error()));
    return 1;
  }
  benchmark::RegisterBenchmark("first_pass_500_attachment_text_off", BM_FirstPass)->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("first_pass_500_attachment_text_on", BM_FirstPass)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("first_pass_500_on_against_off", BM_FirstPassOnAgainstOff)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("open_while_a_scan_is_read", BM_OpenWhileAScanIsRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Destroys the server while app and the temporary folder still exist; left to static
  // destruction, it would go after both.
  g_server.reset();
  return 0;
}
