// Settings backup benchmarks on the 100,000-message fixture with 500 labels,
// pins, sender rules and blocked senders and 5,000 snoozes: the payload, its
// XML form and fingerprint; an idle live-sync pass and one that applies a
// file from another computer (all of it GUI-thread time: the pass runs there
// whole); and our binary reader and writer beside Python's plistlib on the
// same file, printed as a ratio after the benchmarks.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "integration/cloud_backup.h"
#include "integration/property_list.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quirn;

namespace {

// Fills one store with settings and measures the settings backup on it piece by piece, then
// compares the property list reader and writer with Python's. The benchmarks and the comparison
// get their store, accounts and backup from rig(), which builds them at the first call and keeps
// them, so state carries over from one to the next. The idle pass needs the backup that rig() made
// to be the latest one. The applying pass replaces that file with ones from a pretended other
// machine, so it is registered last, and the comparison makes a new backup before it reads.
struct Rig {
  QString dir;
  std::unique_ptr<MailStore> store;
  std::unique_ptr<AccountStore> accounts;
  // Declared last, so it is destroyed first, before the store and accounts it was built from.
  std::unique_ptr<CloudBackup> backup;
  // BM_ApplyingPass opens this path for writing, and QFile creates no folders, so the backup()
  // call in rig() has to come first.
  QString file() const { return dir + "/shared/Quirn/Quirn Backup.plist"; }
};

Rig &rig() {
  static std::unique_ptr<Rig> r;
  if (r) return *r;
  r = std::make_unique<Rig>();
  const QString root = fixture::benchFixtureRoot();
  fixture::Options o;
  o.messages = 100000;
  const QString db = fixture::cachedFixtureCopy("store-100000-backup", "backup-work", o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "fixture could not be made\n");
    std::exit(1);
  }
  r->dir = QFileInfo(db).absolutePath();
  // Settings or a backup file left by an earlier run would change what the passes find, so both
  // folders start empty.
  QDir(r->dir + "/config").removeRecursively();
  QDir(r->dir + "/shared").removeRecursively();
  QDir().mkpath(r->dir + "/shared");
  // setPath affects only QSettings objects made afterwards, so it has to precede the one below and
  // the CloudBackup.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, r->dir + "/config");
  {
    // The inner scope ends the object here, and its destructor writes the folder setting out
    // before the backup is built.
    QSettings s("Quirn", "Quirn");
    s.setValue("backupFolder", r->dir + "/shared");
  }
  r->store = std::make_unique<MailStore>(db);
  MailStore &s = *r->store;
  s.makeListIndexes(db);
  {
    // The 2,000 calls of the loop and the snooze update share one transaction.
    MailStore::Transaction t(s);
    for (int i = 0; i < 500; ++i) {
      // Padded to three digits, so 7 gives "Label 007" and the names sort in number order.
      s.putLabel(QString("Label %1").arg(i, 3, 10, QChar('0')), "#336699");
      s.mergePin(QString("pin%1@example.org").arg(i), QString("Pinned %1").arg(i));
      s.putBlocked(QString("blocked%1@example.net").arg(i), QString("Blocked %1").arg(i), 1.7e9 + i);
      s.putSenderRule(QString("rule%1@example.com").arg(i), i % 2);
    }
    // Each snooze ends 30 days from now plus its rowid in seconds, so the times differ and all
    // stay in the future for the whole run: rowid 12 ends 2,592,012 seconds from now.
    s.run("UPDATE messages SET snooze_until = ? + rowid WHERE rowid IN (SELECT rowid FROM messages ORDER BY rowid "
          "LIMIT 5000)",
          {double(QDateTime::currentSecsSinceEpoch()) + 86400.0 * 30});
    t.commit();
  }
  r->accounts = std::make_unique<AccountStore>(r->dir + "/accounts.json");
  r->backup = std::make_unique<CloudBackup>(*r->store, *r->accounts);
  r->backup->backup();
  return *r;
}

void BM_Payload(benchmark::State &state) {
  Rig &r = rig();
  for (auto _ : state) benchmark::DoNotOptimize(r.backup->payload());
}
BENCHMARK(BM_Payload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PayloadXML(benchmark::State &state) {
  Rig &r = rig();
  // Built once outside the loop, so only the XML writing is timed.
  const QVariantMap p = r.backup->payload();
  for (auto _ : state) benchmark::DoNotOptimize(PropertyList::writeXML(p));
}
BENCHMARK(BM_PayloadXML)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PayloadAndFingerprint(benchmark::State &state) {
  Rig &r = rig();
  // The payload is gathered again in every iteration, so this figure contains the one of
  // BM_Payload.
  for (auto _ : state) benchmark::DoNotOptimize(CloudBackup::fingerprint(r.backup->payload()));
}
BENCHMARK(BM_PayloadAndFingerprint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SnoozeQuery(benchmark::State &state) {
  Rig &r = rig();
  const double now = double(QDateTime::currentSecsSinceEpoch());
  for (auto _ : state) benchmark::DoNotOptimize(r.store->snoozesEndingAfter(now));
}
BENCHMARK(BM_SnoozeQuery)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_IdleLiveSyncPass(benchmark::State &state) {
  Rig &r = rig();
  for (auto _ : state) {
    // A pass that did anything turns the run into an error, so its time can't pass for an idle
    // one.
    if (r.backup->restoreIfNewer() != CloudBackup::Pass::nothing) state.SkipWithError("the pass was not idle");
    r.backup->applyPendingSnoozes();
  }
}
BENCHMARK(BM_IdleLiveSyncPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ApplyingPass(benchmark::State &state) {
  Rig &r = rig();
  const QVariantMap payload = r.backup->payload();
  // The library enters this function again for each trial and repetition. A plain local would
  // start over and repeat dates already applied; the static goes on, so after three iterations the
  // next date is 900,000,004.
  static double date = 9e8;  // later at every run, so each one applies
  for (auto _ : state) {
    state.PauseTiming();
    // Starts from the same payload each time and changes three keys, so every pass gets the same
    // settings to apply.
    QVariantMap file = payload;
    file.insert("date", QVariant::fromValue(PropertyListDate{date += 1}));
    file.insert("mac", "another");
    file.insert("machine", "another-installation");
    QFile out(r.file());
    out.open(QIODevice::WriteOnly);
    out.write(*PropertyList::writeBinary(file));
    // Closing flushes the buffered bytes, which the pass must find complete on disk.
    out.close();
    state.ResumeTiming();
    if (r.backup->restoreIfNewer() != CloudBackup::Pass::applied) state.SkipWithError("the pass did not apply");
  }
}
BENCHMARK(BM_ApplyingPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// With an odd count this is the true middle (21 runs give index 10, ten on either side); an even
// count takes the upper of the two middle ones. It needs at least one run.
double medianMs(const std::function<void()> &f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer e;
    e.start();
    f();
    t.push_back(double(e.nsecsElapsed()) / 1e6);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Ours and plistlib's on the same backup file, in the same run.
void compareWithPlistlib() {
  Rig &r = rig();
  r.backup->backup();
  QFile in(r.file());
  in.open(QIODevice::ReadOnly);
  const QByteArray bytes = in.readAll();
  // Decoded from the file and not taken from payload(), so both writers encode the same content.
  const QVariant value = *PropertyList::readBinary(bytes);
  // Has to match range(21) in the script, or the two medians rest on different sample counts.
  const int runs = 21;
  const double ourRead = medianMs([&] { benchmark::DoNotOptimize(PropertyList::readBinary(bytes)); }, runs);
  const double ourWrite = medianMs([&] { benchmark::DoNotOptimize(PropertyList::writeBinary(value)); }, runs);
  QProcess py;
  py.start("/usr/bin/python3", {"-c", R"(
import plistlib, sys, time
data = open(sys.argv[1], 'rb').read()
def median(f):
    t = []
    for _ in range(21):
        s = time.perf_counter(); f(); t.append((time.perf_counter() - s) * 1000)
    return sorted(t)[len(t) // 2]
v = plistlib.loads(data)
print(median(lambda: plistlib.loads(data)), median(lambda: plistlib.dumps(v, fmt=plistlib.FMT_BINARY)))
)",
                                 r.file()});
  py.waitForFinished(300000);
  // The script prints two numbers on one line, read then write. If Python fails to start or prints
  // nothing, value() gives empty strings, which convert to 0, and the ratios print as 0.0x.
  const QStringList figures = QString::fromUtf8(py.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  const double pyRead = figures.value(0).toDouble(), pyWrite = figures.value(1).toDouble();
  std::printf("\nbackup file: %lld bytes\n", static_cast<long long>(bytes.size()));
  std::printf("bplist read:  ours %.2f ms, plistlib %.2f ms, plistlib/ours %.1fx\n", ourRead, pyRead,
              ourRead > 0 ? pyRead / ourRead : 0.0);
  std::printf("bplist write: ours %.2f ms, plistlib %.2f ms, plistlib/ours %.1fx\n", ourWrite, pyWrite,
              ourWrite > 0 ? pyWrite / ourWrite : 0.0);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  compareWithPlistlib();
  benchmark::Shutdown();
  return 0;
}
