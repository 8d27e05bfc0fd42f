// The sidebar and the command palette on the generated 100,000-message,
// 3-account fixture, GUI-thread time only (no window):
//   - rebuild: one sidebar plus account strip rebuild, as a revision causes
//     (BENCH_SIDEBAR_COUNTS=1 also prints where one sidebar rebuild's time goes);
//     rebuild_cpu the same rebuilds' CPU time on the GUI thread;
//   - commands: the palette's whole command list with three messages selected;
//   - search2 / search6: one keystroke in the palette that leaves 2 or 6
//     characters of a word, which searches the store.
// Prints median and p95 of each, with the machine's load average.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/sidebar/command_palette.h"
#include "ui/sidebar/command_palette_model.h"
#include "ui/sidebar/sidebar_entry.h"
#include "ui/sidebar/sidebar_list.h"
#include "ui/sidebar/sidebar_state.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace quirn;

namespace {

using bench::loadAverage;
using bench::report;

}  // namespace

int main(int argc, char **argv) {
  bench::prepareEnvironment();
  QGuiApplication application(argc, argv);

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 3;
  const QString db = bench::engineOnFixture(QStringLiteral("sidebar"), QStringLiteral("sidebar-100000-3"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  MailEngine &engine = MailEngine::shared();
  AppState &app = AppState::shared();
  app.setMailbox(Mailbox::allInboxes());
  std::printf("load average at the start: %s\n", qPrintable(loadAverage()));

  SidebarState sidebar(app, engine, Prefs::shared(), AccountStore::shared());
  std::vector<double> rebuild, rebuildCPU;
  // The thread's own CPU time too: on a loaded machine the wall time also
  // holds the time the thread waited for a core.
  const auto threadCPUms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (int i = 0; i < 200; ++i) {
    // Each rebuild reads the store, as after a revision: the engine keeps
    // counts only until the event loop turns.
    QCoreApplication::processEvents();
    // As a revision does: the sidebar, which rebuilds the strip too.
    QElapsedTimer t;
    const double cpu = threadCPUms();
    t.start();
    sidebar.rebuild();
    if (i >= 5) {
      rebuild.push_back(double(t.nsecsElapsed()) / 1e6);
      rebuildCPU.push_back(threadCPUms() - cpu);
    }
  }
  report("rebuild", rebuild);
  report("rebuild_cpu", rebuildCPU);
  if (qEnvironmentVariableIsSet("BENCH_SIDEBAR_COUNTS")) {
    // One sidebar rebuild's store calls, each timed, summed per mailbox over 50 rebuilds.
    QMap<QString, double> spent;
    const auto timed = [&spent](const QString &what, const auto &call) {
      QElapsedTimer t;
      t.start();
      auto result = call();
      spent[what] += double(t.nsecsElapsed()) / 1e6 / 50;
      return result;
    };
    const auto name = [](const Mailbox &m) {
      return Mailbox::caseName(m.kind()) + (m.text().isEmpty() ? QString() : QStringLiteral(" ") + m.text());
    };
    SidebarInputs in;
    in.visible = SidebarSettings::visibleEntries(Prefs::shared());
    in.smartInbox = Prefs::shared().smartInbox();
    in.current = app.mailbox();
    in.accounts = AccountStore::shared().accounts();
    in.count = [&](const Mailbox &m, bool unread) {
      return timed("count " + name(m), [&] { return engine.count(m, unread, std::nullopt); });
    };
    in.any = [&](const Mailbox &m) { return timed("any " + name(m), [&] { return engine.hasMessages(m, std::nullopt); }); };
    in.pins = [&] { return timed("pins", [&] { return engine.store().pins(); }); };
    in.labels = [&] { return timed("labels", [&] { return engine.store().labels(); }); };
    in.labelUnread = [&](const QStringList &names) {
      return timed("labels unread", [&] { return engine.unreadLabelCounts(names, std::nullopt); });
    };
    in.folders = [&](const QString &a) { return timed("folders", [&] { return engine.store().folders(a); }); };
    for (int i = 0; i < 50; ++i) {
      QCoreApplication::processEvents();
      SidebarList::build(in);
    }
    for (auto it = spent.cbegin(); it != spent.cend(); ++it)
      std::printf("  per rebuild: %-30s %7.2f ms\n", qPrintable(it.key()), it.value());
    const QList<Mailbox> boxes = {Mailbox::important(), Mailbox::other(), Mailbox::allInboxes(), Mailbox::needsReply(),
                                  Mailbox::waitingOn(), Mailbox::snoozed(), Mailbox::scheduled(), Mailbox::flagged(),
                                  Mailbox::newsletters(), Mailbox::receipts(), Mailbox::attachments(),
                                  Mailbox::cleanup(), Mailbox::brief(), Mailbox::role(FolderRole::drafts),
                                  Mailbox::role(FolderRole::spam), Mailbox::tab(MailTab::promotions)};
    for (const Mailbox &m : boxes)
      for (bool unread : {false, true}) {
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const qint64 n = engine.count(m, unread, std::nullopt);
        if (!unread) {
          QElapsedTimer e;
          e.start();
          const bool any = !engine.messages(m, std::nullopt, 1).isEmpty();
          std::printf("  first row of %-14s %8.2f ms  (%d)\n", qPrintable(Mailbox::caseName(m.kind())),
                      double(e.nsecsElapsed()) / 1e6, int(any));
        }
        std::printf("  count %-14s unread=%d  %8.2f ms  (%lld)\n", qPrintable(Mailbox::caseName(m.kind())), unread,
                    double(t.nsecsElapsed()) / 1e6, (long long)n);
      }
  }

  const QList<MailMessage> rows = engine.messages(Mailbox::allInboxes(), std::nullopt, 50);
  std::printf("accounts %lld, inbox rows %lld\n", (long long)AccountStore::shared().accounts().size(),
              (long long)rows.size());
  if (rows.size() < 3) return 1;
  app.setVisibleRows(rows);
  app.setSelection({rows[0].id, rows[1].id, rows[2].id});
  std::vector<double> commands;
  const QList<Account> accounts = AccountStore::shared().accounts();
  for (int i = 0; i < 1000; ++i) {
    QElapsedTimer t;
    t.start();
    const auto list = CommandPalette::commands({app, engine, Prefs::shared(), accounts});
    commands.push_back(double(t.nsecsElapsed()) / 1e6);
    if (list.isEmpty()) return 1;
  }
  report("commands", commands);

  CommandPaletteModel palette(app, engine, Prefs::shared(), AccountStore::shared());
  app.setShowPalette(true);
  std::vector<double> two, six;
  for (int round = 0; round < 5; ++round)
  for (const QString &word : fixture::searchWords()) {
    for (int n : {2, 6}) {
      if (word.size() < n) continue;
      palette.setQuery(QString());
      QElapsedTimer t;
      t.start();
      palette.setQuery(word.left(n));
      (n == 2 ? two : six).push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  if (qEnvironmentVariableIsSet("BENCH_SIDEBAR_WORDS"))
    for (const QString &word : fixture::searchWords()) {
      palette.setQuery(QString());
      QElapsedTimer t;
      t.start();
      const QList<MailMessage> found = engine.search(word.left(2));
      std::printf("  %s: %6.2f ms, %lld conversations\n", qPrintable(word.left(2)), double(t.nsecsElapsed()) / 1e6,
                  (long long)found.size());
    }
  report("search2", two);
  report("search6", six);
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  return 0;
}
