// The settings window of the launched application over the generated
// 100,000-message, 10-account fixture, on an X server (the basic render loop,
// so each frame is drawn and swapped on the GUI thread):
//   - open: from the request (what Ctrl+, and the gear call) to the new
//     window's first swapped frame; closed again after each sample;
//   - tab: a mouse click on a tab of the open window to the next swapped
//     frame, every tab in turn, several rounds;
//   - a keystroke in the short-name, signature and API key fields: the GUI
//     time of its press and release (and the sidebar rebuild's part of it,
//     0 when the key made none), and from the press to the next frame;
//   - a click on each theme swatch to its frame, and how long each frame
//     drawn then takes (synchronising to swapped);
//   - the storage figure and Free Up Space over 100,000 body files (250 MB,
//     trimmed to 200 MB): from the request to the figure, and the longest
//     stall of the GUI thread meanwhile (a 1 ms timer's largest gap);
//   - Free Up Space again with a live-sync backup pass that writes started
//     during it, its file written on a thread of its own (as the program
//     does) or on the GUI thread, in turn: the same stall, the pass's own
//     time on the GUI thread, and whether the pass wrote while the trim ran.
// Medians and 95th percentiles in milliseconds, with the load average.
#include "app/app_delegate.h"
#include "app/body_cache.h"
#include "app/privacy_settings_state.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "integration/cloud_backup.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/theme/color_theme.h"
#include "ui/list/main_window.h"
#include "ui/settings/settings_hooks.h"
#include "ui/sidebar/sidebar_state.h"
#include "ui/theme/scene_graph.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)

using namespace quirn;

namespace {

constexpr int kOpenSamples = 15;
constexpr int kTabRounds = 6;
const char *const kTabs[] = {"General", "Accounts", "Writing", "AI",        "Rules",
                             "Sidebar", "Shortcuts", "Appearance", "Privacy"};

// Runs the event loop until done() (checked every 2 ms) or the limit.
bool waitUntil(const std::function<bool()> &done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
    // A closed window is deleted later, from inside its close event; as
    // QTest's waits do, let such deletions through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QQuickWindow *settingsWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == QLatin1String("settings")) return q;
  return nullptr;
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// The first visible item whose name starts with `prefix`.
QQuickItem *findPrefixed(QQuickItem *root, const QString &prefix) {
  if (!root || !root->isVisible()) return nullptr;
  if (root->objectName().startsWith(prefix)) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findPrefixed(child, prefix)) return hit;
  return nullptr;
}

// Fills FOLDER with `count` files of `size` bytes each (those missing only).
bool fillBodies(const QString &folder, int count, int size) {
  QDir().mkpath(folder);
  const QByteArray body(size, 'x');
  for (int i = 0; i < count; ++i) {
    const QString path = folder + QStringLiteral("/%1.eml").arg(i);
    if (QFile::exists(path)) continue;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != size) return false;
  }
  return true;
}

// Runs until `done`, and gives the longest gap between the ticks of a 1 ms
// timer meanwhile: how long the GUI thread was held at once.
double longestStall(const std::function<bool()> &done, int limitMs) {
  QElapsedTimer since;
  since.start();
  double longest = 0;
  qint64 last = since.nsecsElapsed();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = since.nsecsElapsed();
    longest = std::max(longest, double(now - last) / 1e6);
    last = now;
  });
  tick.start();
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || since.elapsed() > limitMs) loop.quit();
  });
  check.start(1);
  loop.exec();
  return longest;
}

void click(QQuickWindow *win, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, win->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(win, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, win->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(win, &release);
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QSG_RENDER_LOOP", "basic");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
  QGuiApplication application(argc, argv);
  // As the program draws: the software renderer where OpenGL is on the processor.
  std::printf("drawing: %s\n", qPrintable(quirn::chooseSceneGraph().reason));

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 10;
  const QString db = bench::engineOnFixture(QStringLiteral("settings"), QStringLiteral("settings-100000-10"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  std::printf("load average at the start: %s\n", qPrintable(bench::loadAverage()));
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

  AppDelegate delegate(QDBusConnection(QStringLiteral("bench-no-bus")));
  if (!delegate.launch()) {
    std::fprintf(stderr, "the application did not launch\n");
    return 1;
  }
  AppState::shared().setShowOnboarding(false);
  QQuickWindow *main = delegate.mainWindow()->window();
  main->resize(1100, 800);
  if (!waitUntil([&] { return main->isExposed(); }, 60000)) return 1;
  settle(2000);  // the first pages of the list and the sidebar counts

  std::vector<double> open;
  for (int i = 0; i < kOpenSamples; ++i) {
    QElapsedTimer t;
    t.start();
    AppState::shared().openSettings()();
    QQuickWindow *win = settingsWindow();
    if (!win) {
      std::fprintf(stderr, "no settings window\n");
      return 1;
    }
    bool drawn = false;
    double ms = 0;
    auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] {
      if (drawn) return;
      drawn = true;
      ms = double(t.nsecsElapsed()) / 1e6;
    });
    if (!waitUntil([&] { return drawn; }, 60000)) {
      std::fprintf(stderr, "the settings window drew no frame\n");
      return 1;
    }
    QObject::disconnect(conn);
    open.push_back(ms);
    if (i == kOpenSamples - 1) break;  // the last one stays open for the tabs
    QPointer<QQuickWindow> gone = win;
    settle(300);
    win->close();
    if (!waitUntil([&] { return gone.isNull(); }, 60000)) {
      std::fprintf(stderr, "the settings window stayed\n");
      return 1;
    }
    settle(300);
  }
  bench::report("open", open);

  QQuickWindow *win = settingsWindow();
  settle(500);
  std::vector<double> all, first;
  std::vector<std::vector<double>> perTab(std::size(kTabs));
  int frames = 0;
  QElapsedTimer t;
  QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] { ++frames; });
  // In turn, so every click changes the page (the window opens on General).
  for (int round = 0; round < kTabRounds; ++round) {
    for (size_t k = 0; k < std::size(kTabs); ++k) {
      const size_t i = (k + 1) % std::size(kTabs);
      QQuickItem *tab = findIn(win->contentItem(), QStringLiteral("settingsTab:") + kTabs[i]);
      if (!tab) {
        std::fprintf(stderr, "no tab %s\n", kTabs[i]);
        return 1;
      }
      const QPointF at = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2));
      const int before = frames;
      t.start();
      click(win, at);
      if (!waitUntil([&] { return frames > before; }, 60000)) {
        std::fprintf(stderr, "no frame after the %s tab\n", kTabs[i]);
        return 1;
      }
      const double ms = double(t.nsecsElapsed()) / 1e6;
      all.push_back(ms);
      perTab[i].push_back(ms);
      if (round == 0) first.push_back(ms);
      settle(150);
    }
  }
  bench::report("tab (all)", all);
  bench::report("tab round 1", first);
  for (size_t i = 0; i < std::size(kTabs); ++i) bench::report(kTabs[i], perTab[i]);

  // Keystrokes, each field focused on its own page.
  struct Field {
    const char *name;
    const char *tab;
    const char *prefix;
  };
  const Field fields[] = {{"short name", "Accounts", "shortName:"},
                          {"signature", "Accounts", "signature:"},
                          {"API key", "AI", "apiKeyField"}};
  for (const Field &field : fields) {
    QQuickItem *tab = findIn(win->contentItem(), QStringLiteral("settingsTab:") + field.tab);
    click(win, tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)));
    settle(500);
    QQuickItem *input = findPrefixed(win->contentItem(), QString::fromLatin1(field.prefix));
    if (!input) {
      std::fprintf(stderr, "no %s field\n", field.name);
      return 1;
    }
    input->forceActiveFocus();
    settle(300);
    std::vector<double> handling, toFrame, sidebar;
    SidebarState &rows = delegate.mainWindow()->sidebar();
    for (int i = 0; i < 60; ++i) {
      const double rebuiltBefore = rows.lastRebuildMs();
      const Qt::Key key = Qt::Key(Qt::Key_A + i % 26);
      const QString text(QChar(u'a' + i % 26));
      const int before = frames;
      t.start();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(win, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(win, &release);
      handling.push_back(double(t.nsecsElapsed()) / 1e6);
      // The sidebar's share: its last rebuild, when this key made one.
      sidebar.push_back(rows.lastRebuildMs() != rebuiltBefore ? rows.lastRebuildMs() : 0.0);
      if (!waitUntil([&] { return frames > before; }, 60000)) {
        std::fprintf(stderr, "no frame after a key in %s\n", field.name);
        return 1;
      }
      toFrame.push_back(double(t.nsecsElapsed()) / 1e6);
      settle(30);
    }
    bench::report(qPrintable(QString::fromLatin1(field.name) + " key"), handling);
    bench::report(qPrintable(QString::fromLatin1(field.name) + " frame"), toFrame);
    bench::report(qPrintable(QString::fromLatin1(field.name) + " sidebar rebuild"), sidebar);
  }

  // Theme swatches: each click to its frame, and every frame's own time.
  {
    QQuickItem *tab = findIn(win->contentItem(), QStringLiteral("settingsTab:Appearance"));
    click(win, tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)));
    settle(800);
    std::vector<double> toFrame, frameTimes;
    int unchanged = 0;
    QElapsedTimer frame;
    bool inFrame = false;
    // Both end with this block: the window stays open and draws again later.
    const QMetaObject::Connection began = QObject::connect(
        win, &QQuickWindow::beforeSynchronizing, win, [&] { frame.start(), inFrame = true; }, Qt::DirectConnection);
    const QMetaObject::Connection swapped = QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] {
      if (inFrame) frameTimes.push_back(double(frame.nsecsElapsed()) / 1e6);
      inFrame = false;
    });
    for (int round = 0; round < 4; ++round) {
      for (const ColorTheme &theme : ColorTheme::presets()) {
        QQuickItem *swatch = findIn(win->contentItem(), QStringLiteral("swatch:") + theme.id);
        if (!swatch) {
          std::fprintf(stderr, "no swatch %s\n", qPrintable(theme.id));
          return 1;
        }
        const int before = frames;
        t.start();
        click(win, swatch->mapToScene(QPointF(swatch->width() / 2, swatch->height() / 2)));
        // The theme already chosen draws nothing new.
        if (!waitUntil([&] { return frames > before; }, 3000)) {
          ++unchanged;
          continue;
        }
        toFrame.push_back(double(t.nsecsElapsed()) / 1e6);
        settle(400);  // any transition runs out
      }
    }
    bench::report("swatch click", toFrame);
    bench::report("swatch frames", frameTimes);
    std::printf("swatch clicks that drew nothing (the theme already chosen): %d\n", unchanged);
    QObject::disconnect(began);
    QObject::disconnect(swapped);
  }

  // Storage over 100,000 body files of 2,500 bytes (250 MB).
  {
    const QString bodies = QDir(appSupportDirectory()).filePath(QStringLiteral("Bodies"));
    constexpr int kFiles = 100000;
    constexpr int kSize = 2500;
    if (!fillBodies(bodies, kFiles, kSize)) {
      std::fprintf(stderr, "could not write the body files\n");
      return 1;
    }
    std::vector<double> figure, figureStall, trim, trimStall;
    for (int i = 0; i < 5; ++i) {
      settle(300);
      t.start();
      PrivacySettingsState state;
      figureStall.push_back(longestStall([&] { return !state.busy(); }, 600000));
      figure.push_back(double(t.nsecsElapsed()) / 1e6);
      if (state.used() < qint64(kFiles) * kSize) std::fprintf(stderr, "storage figure too small: %lld\n", state.used());
    }
    for (int i = 0; i < 5; ++i) {
      if (!fillBodies(bodies, kFiles, kSize)) return 1;
      PrivacySettingsState state;
      if (!waitUntil([&] { return !state.busy(); }, 600000)) return 1;
      settle(300);
      t.start();
      state.freeUpSpace();
      trimStall.push_back(longestStall([&] { return !state.busy(); }, 600000));
      trim.push_back(double(t.nsecsElapsed()) / 1e6);
      qint64 cache = 0;
      for (const BodyCache::Entry &e : BodyCache::regularFiles(bodies)) cache += e.size;
      if (cache > BodyCache::kTrimLimit) std::fprintf(stderr, "after Free Up Space the bodies hold %lld bytes\n", cache);
      if (i == 0) std::printf("bodies after Free Up Space: %lld bytes\n", cache);
    }
    bench::report("storage", figure);
    bench::report("storage GUI stall", figureStall);
    bench::report("free up", trim);
    bench::report("free up GUI stall", trimStall);

    // A live-sync pass started while Free Up Space runs, with a setting it
    // carries changed just before so that it writes. The pass is the one the
    // engine's 30 s tick runs on the GUI thread; it is started here by hand
    // at a chosen moment rather than waited for.
    CloudBackup *backup = SettingsHooks::cloudBackup();
    if (!backup) {
      std::fprintf(stderr, "no backup\n");
      return 1;
    }
    const QString backupFolder = QDir(appSupportDirectory()).filePath(QStringLiteral("BackupFolder"));
    QDir().mkpath(backupFolder);
    Prefs::shared().setBackupFolder(backupFolder);
    Prefs::shared().setLiveSync(true);
    struct Mode {
      const char *name;
      bool background;
      std::vector<double> stall, pass;
      int wrote = 0, wroteDuringTrim = 0;
    };
    Mode modes[] = {{"backup pass writing on a thread", true, {}, {}}, {"backup pass writing on the GUI thread", false, {}, {}}};
    constexpr int kPassRuns = 12;
    for (int i = 0; i < kPassRuns; ++i) {
      Mode &mode = modes[i % 2];
      if (!fillBodies(bodies, kFiles, kSize)) return 1;
      PrivacySettingsState state;
      if (!waitUntil([&] { return !state.busy(); }, 600000)) return 1;
      backup->waitForWrite();
      backup->setWritesInBackground(mode.background);
      const QString marker = QStringLiteral("bench pass %1").arg(i);
      Prefs::shared().setWritingInstructions(marker);
      settle(300);
      CloudBackup::Pass pass = CloudBackup::Pass::nothing;
      bool trimming = false, passed = false;
      state.freeUpSpace();
      QTimer::singleShot(100, &state, [&] {
        trimming = state.busy();
        QElapsedTimer took;
        took.start();
        pass = backup->restoreIfNewer();
        mode.pass.push_back(double(took.nsecsElapsed()) / 1e6);
        passed = true;
      });
      mode.stall.push_back(longestStall([&] { return !state.busy() && passed && !backup->writing(); }, 600000));
      backup->waitForWrite();
      QFile file(backup->filePath().value_or(QString()));
      const bool landed = file.open(QIODevice::ReadOnly) && file.readAll().contains(marker.toUtf8());
      if (pass == CloudBackup::Pass::wrote && landed) {
        ++mode.wrote;
        if (trimming) ++mode.wroteDuringTrim;
      }
    }
    for (const Mode &mode : modes) {
      bench::report(qPrintable(QStringLiteral("free up GUI stall, ") + mode.name), mode.stall);
      bench::report(qPrintable(QStringLiteral("the pass on the GUI thread, ") + mode.name), mode.pass);
      std::printf("%s: wrote in %d of %zu runs, %d of them while Free Up Space ran\n", mode.name, mode.wrote,
                  mode.stall.size(), mode.wroteDuringTrim);
    }
    backup->setWritesInBackground(true);
    Prefs::shared().setLiveSync(false);
    QDir(bodies).removeRecursively();
  }

  std::printf("load average at the end: %s\n", qPrintable(bench::loadAverage()));
  win->close();
  settle(300);
  return 0;
}
