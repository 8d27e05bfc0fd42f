// IMAP client figures on loopback against a real Dovecot:
// - the header fetch of 2,000 messages in chunks of 150, ours and the same
//   UID FETCH commands from Python's imaplib, with their ratio;
// - fetchBody of a 25 MB message, with the peak memory it took;
// - response parsing throughput on a recorded FETCH stream.
#include "protocols/imap_client.h"
#include "protocols/imap_response_reader.h"

#include "peers/dovecot_server.h"
#include "peers/python_peer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>

#include <malloc.h>

// Heap accounting for the memory figure: this program's malloc family counts
// the bytes in use and their high-water mark. Sanitizer builds keep their own
// allocator and report no figure.
#if !defined(__SANITIZE_ADDRESS__)
#define QUIRN_COUNT_HEAP 1
extern "C" {
// glibc's own entry points behind the public names. The replacements below must forward to these,
// because calling malloc or free from inside them would recurse without end.
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_realloc(void *, size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_memalign(size_t, size_t);
}
namespace {
// Counting runs only while a figure is taken; the peak is then the highest
// net growth over the start of that window.
std::atomic<bool> g_heapCounting{false};
std::atomic<long long> g_heapNow{0}, g_heapPeak{0};
// Takes the block's usable size rather than the size asked for, since free is given no size and
// must later subtract the same figure. A null pointer from a failed allocation adds nothing.
void heapAdd(void *p) {
  if (!p || !g_heapCounting.load(std::memory_order_relaxed)) return;
  const long long now = g_heapNow += (long long)malloc_usable_size(p);
  long long peak = g_heapPeak.load();
  // A failed exchange reloads peak, so the loop ends once either this thread or another has stored
  // a value at least as high. With now at 150 and peak at 100, another thread storing 180 makes
  // the exchange fail, peak becomes 180 and the loop stops.
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}
void heapSub(void *p) {
  if (p && g_heapCounting.load(std::memory_order_relaxed)) g_heapNow -= (long long)malloc_usable_size(p);
}
} // namespace
extern "C" {
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  heapAdd(p);
  return p;
}
void free(void *p) {
  // The size has to be read while the block is still allocated, so the subtraction comes before
  // the release.
  heapSub(p);
  __libc_free(p);
}
void *calloc(size_t a, size_t b) {
  void *p = __libc_calloc(a, b);
  heapAdd(p);
  return p;
}
// The old size is read first because p may no longer be valid after the call. It is subtracted
// only when the block was replaced or released: a failed realloc returns null and leaves the old
// block in use. Growing a block from 1,000 to 3,000 usable bytes therefore moves the count by
// 2,000.
void *realloc(void *p, size_t n) {
  const bool counting = g_heapCounting.load(std::memory_order_relaxed);
  const long long old = p && counting ? (long long)malloc_usable_size(p) : 0;
  void *q = __libc_realloc(p, n);
  if (counting && (q || n == 0)) g_heapNow -= old;
  heapAdd(q);
  return q;
}
void *memalign(size_t a, size_t n) {
  void *p = __libc_memalign(a, n);
  heapAdd(p);
  return p;
}
void *aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
// The count is taken inside memalign, so nothing is added here. Callers learn of a failure from
// the nonzero return value.
int posix_memalign(void **out, size_t a, size_t n) {
  *out = memalign(a, n);
  return *out ? 0 : 12;
}
}
#endif

using namespace quirn;
using namespace quirn::test;

namespace {

constexpr int kMessages = 2000;
// 2,000 messages make 14 requests: 13 full chunks (1,950 messages) and a last one of 50.
constexpr int kChunk = 150;
const QString kUser = "bench";
const QString kPassword = "bench-pw";

// Not owned: it points at the server object in main and must be set before the first call of
// account().
DovecotServer *g_server = nullptr;
// Seconds and run counts add up over all calls of a benchmark function, as the library may call it
// more than once. main divides one by the other for the mean.
double g_oursSeconds = 0, g_pySeconds = 0;
int g_oursRuns = 0, g_pyRuns = 0;

IMAPAccount account() {
  IMAPAccount a;
  a.host = g_server->host();
  a.port = g_server->imapsPort();
  a.security = MailSecurity::tls;
  a.username = kUser;
  a.email = "bench@example.com";
  a.extraCaCertificates = g_server->caCertificates();
  return a;
}

// bodyBytes is the least size of the whole message, headers included. Padding goes in lines of 78
// bytes (76 characters and CRLF), so the result can exceed it by up to 77 bytes.
QByteArray message(int i, int bodyBytes) {
  QByteArray m = "From: Sender " + QByteArray::number(i % 97) + " <s" + QByteArray::number(i % 97) +
                 "@example.com>\r\nTo: bench@example.com\r\nCc: c@example.com\r\nSubject: Message number " +
                 QByteArray::number(i) + " about the quarterly figures\r\nDate: Tue, 29 Dec 2026 10:00:00 +0100\r\n"
                 "Message-ID: <m" + QByteArray::number(i) + "@example.com>\r\nList-ID: <news.example.com>\r\n"
                 "List-Unsubscribe: <mailto:u@example.com>\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  QByteArray line(76, 'x');
  while (m.size() < bodyBytes) m += line + "\r\n";
  return m;
}

void BM_HeaderFetch2000_Quirn(benchmark::State &state) {
  IMAPClient c(account());
  c.connect(kPassword);
  c.select("INBOX", true);
  QList<qint64> uids;
  // Relies on main having appended the messages to a new mailbox, where the server numbers them
  // from 1 upwards.
  for (int i = 1; i <= kMessages; ++i) uids << i;
  for (auto _ : state) {
    // A second clock beside the library's own, because the ratio printed by main needs the seconds
    // after the benchmarks have ended.
    QElapsedTimer t;
    t.start();
    qsizetype got = 0;
    // mid() stops at the end of the list, so the chunk starting at 1,950 holds the last 50 UIDs.
    for (int i = 0; i < uids.size(); i += kChunk) got += c.fetchHeaders(uids.mid(i, kChunk)).size();
    g_oursSeconds += t.nsecsElapsed() / 1e9;
    ++g_oursRuns;
    if (got != kMessages) state.SkipWithError("short fetch");
  }
  c.logout();
}

// The same commands from a bare imaplib script; only its fetch loop is timed.
void BM_HeaderFetch2000_Imaplib(benchmark::State &state) {
  // imaplib returns a tuple for a response that carries a literal, here the header block, so
  // counting tuples counts messages. The script prints two fields, the seconds and that count.
  const QString code = R"(
import imaplib, ssl, sys, time
ctx = ssl.create_default_context(cafile=sys.argv[1])
m = imaplib.IMAP4_SSL('127.0.0.1', int(sys.argv[2]), ssl_context=ctx)
m.login(sys.argv[3], sys.argv[4])
m.select('INBOX', readonly=True)
fields = sys.argv[5]
n, chunk = int(sys.argv[6]), int(sys.argv[7])
start = time.perf_counter()
count = 0
for first in range(1, n + 1, chunk):
    last = min(n, first + chunk - 1)
    typ, data = m.uid('FETCH', '%d:%d' % (first, last),
        '(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (%s)])' % fields)
    count += sum(1 for d in data if isinstance(d, tuple))
print(time.perf_counter() - start, count)
m.logout()
)";
  for (auto _ : state) {
    // The list becomes sys.argv[1] onwards in this order. Passing kHeaderFields and kChunk keeps
    // the request equal to the client's.
    const auto r = runPython(code, {g_server->caFile(), QString::number(g_server->imapsPort()), kUser, kPassword,
                                    IMAPClient::kHeaderFields, QString::number(kMessages), QString::number(kChunk)});
    const auto parts = r.out.trimmed().split(' ');
    if (!r.ok() || parts.size() != 2 || parts[1].toInt() != kMessages) {
      state.SkipWithError(("imaplib failed: " + r.err).constData());
      break;
    }
    const double secs = parts[0].toDouble();
    g_pySeconds += secs;
    ++g_pyRuns;
    // Replaces the wall time of the iteration, which would include Python's start and the login.
    // It takes effect through UseManualTime in main.
    state.SetIterationTime(secs);
  }
}

void BM_FetchBody25MB(benchmark::State &state) {
  IMAPClient c(account());
  c.connect(kPassword);
  c.select("Archive", true);
  const qint64 size = c.fetchFlags("1").isEmpty() ? 0 : 25 << 20;
  double peakRatio = 0;
  for (auto _ : state) {
    state.PauseTiming();
#ifdef QUIRN_COUNT_HEAP
    // Both figures are cleared before counting starts, so the window begins at zero. A block
    // allocated earlier but freed inside the window lowers the net count.
    g_heapNow = 0;
    g_heapPeak = 0;
    g_heapCounting = true;
    const long long before = 0;
#endif
    state.ResumeTiming();
    auto body = c.fetchBody(1);
    state.PauseTiming();
#ifdef QUIRN_COUNT_HEAP
    g_heapCounting = false;
#endif
    if (!body || body->size() < size) state.SkipWithError("short body");
#ifdef QUIRN_COUNT_HEAP
    // Keeps the worst iteration. A peak of 52,428,800 bytes for a body of 26,214,400 gives 2.0,
    // meaning twice the message was held at once.
    peakRatio = std::max(peakRatio, double(g_heapPeak.load() - before) / double(body ? body->size() : 1));
#endif
    // Released while the clock is paused, so freeing the body is not part of the fetch time.
    body.reset();
    state.ResumeTiming();
  }
  state.counters["peak_over_message"] = peakRatio;
  state.SetBytesProcessed(int64_t(state.iterations()) * (25 << 20));
  c.logout();
}

QByteArray g_stream;

void BM_ParseFetchStream(benchmark::State &state) {
  for (auto _ : state) {
    IMAPResponseReader reader;
    QList<QList<IMAPValue>> untagged;
    QByteArrayView rest(g_stream);
    qsizetype records = 0;
    while (!rest.isEmpty()) {
      // feed() returns how many bytes it used, and the rest is offered again for the next
      // response. An incomplete response after that means the stream has run out.
      rest = rest.sliced(reader.feed(rest));
      if (!reader.isComplete()) break;
      const QByteArray r = reader.take();
      // Only untagged responses are parsed, without their leading "* ". The tagged completion line
      // at the end of each recorded copy is dropped.
      if (r.startsWith("* ")) untagged.append(IMAPValue::parseLine(QByteArrayView(r).sliced(2)));
      // Batches match the size of one header fetch, so parseFetched sees lists as long as the
      // client would give it. The call after the loop takes the remainder.
      if (untagged.size() == kChunk) {
        records += IMAPClient::parseFetched(untagged).size();
        untagged.clear();
      }
    }
    records += IMAPClient::parseFetched(untagged).size();
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * g_stream.size());
}

// A FETCH stream as Dovecot sends it for the header fetch, recorded from the
// server once and repeated.
QByteArray recordStream() {
  const QString code = R"(
import socket, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[1])
s = ctx.wrap_socket(socket.create_connection(('127.0.0.1', int(sys.argv[2]))), server_hostname='127.0.0.1')
f = s.makefile('rwb')
def cmd(tag, line):
    f.write(tag + b' ' + line + b'\r\n'); f.flush()
    out = b''
    while True:
        l = f.readline()
        out += l
        if l.startswith(tag + b' '):
            return out
f.readline()
cmd(b'a', b'LOGIN ' + sys.argv[3].encode() + b' ' + sys.argv[4].encode())
cmd(b'b', b'EXAMINE INBOX')
data = cmd(b'c', b'UID FETCH 1:2000 (UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (' + sys.argv[5].encode() + b')])')
sys.stdout.buffer.write(data)
)";
  const auto r = runPython(code, {g_server->caFile(), QString::number(g_server->imapsPort()), kUser, kPassword,
                                  IMAPClient::kHeaderFields});
  QByteArray one = r.out;
  // Whole recordings are appended until there are at least 16 MiB, so the stream never ends inside
  // a response. The test for an empty recording keeps a failed script from looping for ever.
  QByteArray out;
  while (out.size() < (16 << 20) && !one.isEmpty()) out += one;
  return out;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Declared before the server, so the folder is removed only after the server object has been
  // destroyed.
  QTemporaryDir root;
  qputenv("QUIRN_TEST_ROOT", root.path().toUtf8());
  DovecotServer server;
  if (!server.isRunning()) {
    std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(server.error()));
    return 1;
  }
  g_server = &server;
  server.addUser(kUser, kPassword);
  {
    IMAPClient c(account());
    c.connect(kPassword);
    // Sizes spread from 2,000 to just under 8,000 bytes: message 1 asks for 2,037, message 162 for
    // 7,994, and message 163 wraps round to 2,031.
    for (int i = 1; i <= kMessages; ++i) c.append("INBOX", message(i, 2000 + (i * 37) % 6000), {});
    c.append("Archive", message(0, 25 << 20), {});
    c.logout();
  }
  // Must follow the appends, as it records the server's answer for the messages just stored.
  g_stream = recordStream();
  benchmark::RegisterBenchmark("HeaderFetch2000/quirn", BM_HeaderFetch2000_Quirn)->Unit(benchmark::kMillisecond)->MinTime(3);
  benchmark::RegisterBenchmark("HeaderFetch2000/imaplib", BM_HeaderFetch2000_Imaplib)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
  benchmark::RegisterBenchmark("FetchBody25MB", BM_FetchBody25MB)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("ParseFetchStream", BM_ParseFetchStream)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter may leave out either side; then there is no ratio and no division by zero.
  // With 40 ms against 80 ms the ratio is 0.50, so below 1 means quirn was faster.
  if (g_oursRuns && g_pyRuns) {
    const double ours = g_oursSeconds / g_oursRuns, py = g_pySeconds / g_pyRuns;
    std::printf("header fetch of %d in chunks of %d: quirn %.1f ms, imaplib %.1f ms, ratio quirn/imaplib %.2f\n",
                kMessages, kChunk, ours * 1000, py * 1000, ours / py);
  }
  return 0;
}
