// The clean-up and attachments dashboards on the generated 100,000-message,
// 3-account fixture, GUI-thread time only (no window):
//   - senders365: the clean-up rows for one year, as a revision reads them;
//   - boxtick: ticking one box (it must read nothing: the query count shows);
//   - files: one keystroke in the attachments search (each prefix of a word).
// Prints median and p95 of each, with the machine's load average.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "ui/dashboards/attachments_model.h"
#include "ui/dashboards/cleanup_model.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <vector>

using namespace quirn;
using bench::loadAverage;
using bench::report;

int main(int argc, char **argv) {
  bench::prepareEnvironment();
  QGuiApplication application(argc, argv);

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 3;
  const QString db = bench::engineOnFixture(QStringLiteral("cleanup"), QStringLiteral("cleanup-100000-3"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  MailEngine &engine = MailEngine::shared();
  std::printf("load average at the start: %s\n", qPrintable(loadAverage()));
  const qint64 withFiles =
      engine.store().queryInt64s(QStringLiteral("SELECT COUNT(*) FROM messages WHERE attach_names IS NOT NULL")).value(0);
  std::printf("messages with attachment names: %lld\n", (long long)withFiles);

  CleanupModel cleanup;
  cleanup.setDays(365);
  std::vector<double> senders;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    cleanup.reload();
    senders.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("clean-up rows for a year: %d\n", cleanup.count());
  report("senders365", senders);

  std::vector<double> ticks;
  const int queriesBefore = cleanup.queries();
  for (int i = 0; i < 400 && cleanup.count() > 0; ++i) {
    const QString email = cleanup.stats()[i % cleanup.count()].email;
    QElapsedTimer t;
    t.start();
    cleanup.setSelected(email, (i / cleanup.count()) % 2 == 0);
    ticks.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  report("boxtick", ticks);
  std::printf("statistics read during the ticks: %d\n", cleanup.queries() - queriesBefore);

  AttachmentsModel files;
  std::printf("files listed: %d\n", files.count());
  std::vector<double> keys;
  for (const QString &word : QStringList{"report", "invoice", "photo", "budget", "slides", "zz"}) {
    for (int n = 1; n <= word.size(); ++n) {
      QElapsedTimer t;
      t.start();
      files.setSearch(word.left(n));
      keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    files.setSearch(QString());
  }
  report("files", keys);
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  return 0;
}
